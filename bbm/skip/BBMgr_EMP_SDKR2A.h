// "EMP File System for SDKR2A": the whole-device skip with a three-position
// mark and blocks 0 and 1 required good.
#ifndef BBM_SKIP_BBMGR_EMP_SDKR2A_H
#define BBM_SKIP_BBMGR_EMP_SDKR2A_H

#include "SchemeCtor.h"
#include "BBmarkMap.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_EMP_SDKR2A : public BBMgr_Skip {
public:
    BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS);
    // Gives the map back to the host.
    ~BBMgr_EMP_SDKR2A() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The base checks, then a bad block 0 or 1 refuses the socket.
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    SpecialBBmarkMap m_mark_map;
};

#endif
