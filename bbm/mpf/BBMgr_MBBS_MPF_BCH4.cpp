// "Multi bad block scheme multi partition style" with a bad-block table and
// BCH: large-page parts (2048 main bytes) only. Partitions as in the
// three-style scheme ("ALG_MBBS: Partition %d Start", "... Length",
// "... Size"); partitions 0 .. "ALG_MBBS: BBS 0 partition" (default 0) are
// the boot loader, written in place in groups of "MBBS BCH4: Blocks Group for
// U-Boot" (default 3) blocks: a bad block is left out on its socket, a group
// with no good block fails the socket. The later partitions skip bad blocks
// from their Start.
//
// Table: two copies per socket, image blocks D-1 ("Bbt0") and D-2 ("1tbB"),
// D the device's blocks, placed on the first two good blocks of the table
// area ("BB-Table location", default D-1, down "BB-Table reserved block
// number", default 4, blocks) that hold none of the socket's data. Page 0
// only; the table blocks' other pages are not written.
//
// Logical page (2048 + 64 bytes, all other bytes 0xFF):
//   0 - 2047       2 bits per device block, block b in byte b / 4, bits
//                  2(b mod 4) and 2(b mod 4) + 1; 11 good, 00 bad
//   2048 + 8i      BCH (t = 4, GF(2^13)) parity of bytes 512i .. 512i + 511,
//                  7 bytes and 0x00, i = 0..3
//   2104 - 2107    "Bbt0" or "1tbB"
//   2108           version: the one read back + 1 (0x00 for a new table), or
//                  "MBBS BCH4: BB-Table Init Version" when set and nonzero
// Device page: sector i's 512 bytes at 520i, its 8 parity bytes at 520i + 512;
// bytes 2080 - 2111 as in the logical page; a 16-bit part swaps every word.
//
// At power-up every socket's table area is read from the top down; a page
// whose signature and every sector's parity hold is the socket's table. When
// every active socket has one, the tables give the bad blocks; otherwise the
// marks are scanned and the tables found still add their bad blocks.
#include <stdio.h>
#include <string.h>

#include "Bch.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

namespace {

const char* const kFile = "BBMgr_MBBS_MPF_BCH4";

enum {
    MAIN_BYTES = 2048,
    SECTOR_BYTES = 512,
    PARITY_BYTES = 8,
    SECTORS = 4,
    SIG_AT = 2104,
    VERSION_AT = 2108,
    TAIL_AT = 2080,   // logical and device bytes from here on agree
    PAGE_BYTES = 2112
};

const uint8_t kMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
const uint8_t kBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

class BBMgr_MBBS_MPF_BCH4 : public SchemeClass<BBMgr_MBBS_MPF_BCH4, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_MBBS_MPF_BCH4: dtor\n";
    BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS),
          m_qmp(*this),
          m_bbs_last(0),
          m_bbt_location(0),
          m_bbt_reserved(4),
          m_uboot_group(3),
          m_bbt_init_version(0),
          m_bbt_reset_version(false),
          m_BBTExist(0xFF)
    {
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img, uint32_t* dev) override
    {
        for (uint32_t s = 0; s < 4; s++)
            dev[s] = m_map.Get(s, img);
    }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        for (uint32_t s = 0; s < 4; s++) {
            if (IsActive(s) && m_map.Get(s, block) >= m_dev_blocks) {
                data = 0;
                return;
            }
        }
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        if (index < 0 || static_cast<uint32_t>(index) >= m_bbt_reserved)
            return 0;
        block = static_cast<int>(m_bbt_location - static_cast<uint32_t>(index));
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_bbt_reserved); }
    int BB_GetBadBlockInfo(uint8_t* info) override;

private:
    void Refuse(uint16_t line, const char* text) { Fail(EXC_SETUP, line, kFile, text); }
    bool TableBad(uint32_t s, uint32_t block) const
    {
        return ((m_bbt_page.Page(s)[block / 4] >> (2 * (block % 4))) & 3u) != 3u;
    }
    bool MapBootLoader(uint32_t s, bool& stop);
    bool MapSkipPartitions(uint32_t s, bool& stop);
    bool MapTable(uint32_t s);
    bool HoldsData(uint32_t s, uint32_t dev) const;
    void CreateBBT(uint32_t s);
    static void Sectors(const uint8_t* logical, uint8_t* parity_out);
    static void ToDevice(const uint8_t* logical, uint8_t* device);
    static void ToLogical(const uint8_t* device, uint8_t* logical);

    QmpPartitionTable m_qmp;   // the partitions and the selection of their data
    SocketBlockMap m_map;      // per socket, image block -> device block
    SocketPages m_bbt_page;    // per socket, the table page, logical form
    SocketPages m_bbt_phys;    // per socket, the table page, device form
    uint32_t m_bbs_last;
    uint32_t m_bbt_location;
    uint32_t m_bbt_reserved;
    uint32_t m_uboot_group;
    uint32_t m_bbt_init_version;
    bool m_bbt_reset_version;
    uint8_t m_BBTExist;   // bit s: socket s needs no table from the device
};

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != MAIN_BYTES || m_page_sz_bytes < PAGE_BYTES) {
        Refuse(__LINE__, "This BBM only support large page device.");
        return;
    }
    if (m_dev_blocks > 4u * m_mainarea_sz_bytes) {
        Refuse(__LINE__, "BBTable format is wrong.");
        return;
    }
    char text[64];
    if (const char* refusal = m_qmp.ReadMbbsSettings(true, true, text, sizeof(text))) {
        Refuse(__LINE__, refusal);
        return;
    }
    m_bbs_last = SettingGet("ALG_MBBS: BBS 0 partition", 0, 0, QmpPartitionTable::FIXED_PARTITIONS - 1,
                            "BBS Partition index error.");
    m_api_p->BlockSelectCommit();
    if (m_qmp.IsPartitionUsed(m_bbs_last))
        dbgprintf("BBS %d End block 0x%X\n", static_cast<int>(m_bbs_last), m_qmp.At(m_bbs_last).end);
    m_uboot_group = SettingGet("MBBS BCH4: Blocks Group for U-Boot", 3, 1, 0xFFFFFFFFu,
                               "Blocks Group for U-Boot must be 1 or more.");
    dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_uboot_group));
    {
        // An unused partition's Length reads as -1 here.
        uint32_t length = m_qmp.IsPartitionUsed(m_bbs_last) ? m_qmp.At(m_bbs_last).length : 0xFFFFFFFFu;
        if (m_uboot_group == 0 || length % m_uboot_group != 0) {
            Refuse(__LINE__, "U-Boot Size must be multiple of Blocks Group.");
            return;
        }
    }
    m_bbt_init_version = 0;
    m_bbt_reset_version =
        m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &m_bbt_init_version) && m_bbt_init_version != 0;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_bbt_init_version));
    dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", m_bbt_reset_version ? 1 : 0);

    m_qmp.DeselectGaps(true);

    m_bbt_location = SettingGet("BB-Table location", m_dev_blocks - 1);
    m_bbt_reserved = SettingGet("BB-Table reserved block number", 4);
    dbgprintf("BB-Table location %d\n", static_cast<int>(m_bbt_location));
    dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_bbt_reserved));
    if (m_bbt_location >= m_dev_blocks || m_bbt_reserved < 2 || m_bbt_reserved > m_bbt_location + 1) {
        Refuse(__LINE__, "BB-Table location or reserved block number error.");
        return;
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t block = m_dev_blocks - 1 - i;
        if (m_api_p->BlockSelectGet(1, block)) {
            char text[80];
            snprintf(text, sizeof(text), "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                     static_cast<int>(block));
            m_api_p->EvtLogPost(text);
        }
        m_api_p->BlockSelectSet(1, block, true);
    }
    m_api_p->BlockSelectCommit();

    m_map.Take(m_api_p, m_dev_blocks);
    m_bbt_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
    m_bbt_phys.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    // Every power-up starts afresh: a part swapped in since has no table yet.
    m_BBTExist = 0xF0;
    for (uint32_t s = 0; s < 4; s++) {
        if (m_api_p->SocketStateGet(HostSocketOf(s)) != 1)
            m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
        m_bbt_page.Fill(s, 0xFF);
        m_bbt_phys.Fill(s, 0xFF);
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    for (uint32_t s = 0; s < 4; s++) {
        if ((m_BBTExist & (1u << s)) || data == 0 || data[s] == 0)
            continue;
        uint8_t* phys = m_bbt_phys.Page(s);
        BBTable_Flexmemcpy(phys, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(phys, m_page_sz_bytes, 0, 16);
        uint8_t* logical = m_bbt_page.Page(s);
        ToLogical(phys, logical);
        bool signed_page = memcmp(logical + SIG_AT, kMagic[0], 4) == 0 || memcmp(logical + SIG_AT, kMagic[1], 4) == 0;
        if (!signed_page) {
            memset(logical, 0xFF, m_page_sz_bytes);
            continue;
        }
        uint8_t parity[SECTORS * PARITY_BYTES];
        Sectors(logical, parity);
        if (memcmp(parity, logical + MAIN_BYTES, sizeof(parity)) != 0) {
            char text[96];
            snprintf(text, sizeof(text), "BB-TABLE ECC mismatch in device: %d  block: %d, table not used",
                     static_cast<int>(HostSocketOf(s)), static_cast<int>(m_bbt_location - index));
            m_api_p->EvtLogPost(text);
            memset(logical, 0xFF, m_page_sz_bytes);
            continue;
        }
        m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
    }
    return (m_BBTExist & 0x0F) != 0x0F ? 1 : 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(uint8_t* info)
{
    if ((m_BBTExist & 0x0F) != 0x0F || info == 0)
        return 0;
    for (uint32_t s = 0; s < 4; s++) {
        if (m_api_p->SocketStateGet(HostSocketOf(s)) != 1)
            continue;
        for (uint32_t b = 0; b < m_dev_blocks; b++)
            if (TableBad(s, b))
                info[b] = static_cast<uint8_t>(info[b] | (1u << s));
    }
    return 1;
}

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify()
{
    // Where the marks were scanned beside tables, the tables' bad blocks
    // still count on their sockets.
    for (uint32_t s = 0; s < 4; s++) {
        if (!(m_BBTExist & (1u << s)) || !IsActive(s))
            continue;
        for (uint32_t b = 0; b < m_dev_blocks; b++)
            if (TableBad(s, b) && !IsListed(s, b))
                ListBadBlock(s, b);
    }
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        if (!IsActive(s) || IsRefused(s))
            continue;
        if (!MapBootLoader(s, stop) || !MapSkipPartitions(s, stop))
            continue;
        if (!MapTable(s)) {
            char text[64];
            snprintf(text, sizeof(text), "Not enough blocks to store BBTable on SKT %d \n",
                     static_cast<int>(HostSocketOf(s)));
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        CreateBBT(s);
    }
    return stop;
}

// Partitions 0 .. BBS 0 in place by groups; false when the socket was
// refused (its later boot-loader blocks stay unmapped).
bool BBMgr_MBBS_MPF_BCH4::MapBootLoader(uint32_t s, bool& stop)
{
    for (uint32_t n = 0; n <= m_bbs_last; n++) {
        if (!m_qmp.IsPartitionUsed(n))
            continue;
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        for (uint64_t b = static_cast<uint32_t>(p.start); b <= p.end; b += m_uboot_group) {
            bool good = false;
            for (uint64_t k = b; k < b + m_uboot_group && k <= p.end; k++) {
                if (!IsListed(s, static_cast<uint32_t>(k))) {
                    m_map.Set(s, static_cast<uint32_t>(k), static_cast<uint32_t>(k));
                    good = true;
                }
            }
            if (!good) {
                char text[64];
                snprintf(text, sizeof(text), "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(n),
                         static_cast<int>(HostSocketOf(s)));
                if (RefuseSocket(s, text))
                    stop = true;
                return false;
            }
        }
    }
    return true;
}

// The partitions after BBS 0: image block Start + j on the partition's j-th
// good block.
bool BBMgr_MBBS_MPF_BCH4::MapSkipPartitions(uint32_t s, bool& stop)
{
    for (uint32_t n = m_bbs_last + 1; n < QmpPartitionTable::FIXED_PARTITIONS; n++) {
        if (!m_qmp.IsPartitionUsed(n))
            continue;
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        uint32_t d = static_cast<uint32_t>(p.start);
        for (uint32_t j = 0; j < p.length; j++, d++) {
            while (d <= p.end && IsListed(s, d))
                d++;
            if (d > p.end) {
                char text[64];
                snprintf(text, sizeof(text), "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(n),
                         static_cast<int>(HostSocketOf(s)));
                if (RefuseSocket(s, text))
                    stop = true;
                return false;
            }
            m_map.Set(s, static_cast<uint32_t>(p.start) + j, d);
        }
    }
    return true;
}

// True when device block `dev` receives an image block of the socket's data
// other than the two table blocks.
bool BBMgr_MBBS_MPF_BCH4::HoldsData(uint32_t s, uint32_t dev) const
{
    for (uint32_t n = 0; n < QmpPartitionTable::FIXED_PARTITIONS; n++) {
        if (!m_qmp.IsPartitionUsed(n))
            continue;
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        const uint64_t end = static_cast<uint64_t>(static_cast<uint32_t>(p.start)) + p.length;
        for (uint64_t k = static_cast<uint32_t>(p.start); k < end && k < m_dev_blocks; k++)
            if (k + 2 < m_dev_blocks && m_map.Get(s, static_cast<uint32_t>(k)) == dev)
                return true;
    }
    return false;
}

// The copies on the first two good blocks of the table area that hold no
// data; false when there is none.
bool BBMgr_MBBS_MPF_BCH4::MapTable(uint32_t s)
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < m_bbt_reserved && found < 2; i++) {
        uint32_t b = m_bbt_location - i;
        if (IsListed(s, b) || HoldsData(s, b))
            continue;
        m_map.Set(s, m_dev_blocks - 1 - found, b);
        found++;
    }
    // One copy placed: the second keeps its partition place, but never the
    // first copy's block.
    if (found == 1 && m_map.Get(s, m_dev_blocks - 2) == m_map.Get(s, m_dev_blocks - 1))
        m_map.Set(s, m_dev_blocks - 2, QmpPartitionTable::UNMAPPED);
    return found > 0;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT(uint32_t s)
{
    uint8_t* page = m_bbt_page.Page(s);
    page[VERSION_AT] = static_cast<uint8_t>(page[VERSION_AT] + 1);
    // Every listed block, and a table read back keeps its own pairs.
    for (uint32_t b : BadBlocks(s))
        if (b < m_dev_blocks)
            page[b / 4] = static_cast<uint8_t>(page[b / 4] & kBBMark[b % 4]);
    if (m_bbt_reset_version)
        page[VERSION_AT] = static_cast<uint8_t>(m_bbt_init_version);
}

void BBMgr_MBBS_MPF_BCH4::Sectors(const uint8_t* logical, uint8_t* parity_out)
{
    for (uint32_t i = 0; i < SECTORS; i++)
        BCH_4bits_m13(logical + SECTOR_BYTES * i, parity_out + PARITY_BYTES * i, SECTOR_BYTES, PARITY_BYTES);
}

void BBMgr_MBBS_MPF_BCH4::ToDevice(const uint8_t* logical, uint8_t* device)
{
    for (uint32_t i = 0; i < SECTORS; i++) {
        memcpy(device + 520 * i, logical + SECTOR_BYTES * i, SECTOR_BYTES);
        memcpy(device + 520 * i + SECTOR_BYTES, logical + MAIN_BYTES + PARITY_BYTES * i, PARITY_BYTES);
    }
    memcpy(device + TAIL_AT, logical + TAIL_AT, PAGE_BYTES - TAIL_AT);
}

void BBMgr_MBBS_MPF_BCH4::ToLogical(const uint8_t* device, uint8_t* logical)
{
    for (uint32_t i = 0; i < SECTORS; i++) {
        memcpy(logical + SECTOR_BYTES * i, device + 520 * i, SECTOR_BYTES);
        memcpy(logical + MAIN_BYTES + PARITY_BYTES * i, device + 520 * i + SECTOR_BYTES, PARITY_BYTES);
    }
    memcpy(logical + TAIL_AT, device + TAIL_AT, PAGE_BYTES - TAIL_AT);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& win)
{
    if (block >= m_dev_blocks || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (block + 2 >= m_dev_blocks) {
        // A table block: page 0 is the socket's table, nothing else is
        // written; the image is not read.
        const uint32_t copy = m_dev_blocks - 1 - block;
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++) {
            data[s] = 0;
            if (page != 0 || m_map.Get(s, block) >= m_dev_blocks)
                continue;
            uint8_t* logical = m_bbt_page.Page(s);
            memcpy(logical + SIG_AT, kMagic[copy], 4);
            Sectors(logical, logical + MAIN_BYTES);
            uint8_t* phys = m_bbt_phys.Page(s);
            ToDevice(logical, phys);
            if (m_dev_word_size == 2)
                BBMgr_SwapEndian(phys, m_page_sz_bytes, 0, 16);
            data[s] = phys;
        }
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    LeaveOutSockets(m_map.Placed(block, m_dev_blocks), mode, data);
}

}   // namespace

BB_SCHEME(BBMgr_MBBS_MPF_BCH4, BBMgr_MBBS_MPF_BCH4, 249, "Multi bad block scheme multi partition style");
