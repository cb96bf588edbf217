// "Skip with Required Good Blocks": "Skip_Inventec" with the area from
// "Required good block area: Start block" and "Required good block area:
// Number of blocks".
#ifndef BBM_SKIP_BBMGR_SKIP_RGB_H
#define BBM_SKIP_BBMGR_SKIP_RGB_H

#include "skip/BBMgr_Skip_Inventec.h"

class BBMgr_Skip_RGB : public BBMgr_Skip_Inventec {
public:
    BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_RGB() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

protected:
    // Both settings are required.
    void AreaSet() override;
    const char* Name() const override { return "BBMgr_Skip_RGB"; }
};

#endif
