#include "bbt/SmpPartitionTable.h"

#include <stdio.h>
#include <string.h>

#include "AlgorithmTypes.h"

static const char* const kFile = "SmpPartitionTable.cpp";

SmpPartitionTable::SmpPartitionTable(BB_SCHEME_CTOR_PARAMS, const Options& options)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_opt(options), m_part_number(0), m_special_start(0), m_special_end(0),
      m_work_p(0)
{
    if (m_opt.partitions > MAX_PARTITIONS)
        m_opt.partitions = MAX_PARTITIONS;
    memset(m_part_start, 0, sizeof(m_part_start));
    memset(m_part_end, 0, sizeof(m_part_end));
    memset(m_part_length, 0, sizeof(m_part_length));
    memset(m_part_size, 0, sizeof(m_part_size));
    memset(m_part_reserve, 0, sizeof(m_part_reserve));
    memset(m_part_bad_cnt, 0, sizeof(m_part_bad_cnt));
}

void SmpPartitionTable::Initialize()
{
    BBMgr_Skip::Initialize();
    m_part_number = 0;
    if (m_opt.pair_range) {
        m_special_start = SettingGet("SWP: Special Range Start Block", 509);
        m_special_end = SettingGet("SWP: Special Range End Block", 3708);
        if (m_special_end < m_special_start) {
            Fail(EXC_SETUP, __LINE__, kFile, "The special Range ends before it starts.");
            return;
        }
        if (((m_special_end - m_special_start + 1u) & 1u) != 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "The special Range must have even number of blocks!");
            return;
        }
    }
    if (!ReadTable())
        return;
    Select();
    m_map.Take(m_api_p, m_dev_blocks);

    if (m_opt.mark_map && !m_marks.Exists()) {
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            Fail(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            return;
        }
        m_marks.Create(m_api_p, 64);
        m_marks.ApplySettings(m_api_p, m_dev_word_size, m_main_words);
    }

    if (m_opt.boot_copies) {
        // The copy of image block 0, main and spare bytes of every page as
        // in the image, that each good block of the boot partition receives.
        void* ws = 0;
        uint32_t size = m_api_p->WorkSpaceGet(&ws);
        uint64_t need = static_cast<uint64_t>(m_pages_per_blk) * m_page_sz_bytes;
        if (ws == 0 || size < need) {
            m_work_p = 0;
            Fail(EXC_DATABASE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
            return;
        }
        m_work_p = static_cast<uint8_t*>(ws);
        void* dst = ws;
        m_api_p->ImageRead(0, &dst, static_cast<uint32_t>(need));
    }
}

// Reads and checks the table; false after a refusal.
bool SmpPartitionTable::ReadTable()
{
    const uint32_t lowest = m_opt.boot_copies ? 1 : 0;
    uint32_t number = SettingRequire("SMP Partition Number", lowest, m_opt.partitions);
    if (number < lowest || number > m_opt.partitions)
        return false;
    const uint32_t ppb = m_pages_per_blk ? m_pages_per_blk : 1;
    char name[40];
    char text[80];
    for (uint32_t n = 0; n < number; n++) {
        snprintf(name, sizeof(name), "SMP Partition %u Start", n + 1);
        uint32_t start = SettingRequire(name);
        snprintf(name, sizeof(name), "SMP Partition %u End", n + 1);
        uint32_t end = SettingRequire(name);
        snprintf(name, sizeof(name), "SMP Partition %u Length", n + 1);
        uint32_t length = SettingRequire(name);
        m_part_start[n] = start / ppb;
        m_part_end[n] = end / ppb;
        m_part_length[n] = length / ppb + (length % ppb != 0 ? 1u : 0u);
        if (m_part_end[n] > m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition End Address exceeds device size.");
            return false;
        }
        if (m_part_start[n] > m_part_end[n]) {
            snprintf(text, sizeof(text), "SMP Partition %u Start is after its End.", n + 1);
            Fail(EXC_SETUP, __LINE__, kFile, text);
            return false;
        }
        m_part_size[n] = m_part_end[n] - m_part_start[n] + 1;
        // The boot partition's data is its blocks but the last, whatever
        // its Length says.
        if (m_opt.boot_copies && n == 0)
            m_part_length[n] = m_part_size[n] - 1;
        if (m_part_length[n] > m_part_size[n]) {
            snprintf(text, sizeof(text), "SMP Partition %u Length exceeds the partition.", n + 1);
            Fail(EXC_SETUP, __LINE__, kFile, text);
            return false;
        }
        if (n > 0 && m_part_start[n] <= m_part_end[n - 1]) {
            snprintf(text, sizeof(text), "SMP Partition %u overlaps or precedes partition %u.", n + 1, n);
            Fail(EXC_SETUP, __LINE__, kFile, text);
            return false;
        }
        m_part_reserve[n] = m_part_size[n] - m_part_length[n];
    }
    m_part_number = number;
    return true;
}

// The blocks of each partition's reserve are deselected, the boot
// partition's data blocks selected, and (with deselect_gaps) every block
// outside the partitions deselected; one commit.
void SmpPartitionTable::Select()
{
    const uint32_t n_end = m_part_number;
    if (m_opt.boot_copies && n_end > 0) {
        SelectBlocks(SELECT_PROGRAM, m_part_start[0], m_part_end[0], true, false);
        if (m_part_end[0] < m_dev_blocks)
            SelectBlocks(SELECT_PROGRAM, m_part_end[0], m_part_end[0] + 1, false, false);
    }
    const uint32_t first = m_opt.first_reserve ? 0 : 1;
    for (uint32_t n = n_end; n > first; n--) {
        uint32_t p = n - 1;
        uint32_t from = m_part_start[p] + m_part_length[p];
        uint32_t to = m_part_end[p] < m_dev_blocks ? m_part_end[p] + 1 : m_dev_blocks;
        if (m_part_reserve[p] != 0 && from < to)
            SelectBlocks(SELECT_PROGRAM, from, to, false, false);
    }
    if (m_opt.deselect_gaps) {
        uint32_t j = 0;
        for (uint32_t k = 0; k < m_dev_blocks; k++) {
            if (j == n_end || m_part_start[j] > k) {
                SelectBlocks(SELECT_PROGRAM, k, k + 1, false, false);
            } else {
                k = m_part_end[j];
                j++;
            }
        }
    }
    m_api_p->BlockSelectCommit();
}

bool SmpPartitionTable::HoldsPairRange(uint32_t n) const
{
    return m_opt.pair_range && m_special_start >= m_part_start[n] && m_special_end <= m_part_end[n];
}

// Image block Start + j goes to the j-th good block at or above Start; in
// the pair range, image block pairs go to pairs of consecutive good blocks,
// a pair with a bad block passed over as a whole.
void SmpPartitionTable::MapPartition(uint32_t s, uint32_t n)
{
    const BadBlockList bad = BadBlocks(s);
    const uint32_t nb = bad.Count();
    const uint32_t start = m_part_start[n];
    const uint32_t end = m_part_end[n];
    const bool pairs = HoldsPairRange(n);
    uint32_t l = 0;
    while (l < nb && bad[l] < start)
        l++;
    uint64_t m = start;
    for (uint64_t k = start; k <= end;) {
        if (pairs && k >= m_special_start && k <= m_special_end) {
            while (l < nb && (bad[l] == m || bad[l] == m + 1)) {
                m += 2;
                while (l < nb && bad[l] < m)
                    l++;
            }
            m_map.Set(s, static_cast<uint32_t>(k), m < UNMAPPED ? static_cast<uint32_t>(m) : UNMAPPED);
            m_map.Set(s, static_cast<uint32_t>(k + 1), m + 1 < UNMAPPED ? static_cast<uint32_t>(m + 1) : UNMAPPED);
            k += 2;
            m += 2;
        } else {
            while (l < nb && bad[l] == m) {
                m++;
                l++;
            }
            m_map.Set(s, static_cast<uint32_t>(k), m < UNMAPPED ? static_cast<uint32_t>(m) : UNMAPPED);
            k++;
            m++;
        }
    }
}

// An image block of partition n that the skip pushed past its End onto a
// block of another partition gets no device block: that block holds the
// other partition's data. (Only partition 1's reserve of "no boot" is
// programmed past its data; elsewhere such entries are deselected reserve or
// a reported socket's data.)
void SmpPartitionTable::LeaveOtherPartitions(uint32_t s, uint32_t n)
{
    for (uint64_t k = static_cast<uint64_t>(m_part_end[n]); k >= m_part_start[n]; k--) {
        uint32_t d = m_map.Get(s, static_cast<uint32_t>(k));
        if (d != UNMAPPED && d <= m_part_end[n])
            break;
        for (uint32_t p = 0; p < m_part_number; p++)
            if (p != n && d >= m_part_start[p] && d <= m_part_end[p])
                m_map.Set(s, static_cast<uint32_t>(k), UNMAPPED);
        if (k == 0)
            break;
    }
}

bool SmpPartitionTable::MapBlocks()
{
    bool stop = false;
    char text[64];
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        for (uint32_t n = 0; n < m_part_number; n++) {
            m_part_bad_cnt[s][n] = BadCountIn(s, m_part_start[n], static_cast<uint64_t>(m_part_end[n]) + 1);
            bool is_short = m_part_bad_cnt[s][n] > m_part_size[n] - m_part_length[n];
            snprintf(text, sizeof(text), "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(n),
                     static_cast<int>(HostSocketOf(s)));
            if (is_short && RefuseSocket(s, text))
                stop = true;
            if (m_part_end[n] >= m_dev_blocks) {
                Fail(EXC_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
                return stop;
            }
            MapPartition(s, n);
            LeaveOtherPartitions(s, n);
            // In the pair range a passed-over pair loses two blocks for one
            // bad block: the socket is short when its last data block lands
            // past the partition.
            if (!is_short && m_part_length[n] != 0 &&
                m_map.Get(s, m_part_start[n] + m_part_length[n] - 1) > m_part_end[n] && RefuseSocket(s, text))
                stop = true;
        }
    }
    return stop;
}

bool SmpPartitionTable::BadBlocksReadNotify()
{
    bool stop = BBMgr_Skip::BadBlocksReadNotify();
    if (stop)
        return true;
    return MapBlocks();
}

void SmpPartitionTable::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < 4; s++)
        dev_block[s] = m_map.Get(s, img_block);
}

uint8_t SmpPartitionTable::SocketsPlaced(uint32_t img_block) const { return m_map.Placed(img_block, m_dev_blocks); }

// A socket with no device block for the image block gets no page.
void SmpPartitionTable::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    const uint8_t placed = SocketsPlaced(block);
    if (m_opt.boot_copies && m_part_number > 0 && block <= m_part_end[0]) {
        mode = DATA_MODE_PER_SOCKET;
        uint8_t* copy = m_work_p != 0 && page < m_pages_per_blk ? m_work_p + page * m_page_sz_bytes : 0;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = (placed & (1u << s)) != 0 ? copy : 0;
        return;
    }
    PlacedPageDataGet(placed, block, page, mode, data, win);
}

// A block is read only when every active socket has a device block for it.
void SmpPartitionTable::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    PlacedPageDataGetRead(SocketsPlaced(block), block, page, data, win);
}
