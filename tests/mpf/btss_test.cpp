// "Skip MPF BTSS" (237) through the scheme harness: block 0's list and
// status records byte for byte (CRC and BCH parity from the bitwise
// references of the code tests), the selection, and the set-up checks.
#include <gtest/gtest.h>

#include <string>

#include "BtssPages.h"
#include "MpfTestSupport.h"

using namespace mpftest;

namespace {

const uint32_t kBtss = 237;
using btsspages::kPage;
using btsspages::ListPage;
using btsspages::StatusPage;

void SetBtssParts(testsupport::FakeFlashProgAPI& host, const std::vector<Part>& parts)
{
    mpftest::SetParts(host, parts);
    for (uint32_t n = 1; n <= 16; n++)
        host.Set("QMP Partition " + std::to_string(n) + " Attribute", n);
}

std::vector<uint8_t> Bytes(const uint8_t* p) { return std::vector<uint8_t>(p, p + kPage); }

TEST(Btss, RecordsOfBlockZeroByteForByte)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetBtssParts(h.Host(), {{0, 99, 90}, {100, 199, 90}});
    BadBlockMgr* s = h.Build(kBtss);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    // Block 0 and the data ranges only.
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{0, 89}, {100, 189}}));
    EXPECT_FALSE(h.PowerUp({{}, {0x012, 0x345, 0xABC}}));

    // The layout's own example of an empty list.
    std::vector<uint8_t> empty = ListPage({});
    const uint8_t want_head[8] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7};
    EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 8), std::vector<uint8_t>(want_head, want_head + 8));
    std::vector<uint8_t> three = ListPage({0x012, 0x345, 0xABC});
    const uint8_t want_list[8] = {0x00, 0x03, 0x00, 0x12, 0x03, 0x45, 0x0A, 0xBC};
    EXPECT_EQ(std::vector<uint8_t>(three.begin() + 4, three.begin() + 12),
              std::vector<uint8_t>(want_list, want_list + 8));

    ImagePageInfo win = h.Window(0, 1);
    for (uint32_t page = 0; page < 3; page++) {
        SCOPED_TRACE(page);
        auto pd = h.Page(0, page, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(Bytes(pd.data[0]), empty);
        EXPECT_EQ(Bytes(pd.data[1]), three);
        EXPECT_EQ(Bytes(pd.data[3]), empty);
    }
    auto pd = h.Page(0, 3, win);
    EXPECT_EQ(Bytes(pd.data[0]), StatusPage(0));
    EXPECT_EQ(Bytes(pd.data[1]), StatusPage(3));
    // Page 4 on is the image's.
    pd = h.Page(0, 4, win);
    EXPECT_EQ(Bytes(pd.data[2]), h.StampedPage(0, 4));
    EXPECT_EQ(h.Translate(0x12), (Dev{{0x12, 0x13, 0x12, 0x12}}));
}

TEST(Btss, ASecondPowerUpWritesTheNewList)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetBtssParts(h.Host(), {{0, 99, 90}});
    h.Build(kBtss);
    EXPECT_FALSE(h.PowerUp({{7}}));
    ImagePageInfo win = h.Window(0, 1);
    EXPECT_EQ(Bytes(h.Page(0, 0, win).data[0]), ListPage({7}));
    EXPECT_FALSE(h.PowerUp({{7, 40}}));
    EXPECT_EQ(Bytes(h.Page(0, 1, win).data[0]), ListPage({7, 40}));
    EXPECT_EQ(Bytes(h.Page(0, 3, win).data[0]), StatusPage(2));
}

TEST(Btss, AListLongerThanItsPageRefusesTheSocket)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 1100;
    SchemeHarness h(g);
    SetBtssParts(h.Host(), {{0, 4095, 100}});
    h.Build(kBtss);
    // 1021 entries: 2 * 1021 + 8 bytes pass the 2048-byte main area.
    std::vector<uint32_t> bad;
    for (uint32_t b = 1; b <= 1021; b++)
        bad.push_back(b);
    EXPECT_FALSE(h.PowerUp({{}, {}, bad}));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 4u);
    EXPECT_EQ(h.Host().evtlog.back(), "Bad block list does not fit block 0 on DUT2 \n");
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 0, win);
    EXPECT_EQ(pd.data[2], nullptr);
    EXPECT_NE(pd.data[0], nullptr);
    // One entry fewer fits.
    bad.pop_back();
    h.Host().fail_reports.clear();
    EXPECT_FALSE(h.PowerUp({{}, {}, bad}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_NE(h.Page(0, 0, win).data[2], nullptr);
}

TEST(Btss, SetUpRefusals)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<Part> parts;
        uint32_t work_space;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"work space one byte short",
         SchemeGeometry::Device(),
         {{0, 99, 90}},
         0x41FF,
         545,
         "Work Space not large enough, check Database !!!"},
        {"no partition at block 0",
         SchemeGeometry::Device(),
         {{10, 99, 80}},
         0x4200,
         553,
         "No partition holds block 0 for the records."},
        {"small pages",
         SchemeGeometry::Page(256, 8, 16),
         {{0, 9, 5}},
         0x4200,
         553,
         "The records need pages of 2048 main and 60 spare bytes."},
        {"Start past the device",
         SchemeGeometry::Device(),
         {{0, 99, 90}, {4097, 4095, 0}},
         0x4200,
         553,
         "Partition Start Address is invalid value."},
        {"Length past the device",
         SchemeGeometry::Device(),
         {{0, 99, 90}, {4000, 4095, 97}},
         0x4200,
         553,
         "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        SetBtssParts(h.Host(), c.parts);
        h.Host().work_space.assign(c.work_space, 0);
        HostFault f = CatchHostFault([&] { h.Build(kBtss); });
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.text, c.text);
    }
    SchemeHarness h(SchemeGeometry::Device());
    SetBtssParts(h.Host(), {{0, 99, 90}});
    h.Host().Unset("QMP Partition 9 Attribute");
    HostFault f = CatchHostFault([&] { h.Build(kBtss); });
    EXPECT_EQ(f.text, "Missing parameter: QMP Partition 9 Attribute");
}

}   // namespace
