// "Monahans with InternalECC": the relocation table of "Monahans BBM" in
// page P - 1 of block 0; the device's on-chip ECC protects every block, so
// the table page carries no code of its own. With "Spare area" set, the
// on-chip engine's field of each 512-byte sector j is left erased over the
// image's spare bytes:
//   spare 8 + 16j .. 15 + 16j   0xFF (both bus widths)
#include "remap/MonahansReloc.h"

class BBMgr_Monahans_InternalECC : public SchemeClass<BBMgr_Monahans_InternalECC, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS);

    // 15 for every block: all four sockets use the on-chip ECC.
    int QueryExpOnChipECCState(int block) override;

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
};

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_InternalECC.cpp")
{
}

int BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int) { return 15; }

void BBMgr_Monahans_InternalECC::TableSpareSet(uint8_t* page)
{
    if (m_update_ecc)
        EraseOnChipFields(page);
}

bool BBMgr_Monahans_InternalECC::TableSpareFits() const { return OnChipFieldsFit(); }

BB_SCHEME(BBMgr_Monahans_InternalECC, BBMgr_Monahans_InternalECC, 0xE6, "Monahans with InternalECC");
