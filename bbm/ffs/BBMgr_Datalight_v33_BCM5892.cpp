// "FlashFX Pro 3.3 with BCM5892": the "Datalight FlashFX Pro 3.3" layout;
// the spare of each header page, in logical byte order:
//   MB 512:  0..3 42 64 D9 12, 4 0x0F, tag length T = 8
//   MB 2048: 1 0x0F, 2..5 42 64 D9 12, T = 32
//   E + 3k .. E + 3k + 2   the complemented bytes 0, 1, 2 of the software
//                          ECC of sector k (E = "ECC store from", 32; 8 on
//                          512-byte pages)
//   P, P + 1               tag ECC, P = E + 3 * (MB / 512): the software ECC
//                          t of a 512-byte block of FF holding the spare's
//                          first T bytes; ~t0, then (~t1 >> 4) | (~t2 << 4)
// the other spare bytes the image's.
#include <stdio.h>

#include "Hamming.h"
#include "ffs/BBMgr_Datalight_v33.h"

static const char* const kFile = "BBMgr_Datalight_v33_BCM5892.cpp";

class BBMgrDatalight_v33_BCM5892 : public SchemeClass<BBMgrDatalight_v33_BCM5892, BBMgrDatalight_v33> {
public:
    BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    static constexpr const char* kDtorText = "BBMgrDatalight_v33_BCM5892 Destruct()\n";

    void Initialize() override;

protected:
    void HeaderSpare(uint8_t* page_buf) override;

private:
    uint16_t m_ecc_pos = 32;
};

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        Fail(EXC_SETUP, __LINE__, kFile, "Page size note supported yet!\n");
    const uint32_t sectors = m_mainarea_sz_bytes / 512;
    m_ecc_pos = m_mainarea_sz_bytes == 512 ? 8 : 32;
    // The sector ECC and the two tag ECC bytes after it stay in the spare.
    const int64_t max = static_cast<int64_t>(m_spare_sz_bytes) - 3 * sectors - 2;
    if (max < 0)
        Fail(EXC_SETUP, __LINE__, kFile, "Page size note supported yet!\n");
    uint32_t v = 0;
    char text[120];
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        if (static_cast<int64_t>(v) <= max) {
            m_ecc_pos = static_cast<uint16_t>(v);
        } else {
            snprintf(text, sizeof(text), "WARNNING! The value %u of [ECC store from] is invalid, max #%d allowed\n", v,
                     static_cast<int>(max));
            m_api_p->EvtLogPost(text);
        }
    }
    snprintf(text, sizeof(text), "ECC result store from #%u byte of spare area, 0 based.\n", m_ecc_pos);
    m_api_p->EvtLogPost(text);
}

void BBMgrDatalight_v33_BCM5892::HeaderSpare(uint8_t* page)
{
    static const uint8_t kTag[4] = {0x42, 0x64, 0xD9, 0x12};
    const uint32_t mb = m_mainarea_sz_bytes;
    const uint32_t sectors = mb / 512;
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
    uint8_t* spare = page + mb;
    uint32_t tag_len = 0;
    if (mb == 512) {
        for (int i = 0; i < 4; i++)
            spare[i] = kTag[i];
        spare[4] = 0x0F;
        tag_len = 8;
    } else {
        spare[1] = 0x0F;
        for (int i = 0; i < 4; i++)
            spare[2 + i] = kTag[i];
        tag_len = 32;
    }
    for (uint32_t k = 0; k < sectors; k++) {
        uint32_t e = NANDCalcSwEcc(page + 512 * k, 512);
        for (uint32_t i = 0; i < 3; i++)
            spare[m_ecc_pos + 3 * k + i] = static_cast<uint8_t>(~(e >> (8 * i)));
    }
    uint8_t block[512];
    for (uint32_t i = 0; i < 512; i++)
        block[i] = i < tag_len && i < m_spare_sz_bytes ? spare[i] : 0xFF;
    uint32_t t = NANDCalcSwEcc(block, 512);
    uint8_t c0 = static_cast<uint8_t>(~t), c1 = static_cast<uint8_t>(~(t >> 8)), c2 = static_cast<uint8_t>(~(t >> 16));
    const uint32_t p = m_ecc_pos + 3 * sectors;
    spare[p] = c0;
    spare[p + 1] = static_cast<uint8_t>((c1 >> 4) | ((c2 << 4) & 0xF0));
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
}

BB_SCHEME(BBMgr_Datalight_v33_BCM5892, BBMgrDatalight_v33_BCM5892, 208, "FlashFX Pro 3.3 with BCM5892");
