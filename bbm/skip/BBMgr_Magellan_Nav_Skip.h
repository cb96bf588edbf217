// "Magellan Navigation large blocks": the whole-device skip with the mark at
// spare byte 5 of an 8-bit device.
#ifndef BBM_SKIP_BBMGR_MAGELLAN_NAV_SKIP_H
#define BBM_SKIP_BBMGR_MAGELLAN_NAV_SKIP_H

#include "SchemeCtor.h"
#include "BBmarkMap.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Magellan_Nav_Skip : public BBMgr_Skip {
public:
    BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS);
    // Gives the map back to the host.
    ~BBMgr_Magellan_Nav_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // An 8-bit device only: a 16-bit device keeps the engine's own marks.
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    SpecialBBmarkMap m_mark_map;
};

#endif
