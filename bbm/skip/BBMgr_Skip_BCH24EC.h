// "Skip BCH24-EC": places, pages and refuses exactly as "Skip Bad Blocks".
#ifndef BBM_SKIP_BBMGR_SKIP_BCH24EC_H
#define BBM_SKIP_BBMGR_SKIP_BCH24EC_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_BCH24EC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

#endif
