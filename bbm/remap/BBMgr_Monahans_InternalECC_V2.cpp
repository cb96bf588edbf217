// "Monahans with InternalECC V2": the relocation table of "Monahans BBM" in
// page P - 1 of block 0. Blocks below "OMAP ECC Block Cnt" (default 1) are
// written without the device's on-chip ECC, the others with it. With
// "Spare area" set the table page carries:
//   count > 0 (block 0 without on-chip ECC): the 6-byte code of "Monahans
//             BBM" per sector at spare stream bytes 40 + 6j .. 45 + 6j
//   count <= 0: the on-chip engine's field, spare bytes 8 + 16j .. 15 + 16j,
//             erased (0xFF), and no code of its own
#include "remap/MonahansReloc.h"

class BBMgr_Monahans_InternalECC_V2 : public SchemeClass<BBMgr_Monahans_InternalECC_V2, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS);

    // 0 (no socket uses the on-chip ECC) below "OMAP ECC Block Cnt", 15
    // (all four do) from there on.
    int QueryExpOnChipECCState(int block) override;

protected:
    void ReadEarlySettings() override;
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;

private:
    uint32_t m_omap_ecc_blk_cnt;   // leading blocks written without on-chip ECC, compared signed
};

static const char* const kSFBlockCount = "OMAP ECC Block Cnt";

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_InternalECC_V2.cpp"),
      m_omap_ecc_blk_cnt(1)
{
}

void BBMgr_Monahans_InternalECC_V2::ReadEarlySettings()
{
    m_omap_ecc_blk_cnt = 1;
    uint32_t v = 0;
    if (m_api_p->SFValueGet(kSFBlockCount, &v))
        m_omap_ecc_blk_cnt = v;
}

int BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block)
{
    return block < static_cast<int32_t>(m_omap_ecc_blk_cnt) ? 0 : 15;
}

bool BBMgr_Monahans_InternalECC_V2::TableSpareFits() const
{
    if (static_cast<int32_t>(m_omap_ecc_blk_cnt) > 0)
        return SixByteCodesFit();
    return OnChipFieldsFit();
}

void BBMgr_Monahans_InternalECC_V2::TableSpareSet(uint8_t* page)
{
    if (!m_update_ecc)
        return;
    if (static_cast<int32_t>(m_omap_ecc_blk_cnt) > 0)
        PutSixByteCodes(page);
    else
        EraseOnChipFields(page);
}

BB_SCHEME(BBMgr_Monahans_InternalECC_V2, BBMgr_Monahans_InternalECC_V2, 0xE9, "Monahans with InternalECC V2");
