// "Qualcomm MSM EFS Skip": the MSM6100 EFS layout whose gap blocks follow the
// code on good blocks below the device FS start.
#ifndef BBM_SKIP_BBMGR_QUALCOMMSKIPEFS_H
#define BBM_SKIP_BBMGR_QUALCOMMSKIPEFS_H

#include "skip/BBMgr_QualcommEFS.h"

class BBMgr_QualcommSkipEFS : public BBMgr_QualcommEFS {
public:
    BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommSkipEFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

protected:
    bool PaddingRefused(uint32_t s, char* text, size_t size) override;
    void MapGap(uint32_t s, uint32_t& d, uint32_t& pos) override;
};

#endif
