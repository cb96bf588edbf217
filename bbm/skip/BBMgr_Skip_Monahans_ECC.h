// "Skip With Monahans ECC": places, pages and refuses exactly as "Skip Bad Blocks".
#ifndef BBM_SKIP_BBMGR_SKIP_MONAHANS_ECC_H
#define BBM_SKIP_BBMGR_SKIP_MONAHANS_ECC_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_Monahans_ECC : public BBMgr_Skip {
public:
    BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_Monahans_ECC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

#endif
