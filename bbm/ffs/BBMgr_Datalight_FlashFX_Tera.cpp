// "Datalight FlashFX Tera": the "dBBM5.00" header of DbbmHeader.h with the
// reserve R = D * 20 / 1024, on the last image block I - 1; the spare of
// each header page, in logical byte order:
//   MB 512:  0..3 42 64 D9 12, 4 0x0F, 5 FF, 11 C2, 12 C2
//   MB 2048: 0 FF, 1 0x0F, 2..5 42 64 D9 12, 44 C2, 45 C2
//   E + 3k .. E + 3k + 2   the complemented bytes 0, 1, 2 of the software
//                          ECC of sector k (E = "ECC store from", required)
// the other spare bytes the image's.
#include <stdio.h>

#include "Hamming.h"
#include "ffs/DbbmHeader.h"

static const char* const kFile = "BBMgr_Datalight_FlashFX_Tera.cpp";

class BBMgr_Datalight_FlashFX_Tera : public SchemeClass<BBMgr_Datalight_FlashFX_Tera, DbbmScheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Datalight_FlashFX_Tera: dtor\n";

    void Initialize() override;

protected:
    void HeaderSpare(uint8_t* page_buf) override;

private:
    uint32_t m_ECCStoreFrom_Byte = 32;
};

void BBMgr_Datalight_FlashFX_Tera::Initialize()
{
    DbbmSetUp(20, 1);
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        Fail(EXC_DATABASE, __LINE__, kFile, 0);
    m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
    uint32_t v = 0;
    if (!m_api_p->SFValueGet("ECC store from", &v))
        Fail(EXC_DATABASE, __LINE__, kFile, "<<ECC store from>> missed, check Database !!!");
    // Every sector's three bytes must lie in the spare.
    if (static_cast<uint64_t>(v) + 3 * (m_mainarea_sz_bytes / 512) > m_spare_sz_bytes)
        Fail(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"ECC store from\"");
    m_ECCStoreFrom_Byte = v;
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
}

void BBMgr_Datalight_FlashFX_Tera::HeaderSpare(uint8_t* page)
{
    static const uint8_t kTag[4] = {0x42, 0x64, 0xD9, 0x12};
    const uint32_t mb = m_mainarea_sz_bytes;
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
    uint8_t* spare = page + mb;
    if (mb == 512) {
        for (int i = 0; i < 4; i++)
            spare[i] = kTag[i];
        spare[4] = 0x0F;
        spare[5] = 0xFF;
        spare[11] = 0xC2;
        spare[12] = 0xC2;
    } else {
        spare[0] = 0xFF;
        spare[1] = 0x0F;
        for (int i = 0; i < 4; i++)
            spare[2 + i] = kTag[i];
        spare[44] = 0xC2;
        spare[45] = 0xC2;
    }
    for (uint32_t k = 0; k < mb / 512; k++) {
        uint32_t e = NANDCalcSwEcc(page + 512 * k, 512);
        for (uint32_t i = 0; i < 3; i++)
            spare[m_ECCStoreFrom_Byte + 3 * k + i] = static_cast<uint8_t>(~(e >> (8 * i)));
    }
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
}

BB_SCHEME(BBMgr_Datalight_FlashFX_Tera, BBMgr_Datalight_FlashFX_Tera, 263, "Datalight FlashFX Tera");
