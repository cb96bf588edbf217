// "Thales Navigation Skip": places, pages and refuses exactly as "Skip Bad Blocks".
#ifndef BBM_SKIP_BBMGR_THALES_NAV_SKIP_H
#define BBM_SKIP_BBMGR_THALES_NAV_SKIP_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Thales_Nav_Skip : public BBMgr_Skip {
public:
    BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Thales_Nav_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

#endif
