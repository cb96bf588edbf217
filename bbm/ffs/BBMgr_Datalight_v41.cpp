// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout, and page 0 of
// both header blocks carries in its spare area (logical byte order):
//   status   0x0F at buffer byte MB + status position (7 by default: the
//            ECC2 position - 1; 3 with "Hardware ECC" 1; "Block Status
//            Position" sets it, none at or past the spare)
//   ECC      for each 512-byte sector m while 3m + 3 <= |ECC1 - ECC2|: the
//            Datalight code e of the sector's logical bytes as (e >> 14),
//            (e >> 6), (e << 2) | 3 at ECC1 + 3m and at ECC2 + 3m (12 and 8
//            by default), each copy only where it fits the spare; bits 22
//            and 23 of e are not stored
// "Hardware ECC" 1 writes the status byte only; "FlashFX: Header ECC" 0
// leaves the spare of the 3.0 layout alone.
#include <stdio.h>

#include "Hamming.h"
#include "ffs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public SchemeClass<BBMgrDatalight_v41, BBMgrDatalight_v3> {
public:
    BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v41 construct\n");
    }
    static constexpr const char* kDtorText = "BBMgrDatalight_v41 Destruct()\n";

    // The 3.0 set-up, then the spare positions.
    void Initialize() override;
    // The 3.0 pages; page 0 of a header block with the status byte and ECC.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

private:
    void PatchSpare(uint8_t* page);

    uint16_t m_ecc1_pos = 12;
    uint16_t m_ecc2_pos = 8;
    uint16_t m_status_pos = 7;
    uint8_t m_hw_ecc = 0;
    uint8_t m_header_ecc = 1;
};

void BBMgrDatalight_v41::Initialize()
{
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    const uint32_t spb = m_spare_sz_bytes;
    m_ecc1_pos = 12;
    m_ecc2_pos = 8;
    m_hw_ecc = 0;
    m_header_ecc = 1;
    uint32_t v = 0;
    if (m_api_p->SFValueGet("ECC1 store from", &v) && spb >= 3 && v <= spb - 3)
        m_ecc1_pos = static_cast<uint16_t>(v);
    if (m_api_p->SFValueGet("ECC2 store from", &v) && spb >= 3 && v <= spb - 3)
        m_ecc2_pos = static_cast<uint16_t>(v);
    m_status_pos = static_cast<uint16_t>(m_ecc2_pos - 1);
    if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
        m_hw_ecc = 1;
        m_status_pos = 3;
    }
    if (m_api_p->SFValueGet("Block Status Position", &v))
        m_status_pos = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
    if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0)
        m_header_ecc = 0;

    char text[120];
    if (m_hw_ecc == 1)
        snprintf(text, sizeof(text), "HW ECC will be used for the header.");
    else
        snprintf(text, sizeof(text), "Two copies of ECC result stored from #%u and #%u of spare area, 0 based.",
                 m_ecc1_pos, m_ecc2_pos);
    m_api_p->EvtLogPost(text);
    if (m_status_pos < spb) {
        snprintf(text, sizeof(text), "Block Status is stored at #%uth byte of spare area, 0 based. will be updated",
                 m_status_pos);
        m_api_p->EvtLogPost(text);
    }
}

void BBMgrDatalight_v41::PatchSpare(uint8_t* page)
{
    const uint32_t mb = m_mainarea_sz_bytes;
    const uint32_t spb = m_spare_sz_bytes;
    if (m_header_ecc == 0)
        return;
    if (m_status_pos < spb)
        page[mb + m_status_pos] = 0x0F;   // buffer position, before the exchange
    if (m_hw_ecc == 1)
        return;
    BBMgr_SwapEndian(page, m_bmp_page_bytes, 0, 0);
    uint8_t* spare = page + mb;
    uint32_t gap = m_ecc1_pos > m_ecc2_pos ? m_ecc1_pos - m_ecc2_pos : m_ecc2_pos - m_ecc1_pos;
    for (uint32_t m = 0; 512 * (m + 1) <= mb && 3 * m + 3 <= gap; m++) {
        uint32_t e = DclEccGenerate(page + 512 * m, 512);
        uint8_t b[3] = {static_cast<uint8_t>(e >> 14), static_cast<uint8_t>(e >> 6),
                        static_cast<uint8_t>((e << 2) | 3)};
        const uint32_t at[2] = {m_ecc1_pos + 3u * m, m_ecc2_pos + 3u * m};
        for (uint32_t c = 0; c < 2; c++)
            if (spb >= 3 && at[c] <= spb - 3)
                for (uint32_t i = 0; i < 3; i++)
                    spare[at[c] + i] = b[i];
    }
    BBMgr_SwapEndian(page, m_bmp_page_bytes, 0, 0);
}

void BBMgrDatalight_v41::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                     ImagePageInfo& win)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, win);
    if (block < m_bmp_img_block || page != 0)
        return;
    for (uint32_t s = 0; s < 4; s++)
        if (data[s])
            PatchSpare(data[s]);
}

BB_SCHEME(BBMgr_Datalight_v41, BBMgrDatalight_v41, 210, "Datalight FlashFX Pro 4.1");
