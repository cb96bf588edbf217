/*
 * Places a MediaTek image on each socket's good blocks and rebuilds the pages whose content
 * depends on where those blocks landed. Initialize reads the partition settings, finds the
 * file-system area behind the code partitions, checks the image blocks that describe it and
 * selects what is programmed. After a power-up scan BadBlocksReadNotify checks the bad-block
 * totals, then MapBlocks fills one map per socket: code area first, then one pattern block per
 * region, then the logical blocks named by a list in the image. BlockNumTranslate and the page
 * builders read those maps, so pages asked for before a scan would carry unmapped entries. The
 * region bad-block counts made while mapping are used twice more, to place the logical blocks and
 * to fill the pattern pages.
 */
#include "MtkLayout.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "AlgorithmTypes.h"
#include "OnFlashFields.h"
#include "SocketNumber.h"
#include "dbgcon.h"

static const char* const kFile = "MtkLayout.cpp";

namespace {

const char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";   // 31 characters, no terminator on flash
const uint32_t kFotaHeaderBytes = 31;
// Bytes 4..7 of a partition list entry whose flag is 1; an entry with a flag that has no marker
// keeps the image's bytes there.
const uint8_t kEnfb[4] = {0x45, 0x4E, 0x46, 0x42};
const uint8_t kResb[4] = {0x52, 0x45, 0x53, 0x42};
// The list is read in pieces this size: the module's stack is small.
const uint32_t kListChunkWords = 64;

// The fields these layouts change in a copy of an image page, the rest of
// the page kept: each field is written only when it lies wholly inside the
// area given (the main area), little-endian byte by byte.
class PagePatch {
public:
    // Borrows the page: the caller's buffer must outlive the patch. The builders pass the
    // main-area size as the limit, so no field put through a patch can reach the spare area behind
    // it.
    PagePatch(uint8_t* page, uint32_t bytes) : m_page(page), m_bytes(bytes) {}
    // Compares against the space left instead of adding off and width, so a large offset cannot
    // wrap round. In a 2048-byte area a 4-byte field at 2046 fails, as 4 is more than the 2 bytes
    // left.
    bool Fits(uint32_t off, uint32_t width) const { return off <= m_bytes && width <= m_bytes - off; }
    // All or nothing: a field that crosses the end is dropped whole, without a report, and the
    // image's bytes stay.
    void PutBytes(uint32_t off, const void* src, uint32_t n)
    {
        if (Fits(off, n))
            memcpy(m_page + off, src, n);
    }
    void PutByte(uint32_t off, uint8_t v) { PutBytes(off, &v, 1); }
    void PutLe16(uint32_t off, uint16_t v)
    {
        if (Fits(off, 2))
            putLe16(m_page, off, v);
    }
    void PutLe32(uint32_t off, uint32_t v)
    {
        if (Fits(off, 4))
            putLe32(m_page, off, v);
    }

private:
    uint8_t* m_page;
    uint32_t m_bytes;
};

}   // namespace

// Starts in the state of a device without a file-system area: m_FS_Start is the block count, so a
// test of block < m_FS_Start takes the whole device as code area until Initialize finds otherwise.
MtkLayout::MtkLayout(BB_SCHEME_CTOR_PARAMS, bool fdm45)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_fdm45(fdm45),
      m_version(0),
      m_feature_set(0),
      m_Codepart_num(0),
      m_FS_Start(dev_blocks),
      m_region_num(0),
      m_logical_blk_num(0),
      m_fs(false),
      m_pattern_first(0),
      m_region_alloc(0)
{
    for (uint32_t n = 0; n < PARTITIONS; n++)
        m_part[n] = Partition{UNUSED, 0, 0, 0, 0};
    // The destructor and Initialize pass these pointers to delete[], so they must be null before
    // the first allocation.
    for (int s = 0; s < 4; s++)
        m_BadBlksInRegion[s] = 0;
    m_form.main_words = m_main_words;
    m_form.spare_words = m_spare_words;
    m_form.word_size = m_dev_word_size;
}

MtkLayout::~MtkLayout()
{
    for (int s = 0; s < 4; s++) {
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = 0;
    }
}

// ---------------------------------------------------------------------------
// Set-up

void MtkLayout::ReadPartitions()
{
    static const char* const kFlagName[2] = {"MFlag", "MRFlag"};
    for (uint32_t n = 0; n < PARTITIONS; n++) {
        char name[48];
        Partition& p = m_part[n];
        snprintf(name, sizeof(name), "MTK Partition %u Start", n + 1);
        p.start = SettingRequire(name);
        snprintf(name, sizeof(name), "MTK Partition %u Size", n + 1);
        p.size = SettingRequire(name);
        snprintf(name, sizeof(name), "MTK Partition %u CodeFlag", n + 1);
        p.code_flag = SettingRequire(name);
        snprintf(name, sizeof(name), "MTK Partition %u %s", n + 1, kFlagName[m_fdm45 ? 1 : 0]);
        p.flag = SettingRequire(name);
        // The File Trans format has no such setting; zero means no reserved span, which is how
        // SpanBounds reads it.
        p.max_blocks = 0;
        if (m_fdm45) {
            snprintf(name, sizeof(name), "MTK Partition %u Max blocks", n + 1);
            p.max_blocks = SettingRequire(name);
        }
        // A used partition lies on the device: Start = device blocks passes
        // only with Size 0.
        if (p.Used() && static_cast<uint64_t>(p.start) + p.size > m_dev_blocks) {
            // The sum is taken in 64 bits, so a Start and Size that would wrap in 32 bits are
            // still refused here. Later code may therefore add Start and Size of a used partition
            // in 32 bits.
            Fail(EXC_SETUP, __LINE__, kFile, "Partition Address exceeds device size.");
            return;
        }
    }
    if (m_fdm45) {
        m_version = SettingRequire("Version");
        m_feature_set = SettingRequire("Feature set");
    }
}

void MtkLayout::Initialize()
{
    BadBlockMgr::Initialize();
    m_form.main_words = m_main_words;
    m_form.spare_words = m_spare_words;
    m_form.word_size = m_dev_word_size;
    // Results of an earlier Initialize are dropped first, because the search below sets these
    // fields only when it finds a used file-system partition.
    m_Codepart_num = 0;
    m_FS_Start = m_dev_blocks;
    m_region_num = 0;
    m_logical_blk_num = 0;
    m_fs = false;
    ReadPartitions();

    // The first partition with CodeFlag 0 ends the search, used or not. If it is used, its index
    // is also the number of partitions before it; with index 5, partitions 0..4 are the code
    // partitions. If it is unused there is no file-system area and m_Codepart_num stays 0.
    for (uint32_t n = 0; n < PARTITIONS; n++) {
        if (m_part[n].code_flag != 0)
            continue;
        if (m_part[n].Used()) {
            m_fs = true;
            m_FS_Start = m_part[n].start;
            // Whole groups of 256 blocks; a remainder forms no region. Size 1023 gives 3 regions.
            m_region_num = m_part[n].size >> 8;
            m_Codepart_num = n;
            m_logical_blk_num = m_fdm45 ? m_part[n].max_blocks : m_part[n].flag;
        }
        break;
    }
    if (!m_fdm45)
        dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", m_region_num, m_logical_blk_num,
                  m_Codepart_num);

    m_pattern_first = 0;
    if (m_fs) {
        // Image layout behind m_FS_Start: the logical blocks, then one pattern block per region,
        // then the list. With a start of 100, 500 logical blocks and 2 regions, the pattern blocks
        // are 600 and 601 and the list begins at block 602.
        uint64_t pattern = static_cast<uint64_t>(m_FS_Start) + m_logical_blk_num;
        uint64_t list_block = pattern + m_region_num;
        // The pattern blocks are programmed, so they lie below the blocks
        // the job programs; the list is read from the image.
        if (list_block > NumBlocksProgGet()) {
            Fail(EXC_SETUP, __LINE__, kFile, "Pattern blocks exceed the programmed blocks.");
            return;
        }
        uint64_t block_bytes = static_cast<uint64_t>(m_page_sz_bytes) * m_pages_per_blk;
        // The list holds four bytes per logical block and may run over several blocks, so its end
        // is checked in bytes against the image size as well as its first block.
        uint64_t list_end = list_block * block_bytes + 4ull * m_logical_blk_num;
        if (list_block >= m_img_blocks || list_end > static_cast<uint64_t>(m_img_blocks) * block_bytes) {
            Fail(EXC_SETUP, __LINE__, kFile, "Logical block list exceeds the image size.");
            return;
        }
        m_pattern_first = static_cast<uint32_t>(pattern);
    }

    m_map.Take(m_api_p, m_dev_blocks);
    for (uint32_t s = 0; s < 4; s++)
        m_map.Clear(s);
    m_pages.Take(m_api_p, SocketPages::FROM_HEAP, m_page_sz_bytes, 0xFF);
    // The arrays are kept while the region count stays the same. m_region_alloc is the length they
    // really have; it is zeroed before allocating and set only after all four succeeded, so a
    // failure half way leads to a new attempt at the next Initialize.
    if (m_fs && m_region_alloc != m_region_num) {
        for (int s = 0; s < 4; s++) {
            delete[] m_BadBlksInRegion[s];
            m_BadBlksInRegion[s] = 0;
        }
        m_region_alloc = 0;
        for (int s = 0; s < 4 && m_region_num > 0; s++) {
            m_BadBlksInRegion[s] = new (std::nothrow) uint32_t[m_region_num];
            if (m_BadBlksInRegion[s] == 0) {
                Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the region counts");
                return;
            }
        }
        m_region_alloc = m_region_num;
    }
    for (int s = 0; s < 4; s++)
        if (m_BadBlksInRegion[s])
            memset(m_BadBlksInRegion[s], 0, sizeof(uint32_t) * m_region_alloc);

    SelectLayoutBlocks();
}

// Answers two partition indexes: e, the first from 2 on whose CodeFlag is not 1, and k, the first
// below e with a reserved span. k equal to e means that no partition has a span.
void MtkLayout::SpanBounds(uint32_t& e, uint32_t& k) const
{
    e = 2;
    while (e < PARTITIONS && m_part[e].code_flag == 1)
        e++;
    k = 2;
    while (k < e && m_part[k].max_blocks == 0)
        k++;
}

// End of the image blocks placed by the plain skip from block 0. If the first spanned partition
// starts at 40 and the one before it covers 20..29, the answer is 30, and blocks 30..39 are placed
// nowhere.
uint32_t MtkLayout::SpanSkipEnd() const
{
    uint32_t e, k;
    SpanBounds(e, k);
    if (k >= e)
        return m_FS_Start;
    uint64_t end = m_part[k].start;
    // The partition before the first span ends the skip area: the blocks
    // after it would share device blocks with the span placed behind it.
    const Partition& prev = m_part[k - 1];
    if (prev.Used() && static_cast<uint64_t>(prev.start) + prev.size < end)
        end = static_cast<uint64_t>(prev.start) + prev.size;
    return end < m_FS_Start ? static_cast<uint32_t>(end) : m_FS_Start;
}

bool MtkLayout::InSpanPartition(uint32_t img_block) const
{
    uint32_t e, k;
    SpanBounds(e, k);
    for (uint32_t j = k; j < e; j++) {
        const Partition& p = m_part[j];
        if (p.Used() && img_block >= p.start &&
            static_cast<uint64_t>(img_block) < static_cast<uint64_t>(p.start) + p.size)
            return true;
    }
    return false;
}

void MtkLayout::SelectLayoutBlocks()
{
    if (!m_fs)
        return;
    uint32_t code_end = 0;
    for (uint32_t n = 0; n < m_Codepart_num; n++) {
        if (!m_part[n].Used())
            continue;
        // The first block of each used code partition is selected whatever the host chose, since
        // that block can carry a table built here; the other code blocks keep the host's choice.
        SelectBlocks(SELECT_PROGRAM, m_part[n].start, m_part[n].start + 1, true, false);
        code_end = m_part[n].start + m_part[n].size;
    }
    uint32_t p_end = m_pattern_first + m_region_num;
    SelectBlocks(SELECT_PROGRAM, m_pattern_first, p_end, true, false);
    // Between the code partitions and the file-system area nothing is
    // placed. Without a code partition the whole area below the file system
    // is the code area.
    uint32_t gap = m_Codepart_num > 0 ? code_end : m_FS_Start;
    SelectBlocks(SELECT_PROGRAM, gap, m_FS_Start, false, false);
    if (SpanLayout()) {
        // Image blocks between the partitions placed in reserved spans are
        // placed nowhere.
        for (uint32_t b = SpanSkipEnd(); b < gap && b < m_FS_Start; b++)
            if (!InSpanPartition(b))
                SelectBlocks(SELECT_PROGRAM, b, b + 1, false, false);
    }
    if (!m_fdm45)
        dbgprintf("nBlk = %d, m_FS_Start = %d\n", gap, m_FS_Start);
    SelectBlocks(SELECT_PROGRAM, p_end, m_dev_blocks, false, true);
    if (!m_fdm45)
        dbgprintf("nBlk = %d, m_dev_blocks = %d\n", p_end, m_dev_blocks);
}

// ---------------------------------------------------------------------------
// Placement

uint32_t MtkLayout::NumBlocksProgGet() { return m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0; }

// Never hands out the unmapped marker: an image block without a place is answered with the last
// device block and a line on the debug console. On 1024 blocks that is block 1023.
void MtkLayout::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t d = m_map.Get(s, img_block);
        if (d == SocketBlockMap::UNMAPPED) {
            d = m_dev_blocks - 1;
            dbgprintf("unused %d blk in %d has called\n", img_block, s);
        }
        dev_block[s] = d;
    }
}

void MtkLayout::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t)
{
    BlockNumTranslate(img_block, dev_block);
}

// Answers the n-th good block at or above from, counting from 0, by moving the result up one for
// each bad block it meets. From 10 with n = 2 and bad blocks 11 and 13, the result goes 12, 13,
// 14; the good blocks are indeed 10, 12, 14. The list must be ascending. The result is not limited
// to the device, so callers compare it with their own end.
uint64_t MtkLayout::GoodFrom(uint32_t s, uint64_t from, uint64_t n) const
{
    uint64_t d = from + n;
    for (uint32_t b : BadBlocks(s)) {
        if (b < from)
            continue;
        if (b > d)
            break;
        d++;
    }
    return d;
}

// Always answers true, so a mapping method can return it to say that this socket was refused.
// Whether the host wants to stop travels in stop, which is set here but never cleared, so one stop
// answer outlasts later reports.
bool MtkLayout::Refuse(uint32_t s, const char* text, bool& stop)
{
    if (RefuseSocket(s, text))
        stop = true;
    return true;
}

// Takes a 64-bit block number so that the last block of an empty partition at Start 0, which wraps
// to a huge value, comes out as unmapped instead of indexing the map.
uint32_t MtkLayout::Dev(uint32_t s, uint64_t img) const
{
    return img < m_dev_blocks ? m_map.Get(s, static_cast<uint32_t>(img))
                              : static_cast<uint32_t>(SocketBlockMap::UNMAPPED);
}

bool MtkLayout::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        if (!Live(s))
            continue;
        char text[112];
        int dut = static_cast<int>(HostSocketOf(s));
        uint32_t listed = BadBlocks(s).Count();
        // The base has cut an over-full list back already; kept for a list
        // filled otherwise.
        if (listed > m_blk_bad_max) {
            snprintf(text, sizeof(text), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                     static_cast<int>(listed), dut, static_cast<int>(m_blk_bad_max));
            Refuse(s, text, stop);
            continue;
        }
        if (!m_fs)
            continue;
        uint64_t fs_end = static_cast<uint64_t>(m_FS_Start) + static_cast<uint64_t>(REGION_BLOCKS) * m_region_num;
        int64_t found = BadCountIn(s, m_FS_Start, fs_end);
        // Signed on purpose: a list longer than the usable blocks gives a negative allowance. With
        // 500 usable blocks and 510 logical ones it is -10, which even zero bad blocks exceed, so
        // the socket is refused.
        int64_t allowed = static_cast<int64_t>(REGION_USABLE) * m_region_num - static_cast<int64_t>(m_logical_blk_num);
        if (found > allowed) {
            snprintf(text, sizeof(text), "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                     static_cast<int>(found), dut, static_cast<int>(allowed));
            Refuse(s, text, stop);
        }
    }
    // Leaves before MapBlocks, so the maps of the previous scan are still in place after a stop.
    if (stop)
        return true;
    return MapBlocks();
}

// Sockets that are not live are mapped too, as far as their lists allow, but without reports. The
// order matters: PlaceLogicalBlocks needs the region counts that MapRegions stores, and a socket
// refused in its code area gets no regions.
bool MtkLayout::MapBlocks()
{
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++) {
        m_map.Clear(s);
        bool live = Live(s);
        if (!MapCode(s, live, stop) && m_fs)
            MapRegions(s, live, stop);
    }
    if (m_fs && !stop)
        PlaceLogicalBlocks(stop);
    return stop;
}

// Answers true when the socket was refused. Image block i goes to the i-th good block from 0; with
// block 1 bad, image blocks 0, 1, 2 land on 0, 2, 3.
bool MtkLayout::MapCode(uint32_t s, bool live, bool& stop)
{
    if (SpanLayout())
        return PlaceCodeSpans(s, live, stop);
    // Nothing of the code area lands on the file-system area or past the
    // device.
    uint32_t limit = m_fs ? m_FS_Start : m_dev_blocks;
    for (uint32_t i = 0; i < m_FS_Start; i++) {
        uint64_t d = GoodFrom(s, 0, i);
        // Device blocks rise with i, so once one reaches the limit all later ones would too; the
        // rest stay unmapped.
        if (d >= limit)
            break;
        m_map.Set(s, i, static_cast<uint32_t>(d));
    }
    if (!m_fs || !live)
        return false;
    uint32_t code_end = m_FS_Start;
    if (m_Codepart_num > 0) {
        code_end = 0;
        for (uint32_t n = 0; n < m_Codepart_num; n++)
            if (m_part[n].Used())
                code_end = m_part[n].start + m_part[n].size;
    }
    // Checking the last code block is enough, as the earlier ones lie below it. With the file
    // system at 100 and code ending at 98, two bad blocks put block 97 on 99, which fits; a third
    // pushes it to 100 and the socket is refused. The test for 0 keeps code_end - 1 from wrapping.
    if (code_end == 0 || GoodFrom(s, 0, code_end - 1) < m_FS_Start)
        return false;
    char text[112];
    snprintf(text, sizeof(text), "Found too many bad blocks in code area: %d, on DUT%d, max allowed is %d \n",
             static_cast<int>(BadCountIn(s, 0, m_FS_Start)), static_cast<int>(HostSocketOf(s)),
             static_cast<int>(m_FS_Start - code_end));
    return Refuse(s, text, stop);
}

bool MtkLayout::PlaceCodeSpans(uint32_t s, bool live, bool& stop)
{
    uint32_t e, k;
    SpanBounds(e, k);
    uint32_t limit = m_fs ? m_FS_Start : m_dev_blocks;
    uint32_t skip_end = SpanSkipEnd();
    for (uint32_t i = 0; i < skip_end; i++) {
        uint64_t d = GoodFrom(s, 0, i);
        if (d >= limit)
            break;
        m_map.Set(s, i, static_cast<uint32_t>(d));
    }
    char text[112];
    // Must run in ascending order: each partition's device start comes from map entries set for
    // the one before it.
    for (uint32_t j = k; j < e; j++) {
        const Partition& p = m_part[j];
        const Partition& prev = m_part[j - 1];
        if (!p.Used())
            continue;
        uint32_t base =
            prev.max_blocks != 0 ? Dev(s, prev.start) : Dev(s, static_cast<uint64_t>(prev.start) + prev.size - 1);
        if (base == SocketBlockMap::UNMAPPED) {
            if (!live)
                continue;
            snprintf(text, sizeof(text), "Partition %d has no device start, on DUT%d \n", static_cast<int>(j + 1),
                     static_cast<int>(HostSocketOf(s)));
            return Refuse(s, text, stop);
        }
        // A predecessor with a span reserves all of it, used or not: device start 40 and 20 Max
        // blocks put this partition at 60. Without a span it follows directly, so a last block on
        // 47 gives 48.
        uint64_t from = static_cast<uint64_t>(base) + (prev.max_blocks != 0 ? prev.max_blocks : 1);
        // The blocks before this partition must end before its device start.
        if (live && j == k && skip_end > 0 && Dev(s, skip_end - 1) >= from) {
            snprintf(text, sizeof(text), "Found too many bad blocks in code area: %d, on DUT%d, max allowed is %d \n",
                     static_cast<int>(BadCountIn(s, 0, from)), static_cast<int>(HostSocketOf(s)),
                     static_cast<int>(from - skip_end));
            return Refuse(s, text, stop);
        }
        uint64_t first = GoodFrom(s, from, 0);
        // A partition with a reserved span ends before the next partition's
        // device start; every one ends before the file-system area.
        uint64_t end = limit;
        // The span is counted from the first good block, the same base the next partition uses for
        // its own start, so the two cannot overlap. With from 60, block 60 bad, 12 Max blocks and
        // Size 10, the span is 61..72, the data ends on 70 and two more bad blocks are allowed.
        if (p.max_blocks != 0 && j + 1 < e && first + p.max_blocks < end)
            end = first + p.max_blocks;
        if (p.size > 0 && GoodFrom(s, from, p.size - 1) >= end) {
            if (!live)
                continue;
            snprintf(text, sizeof(text),
                     "Found too many bad blocks in partition %d: %d, on DUT%d, max allowed is %d \n",
                     static_cast<int>(j + 1), static_cast<int>(BadCountIn(s, first, end)),
                     static_cast<int>(HostSocketOf(s)), static_cast<int>(static_cast<int64_t>(end - first) - p.size));
            return Refuse(s, text, stop);
        }
        // Stops at m_FS_Start because the map entries from there on belong to the logical and
        // pattern blocks.
        for (uint32_t t = 0; t < p.size && p.start + t < m_FS_Start; t++)
            m_map.Set(s, p.start + t, static_cast<uint32_t>(GoodFrom(s, from, t)));
    }
    return false;
}

bool MtkLayout::MapRegions(uint32_t s, bool live, bool& stop)
{
    // All counts are stored before the second loop, which may leave early on a region without a
    // good block.
    for (uint32_t r = 0; r < m_region_num; r++) {
        uint64_t first = static_cast<uint64_t>(m_FS_Start) + static_cast<uint64_t>(REGION_BLOCKS) * r;
        uint32_t bad = BadCountIn(s, first, first + REGION_BLOCKS);
        if (m_BadBlksInRegion[s])
            m_BadBlksInRegion[s][r] = bad;
        if (!m_fdm45)
            dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", s, r, bad);
    }
    for (uint32_t r = 0; r < m_region_num; r++) {
        uint64_t first = static_cast<uint64_t>(m_FS_Start) + static_cast<uint64_t>(REGION_BLOCKS) * r;
        uint64_t pattern = GoodFrom(s, first, 0);
        if (pattern >= first + REGION_BLOCKS) {
            if (!live)
                continue;
            char text[80];
            snprintf(text, sizeof(text), "No good block in FS region %d, on DUT%d \n", static_cast<int>(r),
                     static_cast<int>(HostSocketOf(s)));
            return Refuse(s, text, stop);
        }
        // The pattern block takes the first good block of its region; PlaceLogicalBlocks leaves
        // that one out.
        m_map.Set(s, m_pattern_first + r, static_cast<uint32_t>(pattern));
        if (!m_fdm45)
            dbgprintf("Make Pattern blk %d ==> %d\n", m_pattern_first + r, static_cast<uint32_t>(pattern));
    }
    return false;
}

// Each list word picks a region only; the place inside it follows from how many words have named
// that region so far. Words must therefore name regions in non-descending order, which prev_region
// checks per socket. The list is the same for all sockets, but their bad blocks differ, so one
// word can mean different regions on two sockets.
void MtkLayout::PlaceLogicalBlocks(bool& stop)
{
    int64_t prev_region[4];
    uint32_t count[4];
    for (uint32_t s = 0; s < 4; s++) {
        prev_region[s] = -1;
        count[s] = 0;
    }
    uint64_t block_bytes = static_cast<uint64_t>(m_page_sz_bytes) * m_pages_per_blk;
    uint64_t list_at = (static_cast<uint64_t>(m_pattern_first) + m_region_num) * block_bytes;
    uint8_t chunk[4 * kListChunkWords];
    char text[112];
    for (uint32_t k0 = 0; k0 < m_logical_blk_num; k0 += kListChunkWords) {
        uint32_t words = m_logical_blk_num - k0 < kListChunkWords ? m_logical_blk_num - k0 : kListChunkWords;
        void* dst = chunk;
        if (m_api_p->ImageRead(list_at + 4ull * k0, &dst, 4 * words) != 4 * words) {
            Fail(EXC_SETUP, __LINE__, kFile, "Cannot read the logical block list from the image.");
            return;
        }
        for (uint32_t w = 0; w < words; w++) {
            uint32_t k = k0 + w;
            uint32_t v = getLe32(chunk, 4 * w);
            for (uint32_t s = 0; s < 4; s++) {
                if (!Live(s))
                    continue;
                // Its region: the number of regions whose cumulative usable
                // count is at most v.
                int64_t usable = 0;
                uint32_t l = 0;
                for (uint32_t r = 0; r < m_region_num; r++) {
                    // Builds the running total of usable blocks. With 250 and 248 usable blocks
                    // the totals are 250 and 498: word 249 falls in region 0, word 250 in region
                    // 1, and word 498 in none, which is refused below.
                    usable += static_cast<int64_t>(REGION_USABLE) - m_BadBlksInRegion[s][r];
                    if (usable <= static_cast<int64_t>(v))
                        l++;
                }
                int dut = static_cast<int>(HostSocketOf(s));
                text[0] = '\0';
                if (l >= m_region_num)
                    snprintf(text, sizeof(text), "Logical block list word %d = %d names no FS region, on DUT%d \n",
                             static_cast<int>(k), static_cast<int>(v), dut);
                else if (static_cast<int64_t>(l) < prev_region[s])
                    snprintf(text, sizeof(text), "Logical block list word %d goes back to FS region %d, on DUT%d \n",
                             static_cast<int>(k), static_cast<int>(l), dut);
                uint64_t d = 0;
                if (text[0] == '\0') {
                    if (static_cast<int64_t>(l) > prev_region[s])
                        count[s] = 0;
                    prev_region[s] = l;
                    count[s]++;
                    uint64_t first = static_cast<uint64_t>(m_FS_Start) + static_cast<uint64_t>(REGION_BLOCKS) * l;
                    // The count is already raised, so the first word of a region asks for good
                    // block 1 and skips good block 0, the pattern block. The third word gets the
                    // fourth good block.
                    d = GoodFrom(s, first, count[s]);
                    if (d >= first + REGION_BLOCKS)
                        snprintf(text, sizeof(text), "Logical block %d does not fit in FS region %d, on DUT%d \n",
                                 static_cast<int>(k), static_cast<int>(l), dut);
                }
                if (text[0] != '\0') {
                    // A stop answer is only recorded here; the loop still goes through the
                    // remaining sockets and words.
                    Refuse(s, text, stop);
                    continue;
                }
                m_map.Set(s, m_FS_Start + k, static_cast<uint32_t>(d));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pages

uint32_t MtkLayout::CodeTableOf(uint32_t block) const
{
    for (uint32_t n = 0; n < m_Codepart_num && n < PARTITIONS; n++)
        if (m_part[n].Used() && m_part[n].start == block)
            return n;
    // PARTITIONS stands for no match, and CodeTablePage turns it down before using it as an index.
    return PARTITIONS;
}

bool MtkLayout::CodeTablePage(uint32_t n, uint32_t page) const
{
    if (n >= PARTITIONS || m_part[n].flag != 1 || m_part[n].code_flag != 1)
        return false;
    uint32_t per_page = m_main_words / 4;
    return per_page > 0 && static_cast<uint64_t>(page) * per_page <= m_part[n].size;
}

void MtkLayout::BuildCodeTable(uint32_t s, uint8_t* buf, uint32_t n, uint32_t page)
{
    PagePatch t(buf, m_mainarea_sz_bytes);
    uint32_t per_page = m_main_words / 4;
    uint64_t first = static_cast<uint64_t>(page) * per_page;
    // Cannot wrap, because CodeTablePage has accepted only pages whose first entry number is at
    // most Size. At exactly Size there are no entries, and just the spare is rebuilt.
    uint64_t left = m_part[n].size - first;
    uint32_t entries = left < per_page ? static_cast<uint32_t>(left) : per_page;
    for (uint32_t i = 0; i < entries; i++)
        t.PutLe32(4 * i, Dev(s, static_cast<uint64_t>(m_part[n].start) + 1 + first + i));
}

void MtkLayout::BuildBootRecords(uint32_t s, uint8_t* page)
{
    PagePatch t(page, m_mainarea_sz_bytes);
    for (uint32_t c = 0; c < 8; c++)
        for (uint32_t j = 1; j <= 6; j++) {
            uint16_t v = j < m_part[0].size ? static_cast<uint16_t>(Dev(s, j)) : 0;
            t.PutLe16(64 * c + 50 + 2 * (j - 1), v);
        }
}

void MtkLayout::BuildPartitionList(uint32_t s, uint8_t* page, uint32_t first_j, uint32_t count_less, bool count32)
{
    PagePatch t(page, m_mainarea_sz_bytes);
    for (uint32_t i = 0; i < 10; i++) {
        uint32_t j = first_j + i;
        uint32_t off = 8 + 8 * i;
        const Partition& p = m_part[j];
        t.PutLe32(off, j < m_Codepart_num ? Dev(s, p.start) : 0);
        if (p.flag == 1)
            t.PutBytes(off + 4, kEnfb, 4);
        else if (m_fdm45 && p.flag == 2)
            t.PutBytes(off + 4, kResb, 4);
    }
    // The count leaves out the partitions before first_j, so both callers pass the same number for
    // the two. Five code partitions give 4 when the list begins at index 1, and 3 when it begins
    // at index 2.
    uint32_t count = m_Codepart_num - count_less;
    if (count32)
        t.PutLe32(88, count);
    else
        t.PutLe16(88, static_cast<uint16_t>(count));
}

void MtkLayout::BuildPartitionTable(uint32_t s, uint8_t* page)
{
    PagePatch t(page, m_mainarea_sz_bytes);
    // The sum at the end reads the page directly, not through the patch, so a main area too small
    // for the whole table is left alone from the start.
    if (!t.Fits(0, 272))
        return;
    t.PutLe32(4, m_Codepart_num - 2);
    uint32_t off = 8;
    for (uint32_t j = 2; j < PARTITIONS; j++) {
        if (j == 12) {
            for (uint32_t i = 0; i < 16; i++)
                t.PutByte(off + i, 0xFF);
            off += 16;
        }
        const Partition& p = m_part[j];
        uint32_t first = 0, last = 0, reserved = 0;
        if (j < m_Codepart_num) {
            first = Dev(s, p.start);
            last = Dev(s, static_cast<uint64_t>(p.start) + p.size - 1);
            // Last block of the span, inclusive: a start on 60 with 20 Max blocks gives 79.
            reserved = p.max_blocks != 0 ? first + p.max_blocks - 1 : last;
        }
        t.PutLe32(off, first);
        t.PutLe32(off + 4, last);
        t.PutLe32(off + 8, reserved);
        off += 12;
    }
    for (; off < 268; off++)
        t.PutByte(off, 0);
    // Must come after all other fields, since it covers them and the image's own bytes 0..3. The
    // addition wraps in 32 bits.
    uint32_t sum = 0;
    for (uint32_t w = 0; w < 67; w++)
        sum += getLe32(page, 4 * w);
    t.PutLe32(268, sum);
}

// Call it last for a page: the spare is derived from the main area, so a field changed afterwards
// would no longer match it. The value has a meaning for region pages; the other callers pass 0.
void MtkLayout::FinishSpare(uint8_t* page, bool region_page, uint32_t value)
{
    uint8_t* spare = page + m_mainarea_sz_bytes;
    if (Version2())
        SetSpareAreaValues_Ver2(m_form, page, spare, region_page, value);
    else
        SetSpareAreaValues(m_form, page, spare, region_page, value);
}

void MtkLayout::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    // Pages that need no change leave through the early returns below, with the one image page
    // shared by all sockets.
    mode = DATA_MODE_COMMON;
    const uint8_t* image_page = data[0];
    if (image_page == 0 || !m_pages.Exists())
        return;

    enum { NONE, BOOT, LIST, TABLE, FOTA, CODE_TABLE, REGION } kind = NONE;
    uint32_t code_n = PARTITIONS;
    bool p2_block = m_part[1].Used() && block == m_part[1].start;
    // Block 0 page 0 is tested first, so it gets the boot records even when a code partition with
    // a table starts there.
    if (block == 0 && page == 0) {
        kind = BOOT;
    } else if (block < m_FS_Start) {
        if (SpanLayout() && p2_block && page <= 2) {
            kind = page == 0 ? FOTA : (page == 1 ? TABLE : LIST);
        } else if (!SpanLayout() && p2_block && page == m_pages_per_blk - 1) {
            kind = LIST;
        } else {
            code_n = CodeTableOf(block);
            if (CodeTablePage(code_n, page))
                kind = CODE_TABLE;
        }
    } else if (m_fs && block >= m_pattern_first && block - m_pattern_first < m_region_num && page == 0) {
        kind = REGION;
    }
    if (kind == NONE)
        return;

    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* buf = m_pages.Page(s);
        // Each socket starts from the untouched image page, because the device blocks written into
        // it differ from socket to socket.
        memcpy(buf, image_page, m_page_sz_bytes);
        switch (kind) {
        case BOOT:
            BuildBootRecords(s, buf);
            FinishSpare(buf, false, 0);
            break;
        case LIST:
            if (SpanLayout())
                BuildPartitionList(s, buf, 2, 2, true);
            else
                BuildPartitionList(s, buf, 1, 1, m_fdm45);
            FinishSpare(buf, false, 0);
            break;
        case TABLE:
            BuildPartitionTable(s, buf);
            FinishSpare(buf, false, 0);
            break;
        case FOTA: {
            PagePatch t(buf, m_mainarea_sz_bytes);
            t.PutBytes(0, kFotaHeader, kFotaHeaderBytes);
            break;
        }
        case CODE_TABLE:
            BuildCodeTable(s, buf, code_n, page);
            FinishSpare(buf, false, 0);
            break;
        case REGION: {
            uint32_t r = block - m_pattern_first;
            // The region's bad blocks on this socket plus the fixed spare; the same number goes
            // into the page twice, 256 bytes apart, and into the spare area.
            uint32_t e = (m_BadBlksInRegion[s] ? m_BadBlksInRegion[s][r] : 0) + REGION_SPARE;
            PagePatch t(buf, m_mainarea_sz_bytes);
            t.PutLe32(64, e);
            t.PutLe32(320, e);
            if (!m_fdm45)
                dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, r, e - REGION_SPARE, e);
            FinishSpare(buf, true, e);
            break;
        }
        default: break;
        }
    }
    // Hands over the per-socket pages only after all four are built. The buffers are used again
    // for the next built page.
    m_pages.Hand(mode, data);
}
