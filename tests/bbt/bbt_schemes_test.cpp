// The table schemes through BadBlockMgr in the scheme harness: set-up
// refusals, and the form-B scheme's page and read-back on an 8-bit part of
// 2048 + 64 bytes, driven as the engine drives them.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::vector<uint8_t> Bytes;

using testsupport::Logged;

void SetParts(testsupport::FakeFlashProgAPI& host, const std::vector<std::vector<uint32_t>>& parts)
{
    for (uint32_t n = 0; n < 16; n++) {
        std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
        bool used = n < parts.size();
        host.Set(base + "Start", used ? parts[n][0] : 0xFFFFFFFFu);
        host.Set(base + "End", used ? parts[n][1] : 0xFFFFFFFFu);
        host.Set(base + "Length", used ? parts[n][2] : 0);
    }
}

TEST(BbtSetUp, RefusesTablesThatCannotWork)
{
    const uint32_t U = 0xFFFFFFFFu;
    struct Case {
        uint32_t id;
        uint32_t dev_blocks;
        uint32_t main_words;
        uint32_t width;
        std::vector<std::vector<uint32_t>> parts;
        int bbt_enabled;   // -1: not set
        const char* text;
    } cases[] = {
        {220, 4096, 1024, 16, {{0, 4087, 8}, {4088, 4095, 2}}, 2, "BBT Enabled must be 0 or 1."},
        {220, 4096, 1024, 16, {{0, 4087, 8}, {4088, 4094, 2}}, -1,
         "The table partition must end at the device's last block."},
        {234, 4096, 1024, 16, {{0, 4087, 8}, {U, 100, 0}, {4088, 4095, 2}}, -1,
         "Partition Start address exceeds end address."},
        {220, 4096, 1024, 16, {{U, U, 0}, {4088, 4095, 2}}, -1, "Partition overlap."},
        {220, 4096, 1024, 16, {{0, 9, 11}, {4088, 4095, 2}}, -1, "Partition length exceeds partition size."},
        {220, 4096, 1024, 16, {{0, 4096, 8}}, -1, "Partition End Address exceeds device size."},
        {220, 4096, 1024, 16, {}, -1, "No partition is used."},
        {220, 8192, 1024, 16, {{0, 8187, 8}, {8188, 8191, 2}}, -1, "Bbt0 table does not fit this device."},
        // Form B on a 16-bit part of 1024 words: 256 table bytes, 1024 blocks.
        {173, 4096, 1024, 16, {{0, 4087, 8}, {4088, 4095, 2}}, -1, "Bbt0 table does not fit this device."},
        // ... and on 64 blocks: S = 256 puts the code of bytes 0 - 511 at
        // 262, inside the bytes it covers, so no table would read back.
        {173, 64, 1024, 16, {{0, 59, 20}, {60, 63, 1}}, -1, "Bbt0 table does not fit this device."},
        {270, 64, 512, 8, {{0, 59, 20}, {60, 63, 1}}, -1, "Bbt0 table does not fit this device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.id));
        SchemeGeometry g = SchemeGeometry::Device();
        g.dev_blocks = c.dev_blocks;
        g.img_blocks = c.dev_blocks;
        g.main_words = c.main_words;
        g.data_width = c.width;
        SchemeHarness h(g);
        SetParts(h.Host(), c.parts);
        if (c.bbt_enabled >= 0)
            h.Host().Set("BBT Enabled", static_cast<uint32_t>(c.bbt_enabled));
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

TEST(BbtSetUp, BbtEnabledMakesTheTableAreaAnOrdinaryPartition)
{
    for (uint32_t enabled : {0u, 1u}) {
        SCOPED_TRACE(enabled);
        SchemeGeometry g = SchemeGeometry::Device();
        SchemeHarness h(g);
        // Partition 3 unused after 1 and 2: no check refuses it.
        SetParts(h.Host(), {{0, 4087, 8}, {4088, 4095, 2}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}});
        h.Host().Set("BBT Enabled", enabled);
        BadBlockMgr* s = h.Build(220);
        ASSERT_NE(s, nullptr);
        // 1: the first Length blocks of the area; 0: its top Length blocks.
        EXPECT_EQ(h.Host().Selected(1, 4088), enabled == 1);
        EXPECT_EQ(h.Host().Selected(1, 4095), enabled == 0);
        ASSERT_FALSE(h.PowerUp({{4088, 4095}, {}, {}, {}}));
        auto dev = h.Translate(enabled ? 4088 : 4095);
        EXPECT_EQ(dev[0], enabled ? 4089u : 4094u);
        ImagePageInfo win = h.Window(4095, 1);
        auto pd = h.Page(4095, 0, win);
        if (enabled) {
            // The image's page where the skip places block 4095: not on
            // socket 0, whose area has two bad blocks.
            ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(pd.data[0], nullptr);
            ASSERT_NE(pd.data[1], nullptr);
            EXPECT_EQ(Bytes(pd.data[1], pd.data[1] + 2112), h.StampedPage(4095, 0));
        } else {
            ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(pd.data[0][512], 0x62);
        }
    }
}

TEST(BbtSetUp, ASmallPageReadsBackNoTable)
{
    // 512 + 16 bytes: with "BBT Enabled" 1 the scheme builds, its reader
    // must not look past the page.
    SchemeGeometry g = SchemeGeometry::Page(512, 16, 8);
    SchemeHarness h(g);
    h.Geometry().img_blocks = 64;
    SetParts(h.Host(), {{0, 59, 20}, {60, 63, 2}});
    h.Host().Set("BBT Enabled", 1);
    BadBlockMgr* s = h.Build(220);
    ASSERT_NE(s, nullptr);
    std::vector<uint16_t> w(528, 0x00FF);
    uint16_t* d[4] = {w.data(), w.data(), w.data(), w.data()};
    s->BB_InitialHandleBBMark();
    for (int i = 0; i < 4; i++)
        s->BB_TableAnalyzeResult(i, d);
    Bytes info(64, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
}

// Form B: 8-bit part of 2048 + 64 bytes, 64 blocks; partition 1 = 0..59
// (20 data blocks), the table area 60..63.
struct FormBRig {
    SchemeHarness h;
    BadBlockMgr* s = nullptr;
    explicit FormBRig(uint32_t id = 173) : h(SchemeGeometry::Page(2048, 64, 8))
    {
        h.Geometry().img_blocks = 64;
        SetParts(h.Host(), {{0, 59, 20}, {60, 63, 1}});
        h.Host().Set("Debug Messages in Eventlog", 0);
        s = h.Build(id);
    }
};

// The 8-bit page as the scan hands it over: one 16-bit bus word per byte,
// the byte in the low half (bytes 2k + 1).
std::vector<uint16_t> AsScan(const Bytes& page)
{
    std::vector<uint16_t> w(page.size());
    uint8_t* b = reinterpret_cast<uint8_t*>(w.data());
    for (size_t k = 0; k < page.size(); k++) {
        b[2 * k] = 0x00;
        b[2 * k + 1] = page[k];
    }
    return w;
}

TEST(Bbt173, CompletesTheImagesTableAndReadsItBack)
{
    FormBRig r;
    ASSERT_NE(r.s, nullptr);
    ASSERT_FALSE(r.h.PowerUp({{5}, {63}, {}, {}}));
    EXPECT_EQ(r.h.Translate(63), (std::array<uint32_t, 4>{63, 62, 63, 63}));
    EXPECT_TRUE(Logged(r.h.Host(), "Mapped socket: 3  BB/PP-table blocks to: 62 "));

    ImagePageInfo win = r.h.Window(63, 1);
    // Without the image's "Bbt0" 01 FF the job stops.
    HostFault f = CatchHostFault([&] { r.h.Page(63, 0, win); });
    EXPECT_EQ(f.code, 552u);
    EXPECT_EQ(f.text, "Bbt0 Signature not found in image.bin");

    const uint8_t head[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::copy(head, head + 6, win.beg_data_p);
    auto pd = r.h.Page(63, 0, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    Bytes p0(pd.data[0], pd.data[0] + 2112);
    Bytes p1(pd.data[1], pd.data[1] + 2112);
    Bytes table0(512, 0xFF);
    table0[1] = 0xF3;   // block 5
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 512), table0);
    EXPECT_EQ(Bytes(p0.begin() + 512, p0.begin() + 518), Bytes(head, head + 6));
    EXPECT_EQ(p0[523], static_cast<uint8_t>(523 + 63)) << "the image's bytes after the codes";
    Bytes table1(512, 0xFF);
    table1[15] = 0x3F;   // block 63
    EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 512), table1);
    // Erased table bytes: the 3-byte code of bytes 0 - 511 is FF FF FF.
    Bytes p2(pd.data[2], pd.data[2] + 2112);
    EXPECT_EQ(Bytes(p2.begin() + 518, p2.begin() + 521), Bytes(3, 0xFF));

    // The next power-up reads block 62 (index 2) and 63 (index 3) on every
    // socket: socket 0's table at 63, socket 1's at 62, socket 2's with a
    // flipped bit, socket 3 fresh.
    Bytes flipped = p2;
    flipped[7] ^= 0x01;
    const Bytes erased(2112, 0xFF);
    std::vector<uint16_t> w0 = AsScan(p0), w1 = AsScan(p1), w2 = AsScan(flipped), we = AsScan(erased);
    EXPECT_EQ(r.s->BB_QueryStyle(), 2);
    EXPECT_EQ(r.s->BB_InitialHandleBBMark(), 1);
    ASSERT_EQ(r.s->BB_TableGetNumPages(), 4);
    int block = -1, page = -1;
    EXPECT_EQ(r.s->BB_TableQueryPage(2, block, page), 1);
    EXPECT_EQ(block, 62);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(r.s->BB_TableQueryPage(4, block, page), 0);
    uint16_t* at62[4] = {we.data(), w1.data(), we.data(), we.data()};
    uint16_t* at63[4] = {w0.data(), we.data(), w2.data(), we.data()};
    uint16_t* none[4] = {we.data(), we.data(), we.data(), we.data()};
    EXPECT_EQ(r.s->BB_TableAnalyzeResult(0, none), 1);
    EXPECT_EQ(r.s->BB_TableAnalyzeResult(1, none), 1);
    EXPECT_EQ(r.s->BB_TableAnalyzeResult(2, at62), 1);
    EXPECT_EQ(r.s->BB_TableAnalyzeResult(3, at63), 1);
    EXPECT_EQ(r.s->BB_TableAnalyzeResult(4, none), 0);
    Bytes info(64, 0xEE);
    r.h.Host().fail_reports.clear();
    ASSERT_EQ(r.s->BB_GetBadBlockInfo(info.data()), 1);
    Bytes want(64, 0);
    want[5] = 0x1;    // socket 0
    want[63] = 0x2;   // socket 1, its table read from block 62
    EXPECT_EQ(info, want);
    EXPECT_TRUE(Logged(r.h.Host(), "BB-TABLE ECC mismatch in device: 2  block: 63, table not used"));
    EXPECT_TRUE(Logged(r.h.Host(), "Fresh and Reprogram devices are mixed 3"));
    ASSERT_EQ(r.h.Host().fail_reports.size(), 2u);
    EXPECT_EQ(r.h.Host().fail_reports[0].skt_mask, 0x4u);
    EXPECT_EQ(r.h.Host().fail_reports[0].address, 0x4242u);
    EXPECT_EQ(r.h.Host().fail_reports[1].skt_mask, 0x8u);

    // A "stop" answer ends the power-up with 553.
    r.s->BB_InitialHandleBBMark();
    r.s->BB_TableAnalyzeResult(3, at63);
    r.h.Host().fail_answers.push_back(false);
    f = CatchHostFault([&] { r.s->BB_GetBadBlockInfo(info.data()); });
    EXPECT_EQ(f.code, 553u);
    // At debug level 1 a table that marks its own block bad keeps that block
    // out of the job.
    r.h.Host().Set("Debug Messages in Eventlog", 1);
    Bytes own = p1;   // socket 1's table marks 63 bad: read from 63 it is its own block
    std::vector<uint16_t> wo = AsScan(own);
    uint16_t* own63[4] = {we.data(), wo.data(), we.data(), we.data()};
    r.s->BB_InitialHandleBBMark();
    r.s->BB_TableAnalyzeResult(3, own63);
    EXPECT_TRUE(Logged(r.h.Host(), "BBmark found: s:3 b:63 i:3, Disabling Erase & Program for BBTABLE block."));
    EXPECT_FALSE(r.h.Host().Selected(1, 63));
    EXPECT_FALSE(r.h.Host().Selected(0, 63));

    // No table anywhere: the marks are scanned.
    r.s->BB_InitialHandleBBMark();
    r.s->BB_TableAnalyzeResult(3, none);
    EXPECT_EQ(r.s->BB_GetBadBlockInfo(info.data()), 0);
}

TEST(Bbt173, TheIMX27RowBuildsTheSameScheme)
{
    FormBRig r(270);
    ASSERT_NE(r.s, nullptr);
    ASSERT_FALSE(r.h.PowerUp({{}, {63, 62}, {}, {}}));
    EXPECT_EQ(r.h.Translate(63), (std::array<uint32_t, 4>{63, 61, 63, 63}));
    EXPECT_EQ(r.s->GetNumBlocksPreProg(), 1);
}

}   // namespace
