// "Monahans with InternalECC": the relocation table of "Monahans BBM" in
// page P - 1 of block 0; the device's on-chip ECC protects every block, so
// the table page carries no code of its own. With "Spare area" set, the
// on-chip engine's field of each 512-byte sector j is left erased over the
// image's spare bytes:
//   spare 8 + 16j .. 15 + 16j   0xFF (both bus widths)
#include "remap/BBMgr_Monahans_InternalECC.h"

static const char* _BBSchemeName = "Monahans with InternalECC";
static const char* _BBFileName = "..\\BBMgr_Monahans_InternalECC.cpp";
static uint32_t _BBUniqueID = 0xE6;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Monahans_InternalECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Monahans_InternalECC)

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS)
    : MonahansReloc(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_InternalECC.cpp")
{
}

BadBlockMgr* BBMgr_Monahans_InternalECC::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Monahans_InternalECC, p);
}

int BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int) { return 15; }

void BBMgr_Monahans_InternalECC::TableSpareSet(uint8_t* page)
{
    if (m_update_ecc)
        EraseOnChipFields(page);
}

bool BBMgr_Monahans_InternalECC::TableSpareFits() const { return OnChipFieldsFit(); }
