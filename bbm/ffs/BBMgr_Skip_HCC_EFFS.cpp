// "Skip HCC EFFS": image blocks skip bad blocks from device block 0; the last
// page of image block 0 is replaced, per socket, by the file system's
// bad-block page (offsets from the start of the page, every multi-byte value
// low byte first on either bus width, no byte-pair exchange):
//   0..3          42 23 1A BB   magic
//   4..7          CRC of bytes 8..2047
//   8..9          N, the socket's listed bad blocks, low 16 bits
//   10 + 2j       bad block j, low 16 bits, j = 0 .. N - 1 (ascending)
//   then to 2047  0xFF
//   2048..2051    0xFF
//   2052..2055    ECC word of bytes 0..2047
//   2056..2059    53 74 98 78   spare magic
//   the rest      0xFF
// The CRC is the reflected CRC of polynomial 0x84088000 from 1, without a
// final XOR (kCrc32HccEffs); the ECC word is CalculateECC_SpareArea. The
// layout needs a 2048-byte main area and 12 spare bytes; the list holds at
// most 1019 blocks, and a socket with more is refused rather than given a
// page that runs into the spare.
#include <stdio.h>

#include "Crc.h"
#include "Hamming.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public SchemeClass<BBMgr_Skip_HCC_EFFS, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_HCC_EFFS: dtor\n";

    BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        m_effs_page_bytes = m_dev_word_size * (m_main_words + m_spare_words);
    }

    // The base set-up, the page-form check, then the four page buffers
    // (taken once, kept for every set of devices).
    void Initialize() override;
    // The base checks, then every socket's page.
    bool BadBlocksReadNotify() override;
    // The last page of image block 0: each socket's page; every other page
    // the image's.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;

private:
    enum {
        MAIN_BYTES = 2048,
        SPARE_MIN = 12,
        LIST_AT = 10,
        LIST_MAX = (MAIN_BYTES - LIST_AT) / 2,   // 1019
        CRC_FROM = 8,
        ECC_AT = MAIN_BYTES + 4,
        SPARE_MAGIC_AT = MAIN_BYTES + 8
    };
    void BuildPage(uint32_t s);

    uint32_t m_effs_page_bytes;
    SocketPages m_effs_page;
    // Sockets whose list does not fit the page: handed no page.
    uint8_t m_overfull_mask = 0;
};

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t main_bytes = m_main_words * m_dev_word_size;
    uint32_t spare_bytes = m_spare_words * m_dev_word_size;
    if (main_bytes != MAIN_BYTES || spare_bytes < SPARE_MIN) {
        char text[128];
        snprintf(text, sizeof(text),
                 "HCC EFFS: the bad-block page needs a 2048-byte main area and 12 spare bytes, the device has "
                 "%u and %u",
                 main_bytes, spare_bytes);
        Fail(553, __LINE__, __FILE__, text);
        return;
    }
    m_effs_page.Take(m_api_p, SocketPages::FROM_HOST, m_effs_page_bytes, 0xFF);
    m_overfull_mask = 0;
}

void BBMgr_Skip_HCC_EFFS::BuildPage(uint32_t s)
{
    static const uint8_t kMagic[4] = {0x42, 0x23, 0x1A, 0xBB};
    static const uint8_t kSpareMagic[4] = {0x53, 0x74, 0x98, 0x78};
    uint8_t* page = m_effs_page.Page(s);
    m_effs_page.Fill(s, 0xFF);
    for (int i = 0; i < 4; i++) {
        page[i] = kMagic[i];
        page[SPARE_MAGIC_AT + i] = kSpareMagic[i];
    }
    BadBlockList bad = BadBlocks(s);
    putLe16(page, CRC_FROM, static_cast<uint16_t>(bad.Count()));
    for (uint32_t j = 0; j < bad.Count(); j++)
        putLe16(page, LIST_AT + 2 * j, static_cast<uint16_t>(bad[j]));
    putLe32(page, 4, kCrc32HccEffs.Compute(page + CRC_FROM, MAIN_BYTES - CRC_FROM));
    putLe32(page, ECC_AT, CalculateECC_SpareArea(page, MAIN_BYTES));
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    m_overfull_mask = 0;
    if (!m_effs_page.Exists())
        return stop;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (BadBlocks(s).Count() > LIST_MAX) {
            m_overfull_mask = static_cast<uint8_t>(m_overfull_mask | (1u << s));
            m_effs_page.Fill(s, 0xFF);
            char text[96];
            snprintf(text, sizeof(text), "HCC EFFS: %u bad blocks, the bad-block page holds %u, on Skt%u",
                     BadBlocks(s).Count(), static_cast<uint32_t>(LIST_MAX), HostSocketOf(s));
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        BuildPage(s);
    }
    return stop;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || page != m_pages_per_blk - 1 || !m_effs_page.Exists())
        return;
    m_effs_page.Hand(mode, data);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (m_overfull_mask & (1u << s))
            data[s] = 0;
}

BB_SCHEME(BBMgr_Skip_HCC_EFFS, BBMgr_Skip_HCC_EFFS, 166, "Skip HCC EFFS");
