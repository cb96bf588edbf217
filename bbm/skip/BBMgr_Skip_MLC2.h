// "Skip bad blocks MLC2": the MLC skip with pages 4 to 9, 126 and 127 of
// image block 0 kept back. "Skip bad blocks MLC4" and "Skip bad blocks MLC5"
// register this class under their own names.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC2_H
#define BBM_SKIP_BBMGR_SKIP_MLC2_H

#include "skip/BBMgr_Skip_MLC.h"

class BBMgr_Skip_MLC2 : public SchemeClass<BBMgr_Skip_MLC2, BBMgr_Skip_MLC> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MLC2: dtor\n";
    BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS);

};

#endif
