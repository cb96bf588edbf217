// "BBM ICERA": a boot device of H header blocks, the boot code copies and up
// to five file-system partitions.
//   device blocks 0 .. H-1      header copies, in place; per socket:
//     page 0  the image's page with (u32 little-endian, logical byte order)
//               0..3    checksum of bytes 4..59 (CalculateChecksumI4)
//               16..19  device blocks D
//               20..23  the header copy's block number (low 8 bits)
//               24+4k   device block of boot copy k (image block H + k * boot
//                       blocks skipped from H), k = 0..3
//     page 1  bad-block bitmap: bit (e mod 8) of byte e/8 set for each listed
//             bad block e, rest of the main area 0, spare 0xFF
//   H .. FS start - 1           boot code, skipped from H
//   FS start ..                 partitions, each skipped from its own start
// Every built page carries, per 528-byte fragment j, the 16-bit ECC of bytes
// 528j .. 528j + 527 (mphalnand_ECCCalculate) at spare bytes 16j + 8, 9, low
// byte first, computed with those two bytes 0 (fragment 3 covers the ECC
// bytes of fragments 0..2). On a 16-bit bus the page is built in logical
// byte order and handed over with each byte pair exchanged.
// A programmed device gives its bad blocks back through the bitmaps: every
// header copy's page 1 must read back with valid ECC, or the device's marks
// are scanned instead.
#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"

class BBMgr_ICERA : public SchemeClass<BBMgr_ICERA, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_ICERA: dtor\n";
    using SchemeClass::SchemeClass;
    ~BBMgr_ICERA() override
    {
        if (m_BadBlockInfo_p && m_api_p)
            m_api_p->MemFree(m_BadBlockInfo_p);
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return Prog(); }
    uint32_t NumBlocksReadGet() override { return Prog(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_GetBadBlockInfo(uint8_t* info) override;

private:
    enum { PARTS = 5, FRAGMENT = 528, HEADER_BOOT_WORDS = 4 };
    uint32_t Prog() const { return SkipBlocksProg(); }
    // The used partition holding image block b, or -1.
    int FindFSPartition(uint32_t b) const;
    bool Used(int k) const { return m_part_start[k] < Prog() && m_part_blocks[k] != 0; }
    // Fragment ECCs into a page in logical byte order.
    void PutEcc(uint8_t* page) const;
    // True when every fragment's stored ECC is its own.
    bool EccValid(const uint8_t* page) const;
    void ToBus(uint8_t* page) const
    {
        if (m_dev_word_size == 2)
            SwapBytePairs(page, m_page_sz_bytes);
    }

    uint32_t m_rba_start = 0;
    uint32_t m_rba_size = 0;
    uint32_t m_uba_start = 0;
    uint32_t m_uba_blocks = 0;
    int m_last_table_page = -1;
    uint8_t* m_BadBlockInfo_p = 0;
    uint32_t m_dwNumHeaderCpy = 4;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 1;
    uint32_t m_dwBootCodeCopies = 4;
    uint32_t m_dwImageFSStartBlock = 16;
    uint32_t m_part_start[PARTS] = {};
    uint32_t m_part_blocks[PARTS] = {};
    uint32_t m_part_allow[PARTS] = {};
    uint32_t m_boot_allow = 0;
    SocketPages m_header;
    SocketPages m_bitmap;
    SocketPages m_work;
};

// Partitions 2..5 may move their start; 1..5 may bound their size.
static const char* const kPartStartNames[5] = {
    0, "ICERA: Filesystem 2nd Partition Start Block", "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block", "ICERA: Filesystem 5th Partition Start Block"};
static const char* const kPartBlocksNames[5] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

void BBMgr_ICERA::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwNumHeaderCpy = SettingGet("ICERA: Header Copies", 4);
    m_dwMaxBBallowedWithinHeaderArea = SettingGet("ICERA: Max BB in Header Area", 0);
    m_dwBootCodeBlocks = SettingGet("ICERA: Boot Code Blocks", 1);
    m_dwBootCodeCopies = SettingGet("ICERA: Boot Code Copies", 4);
    m_dwImageFSStartBlock = SettingGet("ICERA: Filesystem Start Block", 16);
    const uint32_t D = m_dev_blocks, R = m_blk_bad_max, I = m_img_blocks;
    m_rba_start = D - R;
    m_rba_size = R;
    m_uba_start = 0;
    m_uba_blocks = I - R;
    if (I > D) {
        Fail(553, __LINE__, __FILE__, "Image blks exceed device blks");
        return;
    }
    // At least two header copies must survive.
    if (static_cast<int64_t>(m_dwMaxBBallowedWithinHeaderArea) >= static_cast<int64_t>(m_dwNumHeaderCpy) - 1) {
        Fail(553, __LINE__, __FILE__, "Too many BB allowed in header area!");
        return;
    }
    const uint32_t P = Prog();
    for (int k = 0; k < PARTS; k++) {
        uint32_t start = P;
        if (k == 0) {
            start = m_dwImageFSStartBlock;
        } else {
            uint32_t v = 0;
            if (m_api_p->SFValueGet(kPartStartNames[k], &v) && v > m_part_start[k - 1] && v < P)
                start = v;
        }
        m_part_start[k] = start;
        uint32_t blocks = start < P ? P - start : 0;
        uint32_t limit = 0;
        if (m_api_p->SFValueGet(kPartBlocksNames[k], &limit) && limit != 0 && limit < blocks)
            blocks = limit;
        m_part_blocks[k] = blocks;
    }
    for (int k = 0; k < PARTS; k++) {
        m_part_allow[k] = R;
        for (int j = 0; j < PARTS; j++) {
            if (!Used(j) || m_part_start[j] <= m_part_start[k])
                continue;
            int64_t allow = static_cast<int64_t>(m_part_start[j]) - m_part_start[k] - m_part_blocks[k];
            if (allow < 0) {
                Fail(553, __LINE__, __FILE__, "FS partition settings overlapped!");
                return;
            }
            m_part_allow[k] = static_cast<uint32_t>(allow);
            break;
        }
    }
    uint64_t boot_end = m_dwNumHeaderCpy + static_cast<uint64_t>(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    // A start past the device would leave billions of blocks to deselect.
    if (m_dwImageFSStartBlock < boot_end || m_dwImageFSStartBlock > D) {
        Fail(553, __LINE__, __FILE__, "Filesystem start block error");
        return;
    }
    m_boot_allow = static_cast<uint32_t>(m_dwImageFSStartBlock - boot_end);
    // The boot area's spare blocks and blocks outside every partition take
    // no image data.
    if (m_boot_allow)
        SelectBlocks(SELECT_PROGRAM, m_dwImageFSStartBlock - m_boot_allow, m_dwImageFSStartBlock, false, false);
    for (uint32_t b = m_dwImageFSStartBlock; b < P; b++)
        if (FindFSPartition(b) < 0)
            SelectBlocks(SELECT_PROGRAM, b, b + 1, false, false);
    m_api_p->BlockSelectCommit();
    if (!m_BadBlockInfo_p)
        m_BadBlockInfo_p = static_cast<uint8_t*>(m_api_p->MemAlloc(D ? D : 1));
    if (!m_BadBlockInfo_p) {
        Fail(EXC_ASSERT, __LINE__, __FILE__, "assert failed: m_BadBlockInfo_p");
        return;
    }
    memset(m_BadBlockInfo_p, 0, D);
    m_header.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
    m_bitmap.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
    m_work.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
}

int BBMgr_ICERA::FindFSPartition(uint32_t b) const
{
    for (int k = 0; k < PARTS; k++)
        if (Used(k) && b >= m_part_start[k] && b - m_part_start[k] < m_part_blocks[k])
            return k;
    return -1;
}

void BBMgr_ICERA::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block < m_dwNumHeaderCpy) {
        for (int s = 0; s < MAX_SOCKET_NUM; s++)
            dev_block[s] = img_block;
        return;
    }
    if (img_block < m_dwImageFSStartBlock) {
        SkipTranslate(img_block, dev_block, m_dwNumHeaderCpy, false);
        return;
    }
    int k = FindFSPartition(img_block);
    SkipTranslate(img_block, dev_block, k < 0 ? m_dwImageFSStartBlock : m_part_start[k], false);
}

void BBMgr_ICERA::PutEcc(uint8_t* page) const
{
    const uint32_t main = m_mainarea_sz_bytes;
    for (uint32_t j = 0; j < m_page_sz_bytes / FRAGMENT; j++) {
        uint32_t at = main + 16 * j + 8;
        if (at + 1 >= m_page_sz_bytes)
            break;
        page[at] = 0;
        page[at + 1] = 0;
        uint16_t ecc = mphalnand_ECCCalculate(page + FRAGMENT * j, FRAGMENT);
        page[at] = static_cast<uint8_t>(ecc);
        page[at + 1] = static_cast<uint8_t>(ecc >> 8);
    }
}

bool BBMgr_ICERA::EccValid(const uint8_t* page) const
{
    uint8_t* copy = m_work.Page(1);
    memcpy(copy, page, m_page_sz_bytes);
    const uint32_t main = m_mainarea_sz_bytes;
    for (uint32_t j = 0; j < m_page_sz_bytes / FRAGMENT; j++) {
        uint32_t at = main + 16 * j + 8;
        if (at + 1 >= m_page_sz_bytes)
            break;
        uint8_t lo = copy[at], hi = copy[at + 1];
        copy[at] = 0;
        copy[at + 1] = 0;
        uint16_t ecc = mphalnand_ECCCalculate(copy + FRAGMENT * j, FRAGMENT);
        copy[at] = lo;
        copy[at + 1] = hi;
        if (lo != static_cast<uint8_t>(ecc) || hi != static_cast<uint8_t>(ecc >> 8))
            return false;
    }
    return true;
}

void BBMgr_ICERA::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block >= m_dwNumHeaderCpy || !m_header.Exists())
        return;
    uint8_t* image_page = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        // A header copy that is bad on the socket takes nothing there.
        if (IsListed(s, block)) {
            data[s] = 0;
            continue;
        }
        if (page > 1) {
            data[s] = image_page;
            continue;
        }
        uint8_t* out;
        if (page == 0) {
            out = m_header.Page(s);
            memcpy(out, image_page, m_page_sz_bytes);
            ToBus(out);   // the image's bus order to logical order
            putLe32(out, 16, m_dev_blocks);
            putLe32(out, 20, block & 0xFFu);
            for (uint32_t k = 0; k < HEADER_BOOT_WORDS; k++)
                putLe32(out, 24 + 4 * k, static_cast<uint32_t>(SkipPlace(
                                              s, m_dwNumHeaderCpy + static_cast<uint64_t>(k) * m_dwBootCodeBlocks,
                                              m_dwNumHeaderCpy)));
            putLe32(out, 0, CalculateChecksumI4(out + 4, 56));
        } else {
            out = m_bitmap.Page(s);
            memset(out, 0, m_mainarea_sz_bytes);
            memset(out + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
            for (uint32_t e : BadBlocks(s))
                if (e / 8 < m_mainarea_sz_bytes)
                    out[e / 8] = static_cast<uint8_t>(out[e / 8] | (1u << (e % 8)));
        }
        PutEcc(out);
        ToBus(out);
        data[s] = out;
    }
}

bool BBMgr_ICERA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    const uint32_t R = m_blk_bad_max;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s))
            continue;
        char text[160];
        text[0] = '\0';
        uint32_t n;
        if (m_BBFound[s] > R) {
            snprintf(text, sizeof(text), "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n", m_BBFound[s],
                     s + 1, R);
        } else if ((n = BadCountIn(s, 0, m_dwNumHeaderCpy)) > m_dwMaxBBallowedWithinHeaderArea) {
            snprintf(text, sizeof(text),
                     "There are too many bad blocks(%u) within header copy area on DUT%u, only #%u BB allowed\n", n,
                     s + 1, m_dwMaxBBallowedWithinHeaderArea);
        } else if ((n = BadCountIn(s, m_dwNumHeaderCpy, m_dwImageFSStartBlock)) > m_boot_allow) {
            snprintf(text, sizeof(text),
                     "There are too many bad blocks(%u) within boot code copy area on DUT%u, only #%u BB allowed\n",
                     n, s + 1, m_boot_allow);
        } else {
            for (int k = 0; k < PARTS; k++) {
                if (!Used(k))
                    continue;
                uint64_t end = static_cast<uint64_t>(m_part_start[k]) + m_part_blocks[k] + m_part_allow[k];
                n = BadCountIn(s, m_part_start[k], end);
                if (n > m_part_allow[k]) {
                    snprintf(text, sizeof(text),
                             "There are too many bad blocks(%u) within FS partition(%d) on DUT%u, only #%u BB "
                             "allowed\n",
                             n, k, s + 1, m_part_allow[k]);
                    break;
                }
            }
        }
        if (text[0] != '\0' && RefuseSocket(s, text))
            stop = true;
    }
    return stop;
}

int BBMgr_ICERA::BB_InitialHandleBBMark()
{
    m_last_table_page = -1;
    if (m_BadBlockInfo_p)
        memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_ICERA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_dwNumHeaderCpy)
        return 0;
    block = index;
    page = 1;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (!m_BadBlockInfo_p || !m_work.Exists() || index != m_last_table_page + 1)
        return 0;
    uint8_t* page = m_work.Page(0);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (!IsActive(s) || !data[s])
            continue;
        BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        ToBus(page);   // bus order back to logical order
        if (!EccValid(page)) {
            m_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (!IsActive(s) || !data[s])
            continue;
        BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        ToBus(page);
        uint32_t bits = m_mainarea_sz_bytes * 8;
        for (uint32_t e = 0; e < m_dev_blocks && e < bits; e++)
            if (page[e / 8] & (1u << (e % 8)))
                m_BadBlockInfo_p[e] = static_cast<uint8_t>(m_BadBlockInfo_p[e] | (1u << s));
    }
    m_last_table_page = index;
    return 1;
}

int BBMgr_ICERA::BB_GetBadBlockInfo(uint8_t* info)
{
    if (!m_BadBlockInfo_p || m_dwNumHeaderCpy == 0 || m_last_table_page != static_cast<int>(m_dwNumHeaderCpy) - 1)
        return 0;
    memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

BB_SCHEME(BBMgr_ICERA, BBMgr_ICERA, 152, "BBM ICERA");
