// "Skip PalmOne" (ID 39): the bad-block record in page 15 of image block 0,
// its CRC, and the early-block check.
#include <gtest/gtest.h>

#include <string>

#include "OnFlashFields.h"
#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kPalmOne = 39;

// CRC-32 of polynomial 0x04C11DB7 computed bit by bit, most significant bit
// first, initial value all ones, result complemented.
uint32_t Crc32Bzip2(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            uint32_t in = (p[i] >> bit) & 1u;
            uint32_t top = crc >> 31;
            crc <<= 1;
            if (top ^ in)
                crc ^= 0x04C11DB7u;
        }
    }
    return ~crc;
}

// The record's CRC over bytes 0 .. m - 1: the CRC above of bytes 0 .. m - 5,
// XORed with bytes m - 4 .. m - 1 read big-endian (the four bytes are not
// followed by zeros).
uint32_t RecordCrc(const std::vector<uint8_t>& page, size_t m)
{
    return Crc32Bzip2(page.data(), m - 4) ^ getBe32(page.data(), static_cast<uint32_t>(m - 4));
}

std::vector<uint8_t> Record(size_t bytes, size_t m, size_t crc_at, const std::vector<uint32_t>& bad)
{
    std::vector<uint8_t> p(bytes, 0xFF);
    putBe32(p.data(), 0, 0xCEFAADBA);
    putLe32(p.data(), 4, static_cast<uint32_t>(bad.size()));
    for (size_t i = 0; i < bad.size(); i++)
        putLe32(p.data(), static_cast<uint32_t>(8 + 4 * i), bad[i] & 0xFFFF);
    putBe32(p.data(), static_cast<uint32_t>(8 + 4 * bad.size()), 0xAFDEFECA);
    putLe32(p.data(), static_cast<uint32_t>(crc_at), RecordCrc(p, m));
    return p;
}

TEST(SkipPalmOne, RecordPagePerSocket)
{
    struct Case {
        const char* what;
        SchemeGeometry g;
        size_t crc_at;
    } cases[] = {
        {"this device: 1024 main words, CRC at 1024", SchemeGeometry(), 1024},
        {"2048 main words: CRC at 2049, byte 2048 stays 0xFF", SchemeGeometry::Page(2048, 64, 8), 2049},
        {"512 main words: CRC at 512", SchemeGeometry::Page(512, 16, 8), 512},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.g.pages_per_blk = 16;
        c.g.img_blocks = 4;
        c.g.blk_bad_max = 20;
        SchemeHarness h(c.g);
        h.Build(kPalmOne);
        EXPECT_EQ(h.MarkOffset(), 0u);   // the algorithm keeps its own mark offset
        EXPECT_FALSE(h.PowerUp({{}, {5, 300}, {}, {40}}));
        ImagePageInfo win = h.Window(0, 2);
        auto pd = h.Page(0, 15, win);
        ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const size_t n = c.g.PageBytes();
        const size_t m = c.g.main_words;
        EXPECT_EQ(skiptest::Bytes(pd.data[0], n), Record(n, m, c.crc_at, {}));
        EXPECT_EQ(skiptest::Bytes(pd.data[1], n), Record(n, m, c.crc_at, {5, 300}));
        EXPECT_EQ(skiptest::Bytes(pd.data[3], n), Record(n, m, c.crc_at, {40}));
        EXPECT_EQ(pd.data[1][8], 0x05);
        EXPECT_EQ(pd.data[1][12], 0x2C);
        EXPECT_EQ(pd.data[1][13], 0x01);
        EXPECT_EQ(pd.data[1][16], 0xAF);
        if (c.crc_at == 2049) {
            EXPECT_EQ(pd.data[0][2048], 0xFF);
        }
    }
}

TEST(SkipPalmOne, OtherPagesComeFromTheImage)
{
    SchemeGeometry g;
    g.pages_per_blk = 16;
    g.img_blocks = 4;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kPalmOne);
    h.PowerUp({{5}});
    ImagePageInfo win = h.Window(0, 2);
    for (auto bp : {std::make_pair(0u, 14u), std::make_pair(1u, 15u)}) {
        auto pd = h.Page(bp.first, bp.second, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(pd.data[0], skiptest::WindowPage(win, g, bp.first, bp.second));
    }
    uint8_t* read = nullptr;
    s->PageDataGetRead(0, 15, read, win);
    EXPECT_EQ(read, skiptest::WindowPage(win, g, 0, 15));
    EXPECT_EQ(h.Translate(5)[0], 6u);
}

TEST(SkipPalmOne, MoreThanTwoBadBlocksAmongTheFirstFour)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
        std::vector<std::string> log;
        uint32_t reports;
    } cases[] = {
        {"blocks 1, 2, 3", {1, 2, 3}, {"Too many early bad blocks on Skt2"}, 1},
        {"blocks 0 to 3", {0, 1, 2, 3},
         {"Block 0 is bad on Skt2", "Too many early bad blocks on Skt2", "Too many early bad blocks on Skt2"}, 3},
        {"two of blocks 1 to 3", {1, 3, 7}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        g.pages_per_blk = 16;
        SchemeHarness h(g);
        h.Build(kPalmOne);
        h.Host().evtlog.clear();
        h.Host().fail_answer_default = false;   // early-block answers are not used
        bool stop = h.PowerUp({{}, {}, c.bad});
        std::vector<std::string> log;
        for (const std::string& l : h.Host().evtlog)
            if (l.rfind("Skt", 0) != 0)
                log.push_back(l);
        EXPECT_EQ(log, c.log);
        ASSERT_EQ(h.Host().fail_reports.size(), c.reports);
        for (const auto& r : h.Host().fail_reports)
            EXPECT_EQ(r.skt_mask, 0x4u);
        // Only the base's block-0 refusal stops the job.
        EXPECT_EQ(stop, c.bad[0] == 0);
    }
}

}  // namespace
