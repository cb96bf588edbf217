// "Qualcomm MSM6280 EFS style": the MSM6100 EFS layout, with every listed bad
// block counted against the padding.
#ifndef BBM_SKIP_BBMGR_QUALCOMM6280EFS_H
#define BBM_SKIP_BBMGR_QUALCOMM6280EFS_H

#include "skip/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Qualcomm6280EFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

protected:
    bool PaddingRefused(uint32_t s, char* text, size_t size) override;
};

#endif
