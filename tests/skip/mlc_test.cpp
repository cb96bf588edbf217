// The MLC schemes (IDs 98, 138, 176, 186 and 139): pages of image block 0
// kept from the device, and blank pages left out while programming.
#include <gtest/gtest.h>

#include <string>

#include "SkipTestSupport.h"
#include "dbgcon.h"

using namespace skiptest;

namespace {

SchemeGeometry MlcGeometry()
{
    SchemeGeometry g;
    g.pages_per_blk = 128;
    return g;
}

TEST(SkipMLC, PagesOfBlockZeroKeptFromTheDevice)
{
    struct Case {
        uint32_t id;
        uint32_t block, page;
        bool written;
    } cases[] = {
        {98, 0, 0, true},    {98, 0, 1, true},    {98, 0, 2, false},   {98, 0, 5, false},  {98, 0, 6, true},
        {98, 0, 126, false}, {98, 0, 127, false}, {98, 1, 2, true},    {138, 0, 3, true},  {138, 0, 4, false},
        {138, 0, 9, false},  {138, 0, 10, true},  {138, 0, 126, false}, {138, 1, 4, true}, {176, 0, 4, false},
        {176, 0, 10, true},  {186, 0, 9, false},  {186, 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        SchemeHarness h(MlcGeometry());
        BadBlockMgr* s = h.Build(c.id);
        h.PowerUp({{0 + 2}});
        ImagePageInfo win = h.Window(0, 2);
        auto pd = h.Page(c.block, c.page, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
        const uint8_t* want = c.written ? skiptest::WindowPage(win, h.Geometry(), c.block, c.page) : nullptr;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(pd.data[k], want);
        // A read job reads every page into the image.
        uint8_t* read = nullptr;
        s->PageDataGetRead(c.block, c.page, read, win);
        EXPECT_EQ(read, skiptest::WindowPage(win, h.Geometry(), c.block, c.page));
    }
}

TEST(SkipMLC, PlaceAsTheWholeDeviceSkip)
{
    for (uint32_t id : {98u, 138u, 176u, 186u, 139u}) {
        SCOPED_TRACE(id);
        SchemeGeometry g = SchemeGeometry::Device();
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(id);
        EXPECT_EQ(s->NumBlocksProgGet(), 4016u);
        EXPECT_EQ(s->NumBlocksReadGet(), 4016u);
        EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {50}}));
        EXPECT_EQ(h.Translate(2), (Dev{{4, 2, 2, 2}}));
        EXPECT_EQ(h.Translate(50), (Dev{{52, 50, 51, 50}}));
    }
}

// One block of 4 pages: page 1 all 0xFF, page 2 all 0xFF but its last spare
// byte, pages 0 and 3 stamped.
struct BlankImage {
    explicit BlankImage(const SchemeGeometry& g) : bytes(g.PageBytes() * g.pages_per_blk, 0x5A)
    {
        size_t n = g.PageBytes();
        std::fill(bytes.begin() + n, bytes.begin() + 3 * n, 0xFF);
        bytes[3 * n - 1] = 0xFE;
        win = ImagePageInfo();
        win.beg_data_p = bytes.data();
        win.end_data_p = bytes.data() + bytes.size() - 1;
        win.blk_count = 1;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo win;
};

TEST(SkipMLC3, BlankPagesGetNoProgramCycle)
{
    struct Case {
        const char* what;
        uint32_t op;
        uint32_t page;
        bool written;
    } cases[] = {
        {"program, blank page", 3, 1, false},
        {"program, blank but its last spare byte", 3, 2, true},
        {"program, data page", 3, 0, true},
        {"verify, blank page", 10, 1, true},
        {"read-verify, blank page", 13, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        h.Build(139);
        h.PowerUp({});
        BlankImage img(h.Geometry());
        h.Host().op_info[0] = c.op;
        dbgcon::Clear();
        auto pd = h.Page(0, c.page, img.win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
        const uint8_t* want = c.written ? img.bytes.data() + c.page * h.Geometry().PageBytes() : nullptr;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(pd.data[k], want);
        bool line = dbgcon::Contents().find("Page Skip on Blk = 0, Page = 1\n") != std::string::npos;
        EXPECT_EQ(line, !c.written);
    }
}

}  // namespace
