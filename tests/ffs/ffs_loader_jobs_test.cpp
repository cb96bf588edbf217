// The loader and file-system partition schemes in real jobs on four
// simulated sockets: what each socket's part holds after a program job,
// against pages put together by hand from their layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "JobWindows.h"
#include "ScratchDir.h"
#include "NandChip.h"
#include "stdnand.h"

namespace {

using namespace jobs;
using Bytes = std::vector<uint8_t>;

// bad[i]: the factory bad blocks of host socket i + 1.
sim::ProgrammerConfig FfsConfig(uint32_t id, std::map<std::string, uint32_t> features,
                                const std::vector<std::vector<uint32_t>>& bad)
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    for (size_t i = 0; i < bad.size() && i < 4; i++)
        cfg.sockets[i].factory_bad = bad[i];
    return cfg;
}

Bytes PageOf(sim::NandChip& chip, uint32_t block, uint32_t page)
{
    Bytes b(kPageBytes);
    chip.PeekPage(block, page, b.data());
    return b;
}

void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> v)
{
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
}

// ---- Skip HCC EFFS ---------------------------------------------------------

// Host sockets 1 and 4 without bad blocks, 2 with block 0 bad, 3 with 5 and
// 700: the last page of device block 0 holds each socket's page, the image
// skips the bad blocks, a read brings the part's pages into the image window.
TEST(FfsJobs, HccEffsPagePerSocket)
{
    const uint32_t kBlocks = 8;
    Bytes image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = FfsConfig(166, {}, {{}, {0}, {5, 700}, {}});
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_TRUE(rig.LogHas("Block 0 is bad on Skt2"));
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);

    // No bad blocks: count 0, CRC of 00 00 and 2038 x FF, ECC word of the
    // main area, worked out from the layout.
    Bytes clean(kPageBytes, 0xFF);
    Put(clean, 0, {0x42, 0x23, 0x1A, 0xBB, 0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00});
    Put(clean, 2048, {0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0xFF, 0x26, 0x00, 0x53, 0x74, 0x98, 0x78});
    for (unsigned skt : {1u, 4u}) {
        SCOPED_TRACE(skt);
        EXPECT_TRUE(PageOf(rig.Chip(skt), 0, kPages - 1) == clean);
        EXPECT_TRUE(PageOf(rig.Chip(skt), 0, 0) == StampPage(0, 0));
        EXPECT_TRUE(BlockOf(rig.Chip(skt), 5) == StampBlock(5));
    }
    // Host socket 3: count 2, blocks 5 and 700 (0x02BC); CRC and ECC of this
    // content from the bit-by-bit definitions.
    Bytes listed = clean;
    Put(listed, 8, {0x02, 0x00, 0x05, 0x00, 0xBC, 0x02});
    {
        uint32_t crc = 1;
        for (size_t i = 8; i < 2048; i++)
            for (int k = 0; k < 8; k++)
                crc = ((crc ^ (listed[i] >> k)) & 1u) ? (crc >> 1) ^ 0x84088000u : crc >> 1;
        uint32_t ecc = 0;
        for (size_t i = 0; i < 2048; i++)
            for (int k = 0; k < 8; k++)
                if (i >= 4 && i < 8 ? (crc >> (8 * (i - 4) + k)) & 1u : (listed[i] >> k) & 1u)
                    ecc ^= 0xFFFFu * static_cast<uint32_t>(8 * i + k + 1);
        for (int k = 0; k < 4; k++) {
            listed[4 + k] = static_cast<uint8_t>(crc >> (8 * k));
            listed[2052 + k] = static_cast<uint8_t>(ecc >> (8 * k));
        }
    }
    EXPECT_TRUE(PageOf(rig.Chip(3), 0, kPages - 1) == listed);
    EXPECT_TRUE(BlockOf(rig.Chip(3), 6) == StampBlock(5));
    EXPECT_EQ(rig.Chip(2).PageProgramCount(0, kPages - 1), 0u);

    Bytes readback;
    ASSERT_EQ(RunWindows(rig, Op::Read, 0, 1, 1, false, &readback), 0);
    ASSERT_EQ(readback.size(), kBlockBytes);
    // The read lands in the image window, not in the scheme's page buffers:
    // the part's page comes back as the part holds it, and the buffers still
    // hold what the next program job hands out.
    EXPECT_TRUE(Bytes(readback.end() - kPageBytes, readback.end()) == clean);
    EXPECT_TRUE(Bytes(readback.begin(), readback.begin() + kPageBytes) == StampPage(0, 0));
}

// ---- BBM ICERA -------------------------------------------------------------

// The fragment ECC bit by bit: B the XOR of the indices of odd-parity bytes,
// the column bits from the XOR of all bytes.
uint16_t RefFragmentEcc(const uint8_t* d, size_t n)
{
    uint32_t b = 0, x = 0;
    for (size_t i = 0; i < n; i++) {
        int ones = 0;
        for (int k = 0; k < 8; k++)
            ones += (d[i] >> k) & 1;
        if (ones & 1)
            b ^= static_cast<uint32_t>(i);
        x ^= d[i];
    }
    auto bit = [&](int k) { return (x >> k) & 1u; };
    uint32_t c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7), c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    uint32_t c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6), c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return static_cast<uint16_t>(c0 + 2 * c1 + 4 * c2 + 8 * c3 + 16 * b);
}

// The header checksum: p0 * 256 + p1 * 65536 + p2 per 4-byte group, folded
// to 16 bits, complemented.
uint32_t RefChecksum(const uint8_t* d, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 4 <= n; i += 4)
        sum += d[i] * 256u + d[i + 1] * 65536u + d[i + 2];
    while (sum >= 65536)
        sum = (sum % 65536) | (sum / 65536);
    return ~static_cast<uint32_t>(sum);
}

void SwapPairs(Bytes& b)
{
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
}

void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A page in logical order given its fragment ECCs and put in bus order.
Bytes IceraBusPage(Bytes logical)
{
    for (uint32_t j = 0; j < kPageBytes / 528; j++) {
        size_t at = kMainBytes + 16 * j + 8;
        logical[at] = logical[at + 1] = 0;
        uint16_t e = RefFragmentEcc(logical.data() + 528 * j, 528);
        logical[at] = static_cast<uint8_t>(e);
        logical[at + 1] = static_cast<uint8_t>(e >> 8);
    }
    SwapPairs(logical);
    return logical;
}

Bytes IceraHeader(uint32_t block, const std::vector<uint32_t>& boot)
{
    Bytes page = StampPage(block, 0);
    SwapPairs(page);
    PutLe32(page, 16, 4096);
    PutLe32(page, 20, block);
    for (size_t k = 0; k < boot.size(); k++)
        PutLe32(page, 24 + 4 * k, boot[k]);
    PutLe32(page, 0, RefChecksum(page.data() + 4, 56));
    return IceraBusPage(page);
}

Bytes IceraBitmap(const std::vector<uint32_t>& bad)
{
    Bytes page(kPageBytes, 0x00);
    std::fill(page.begin() + kMainBytes, page.end(), 0xFF);
    for (uint32_t e : bad)
        page[e / 8] = static_cast<uint8_t>(page[e / 8] | (1u << (e % 8)));
    return IceraBusPage(page);
}

TEST(FfsJobs, IceraCodesGiveTheWorkedValues)
{
    Bytes z(528, 0);
    EXPECT_EQ(RefFragmentEcc(z.data(), z.size()), 0u);
    z[0] = 1;
    EXPECT_EQ(RefFragmentEcc(z.data(), z.size()), 0x000Du);
    z[0] = 0;
    z[5] = 1;
    EXPECT_EQ(RefFragmentEcc(z.data(), z.size()), 0x005Du);
    Bytes ff(528, 0xFF);
    EXPECT_EQ(RefFragmentEcc(ff.data(), ff.size()), 0u);
    Bytes c(56, 0);
    EXPECT_EQ(RefChecksum(c.data(), c.size()), 0xFFFFFFFFu);
    c[0] = 1, c[1] = 2, c[2] = 3, c[3] = 4;
    EXPECT_EQ(RefChecksum(c.data(), c.size()), 0xFFFFFEFCu);
}

// Defaults (four header copies, one boot block in four copies, file system
// from 16), 80 bad blocks allowed; host sockets 1 {5}, 2 {2}, 3 {20, 21}.
// "bad block detection" 2 (a table that does not read back sends the
// algorithm to the marks): the blank parts are scanned; then two more
// power-ups: the programmed parts'
// bitmaps give the lists (a mark added since is not seen), and a bitmap with
// a broken ECC byte sends the algorithm back to the marks.
TEST(FfsJobs, IceraHeadersBitmapsAndReadBack)
{
    const uint32_t kBlocks = 24;
    Bytes image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg =
        FfsConfig(152, {{"BB: max allowed", 80}, {"bad block detection", 2}}, {{5}, {2}, {20, 21}, {}});
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    // Blank parts: no bitmap reads back, the marks are scanned.
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_TRUE(rig.LogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(rig.LogHas("There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"));
    for (uint32_t b = 8; b < 16; b++)
        EXPECT_FALSE(rig.Host().Selected(1, b)) << b;
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 4), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 4), 0);

    struct Socket {
        unsigned skt;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> boot;
    } sockets[] = {{1, {5}, {4, 6, 7, 8}}, {3, {20, 21}, {4, 5, 6, 7}}, {4, {}, {4, 5, 6, 7}}};
    for (const Socket& k : sockets) {
        SCOPED_TRACE(k.skt);
        for (uint32_t h = 0; h < 4; h++) {
            EXPECT_TRUE(PageOf(rig.Chip(k.skt), h, 0) == IceraHeader(h, k.boot)) << h;
            EXPECT_TRUE(PageOf(rig.Chip(k.skt), h, 1) == IceraBitmap(k.bad)) << h;
            EXPECT_TRUE(PageOf(rig.Chip(k.skt), h, 2) == StampPage(h, 2)) << h;
        }
        // Image blocks 8..15 are left out: on host socket 1 the boot copies
        // reach device block 8.
        for (uint32_t b = k.skt == 1 ? 9 : 8; b < 16; b++)
            EXPECT_EQ(rig.Chip(k.skt).PageProgramCount(b, 0), 0u) << b;
    }
    EXPECT_EQ(IceraBitmap({5})[1], 0x20);          // logical byte 0, bus byte 1
    EXPECT_EQ(IceraBitmap({20, 21})[3], 0x30);     // logical byte 2
    EXPECT_TRUE(BlockOf(rig.Chip(3), 22) == StampBlock(20));
    EXPECT_TRUE(BlockOf(rig.Chip(1), 6) == StampBlock(5));
    EXPECT_TRUE(BlockOf(rig.Chip(4), 20) == StampBlock(20));

    // A mark the bitmaps do not hold: block 18 on host socket 4.
    rig.Chip(4).ApplyFactoryMark(sim::BadBlockMark::SpareWord(18));
    BadBlockMgr* scheme = rig.Nand()->Scheme();
    ASSERT_NE(scheme, nullptr);
    auto dev18 = [&] {
        uint32_t dev[4] = {18, 18, 18, 18};
        scheme->BlockNumTranslate(18, dev);
        return dev[0];   // host socket 4
    };
    size_t log_lines = rig.prog.Host().EventLog().size();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    for (size_t i = log_lines; i < rig.prog.Host().EventLog().size(); i++)
        EXPECT_NE(rig.prog.Host().EventLog()[i], "Use BBMARK_DEFAULT BB mark style As error met\n");
    EXPECT_EQ(dev18(), 18u) << "the lists come from the bitmaps";

    Bytes broken = PageOf(rig.Chip(1), 2, 1);
    broken[kMainBytes + 8] ^= 0x01;
    rig.Chip(1).RestorePage(2, 1, broken.data(), 1);
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_TRUE(rig.LogHas("BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_EQ(dev18(), 19u) << "the marks are scanned";
}

// Parts programmed in one job and kept in their state files, then a second
// job with "bad block detection" 1: the bad blocks come from the bitmaps (a
// mark added between the jobs is not seen) and the job runs.
TEST(FfsJobs, IceraSecondJobReadsTheBitmaps)
{
    testsupport::ScratchDir dir("icera-parts");
    ASSERT_FALSE(dir.path().empty());
    const uint32_t kBlocks = 24;
    Bytes image = StampedImage(kBlocks);
    std::string err;
    {
        sim::ProgrammerConfig cfg = FfsConfig(152, {{"BB: max allowed", 80}}, {{5}, {}, {20, 21}, {}});
        cfg.state_dir = dir.path();
        JobRig rig(cfg);
        ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 4), 0);
        rig.Chip(4).ApplyFactoryMark(sim::BadBlockMark::SpareWord(18));
        rig.prog.SaveState();
    }
    sim::ProgrammerConfig cfg = FfsConfig(152, {{"BB: max allowed", 80}, {"bad block detection", 1}}, {});
    cfg.state_dir = dir.path();
    JobRig rig(cfg);
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    EXPECT_TRUE(rig.LogHas("BBM Use BBMARK_TABLE BB mark style\n"));
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_FALSE(rig.LogHas("BB mark style As error met\n"));
    BadBlockMgr* scheme = rig.Nand()->Scheme();
    ASSERT_NE(scheme, nullptr);
    uint32_t dev[4] = {18, 18, 18, 18};
    scheme->BlockNumTranslate(18, dev);
    EXPECT_EQ(dev[0], 18u);   // host socket 4: 18 is not in its bitmap
    uint32_t dev20[4] = {20, 20, 20, 20};
    scheme->BlockNumTranslate(20, dev20);
    EXPECT_EQ(dev20[1], 22u);   // host socket 3: 20 and 21 from its bitmap
    EXPECT_EQ(dev20[3], 20u);   // host socket 1: only 5
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// ---- HUMAX UBI Style -------------------------------------------------------

// BCH parity bit by bit: the remainder of m(x) x^56 modulo the generator
// 0x1B98B3A06375B75, message bits most significant first, 7 bytes highest
// power first.
Bytes RefBch(const Bytes& msg)
{
    const uint64_t g = 0x1B98B3A06375B75ull, mask = (1ull << 56) - 1;
    uint64_t reg = 0;
    for (uint8_t byte : msg)
        for (int k = 7; k >= 0; k--) {
            uint64_t fb = ((reg >> 55) & 1u) ^ ((byte >> k) & 1u);
            reg = (reg << 1) & mask;
            if (fb)
                reg ^= g & mask;
        }
    Bytes out(7);
    for (int i = 0; i < 7; i++)
        out[i] = static_cast<uint8_t>(reg >> (8 * (6 - i)));
    return out;
}

// The reflected CRC-32 bit by bit from 0xFFFFFFFF, no final inversion.
uint32_t RefUbiCrc(const uint8_t* d, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= d[i];
        for (int k = 0; k < 8; k++)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(FfsJobs, HumaxCodesGiveTheWorkedValues)
{
    Bytes zeros(512, 0x00);
    zeros.insert(zeros.end(), 9, 0xFF);
    EXPECT_TRUE(RefBch(zeros) == Bytes({0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
    EXPECT_TRUE(RefBch(Bytes(521, 0xFF)) == Bytes({0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}));
    EXPECT_TRUE(RefBch(Bytes(521, 0x00)) == Bytes(7, 0x00));
}

// The image: block 0 the partition table (one UBI partition {0, 10, 0, 20},
// its 240 bytes pair-exchanged as a 16-bit image stores them), blocks 1..5
// stamped with AA AA BB BB at bytes 24..27 of block 1, blocks 6..21 erased.
Bytes UbiImage()
{
    const uint32_t kBlocks = 22;
    Bytes image(static_cast<size_t>(kBlocks) * kBlockBytes, 0xFF);
    std::fill(image.begin(), image.begin() + kPageBytes, 0x00);
    Put(image, 4, {0x01, 0x00, 0x00, 0x00});
    // {LStart 0, LSize 10, PStart 0, PSize 20}, little-endian, then pairs
    // exchanged.
    Put(image, 512, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00});
    image[752] = 0x01;
    for (uint32_t b = 1; b <= 5; b++) {
        Bytes blk = StampBlock(b);
        std::copy(blk.begin(), blk.end(), image.begin() + static_cast<long>(b) * kBlockBytes);
    }
    Put(image, kBlockBytes + 24, {0xAA, 0xAA, 0xBB, 0xBB});
    return image;
}

// The erase-counter page in bus order, from the published header: built
// field by field big-endian, each 4-byte group reversed for the page.
Bytes UbiPage()
{
    Bytes pub(64, 0x00);
    Put(pub, 0, {0x55, 0x42, 0x49, 0x23});   // "UBI#"
    pub[4] = 0x01;                           // version 1, then padding
    Put(pub, 16, {0x00, 0x00, 0x08, 0x00});  // VID header offset 2048
    Put(pub, 20, {0x00, 0x00, 0x10, 0x00});  // data offset 4096
    Put(pub, 24, {0xBB, 0xBB, 0xAA, 0xAA});  // image sequence 0xBBBBAAAA
    uint32_t crc = RefUbiCrc(pub.data(), 60);
    EXPECT_EQ(crc, 0xCEEA17D3u);
    for (int k = 0; k < 4; k++)
        pub[60 + k] = static_cast<uint8_t>(crc >> (8 * (3 - k)));
    Bytes page(kPageBytes, 0xFF);
    for (size_t w = 0; w < 64; w += 4)
        for (int k = 0; k < 4; k++)
            page[w + k] = pub[w + 3 - k];
    EXPECT_TRUE(Bytes(page.begin() + 60, page.begin() + 64) == Bytes({0xD3, 0x17, 0xEA, 0xCE}));
    for (uint32_t i = 0; i < 4; i++) {
        Bytes msg(page.begin() + 512 * i, page.begin() + 512 * (i + 1));
        msg.insert(msg.end(), 9, 0xFF);
        Bytes par = RefBch(msg);
        std::copy(par.begin(), par.end(), page.begin() + kMainBytes + 16 * i + 9);
    }
    SwapPairs(page);
    return page;
}

// Host socket 2 has device block 12 bad: its blank blocks take 10, 11 and
// 13..19, and the tenth has no room there.
TEST(FfsJobs, HumaxUbiPagesOnBlankBlocks)
{
    Bytes image = UbiImage();
    JobRig rig(FfsConfig(250, {}, {{}, {12}, {}, {}}));
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, 22, 4), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, 22, 4), 0);
    EXPECT_TRUE(rig.Host().FailReports().empty());

    Bytes ubi = UbiPage();
    EXPECT_TRUE(Bytes(ubi.begin(), ubi.begin() + 8) == Bytes({0x49, 0x23, 0x55, 0x42, 0x00, 0x00, 0x01, 0x00}));
    for (uint32_t i = 1; i <= 3; i++)
        EXPECT_TRUE(Bytes(ubi.begin() + kMainBytes + 16 * i + 8, ubi.begin() + kMainBytes + 16 * i + 16) ==
                    Bytes({0x5A, 0xFF, 0xA9, 0x5C, 0x3F, 0x0D, 0xC0, 0x49}));
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE(skt);
        // Image blocks 1..5 on device blocks 0..4 as the image holds them.
        for (uint32_t d = 0; d < 5; d++)
            EXPECT_TRUE(BlockOf(rig.Chip(skt), d) == Bytes(image.begin() + static_cast<long>(d + 1) * kBlockBytes,
                                                           image.begin() + static_cast<long>(d + 2) * kBlockBytes))
                << d;
        for (uint32_t d = 5; d < 21; d++) {
            bool ubi_here = d < 20 && !(skt == 2 && d == 12);
            EXPECT_EQ(rig.Chip(skt).PageProgramCount(d, 0), ubi_here ? 1u : 0u) << d;
            if (ubi_here) {
                EXPECT_TRUE(PageOf(rig.Chip(skt), d, 0) == ubi) << d;
            }
            for (uint32_t p = 1; p < kPages; p++)
                ASSERT_EQ(rig.Chip(skt).PageProgramCount(d, p), 0u) << d << " page " << p;
        }
    }
}

// Eleven bad blocks in the partition's twenty: the socket is reported, and
// the host's stop answer ends the power-up.
TEST(FfsJobs, HumaxPartitionWithoutRoomStopsWhenTheHostSaysSo)
{
    Bytes image = UbiImage();
    sim::ProgrammerConfig cfg = FfsConfig(250, {}, {{}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}});
    cfg.host.on_fail = sim::FailPolicy::Stop;
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    sim::HostError e = rig.Fatal([&] { rig.alg->PowerUp(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_TRUE(rig.LogHas("Not enough blocks in partition 0 on SKT 3 \n"));
}

// ---- Voicemate2 ------------------------------------------------------------

// The management-page ECC bit by bit: line parities of the bytes whose
// index has bit k set or clear, column parities of their XOR, each byte
// bit-reversed, high byte first.
uint32_t RefVoicemateEcc(const uint8_t* d, size_t n)
{
    auto parity = [](uint32_t v) {
        uint32_t p = 0;
        for (; v; v >>= 1)
            p ^= v & 1u;
        return p;
    };
    auto rev = [](uint32_t v) {
        uint32_t r = 0;
        for (int i = 0; i < 8; i++)
            if (v >> i & 1u)
                r |= 0x80u >> i;
        return r;
    };
    uint32_t kbits = n <= 4 ? 2 : 7, line = 0, x = 0;
    for (size_t i = 0; i < n; i++)
        x ^= d[i];
    for (uint32_t k = 0; k < kbits; k++) {
        uint32_t set = 0, clr = 0;
        for (size_t i = 0; i < n; i++)
            (i >> k & 1u ? set : clr) ^= d[i];
        line |= (parity(clr) << 1 | parity(set)) << (14 - 2 * k);   // L bits 7/6 .. then H
    }
    uint32_t lo = line >> 8 & 0xFF, hi = line & 0xFF;
    auto xb = [&](int i) { return x >> i & 1u; };
    uint32_t cb = (xb(0) ^ xb(2) ^ xb(4) ^ xb(6)) << 7 | (xb(1) ^ xb(3) ^ xb(5) ^ xb(7)) << 6 |
                  (xb(0) ^ xb(1) ^ xb(4) ^ xb(5)) << 5 | (xb(2) ^ xb(3) ^ xb(6) ^ xb(7)) << 4 |
                  (xb(0) ^ xb(1) ^ xb(2) ^ xb(3)) << 3 | (xb(4) ^ xb(5) ^ xb(6) ^ xb(7)) << 2;
    return rev(cb) << 16 | rev(hi) << 8 | rev(lo);
}

void PutBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

TEST(FfsJobs, VoicemateEccGivesTheWorkedValue)
{
    const uint8_t d[4] = {0x00, 0x82, 0x00, 0x00};
    EXPECT_EQ(RefVoicemateEcc(d, 4), 0x003C0000u);   // stored 00 3C 00 00
}

// "Voicemate2" on 4096 blocks: zones from 2572, 2970, 3368. Host socket 2
// has 2575 bad, host socket 3 has 4000 bad. Zone 0's table (image block 2572)
// holds at byte 0 an address in image block 2574, whose ECC image block 2574
// holds at byte 0; image block 150 has data in page 3 only.
TEST(FfsJobs, Voicemate2ManagementPagesAndAddressTables)
{
    const uint32_t kAddr = 2574u * 131072u + 0x40;   // 0x141C0040
    std::string err;
    sim::ProgrammerConfig cfg = FfsConfig(51, {}, {{}, {2575}, {4000}, {}});
    cfg.host.work_space_bytes = 100 * kBlockBytes;
    JobRig rig(cfg);
    sim::SimImage& img = rig.Host().Image();
    ASSERT_TRUE(img.AddPart(0, StampBlock(0), &err)) << err;
    Bytes table(kBlockBytes, 0xFF), ecc(kBlockBytes, 0xFF), b150(kBlockBytes, 0xFF);
    PutBe32(table, 0, kAddr);
    uint8_t a[4] = {0x14, 0x1C, 0x00, 0x40};
    PutBe32(ecc, 0, RefVoicemateEcc(a, 4));
    Bytes p3 = StampPage(150, 3);
    std::copy(p3.begin(), p3.end(), b150.begin() + 3 * kPageBytes);
    ASSERT_TRUE(img.AddPart(150, b150, &err)) << err;
    ASSERT_TRUE(img.AddPart(2572, table, &err)) << err;
    ASSERT_TRUE(img.AddPart(2574, ecc, &err)) << err;
    ASSERT_TRUE(img.AddPart(4095, StampBlock(4095), &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    struct Range {
        uint32_t first, count;
    } ranges[] = {{0, 1}, {65, 1}, {82, 111}, {2572, 4}, {4090, 6}};
    for (const Range& r : ranges)
        ASSERT_EQ(RunWindows(rig, Op::Program, r.first, r.count, 4), 0) << r.first;
    for (const Range& r : ranges)
        ASSERT_EQ(RunWindows(rig, Op::Verify, r.first, r.count, 4), 0) << r.first;
    EXPECT_TRUE(rig.Host().FailReports().empty());

    // The page of a socket without bad blocks: F0..F6 = 65..77, M = 79.
    Bytes mgmt(kPageBytes, 0xFF);
    std::memcpy(mgmt.data(), "Voicemate2", 10);
    auto entry = [&](uint32_t i, uint32_t block) {
        size_t at = i < 100 ? 10 + 4 * i : i < 200 ? 128 + 4 * (i - 100) : 256 + 4 * (i - 200);
        PutBe32(mgmt, at, block * 131072u);
    };
    const uint32_t low[26] = {1,  65, 65, 67, 67, 69, 69, 71, 71, 73, 73, 75,  75,  77,
                              77, 79, 79, 82, 82, 193, 193, 449, 449, 513, 3766, 4096};
    for (uint32_t i = 0; i < 26; i++)
        entry(i, low[i]);
    PutBe32(mgmt, 124, RefVoicemateEcc(mgmt.data(), 128));
    for (uint32_t r = 0; r < 3; r++) {
        uint32_t base = 2572 + 398 * r;
        const uint32_t z[6] = {base, base + 2, base + 68, base + 68, base + 69, base + 398};
        for (uint32_t k = 0; k < 6; k++)
            entry(100 + 6 * r + k, z[k]);
    }
    PutBe32(mgmt, 252, RefVoicemateEcc(mgmt.data() + 128, 128));
    for (uint32_t dev : {0u, 65u}) {
        EXPECT_TRUE(PageOf(rig.Chip(1), dev, 0) == mgmt) << dev;
        EXPECT_TRUE(PageOf(rig.Chip(4), dev, 0) == mgmt) << dev;
    }
    EXPECT_TRUE(PageOf(rig.Chip(1), 0, 1) == StampPage(0, 1));

    // Host socket 2: zone 0's second 2-region moved from 2574 to 2576, so
    // the address moved by two blocks there, with its ECC in the copy of
    // image block 2574 (on device block 2576).
    Bytes head = PageOf(rig.Chip(2), 2572, 0);
    EXPECT_TRUE(Bytes(head.begin(), head.begin() + 4) == Bytes({0x14, 0x20, 0x00, 0x40}));
    uint8_t moved[4] = {0x14, 0x20, 0x00, 0x40};
    Bytes want_ecc(4);
    PutBe32(want_ecc, 0, RefVoicemateEcc(moved, 4));
    head = PageOf(rig.Chip(2), 2576, 0);
    EXPECT_TRUE(Bytes(head.begin(), head.begin() + 4) == want_ecc);
    EXPECT_TRUE(PageOf(rig.Chip(1), 2572, 0) == Bytes(table.begin(), table.begin() + kPageBytes));
    EXPECT_TRUE(PageOf(rig.Chip(1), 2574, 0) == Bytes(ecc.begin(), ecc.begin() + kPageBytes));

    // 82..192 share device block 192: only page 3 (image block 150) is
    // programmed there, once.
    for (unsigned skt = 1; skt <= 4; skt++)
        for (uint32_t p = 0; p < kPages; p++)
            ASSERT_EQ(rig.Chip(skt).PageProgramCount(192, p), p == 3 ? 1u : 0u) << skt << " page " << p;
    EXPECT_TRUE(PageOf(rig.Chip(1), 192, 3) == p3);
    // The top region keeps its overflow on its last block: image block 4095
    // on device block 4095 of host socket 3, no end of the job.
    EXPECT_TRUE(BlockOf(rig.Chip(3), 4095) == StampBlock(4095));
}

}  // namespace
