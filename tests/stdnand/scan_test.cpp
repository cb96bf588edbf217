// The bad-block scan and the image's own marks, with and without a scheme's
// mark map.
#include <gtest/gtest.h>

#include <cstring>

#include "JobRig.h"

namespace {

const uint32_t kPageBytes = 2112;
const uint32_t kMainBytes = 2048;

// A two-block image whose pages are erased but for a first byte naming them.
std::vector<uint8_t> SmallImage()
{
    std::vector<uint8_t> img(2 * 64 * kPageBytes, 0xFF);
    for (uint32_t p = 0; p < 2 * 64; p++)
        img[p * kPageBytes] = static_cast<uint8_t>(p);
    return img;
}

int ProgramAll(JobRig& rig)
{
    std::vector<uint8_t> buf;
    ImagePageInfo w = rig.Host().Image().Window(0, 2, buf);
    return rig.Paging()->Program(w);
}

// "Skip with Specail Bad Block Mark" reads the marks where its map says:
// whole words 0, 5 and "Bad Block Marker Offset" (3) of the spare area, all
// combined with AND. A block marked at word 0 only is good for it.
TEST(Scan, SchemesMarkMapDecidesWhichMarksCount)
{
    sim::ProgrammerConfig cfg = RigConfig({{"Bad block handling type", 60}, {"Bad Block Marker Offset", 3}});
    sim::BadBlockMark word3;
    word3.block = 4;
    word3.byte_offset = kMainBytes;
    word3.bytes = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    JobRig* rig = nullptr;
    {
        cfg.sockets[0].factory_bad = {6};   // host socket 1: spare word 0 marked
        rig = new JobRig(cfg);
    }
    rig->Chip(2).ApplyFactoryMark(word3);   // host socket 2: index 2
    rig->alg->Initialize();
    ASSERT_EQ(rig->alg->PowerUp(), 0);
    const uint8_t* info = rig->Nand()->PrimaryBadBlockInfo();
    EXPECT_EQ(info[4], 0x4);
    EXPECT_EQ(info[6], 0x0);
    rig->alg->PowerDown();
    delete rig;
}

TEST(ImageMarks, ImagePageCarryingTheMarkIsRefused)
{
    JobRig rig(RigConfig({{"Bad block handling type", 1}}));
    std::vector<uint8_t> img = SmallImage();
    size_t page = 64;   // image block 1, page 0
    img[page * kPageBytes + kMainBytes] = 0x00;
    img[page * kPageBytes + kMainBytes + 1] = 0x00;
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(img, &err));
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    sim::HostError e = rig.Fatal([&] { ProgramAll(rig); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text,
              "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
    EXPECT_TRUE(rig.LogHas("Datafile has invalid bad block mark: blk=1, page=0\n"));
}

TEST(ImageMarks, ImageMarkUnderTheSchemesMapIsRefused)
{
    JobRig rig(RigConfig({{"Bad block handling type", 60}, {"Bad Block Marker Offset", 3}}));
    std::vector<uint8_t> img = SmallImage();
    // Words 0 and 3 marked is no mark for this map (AND); words 0, 3 and 5 is.
    img[1 * kPageBytes + kMainBytes] = 0x00;       // image block 0, page 1
    img[1 * kPageBytes + kMainBytes + 6] = 0x00;
    for (uint32_t off : {0u, 6u, 10u})
        img[65 * kPageBytes + kMainBytes + off] = 0x12;   // image block 1, page 1: a mark page
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(img, &err));
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    sim::HostError e = rig.Fatal([&] { ProgramAll(rig); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text.rfind("Datafile has invalid bad block mark: blk=1, page=1 BBmark != NULL i =  ", 0), 0u)
        << e.text;
}

}  // namespace

namespace {

// Handling type 88 marks every page of every initial bad block with zero
// bytes at 2053, 2069, 2085 and 2101 (byte 5 of each quarter of the 64-byte
// spare area) on the sockets where the block is bad, at the first program.
TEST(MarkBadBlock, LargePageBadBlocksGetTheMarkPatternOnTheirSocketOnly)
{
    sim::ProgrammerConfig cfg = RigConfig({{"Bad block handling type", 88}});
    cfg.sockets[1].factory_bad = {20};   // host socket 2
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(SmallImage(), &err));
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(ProgramAll(rig), 0);
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t p = 0; p < 64; p++) {
        rig.Chip(2).PeekPage(20, p, page.data());
        std::vector<uint8_t> want(kPageBytes, 0xFF);
        for (uint32_t off : {2053u, 2069u, 2085u, 2101u})
            want[off] = 0x00;
        if (p < 2)
            want[2048] = want[2049] = 0x00;   // the factory mark stays
        EXPECT_TRUE(page == want) << "page " << p;
        EXPECT_EQ(rig.Chip(2).PageProgramCount(20, p), 1u) << "page " << p;
    }
    for (unsigned s : {1u, 3u, 4u})
        EXPECT_EQ(rig.Chip(s).PageProgramCount(20, 5), 0u) << "host socket " << s;
    rig.alg->PowerDown();
}

}  // namespace
