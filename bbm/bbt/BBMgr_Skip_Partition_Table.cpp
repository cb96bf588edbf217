// "Skip in Partitions with Table": image blocks 2j and 2j + 1 go to two
// consecutive good device blocks, a block pair with a bad block passed over
// as a whole, on each socket separately:
//   partition 0   blocks 0 .. T - 1, mapped in pairs but not programmed
//   partition 1   the table partition, T .. device blocks - F - 1
//   free area     the last F blocks ("SPWT:Free Block Numer"), their good
//                 pairs listed in the loader's table, not programmed
// T "SPWT:Table Partition Start Block" (64), its length "SPWT:Table
// Partition Block Number" (3776: a socket whose last data block of it maps
// past the device is short), the data partition "SPWT:Data Partition Start
// Block" (112). Blocks T .. T + 7 carry a loader's table: each socket's copy
// of their pages is patched with that socket's map, each value 4 bytes (low
// byte, next byte, 00, 00):
//   odd page       16 + 4i     D(2i), i = 0..7
//   even page      12 + 4i     map of image block 64 + 2i, i = 0..23
//                  1208 + 4i   D(2i), i = 0..7
//                  1804        map of the page's own block, rounded to even
//                  3284, 3288  good and bad blocks from T on
//   page g = 235 - 3P of T + 6 and T + 7 (P = pages per block / 2):
//                  2256        good pairs in the free area; 2260 + 4j each
//                              pair's first block
// D(j) = map of image block data start + j + 16 (g + ((block - T) / 2) P),
// g = page / 2. Blocks T + 6, T + 7 are patched only on pages with g below
// 236 - 3P. A patched page's sectors 0, 2, 3, 6 (and every sector of the
// free-pair page) get their 13-byte BCH code (Ecc_13B_BCH over the 512 bytes
// and the first 3 bytes of the sector's 16-byte spare chunk, stored in
// chunk bytes 3 .. 15). A field past the page is not written; the first page
// that has one posts one event-log line naming them.
#include <stdio.h>
#include <string.h>

#include "AlgorithmTypes.h"
#include "Bch.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "TablePage.h"

static const char* const kFile = "BBMgr_Skip_Partition_Table.cpp";

// The loader table's fields, each value 4 bytes: its low 16 bits low byte
// first, then 00 00 (slots and lists carry 16-bit values).
enum { SLOT_OWN = 0, SLOT_GOOD = 1, SLOT_BAD = 2, SLOT_PAIRS = 3 };
// Odd pages: D(2i), i = 0..7.
static const TableField kOddDataFields[] = {TableList(16, 4, TABLE_LE)};
static const TableLayout kOddData = TABLE_LAYOUT(0xFF, kOddDataFields);
// Even pages: the map of image blocks 64, 66, .., 110; D(2i); the page's own
// block's map and the counts of the table partition.
static const TableField kEvenMapFields[] = {TableList(12, 4, TABLE_LE)};
static const TableLayout kEvenMap = TABLE_LAYOUT(0xFF, kEvenMapFields);
static const TableField kEvenDataFields[] = {TableList(1208, 4, TABLE_LE)};
static const TableLayout kEvenData = TABLE_LAYOUT(0xFF, kEvenDataFields);
static const TableField kEvenCountsFields[] = {
    TableSlot(1804, 4, SLOT_OWN, TABLE_LE),
    TableSlot(3284, 4, SLOT_GOOD, TABLE_LE),
    TableSlot(3288, 4, SLOT_BAD, TABLE_LE),
};
static const TableLayout kEvenCounts = TABLE_LAYOUT(0xFF, kEvenCountsFields);
// The free-pair page: the count of good pairs in the free area, then each
// pair's first block.
static const TableField kFreePairsFields[] = {
    TableSlot(2256, 4, SLOT_PAIRS, TABLE_LE),
    TableList(2260, 4, TABLE_LE),
};
static const TableLayout kFreePairs = TABLE_LAYOUT(0xFF, kFreePairsFields);

class BBMgr_Skip_Partition_Table : public SchemeClass<BBMgr_Skip_Partition_Table, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_Partition_Table: dtor\n";
    static const uint32_t UNMAPPED = SocketBlockMap::UNMAPPED;
    enum { TABLE_BLOCKS = 8, SECTOR = 512, CHUNK = 16 };

    BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS), m_spt_data_start(112), m_spt_free_blocks(208), m_past_logged(false)
    {
        m_dwDevPartitionSt[0] = 0;
        m_dwDevPartitionSt[1] = 64;
        m_dwDevPartitionLen[0] = 0;
        m_dwDevPartitionLen[1] = 3776;
        for (uint32_t s = 0; s < 4; s++) {
            m_spt_good[s] = 0;
            m_spt_bad[s] = 0;
            m_spt_free_pairs[s] = 0;
        }
    }

    void Initialize() override
    {
        m_map.Take(m_api_p, m_dev_blocks);
        m_table_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_bytes_copy, 0xFF);
        m_dwDevPartitionSt[1] = SettingGet("SPWT:Table Partition Start Block", 64);
        m_dwDevPartitionLen[1] = SettingGet("SPWT:Table Partition Block Number", 3776);
        m_spt_data_start = SettingGet("SPWT:Data Partition Start Block", 112);
        m_spt_free_blocks = SettingGet("SPWT:Free Block Numer", 208);
        if (!CheckSettings())
            return;
        char text[128];
        for (uint32_t i = 0; i < 2; i++) {
            snprintf(
                text, sizeof(text),
                "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                static_cast<int>(i), m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_spt_free_blocks,
                m_spt_data_start);
            m_api_p->EvtLogPost(text);
        }
        SelectBlocks(SELECT_PROGRAM, m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0], m_dwDevPartitionSt[1], false);
        m_past_logged = false;
        BadBlockMgr::Initialize();
    }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        for (uint32_t s = 0; s < 4; s++)
            dev_block[s] = m_map.Get(s, img_block);
    }
    uint32_t NumBlocksProgGet() override
    {
        uint32_t usable = m_dev_blocks - m_spt_free_blocks;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = MapBlocks();
        const uint32_t t = m_dwDevPartitionSt[1];
        for (uint32_t s = 0; s < 4; s++) {
            const BadBlockList bad = BadBlocks(s);
            uint32_t pairs = 0;
            for (uint32_t i = 0; i < bad.Count(); i++) {
                if (bad[i] < t)
                    continue;
                pairs++;
                if ((bad[i] & 1u) == 0 && i + 1 < bad.Count() && bad[i + 1] == bad[i] + 1)
                    i++;
            }
            m_spt_bad[s] = 2 * pairs;
            m_spt_good[s] = m_dev_blocks - t - m_spt_bad[s];
        }
        return stop;
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        const uint8_t placed = SocketsPlaced(block);
        if (!Patched(block, page)) {
            BadBlockMgr::PageDataGet(block, page, mode, data, win);
            LeaveOutSockets(placed, mode, data);
            return;
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        const uint8_t* src = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++) {
            uint8_t* p = m_table_page.Page(s);
            if (src == 0 || p == 0 || (placed & (1u << s)) == 0) {
                data[s] = 0;
                continue;
            }
            memcpy(p, src, m_page_bytes_copy);
            Patch(s, block, page, p);
            data[s] = p;
        }
    }

    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        PlacedPageDataGetRead(SocketsPlaced(block), block, page, data, win);
    }

private:
    int32_t HalfPages() const { return static_cast<int32_t>(m_pages_per_blk / 2); }

    bool Patched(uint32_t block, uint32_t page) const
    {
        const uint32_t t = m_dwDevPartitionSt[1];
        if (block < t || block >= t + TABLE_BLOCKS)
            return false;
        if (block < t + 6)
            return true;
        return static_cast<int32_t>(page / 2) < 236 - 3 * HalfPages();
    }

    // The image block of D(j) on `page` of `block`.
    uint64_t DataIndex(uint32_t block, uint32_t page, uint32_t j) const
    {
        return static_cast<uint64_t>(m_spt_data_start) + j +
               16ull * (page / 2 + static_cast<uint64_t>((block - m_dwDevPartitionSt[1]) / 2) * (m_pages_per_blk / 2));
    }

    bool CheckSettings()
    {
        const uint32_t t = m_dwDevPartitionSt[1];
        if ((t & 1u) != 0 || (m_spt_data_start & 1u) != 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "SPWT: the table and data partitions must start on an even block.");
            return false;
        }
        if ((m_spt_free_blocks & 1u) != 0 || (m_dev_blocks & 1u) != 0 ||
            static_cast<uint64_t>(t) + TABLE_BLOCKS + m_spt_free_blocks > m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, kFile, "SPWT: the free blocks leave no table partition.");
            return false;
        }
        bool past = m_dev_blocks <= 64 + 2 * 23;
        for (uint32_t b = t; b < t + TABLE_BLOCKS; b++)
            for (uint32_t p = 0; p < m_pages_per_blk; p += 2)
                if (Patched(b, p) && DataIndex(b, p, 14) >= m_dev_blocks)
                    past = true;
        if (past) {
            Fail(EXC_SETUP, __LINE__, kFile, "SPWT: the loader table names blocks past the device.");
            return false;
        }
        return true;
    }

    // The next good pair at or above m on socket s (the list index l moves
    // along).
    void PairStep(uint32_t s, uint64_t& m, uint32_t& l) const
    {
        const BadBlockList bad = BadBlocks(s);
        while (l < bad.Count() && bad[l] <= m + 1) {
            if (bad[l] == m || bad[l] == m + 1)
                m += 2;
            l++;
        }
    }

    void Store(uint32_t s, uint64_t k, uint64_t m)
    {
        m_map.Set(s, static_cast<uint32_t>(k), m < m_dev_blocks ? static_cast<uint32_t>(m) : UNMAPPED);
        m_map.Set(s, static_cast<uint32_t>(k + 1), m + 1 < m_dev_blocks ? static_cast<uint32_t>(m + 1) : UNMAPPED);
    }

    bool MapBlocks()
    {
        bool stop = false;
        char text[64];
        for (uint32_t s = 0; s < 4; s++) {
            m_spt_free_pairs[s] = 0;
            m_map.Clear(s);
            uint64_t k = 0, m = 0;
            for (uint32_t i = 0; i < 2; i++) {
                k = m = m_dwDevPartitionSt[i];
                uint32_t l = 0;
                const uint64_t end = i == 0 ? m_dwDevPartitionSt[1] : m_dev_blocks - m_spt_free_blocks;
                while (k < end) {
                    PairStep(s, m, l);
                    Store(s, k, m);
                    k += 2;
                    m += 2;
                }
                if (m_dwDevPartitionLen[i] != 0 &&
                    m_map.Get(s, m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] - 1) >= m_dev_blocks) {
                    snprintf(text, sizeof(text), "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                             static_cast<int>(HostSocketOf(s)));
                    if (IsActive(s) && !IsRefused(s) && RefuseSocket(s, text))
                        stop = true;
                }
                if (i == 1) {
                    // The free area continues the pairs of the table partition.
                    uint32_t fl = 0;
                    const BadBlockList bad = BadBlocks(s);
                    while (fl < bad.Count() && bad[fl] < m)
                        fl++;
                    const bool fits = m_map.Get(s, m_dwDevPartitionSt[1] + m_dwDevPartitionLen[1] - 1) < m_dev_blocks;
                    while (fits && k < m_dev_blocks) {
                        PairStep(s, m, fl);
                        if (m >= m_dev_blocks)
                            break;
                        Store(s, k, m);
                        m_spt_free_pairs[s]++;
                        k += 2;
                        m += 2;
                    }
                }
            }
        }
        return stop;
    }

    uint8_t SocketsPlaced(uint32_t img_block) const
    {
        uint8_t placed = m_map.Placed(img_block, m_dev_blocks);
        for (uint32_t s = 0; s < 4; s++)
            if (IsRefused(s))
                placed = static_cast<uint8_t>(placed & ~(1u << s));
        return placed;
    }

    // Writes `layout`'s fields into the page; those past the page are left
    // out and their offsets named in `past`.
    void PatchFields(uint8_t* page, const TableLayout& layout, const TableValues& v, char* past, size_t past_len)
    {
        const TableResult r = TablePage::Patch(page, m_page_bytes_copy, layout, v);
        if (r.Complete())
            return;
        for (uint32_t i = 0; i < layout.count; i++) {
            const TableField& f = layout.fields[i];
            const uint32_t n = f.source == TABLE_SRC_LIST ? v.list_count : 1;
            for (uint32_t e = 0; e < n; e++) {
                const uint64_t at = f.off + static_cast<uint64_t>(e) * f.width;
                if (at + f.width <= m_page_bytes_copy)
                    continue;
                size_t used = strlen(past);
                if (used + 12 < past_len)
                    snprintf(past + used, past_len - used, "%s%u", used ? ", " : "", static_cast<unsigned>(at));
            }
        }
    }

    // A list of loader values: `count` map entries of socket s from image
    // block `first` on, every `step` blocks.
    TableValues MapList(uint32_t s, uint32_t first, uint32_t step, uint32_t count) const
    {
        TableValues v;
        const uint32_t* row = m_map.Row(s);
        if (row == 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(step) * count >=
                            static_cast<uint64_t>(m_dev_blocks) + step)
            return v;
        v.list = row + first;
        v.list_count = count;
        v.list_stride = 4 * step;
        v.list_mask = 0xFFFF;
        return v;
    }

    void SectorCode(uint8_t* page, uint32_t k)
    {
        const uint32_t main = m_mainarea_sz_bytes;
        if ((k + 1) * SECTOR > main || main + (k + 1) * CHUNK > m_page_bytes_copy)
            return;
        uint8_t input[SECTOR + 3];
        memcpy(input, page + k * SECTOR, SECTOR);
        memcpy(input + SECTOR, page + main + k * CHUNK, 3);
        Ecc_13B_BCH(input, page + main + k * CHUNK + 3, SECTOR + 3);
    }

    void Patch(uint32_t s, uint32_t block, uint32_t page, uint8_t* p)
    {
        char past[96] = "";
        uint32_t d[8];
        for (uint32_t i = 0; i < 8; i++) {
            uint64_t idx = DataIndex(block, page, 2 * i);
            d[i] = idx < m_dev_blocks ? m_map.Get(s, static_cast<uint32_t>(idx)) : UNMAPPED;
        }
        TableValues data;
        data.list = d;
        data.list_count = 8;
        data.list_mask = 0xFFFF;
        if ((page & 1u) != 0) {
            PatchFields(p, kOddData, data, past, sizeof(past));
            SectorCode(p, 0);
        } else {
            PatchFields(p, kEvenMap, MapList(s, 64, 2, 24), past, sizeof(past));
            PatchFields(p, kEvenData, data, past, sizeof(past));
            TableValues counts;
            counts.slot[SLOT_OWN] = m_map.Get(s, block & ~1u) & 0xFFFF;
            counts.slot[SLOT_GOOD] = m_spt_good[s] & 0xFFFF;
            counts.slot[SLOT_BAD] = m_spt_bad[s] & 0xFFFF;
            PatchFields(p, kEvenCounts, counts, past, sizeof(past));
            const uint32_t t = m_dwDevPartitionSt[1];
            const bool free_page = block >= t + 6 && static_cast<int32_t>(page / 2) == 235 - 3 * HalfPages();
            if (free_page) {
                TableValues pairs = MapList(s, m_dev_blocks - m_spt_free_blocks, 2, m_spt_free_pairs[s]);
                pairs.slot[SLOT_PAIRS] = m_spt_free_pairs[s] & 0xFFFF;
                PatchFields(p, kFreePairs, pairs, past, sizeof(past));
                for (uint32_t k = 0; k * SECTOR < m_mainarea_sz_bytes; k++)
                    SectorCode(p, k);
            } else {
                for (uint32_t k : {0u, 2u, 3u, 6u})
                    SectorCode(p, k);
            }
        }
        if (past[0] != 0 && !m_past_logged) {
            char text[160];
            snprintf(text, sizeof(text), "Loader table fields past the page are not written: %s\n", past);
            m_api_p->EvtLogPost(text);
            m_past_logged = true;
        }
    }

    uint32_t m_dwDevPartitionSt[2];
    uint32_t m_dwDevPartitionLen[2];
    uint32_t m_spt_data_start;
    uint32_t m_spt_free_blocks;
    uint32_t m_spt_good[4];
    uint32_t m_spt_bad[4];
    uint32_t m_spt_free_pairs[4];
    bool m_past_logged;
    SocketBlockMap m_map;
    SocketPages m_table_page;
};

BB_SCHEME(BBMgr_Skip_Partition_Table, BBMgr_Skip_Partition_Table, 183, "Skip in Partitions with Table");
