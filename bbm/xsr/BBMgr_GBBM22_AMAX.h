// "AMAX GBBM v2.2": the SMD image form of the GBBM v2.2 set, whose pages are
// built again at the first page of every pass over the image.
#ifndef BBM_XSR_BBMGR_GBBM22_AMAX_H
#define BBM_XSR_BBMGR_GBBM22_AMAX_H

#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM22_AMAX : public Gbbm22Set {
public:
    BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM22_AMAX() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Block 0, page 0 rebuilds the pool and the pages from the current
    // lists first; a socket refused then is reported again.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
};

#endif
