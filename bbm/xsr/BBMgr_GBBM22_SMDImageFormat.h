// "GBBM v2.2 for SMD Image Format": the GBBM v2.2 pool-control block set
// with up to 31 partitions and the EPIA page.
#ifndef BBM_XSR_BBMGR_GBBM22_SMDIMAGEFORMAT_H
#define BBM_XSR_BBMGR_GBBM22_SMDIMAGEFORMAT_H

#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM22_SMDImageFormat : public Gbbm22Set {
public:
    BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM22_SMDImageFormat() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

#endif
