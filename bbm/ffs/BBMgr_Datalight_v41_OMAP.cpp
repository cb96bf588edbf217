// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout with spare byte 3
// (logical order) of page 0 of both header blocks 0x00; image blocks from
// "OMAP ECC Block Cnt" (4) on are written under the controller's on-chip
// ECC, so their spare is neither streamed nor compared. "ECC store from"
// (2) is checked and logged only.
#include <stdio.h>

#include "ffs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public SchemeClass<BBMgrDatalight_v41_OMAP, BBMgrDatalight_v3> {
public:
    BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    static constexpr const char* kDtorText = "BBMgrDatalight_v41_OMAP Destruct()\n";

    void Initialize() override;
    // The 3.0 pages; page 0 of a header block with spare byte 3 cleared.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    // 0 below the OMAP ECC block count, 15 from it on.
    int QueryExpOnChipECCState(int block) override
    {
        return block >= 0 && static_cast<uint32_t>(block) < m_omap_ecc_blocks ? 0 : 15;
    }

private:
    uint16_t m_ecc_pos = 2;
    uint32_t m_omap_ecc_blocks = 4;
};

void BBMgrDatalight_v41_OMAP::Initialize()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_omap_ecc_blocks = SettingGet("OMAP ECC Block Cnt", 4);
    m_ecc_pos = 2;
    const int64_t limit = static_cast<int64_t>(m_spare_sz_bytes) - 3 * static_cast<int64_t>(m_mainarea_sz_bytes / 512);
    uint32_t v = 0;
    char text[120];
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        if (static_cast<int64_t>(v) < limit) {
            m_ecc_pos = static_cast<uint16_t>(v);
        } else {
            snprintf(text, sizeof(text), "WARNNING! The value %u of [ECC store from] is invalid, max #%d allowed\n", v,
                     static_cast<int>(limit - 1));
            m_api_p->EvtLogPost(text);
        }
    }
    snprintf(text, sizeof(text), "OMAP ECC result store from #%u byte of spare area, 0 based.\n", m_ecc_pos);
    m_api_p->EvtLogPost(text);
}

void BBMgrDatalight_v41_OMAP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                          ImagePageInfo& win)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, win);
    if (block < m_bmp_img_block || page != 0 || m_spare_sz_bytes < 4)
        return;
    for (uint32_t s = 0; s < 4; s++) {
        if (!data[s])
            continue;
        BBMgr_SwapEndian(data[s], m_bmp_page_bytes, 0, 0);
        data[s][m_mainarea_sz_bytes + 3] = 0x00;
        BBMgr_SwapEndian(data[s], m_bmp_page_bytes, 0, 0);
    }
}

BB_SCHEME(BBMgr_Datalight_v41_OMAP, BBMgrDatalight_v41_OMAP, 212, "FlashFX Pro 4.1 with OMAP");
