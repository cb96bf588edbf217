// "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 header pair of
// Ffx3Header.h with the fields of "Datalight FlashFX Pro 3.0", its map built
// by one walk from the top:
//   from D-1 down, each bad block met is marked 7FFFFFFE (a bad block one
//   below the candidate marks the good one above it too); the pair takes the
//   next two blocks (copy 0 on the lower); then the l-th bad user block gets
//   block (D-1) - U - l - e (U blocks used at the top, e bad blocks met on the
//   way, each marked 7FFFFFFE first), entry 80000000 + block.
// Spare of each header page: FF, and for each 512-byte sector m the 6-byte
// two-lane code of its buffer bytes at spare bytes 40 + 6m .. 45 + 6m (e0 ..
// e5 on an 8-bit part, e1 e0 e3 e2 e5 e4 on a 16-bit part). A socket whose
// pair or a replacement would fall below D-R is refused.
#include <stdio.h>

#include "Hamming.h"
#include "ffs/Ffx3Header.h"

static const char* const kFile = "BBMgr_Datalight_v3_MVECC.cpp";

enum { MVECC_SPARE_AT = 40, MVECC_BYTES = 6 };

class BBMgrDatalight_v3MVECC : public SchemeClass<BBMgrDatalight_v3MVECC, Ffx3Scheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgrDatalight_v3MVECC: dtor\n";

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    virtual bool BMPBufferGenerate();

private:
    static uint32_t ReplacesValue(uint32_t b, uint32_t) { return FFX3_REPLACES + b; }
    void WriteEcc(uint8_t* page);

    uint32_t m_last_block = 0;
};

void BBMgrDatalight_v3MVECC::Initialize()
{
    m_last_block = m_dev_blocks - 1;
    uint32_t reserve = static_cast<uint32_t>(static_cast<uint64_t>(m_dev_blocks) * 24 / 1024);
    m_blk_bad_max = reserve;
    BadBlockMgr::Initialize();
    // The header pages' code needs six spare bytes per sector from byte 40.
    if (m_spare_sz_bytes < MVECC_SPARE_AT + MVECC_BYTES * (m_mainarea_sz_bytes / 512))
        Fail(EXC_SETUP, __LINE__, kFile, "Spare area too small for the header ECC");
    Ffx3SetUp(reserve, true);
}

bool BBMgrDatalight_v3MVECC::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

void BBMgrDatalight_v3MVECC::WriteEcc(uint8_t* page)
{
    uint8_t* spare = page + m_mainarea_sz_bytes;
    for (uint32_t m = 0; 512 * (m + 1) <= m_mainarea_sz_bytes; m++) {
        uint8_t e[MVECC_BYTES];
        ECC_Monahans_6BYTE(page + 512 * m, e, m_dev_word_size);
        uint8_t* at = spare + MVECC_SPARE_AT + MVECC_BYTES * m;
        for (uint32_t i = 0; i < MVECC_BYTES; i++)
            at[i] = m_dev_word_size == 2 ? e[i ^ 1] : e[i];
    }
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate()
{
    Ffx3MapBuffer map(m_api_p, MapEntries());
    if (map.Words() == nullptr) {
        Fail(EXC_SETUP, __LINE__, kFile, "Malloc is not successful.");
        return true;
    }
    const Ffx3Fields f = Ffx3ReserveFields();
    uint32_t* m = map.Words();
    return Ffx3BuildHeaders(
        f, m, [&](uint32_t s) { return Ffx3WalkFromTop(s, m, 0, ReplacesValue); },
        [&](uint32_t s) {
            WriteEcc(m_bmp_buf[0].Page(s));
            WriteEcc(m_bmp_buf[1].Page(s));
        });
}

BB_SCHEME(BBMgr_Datalight_v3_MVECC, BBMgrDatalight_v3MVECC, 142, "FlashFX Pro 3.0 with MarvelECC");
