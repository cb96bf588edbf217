#include "QmpPartitionTable.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "AlgorithmTypes.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

static const char* const kFile = "QmpPartitionTable.cpp";

// The boot address window the processor of the XOR-numbered layouts sees.
static const uint32_t kWindowXor = 0x1FC00000u;
// Block 7 must be good on the one-to-one layout's parts.
enum { CHECKED_BLOCK = 7 };

const QmpPartitionTable::SettingNames QmpPartitionTable::kQmpNames = {"QMP Partition", 1, false};
const QmpPartitionTable::SettingNames QmpPartitionTable::kImpNames = {"IMP Partition", 1, false};
const QmpPartitionTable::SettingNames QmpPartitionTable::kQmpFromZero = {"QMP Partition", 0, false};

QmpPartitionTable::QmpPartitionTable(BadBlockMgr& owner)
    : m_owner(owner), m_part(0), m_count(0), m_bad_cap(0), m_window(false), m_window_bytes(0), m_window_offset(0)
{
    for (int s = 0; s < 4; s++) {
        m_bad[s] = 0;
        m_bad_n[s] = 0;
    }
}

void QmpPartitionTable::Release()
{
    FlashProgAPI* api = m_owner.m_api_p;
    m_map.Release(api);
    m_marks.Release(api);
    delete[] m_part;
    m_part = 0;
    m_count = 0;
    for (int s = 0; s < 4; s++) {
        delete[] m_bad[s];
        m_bad[s] = 0;
        m_bad_n[s] = 0;
    }
    m_bad_cap = 0;
}

void QmpPartitionTable::Fail(uint32_t code, uint16_t line, const char* text) const
{
    m_owner.Fail(code, line, kFile, text);
}

void QmpPartitionTable::FailPartition(uint16_t line, const char* format, uint32_t n, uint32_t other) const
{
    char text[96];
    snprintf(text, sizeof(text), format, static_cast<int>(n), static_cast<int>(other));
    Fail(EXC_SETUP, line, text);
}

// ---------------------------------------------------------------------------
// The table

void QmpPartitionTable::Resize(uint32_t count)
{
    delete[] m_part;
    m_part = 0;
    m_count = 0;
    if (count == 0)
        return;
    m_part = new (std::nothrow) Partition[count];
    if (m_part == 0) {
        Fail(EXC_SETUP, __LINE__, "Not enough memory for the partition table");
        return;
    }
    m_count = count;
    for (uint32_t n = 0; n < count; n++) {
        Partition& p = m_part[n];
        p.start = -1;
        p.end = 0xFFFFFFFFu;
        p.length = 0;
        p.size = 0;
        p.attribute = 0;
        p.gap = 0;
        for (int s = 0; s < 4; s++)
            p.bad_cnt[s] = 0;
    }
}

void QmpPartitionTable::Define(uint32_t n, int32_t start, uint32_t end, uint32_t length)
{
    if (n >= m_count)
        return;
    Partition& p = m_part[n];
    p.start = start;
    p.end = end;
    p.length = length;
    p.size = end - static_cast<uint32_t>(start) + 1;
}

void QmpPartitionTable::ReadSettings(const SettingNames& names, uint32_t count)
{
    Resize(count);
    static const char* const kField[4] = {"Start", "End", "Length", "Attribute"};
    const uint32_t fields = names.attribute ? 4 : 3;
    for (uint32_t n = 0; n < m_count; n++) {
        uint32_t v[4] = {0, 0, 0, 0};
        for (uint32_t f = 0; f < fields; f++) {
            char name[64];
            snprintf(name, sizeof(name), "%s %u %s", names.prefix, static_cast<unsigned>(n + names.first), kField[f]);
            m_owner.SFValueGetPrivate(name, &v[f], __LINE__, kFile);
        }
        Define(n, static_cast<int32_t>(v[0]), v[1], v[2]);
        m_part[n].attribute = v[3];
        if (v[1] != 0xFFFFFFFFu && v[1] > m_owner.m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
    }
}

uint32_t QmpPartitionTable::ReadCountedSettings()
{
    const uint32_t dev = m_owner.m_dev_blocks;
    uint32_t count = 0;
    uint32_t offset = 0;
    m_owner.SFValueGetPrivate("QMP Max Partitions", &count, __LINE__, kFile);
    if (count == 0) {
        Fail(EXC_SETUP, __LINE__, "Image Error: Number of Partitions set to 0.");
        return 0;
    }
    if (count > dev) {
        Fail(EXC_SETUP, __LINE__, "\"QMP Max Partitions\" exceeds the device's block count.");
        return 0;
    }
    m_owner.SFValueGetPrivate("QMP Data Offset", &offset, __LINE__, kFile);
    const uint64_t block_words =
        static_cast<uint64_t>(m_owner.m_pages_per_blk) * (m_owner.m_main_words + m_owner.m_spare_words);
    if (block_words == 0 || offset % block_words != 0) {
        Fail(EXC_SETUP, __LINE__, "This algorithm only supports data beginning at a block offset.");
        return 0;
    }
    const uint64_t d = offset / block_words;
    if (d >= dev) {
        Fail(EXC_SETUP, __LINE__, "\"QMP Data Offset\" leaves no block of the device.");
        return 0;
    }
    ReadSettings(kQmpFromZero, count);
    return static_cast<uint32_t>(d);
}

// ---------------------------------------------------------------------------
// Checks

void QmpPartitionTable::CheckStartLength()
{
    const int64_t dev = m_owner.m_dev_blocks;
    for (uint32_t n = 0; n < m_count; n++) {
        if (!IsPartitionUsed(n))
            continue;
        const Partition& p = m_part[n];
        if (p.start < 0 || p.start > dev) {
            Fail(EXC_SETUP, __LINE__, "Partition Start Address is invalid value.");
            return;
        }
        int64_t data_end = static_cast<int64_t>(p.start) + p.length;
        if (data_end < 0 || data_end > dev) {
            Fail(EXC_SETUP, __LINE__, "Partition Length is invalid value.");
            return;
        }
    }
}

void QmpPartitionTable::CheckLayout(uint32_t data_offset_blocks, bool consecutive)
{
    const int64_t dev = m_owner.m_dev_blocks;
    bool seen_unused = false;
    int64_t prev = -1;   // index of the last used partition before n
    for (uint32_t n = 0; n < m_count; n++) {
        if (!IsPartitionUsed(n)) {
            seen_unused = true;
            continue;
        }
        const Partition& p = m_part[n];
        if (consecutive && seen_unused) {
            FailPartition(__LINE__, "Partition %d is used after an unused partition.", n, 0);
            return;
        }
        if (p.start < -1) {
            FailPartition(__LINE__, "Partition %d Start Address is below -1.", n, 0);
            return;
        }
        // A partition whose End lies outside the device is stopped by the
        // map's assertion at power-up instead.
        if (p.end<dev&& static_cast<int64_t>(p.length) + data_offset_blocks> static_cast<int64_t>(p.end) - p.start +
            1) {
            FailPartition(__LINE__, "Partition %d data does not fit the partition.", n, 0);
            return;
        }
        if (static_cast<int64_t>(p.start) + p.length > dev) {
            FailPartition(__LINE__, "Partition %d data exceeds device size.", n, 0);
            return;
        }
        if (prev >= 0) {
            const Partition& q = m_part[prev];
            bool below_data = static_cast<int64_t>(p.start) < static_cast<int64_t>(q.start) + q.length;
            bool inside = q.end < dev && static_cast<int64_t>(p.start) <= static_cast<int64_t>(q.end);
            if (below_data || inside) {
                FailPartition(__LINE__, "Partition %d overlaps or precedes partition %d.", n,
                              static_cast<uint32_t>(prev));
                return;
            }
        }
        prev = n;
    }
}

// ---------------------------------------------------------------------------
// Selection

void QmpPartitionTable::Deselect(uint64_t lo, uint64_t hi)
{
    const uint64_t dev = m_owner.m_dev_blocks;
    if (hi > dev)
        hi = dev;
    FlashProgAPI* api = m_owner.m_api_p;
    for (uint64_t b = hi; b > lo; b--)
        api->BlockSelectSet(1, static_cast<uint32_t>(b - 1), false);
}

// Clamped to 0 .. 2^32: a data range of a partition that is not used (or a
// start below 0) counts from 0.
static uint64_t DataEnd(const QmpPartitionTable::Partition& p)
{
    int64_t e = static_cast<int64_t>(p.start) + p.length;
    return e < 0 ? 0 : static_cast<uint64_t>(e);
}

static uint64_t StartOf(const QmpPartitionTable::Partition& p)
{
    return p.start < 0 ? 0 : static_cast<uint64_t>(p.start);
}

void QmpPartitionTable::DeselectGaps(bool last_index_tail)
{
    const uint64_t dev = m_owner.m_dev_blocks;
    FlashProgAPI* api = m_owner.m_api_p;
    for (uint32_t i = m_count; i > 0; i--) {
        const uint32_t n = i - 1;
        Partition& p = m_part[n];
        uint64_t lo = 0;
        uint64_t hi = 0;
        if (IsPartitionUsed(n)) {
            if (n + 1 == m_count && last_index_tail)
                Deselect(DataEnd(p), dev);
            // From the data end of the nearest used partition below.
            for (uint32_t k = n; k > 0; k--)
                if (IsPartitionUsed(k - 1)) {
                    lo = DataEnd(m_part[k - 1]);
                    break;
                }
            hi = StartOf(p);
        } else if (n > 0 && IsPartitionUsed(n - 1)) {
            // The first unused partition after the last used one holds the
            // device's tail.
            bool later_used = false;
            for (uint32_t k = n + 1; k < m_count; k++)
                later_used = later_used || IsPartitionUsed(k);
            if (!later_used) {
                lo = DataEnd(m_part[n - 1]);
                hi = dev;
            }
        }
        if (hi > dev)
            hi = dev;
        p.gap = hi > lo ? static_cast<uint32_t>(hi - lo) : 0;
        if (hi > lo)
            Deselect(lo, hi);
        api->BlockSelectCommit();
    }
}

void QmpPartitionTable::SelectDataRanges(bool block0)
{
    const uint32_t dev = m_owner.m_dev_blocks;
    FlashProgAPI* api = m_owner.m_api_p;
    for (uint32_t b = 0; b < dev; b++)
        api->BlockSelectSet(1, b, false);
    if (block0 && dev > 0)
        api->BlockSelectSet(1, 0, true);
    for (uint32_t n = 0; n < m_count; n++) {
        if (!IsPartitionUsed(n))
            continue;
        uint64_t hi = DataEnd(m_part[n]);
        if (hi > dev)
            hi = dev;
        for (uint64_t b = StartOf(m_part[n]); b < hi; b++)
            api->BlockSelectSet(1, static_cast<uint32_t>(b), true);
    }
    api->BlockSelectCommit();
}

void QmpPartitionTable::SelectOffsetRanges(uint32_t data_offset_blocks)
{
    const uint32_t dev = m_owner.m_dev_blocks;
    const int64_t d = data_offset_blocks;
    FlashProgAPI* api = m_owner.m_api_p;
    for (uint32_t b = 0; b < data_offset_blocks && b < dev; b++)
        api->BlockSelectSet(1, b, false);
    // How many ranges hold each block, by differences: one pass over the
    // partitions and one over the device.
    int32_t* hold = new (std::nothrow) int32_t[static_cast<size_t>(dev) + 1];
    if (hold == 0) {
        Fail(EXC_SETUP, __LINE__, "Not enough memory for the partition table");
        return;
    }
    memset(hold, 0, sizeof(int32_t) * (static_cast<size_t>(dev) + 1));
    for (uint32_t j = 0; j < m_count; j++) {
        int64_t lo = static_cast<int64_t>(m_part[j].start) + d;
        int64_t hi = static_cast<int64_t>(m_part[j].start) + m_part[j].length + d - 1;
        if (lo < d)
            lo = d;
        if (hi >= dev)
            hi = static_cast<int64_t>(dev) - 1;
        if (lo > hi)
            continue;
        hold[lo]++;
        hold[hi + 1]--;
    }
    int32_t inside = 0;
    for (uint32_t b = 0; b < dev; b++) {
        inside += hold[b];
        if (inside == 0)
            api->BlockSelectSet(1, b, false);
    }
    delete[] hold;
    api->BlockSelectCommit();
}

// ---------------------------------------------------------------------------
// Maps

void QmpPartitionTable::SetUpGapSkip(bool last_index_tail)
{
    ReadSettings(kQmpNames, FIXED_PARTITIONS);
    CheckLayout(0, true);
    DeselectGaps(last_index_tail);
    TakeMaps();
}

void QmpPartitionTable::TakeMaps()
{
    m_map.Take(m_owner.m_api_p, m_owner.m_dev_blocks);
    TakeLists();
}

void QmpPartitionTable::TakeLists()
{
    uint32_t need = m_owner.m_list_entries;
    if (need <= m_bad_cap && m_bad[0] != 0)
        return;
    for (int s = 0; s < 4; s++) {
        delete[] m_bad[s];
        m_bad[s] = 0;
        m_bad_n[s] = 0;
    }
    m_bad_cap = 0;
    for (int s = 0; s < 4; s++) {
        m_bad[s] = new (std::nothrow) uint32_t[need ? need : 1];
        if (m_bad[s] == 0) {
            Fail(EXC_SETUP, __LINE__, "Not enough memory for the partition table");
            return;
        }
    }
    m_bad_cap = need;
}

void QmpPartitionTable::UseWindow(uint32_t block_bytes, uint32_t start_offset)
{
    m_window = block_bytes != 0;
    m_window_bytes = block_bytes;
    m_window_offset = start_offset;
}

uint32_t QmpPartitionTable::WindowOf(uint32_t dev_block) const
{
    if (!m_window)
        return dev_block;
    uint64_t a = (static_cast<uint64_t>(dev_block) * m_window_bytes) ^ kWindowXor;
    return static_cast<uint32_t>((a - m_window_offset) / m_window_bytes);
}

uint32_t QmpPartitionTable::DeviceOf(uint32_t window_block) const
{
    if (!m_window)
        return window_block;
    uint64_t a = (static_cast<uint64_t>(window_block) * m_window_bytes + m_window_offset) ^ kWindowXor;
    return static_cast<uint32_t>(a / m_window_bytes);
}

void QmpPartitionTable::LoadLists()
{
    TakeLists();
    for (uint32_t s = 0; s < 4; s++) {
        const BadBlockMgr::BadBlockList list = m_owner.BadBlocks(s);
        uint32_t n = list.Count();
        if (n > m_bad_cap)
            n = 0;
        for (uint32_t i = 0; i < n; i++)
            m_bad[s][i] = WindowOf(list[i]);
        // The scan lists ascending device blocks; window numbers need sorting.
        for (uint32_t i = 1; i < n; i++) {
            uint32_t v = m_bad[s][i];
            uint32_t j = i;
            for (; j > 0 && m_bad[s][j - 1] > v; j--)
                m_bad[s][j] = m_bad[s][j - 1];
            m_bad[s][j] = v;
        }
        m_bad_n[s] = n;
    }
}

bool QmpPartitionTable::IsListed(uint32_t s, uint32_t block) const
{
    if (s >= 4 || m_bad[s] == 0)
        return false;
    uint32_t lo = 0;
    uint32_t hi = m_bad_n[s];
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (m_bad[s][mid] < block)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_bad_n[s] && m_bad[s][lo] == block;
}

void QmpPartitionTable::ClearCounts(uint32_t s)
{
    for (uint32_t n = 0; n < m_count; n++)
        m_part[n].bad_cnt[s] = 0;
}

uint32_t QmpPartitionTable::CountBad(uint32_t s, uint32_t lo, uint32_t hi) const
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < m_bad_n[s]; i++)
        if (m_bad[s][i] >= lo && m_bad[s][i] <= hi)
            c++;
    return c;
}

bool QmpPartitionTable::ReportShort(uint32_t s, uint32_t n, SOCKET_TEXT_E text)
{
    char line[64];
    int k = static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
    if (text == TEXT_DUT)
        snprintf(line, sizeof(line), "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(n), k);
    else
        snprintf(line, sizeof(line), "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(n), k);
    return m_owner.RefuseSocket(s, line);
}

bool QmpPartitionTable::AssertInDevice(const Partition& p) const
{
    if (p.end >= m_owner.m_dev_blocks) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
        return false;
    }
    if (p.start < 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: logBlock>=0");
        return false;
    }
    return true;
}

uint32_t QmpPartitionTable::StoreOf(uint64_t dev) const
{
    if (m_window) {
        if (dev >= m_owner.m_dev_blocks)
            return UNMAPPED;
        uint32_t d = DeviceOf(static_cast<uint32_t>(dev));
        return d < m_owner.m_dev_blocks ? d : UNMAPPED;
    }
    return dev >= UNMAPPED ? UNMAPPED : static_cast<uint32_t>(dev);
}

// Logical blocks Start .. End from candidate `first`, which rises by one per
// block and passes over every listed bad block at or above Start.
void QmpPartitionTable::SkipPartition(uint32_t s, const Partition& p, int64_t first)
{
    const uint32_t* bad = m_bad[s];
    const uint32_t n = m_bad_n[s];
    const uint32_t start = static_cast<uint32_t>(p.start);
    uint32_t l = 0;
    while (l < n && bad[l] < start)
        l++;
    int64_t m = first;
    for (int64_t k = p.start; k <= static_cast<int64_t>(p.end); k++) {
        while (l < n && static_cast<int64_t>(bad[l]) <= m) {
            if (static_cast<int64_t>(bad[l]) == m)
                m++;
            l++;
        }
        m_map.Set(s, static_cast<uint32_t>(k), m < 0 ? UNMAPPED : StoreOf(static_cast<uint64_t>(m)));
        m++;
    }
}

bool QmpPartitionTable::MapSkip(SOCKET_TEXT_E text, uint32_t data_offset_blocks)
{
    LoadLists();
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        ClearCounts(s);
        for (uint32_t n = 0; n < m_count; n++) {
            if (!IsPartitionUsed(n))
                continue;
            Partition& p = m_part[n];
            p.bad_cnt[s] = CountBad(s, static_cast<uint32_t>(p.start), p.end);
            if (p.bad_cnt[s] > p.size - p.length && ReportShort(s, n, text))
                stop = true;
            if (!AssertInDevice(p))
                return stop;
            SkipPartition(s, p, static_cast<int64_t>(p.start) - data_offset_blocks);
        }
    }
    return stop;
}

bool QmpPartitionTable::MapOneToOneThenSkip(uint32_t data_offset_blocks)
{
    LoadLists();
    const int64_t d = data_offset_blocks;
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        if (IsPartitionUsed(0)) {
            const Partition& p = m_part[0];
            // End itself is not mapped; nothing past the device is.
            int64_t end = p.end < m_owner.m_dev_blocks ? p.end : m_owner.m_dev_blocks;
            for (int64_t k = p.start; k < end; k++) {
                int64_t dev = k - d;
                bool placed = dev >= 0 && !IsListed(s, static_cast<uint32_t>(dev));
                m_map.Set(s, static_cast<uint32_t>(k), placed ? static_cast<uint32_t>(dev) : UNMAPPED);
            }
        }
        ClearCounts(s);
        for (uint32_t n = 1; n < m_count; n++) {
            if (!IsPartitionUsed(n))
                continue;
            Partition& p = m_part[n];
            p.bad_cnt[s] = CountBad(s, static_cast<uint32_t>(p.start), p.end);
            if (p.bad_cnt[s] > p.size - p.length && ReportShort(s, n, TEXT_DUT))
                stop = true;
            if (IsListed(s, CHECKED_BLOCK)) {
                char line[48];
                snprintf(line, sizeof(line), "Block#7 is bad on DUT%d \n",
                         static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));
                if (m_owner.RefuseSocket(s, line))
                    stop = true;
            }
            if (!AssertInDevice(p))
                return stop;
            // Each block passes over at most as many bad blocks as the
            // socket has from Start on.
            uint32_t budget = CountBad(s, static_cast<uint32_t>(p.start), 0xFFFFFFFFu);
            int64_t m = static_cast<int64_t>(p.start) - d;
            for (int64_t k = p.start; k <= static_cast<int64_t>(p.end); k++) {
                for (uint32_t i = 0; i < budget && m >= 0 && m < 0xFFFFFFFFll && IsListed(s, static_cast<uint32_t>(m));
                     i++)
                    m++;
                m_map.Set(s, static_cast<uint32_t>(k), m < 0 ? UNMAPPED : StoreOf(static_cast<uint64_t>(m)));
                m++;
            }
        }
    }
    return stop;
}

bool QmpPartitionTable::MapStyles(uint32_t bbs0, uint32_t bbs1)
{
    LoadLists();
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        ClearCounts(s);
        // In place: a partition without a good block ends the style.
        for (uint32_t n = 0; n <= bbs0 && n < m_count; n++) {
            if (!IsPartitionUsed(n))
                continue;
            const Partition& p = m_part[n];
            bool any = false;
            for (uint64_t k = StartOf(p); k <= p.end && k < m_owner.m_dev_blocks; k++) {
                if (IsListed(s, static_cast<uint32_t>(k)))
                    continue;
                m_map.Set(s, static_cast<uint32_t>(k), static_cast<uint32_t>(k));
                any = true;
            }
            if (!any) {
                if (ReportShort(s, n, TEXT_SKT))
                    stop = true;
                break;
            }
        }
        // In place by pairs from Start.
        for (uint32_t n = bbs0 + 1; n <= bbs1 && n < m_count; n++) {
            if (!IsPartitionUsed(n))
                continue;
            const Partition& p = m_part[n];
            bool any = false;
            for (uint64_t k = StartOf(p); k + 1 <= p.end && k + 1 < m_owner.m_dev_blocks; k += 2) {
                uint32_t a = static_cast<uint32_t>(k);
                if (IsListed(s, a) || IsListed(s, a + 1))
                    continue;
                m_map.Set(s, a, a);
                m_map.Set(s, a + 1, a + 1);
                any = true;
            }
            if (!any) {
                if (ReportShort(s, n, TEXT_SKT))
                    stop = true;
                break;
            }
        }
        // The skip.
        for (uint32_t n = bbs1 + 1; n < m_count; n++) {
            if (!IsPartitionUsed(n))
                continue;
            Partition& p = m_part[n];
            p.bad_cnt[s] = CountBad(s, static_cast<uint32_t>(p.start), p.end);
            if (p.bad_cnt[s] > p.size - p.length && ReportShort(s, n, TEXT_SKT))
                stop = true;
            if (!AssertInDevice(p))
                return stop;
            SkipPartition(s, p, p.start);
        }
    }
    return stop;
}

void QmpPartitionTable::Translate(uint32_t img_block, uint32_t* dev_block) const
{
    for (uint32_t s = 0; s < 4; s++)
        dev_block[s] = m_map.Get(s, img_block);
}

uint8_t QmpPartitionTable::SocketsPlaced(uint32_t img_block) const
{
    return m_map.Placed(img_block, m_owner.m_dev_blocks);
}

void QmpPartitionTable::PageData(uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& win) const
{
    m_owner.PlacedPageDataGet(SocketsPlaced(block), block, page, mode, data, win);
}

void QmpPartitionTable::PageDataRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) const
{
    m_owner.PlacedPageDataGetRead(SocketsPlaced(block), block, page, data, win);
}

// ---------------------------------------------------------------------------
// Mark maps

static bool WidthKnown(uint32_t word_size) { return word_size == 1 || word_size == 2; }

void QmpPartitionTable::BuildSpareMarkMap()
{
    if (m_marks.Exists())
        return;
    if (!WidthKnown(m_owner.m_dev_word_size)) {
        Fail(EXC_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    m_marks.BuildFromSettings(m_owner.m_api_p, m_owner.m_dev_word_size, m_owner.m_main_words, m_owner.m_spare_words);
}

void QmpPartitionTable::BuildMarkMap(uint32_t entries)
{
    if (m_marks.Exists())
        return;
    if (!WidthKnown(m_owner.m_dev_word_size)) {
        Fail(EXC_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    m_marks.Create(m_owner.m_api_p, entries);
    m_marks.ApplySettings(m_owner.m_api_p, m_owner.m_dev_word_size, m_owner.m_main_words);
}

void QmpPartitionTable::BuildFixedMarkMap(const FixedMarks& x8, const FixedMarks& x16)
{
    BuildFixedMarks(m_marks, m_owner.m_api_p, m_owner.m_dev_word_size, x8, x16);
}

void QmpPartitionTable::BuildFixedMarks(SpecialBBmarkMap& map, FlashProgAPI* api, uint32_t dev_word_size,
                                        const FixedMarks& x8, const FixedMarks& x16)
{
    if (map.Exists())
        return;
    if (!WidthKnown(dev_word_size)) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
    }
    const FixedMarks& f = dev_word_size == 1 ? x8 : x16;
    map.Create(api, f.entries);
    for (uint32_t i = 0; i < f.count && i < 4; i++)
        map.SetFixed(api, f.at[i].index, f.at[i].code);
}

void QmpPartitionTable::BuildPositionMarkMap(bool position_in_words)
{
    if (m_marks.Exists())
        return;
    FlashProgAPI* api = m_owner.m_api_p;
    const uint32_t width = m_owner.m_dev_word_size;
    if (!WidthKnown(width)) {
        Fail(EXC_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    enum { ENTRIES = 64, SMALL_PAGE_MARK = 5 };
    uint32_t p0 = (m_owner.m_main_words == 512 && width == 1) ? SMALL_PAGE_MARK : 0;
    uint32_t pos = p0;
    api->SFValueGet("BB Mark position", &pos);
    m_marks.Create(api, ENTRIES);
    uint32_t entry = pos;
    uint16_t code = BBMARK_CODE_LOBYTE_AND;
    if (width == 2) {
        code = BBMARK_CODE_WORD_AND;
        if (!position_in_words)
            entry = pos / 2;
    }
    m_marks.SetFixed(api, p0, code);
    if (!m_marks.Set(entry, code))
        Fail(EXC_SETUP, __LINE__, "Invalid setting for \"BB Mark position\"");
}

const char* QmpPartitionTable::ReadMbbsSettings(bool on_device, bool trace, char* text, size_t size)
{
    FlashProgAPI* api = m_owner.m_api_p;
    const uint32_t dev = m_owner.m_dev_blocks;
    Resize(FIXED_PARTITIONS);
    for (uint32_t n = 0; n < FIXED_PARTITIONS; n++) {
        char name[48];
        uint32_t start = 0, length = 0, blocks = 0;
        snprintf(name, sizeof(name), "ALG_MBBS: Partition %u Start", static_cast<unsigned>(n));
        if (!api->SFValueGet(name, &start))
            continue;
        snprintf(name, sizeof(name), "ALG_MBBS: Partition %u Length", static_cast<unsigned>(n));
        if (!api->SFValueGet(name, &length))
            continue;
        snprintf(name, sizeof(name), "ALG_MBBS: Partition %u Size", static_cast<unsigned>(n));
        if (!api->SFValueGet(name, &blocks))
            continue;
        if (length > blocks)
            return "Partition size too small for data.";
        // From partition 2 on, against the one before it (unused: -1 + -1
        // lies above every start).
        if (n >= 2) {
            const Partition& q = At(n - 1);
            const uint32_t q_size = IsPartitionUsed(n - 1) ? q.size : 0xFFFFFFFFu;
            if (static_cast<uint32_t>(q.start) + q_size > start)
                return "Partition overlap.";
        }
        // The tables are written at the partitions' blocks: they must lie on
        // the device.
        if (on_device && (blocks == 0 || start >= dev || blocks > dev - start)) {
            snprintf(text, size, "Partition %u does not lie on the device.", static_cast<unsigned>(n));
            return text;
        }
        Define(n, static_cast<int32_t>(start), start + blocks - 1, length);
        if (trace)
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(n), start, length, blocks);
    }
    return NULL;
}
