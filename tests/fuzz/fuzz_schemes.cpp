// Every registered bad-block scheme, driven through its real interface the
// way the algorithm drives it, with the bytes it reads from the chip and the
// image taken from the fuzz input: its settings, the image the host holds,
// the table pages the table scan reads on each socket, and the bad blocks
// the mark scan finds.
//
// Input:
//   0..1   scheme ID, big-endian; an ID not registered picks the registered
//          scheme at (ID mod count) in ID order
//   2      page form (bits 0-1), device size (bits 2-3), active sockets
//          (bits 4-7; 0: all four)
//   3      most bad blocks per socket (bits 0-4), pages per block
//          (bits 5-6: 4, 64, 32, 8)
//   then   one byte per setting the scheme looks up, in the order it asks
//          (bit 7 set: not set; 0x7F: a 32-bit value follows; else the
//          value; past the input's end: 1); looked up again until no new
//          setting is asked for (NP_FUZZ_VERBOSE=1 prints them)
//   then   the image: a 16-bit length and that many bytes
//   then   the table pages the scheme asks for, per page a fix byte (for a
//          scheme whose table pages carry a code, TableCodes.h: which
//          sockets' pages get the right code over their bytes, and how), a
//          source byte and the pages of sockets 0 to 3 (TableScan); or
//          for a page-check scheme, per page it names a count (mod 8) of
//          compare words that differ, each a word index and socket bits
//   then   when the scheme did not fill the bad-block info itself, per
//          socket a count and that many bad blocks
//   then   the image window's bytes
// Afterwards every bad-block list the scheme holds lies inside the device,
// ascending, every translation of a block selected for programming on a
// socket that was not refused lands inside the device (or the operation is
// refused with a fatal error), and the pages it hands out and the blocks it asks to mark
// are read in full and lie inside the device.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "BBSchemeRegistry.h"
#include "BadBlockMgr.h"
#include "FuzzInput.h"
#include "SchemeHarness.h"
#include "TableCodes.h"
#include "dbgcon.h"

using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

// The registered scheme IDs, ascending: the table the first two bytes
// choose from.
const std::vector<uint32_t>& SchemeIds()
{
    static const std::vector<uint32_t> ids = [] {
        SchemeHarness h;
        std::vector<uint32_t> v;
        for (int i = 0; i < iNumBBQEntries; i++) {
            void* answer = nullptr;
            if (BBQ_Ptrs[i] && BBQ_Ptrs[i](BadBlockMgr::BB_QUERY_ID, &answer))
                v.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer)));
        }
        std::sort(v.begin(), v.end());
        return v;
    }();
    return ids;
}

uint32_t PickScheme(uint32_t id)
{
    const std::vector<uint32_t>& ids = SchemeIds();
    if (std::binary_search(ids.begin(), ids.end(), id))
        return id;
    return ids[id % ids.size()];
}

SchemeGeometry PickGeometry(uint8_t form)
{
    static const uint32_t kBlocks[4] = {64, 128, 32, 256};
    SchemeGeometry g;
    switch (form & 3) {
    case 0: g = SchemeGeometry::Small(); break;
    case 1: g = SchemeGeometry::Page(512, 16, 8); break;
    case 2: g = SchemeGeometry::Page(256, 8, 16); break;
    default: g = SchemeGeometry::Page(2048, 64, 8); break;
    }
    g.dev_blocks = kBlocks[(form >> 2) & 3];
    g.img_blocks = g.dev_blocks / 2;
    return g;
}

// Builds the scheme, answering each setting it asks for from the input. A
// set-up that ends with a fatal error after asking for a setting not
// answered yet is tried again with it (up to 128 set-ups: a partition
// table that refuses each missing field in turn asks for one more setting
// per set-up); the last attempt's error passes on.
BadBlockMgr* BuildWithSettings(SchemeHarness& h, uint32_t id, fuzz::FuzzInput& in)
{
    static const bool verbose = getenv("NP_FUZZ_VERBOSE") != nullptr;
    std::set<std::string> given = {"Bad block handling type"};
    for (int round = 0;; round++) {
        h.Host().lookups.clear();
        BadBlockMgr* s = nullptr;
        bool failed = false;
        HostFault fault(0, 0, "", "");
        try {
            s = h.Build(id);
        } catch (const HostFault& e) {
            failed = true;
            fault = e;
        }
        bool more = false;
        std::vector<std::string> asked = h.Host().lookups;
        for (const std::string& name : asked) {
            if (!given.insert(name).second)
                continue;
            more = true;
            // Past the input's end a setting is 1: most settings are a
            // flag or a count, and a required one left out ends the set-up.
            uint8_t b = in.Byte(1);
            if (verbose)
                fprintf(stderr, "  setting \"%s\" byte 0x%02X\n", name.c_str(), b);
            if (b & 0x80)
                continue;
            h.Host().Set(name, b == 0x7F ? in.Be32() : b);
        }
        if (!more || round == 128) {
            if (failed)
                throw fault;
            return s;
        }
    }
}

// One socket's page of the table scan into its buffer (16-bit words held
// as bus-order bytes; on an 8-bit part each byte in the low half of its
// word, the high half 0x00), from the input by its source (TableScan).
void ScanPage(const SchemeGeometry& g, uint32_t source, const std::vector<uint8_t>* previous,
              std::vector<uint8_t>& page, fuzz::FuzzInput& in)
{
    const uint32_t page_words = g.main_words + g.spare_words;
    const bool wide = g.data_width == 16;
    std::vector<uint8_t> dev(wide ? 2 * page_words : page_words, 0xFF);
    switch (source) {
    case 0:
        in.Fill(dev.data(), dev.size());
        break;
    case 1:
        break;
    case 2:
        if (previous) {
            page = *previous;
            return;
        }
        break;
    default:
        in.Fill(dev.data(), std::min<size_t>(in.Be16(), dev.size()));
        break;
    }
    for (size_t i = 0; i < dev.size(); i++) {
        if (wide) {
            page[i] = dev[i];
        } else {
            page[2 * i] = 0x00;
            page[2 * i + 1] = dev[i];
        }
    }
}

// The table scan: each page the scheme names is read on every socket.
// Per page a fix byte (TableCodes.h; used by the schemes whose table pages
// carry a code) and a source byte, two bits per socket: 0 the page's bytes
// follow, 1 erased, 2 the previous socket's page (erased for socket 0), 3 a
// 16-bit length and that many bytes follow, the rest erased.
void TableScan(SchemeHarness& h, uint32_t id, BadBlockMgr* s, fuzz::FuzzInput& in)
{
    static const bool verbose = getenv("NP_FUZZ_VERBOSE") != nullptr;
    const fuzz::TABLE_CODE_E code = fuzz::TableCodeOf(id);
    const SchemeGeometry& g = h.Geometry();
    uint32_t page_words = g.main_words + g.spare_words;
    std::vector<uint8_t> pages[4];
    uint16_t* buf[4];
    for (int k = 0; k < 4; k++) {
        // The algorithm's buffers hold page_words 16-bit words whatever the bus.
        pages[k].assign(2 * page_words, 0xFF);
        buf[k] = reinterpret_cast<uint16_t*>(pages[k].data());
    }
    uint32_t limit = g.pages_per_blk * g.dev_blocks;
    for (int i = 0; static_cast<uint32_t>(i) < limit && i < s->BB_TableGetNumPages(); i++) {
        int b = 0, p = 0;
        s->BB_TableQueryPage(i, b, p);
        if (b < 0 || static_cast<uint32_t>(b) >= g.dev_blocks || p < 0 || static_cast<uint32_t>(p) >= g.pages_per_blk)
            break;
        uint8_t how = in.Byte(0);
        uint8_t sources = in.Byte(0);
        for (int k = 0; k < 4; k++) {
            ScanPage(g, (sources >> (2 * k)) & 3u, k > 0 ? &pages[k - 1] : nullptr, pages[k], in);
            if (code != fuzz::CODE_NONE && (how & (1u << k)))
                fuzz::FixTableCode(code, how, pages[k].data(), g.main_words, page_words, g.data_width);
        }
        int r = s->BB_TableAnalyzeResult(i, buf);
        if (verbose)
            fprintf(stderr, "  table page %d: block %d page %d, answer %d\n", i, b, p, r);
        if (r == 0)
            break;
    }
}

// The page-check scan: per block, each page the scheme names is compared
// on the gang port; the compare result words come from the input.
void PageCheckScan(SchemeHarness& h, BadBlockMgr* s, uint8_t active, fuzz::FuzzInput& in)
{
    const SchemeGeometry& g = h.Geometry();
    uint32_t page_words = g.main_words + g.spare_words;
    std::vector<uint16_t> expect(page_words, 0xFFFF), masks(page_words, 0), results(page_words);
    for (uint32_t b = 0; b < g.dev_blocks; b++) {
        for (int j = 0; static_cast<uint32_t>(j) < g.pages_per_blk && j < s->BB_MarkGetNumPages(static_cast<int>(b));
             j++) {
            int p = 0;
            s->BB_MarkQueryPage(j, static_cast<int>(b), p, expect.data(), masks.data());
            if (p < 0 || static_cast<uint32_t>(p) >= g.pages_per_blk)
                break;
            // Most words compare equal; the input says which differ.
            for (uint32_t w = 0; w < page_words; w++)
                results[w] = 0;
            uint8_t n = in.Byte(0);
            for (uint8_t k = 0; k < n % 8; k++) {
                uint16_t w = in.Be16();
                results[w % page_words] = static_cast<uint16_t>(in.Byte(0) & 0xF);
            }
            int r = s->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results.data());
            uint8_t decided = static_cast<uint8_t>((r >> 8) & 0xF);
            if (active != 0 && (decided & active) == active)
                break;
        }
    }
}

uint8_t RefusedMask(SchemeHarness& h)
{
    uint8_t m = 0;
    for (const testsupport::FailReport& r : h.Host().fail_reports)
        m = static_cast<uint8_t>(m | r.skt_mask);
    return m;
}

void CheckLists(SchemeHarness& h, BadBlockMgr* s)
{
    const SchemeGeometry& g = h.Geometry();
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t* table = nullptr;
        uint32_t n = s->GetBadBlockTable(k, &table);
        // A scheme may take its most bad blocks from a setting of its own,
        // so the bound is the device: each block once, ascending.
        FUZZ_CHECK(n <= g.dev_blocks, "a bad-block list holds each block at most once");
        for (uint32_t i = 0; i < n; i++) {
            FUZZ_CHECK(table[i] < g.dev_blocks, "a listed bad block lies inside the device");
            FUZZ_CHECK(i == 0 || table[i - 1] < table[i], "a bad-block list ascends");
        }
    }
}

// Translates image blocks 0 .. count - 1; a fatal error refuses the
// operation and ends the walk.
void CheckTranslations(SchemeHarness& h, uint32_t count, uint8_t live)
{
    const SchemeGeometry& g = h.Geometry();
    count = std::min<uint32_t>(count, 4 * g.dev_blocks);
    for (uint32_t b = 0; b < count; b++) {
        std::array<uint32_t, 4> dev;
        try {
            dev = h.Translate(b);
        } catch (const HostFault&) {
            return;
        }
        live = static_cast<uint8_t>(live & ~RefusedMask(h));
        // A block the scheme deselected is not programmed nor read: it may
        // be placed nowhere.
        if (!h.Host().Selected(1, b))
            continue;
        // All ones is a scheme's "placed nowhere" (SocketBlockMap::UNMAPPED),
        // which the engine refuses with a range error before it addresses
        // the part; any other block past the device is a wrong placement.
        for (uint32_t k = 0; k < 4; k++)
            if (live & (1u << k))
                FUZZ_CHECK(dev[k] < g.dev_blocks || dev[k] == 0xFFFFFFFFu, "a translation lands inside the device or is refused: image block " +
                                                      std::to_string(b) + " socket " + std::to_string(k) + " -> " +
                                                      std::to_string(dev[k]) + " of " + std::to_string(g.dev_blocks));
    }
}

// Pages of the first image blocks, read in full as the engine reads them.
void CheckPages(SchemeHarness& h, BadBlockMgr* s, uint32_t count, fuzz::FuzzInput& in)
{
    const SchemeGeometry& g = h.Geometry();
    uint32_t blocks = std::min<uint32_t>(count, g.pages_per_blk > 8 ? 1 : 3);
    if (blocks == 0)
        return;
    uint64_t block_bytes = static_cast<uint64_t>(g.pages_per_blk) * g.PageBytes();
    std::vector<uint8_t> window = in.Bytes(static_cast<size_t>(block_bytes * blocks));
    volatile uint32_t sum = 0;
    for (uint32_t b = 0; b < blocks; b++) {
        ImagePageInfo win = ImagePageInfo();
        win.beg_data_p = window.data();
        win.end_data_p = window.data() + window.size() - 1;
        win.blk_start = 0;
        win.blk_count = blocks;
        win.seek_pos = IMG_SEEK_USE_OFFSET;
        for (uint32_t p = 0; p < g.pages_per_blk; p++) {
            uint32_t words = s->NumWordsProgPerPageGet(b, p);
            FUZZ_CHECK(words <= g.main_words + g.spare_words, "a page is no longer than the device's page");
            SchemeHarness::PageData pd = h.Page(b, p, win);
            uint32_t bytes = words * (g.data_width / 8);
            int ptrs = pd.mode == BadBlockMgr::DATA_MODE_COMMON ? 1 : 4;
            for (int k = 0; k < ptrs; k++)
                if (pd.data[k])
                    for (uint32_t i = 0; i < bytes; i++)
                        sum = sum + pd.data[k][i];
        }
    }
}

void CheckMarking(SchemeHarness& h, BadBlockMgr* s)
{
    const SchemeGeometry& g = h.Geometry();
    int counts[4] = {0, 0, 0, 0};
    uint32_t* lists[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> mark(g.PageBytes(), 0xFF);
    int page_count = 0;
    int r = s->GetBlocksToMarkBad(counts, lists, mark.data(), &page_count);
    if (r != 2)
        for (int k = 0; k < 4; k++) {
            FUZZ_CHECK(counts[k] >= 0 && static_cast<uint32_t>(counts[k]) <= g.dev_blocks,
                       "a socket marks no more blocks than the device has");
            for (int i = 0; i < counts[k]; i++)
                FUZZ_CHECK(lists[k] != nullptr && lists[k][i] < g.dev_blocks, "a block to mark lies inside the device");
        }
    s->CleanUpGetBlocksToMarkBad(counts, lists);
}

void Drive(SchemeHarness& h, uint32_t id, uint8_t live, fuzz::FuzzInput& in)
{
    const SchemeGeometry& g = h.Geometry();
    BadBlockMgr* s = BuildWithSettings(h, id, in);
    if (s == nullptr)
        return;
    size_t image_len = in.Be16();
    h.Host().image = in.Bytes(std::min(image_len, in.Left()));
    h.Host().image_size = h.Host().image.size();

    s->BB_InitialHandleBBMark();
    std::vector<uint8_t> info(g.dev_blocks, 0);
    bool from_scheme = false;
    int style = s->BB_QueryStyle();
    if (style == BBMARK_TABLE || style == BBMARK_PAGECHECK) {
        if (style == BBMARK_TABLE)
            TableScan(h, id, s, in);
        else
            PageCheckScan(h, s, live, in);
        from_scheme = s->BB_GetBadBlockInfo(info.data()) != 0;
    }
    std::vector<std::vector<uint32_t>> bad(4);
    for (uint32_t k = 0; k < 4; k++) {
        if (from_scheme) {
            for (uint32_t b = 0; b < g.dev_blocks; b++)
                if (info[b] & (1u << k))
                    bad[k].push_back(b);
            continue;
        }
        uint32_t n = in.Byte(0) % (g.blk_bad_max + 3);
        for (uint32_t i = 0; i < n; i++)
            bad[k].push_back(in.Byte(0) % g.dev_blocks);
    }
    bool stop = h.PowerUp(bad);
    if (getenv("NP_FUZZ_VERBOSE"))
    {
        fprintf(stderr, "  powered up, stop %d, refused 0x%X\n", stop, RefusedMask(h));
        for (const std::string& line : h.Host().evtlog)
            fprintf(stderr, "  log: %s%s", line.c_str(), line.empty() || line.back() != '\n' ? "\n" : "");
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t* table = nullptr;
            uint32_t n = s->GetBadBlockTable(k, &table);
            fprintf(stderr, "  socket %u bad:", k);
            for (uint32_t i = 0; i < n; i++)
                fprintf(stderr, " %u", table[i]);
            fprintf(stderr, "\n");
        }
    }
    CheckLists(h, s);
    if (stop)
        return;
    uint32_t prog = s->NumBlocksProgGet();
    CheckTranslations(h, prog, live);
    CheckTranslations(h, s->NumBlocksReadGet(), live);
    CheckPages(h, s, prog, in);
    CheckMarking(h, s);
    CheckLists(h, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    uint32_t id = PickScheme(in.Be16());
    static const bool verbose = getenv("NP_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        fprintf(stderr, "scheme 0x%X\n", id);
    uint8_t form = in.Byte(0);
    SchemeGeometry g = PickGeometry(form);
    static const uint32_t kPages[4] = {4, 64, 32, 8};
    uint8_t limits = in.Byte(0);
    g.blk_bad_max = limits & 31;
    g.pages_per_blk = kPages[(limits >> 5) & 3];
    {
        SchemeHarness h(g);
        uint8_t active = static_cast<uint8_t>(form >> 4);
        if (active == 0)
            active = 0xF;
        h.SetActiveSockets(active);
        try {
            Drive(h, id, active, in);
        } catch (const HostFault& e) {
            FUZZ_CHECK(e.code != 0, "a fatal error has a code");
            if (verbose)
                fprintf(stderr, "  ended: %s\n", e.what());
        }
    }
    dbgcon::Clear();
    return 0;
}
