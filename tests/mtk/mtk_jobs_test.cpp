// The MediaTek layouts in program and verify jobs on four simulated sockets:
// what each part holds afterwards, block by block and page by page.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "JobWindows.h"
#include "MtkTestSupport.h"

namespace {

using jobs::kPageBytes;
using jobs::kPages;
using mtktest::Bytes;
using mtktest::Le32;
using mtktest::Put;

// A small file-system partition keeps the image short: FS {20, 256} holds
// one region, logical blocks at image 20..23, the pattern block at 24 and
// the list at 25.
const uint32_t kImageBlocks = 26;

// The list is four little-endian words at the start of block 25, and word k is simply k. The
// expectations below rely on that identity: logical block k carries the stamp of image block 20 +
// k. The rest of block 25 keeps its stamp.
std::vector<uint8_t> ImageWithList()
{
    std::vector<uint8_t> image = jobs::StampedImage(kImageBlocks);
    size_t at = static_cast<size_t>(25) * jobs::kBlockBytes;
    for (uint32_t k = 0; k < 4; k++)
        for (int i = 0; i < 4; i++)
            image[at + 4 * k + i] = static_cast<uint8_t>(i == 0 ? k : 0);
    return image;
}

// Turns a partition table into the named features the algorithm is configured with, then lays
// `more` over them, so an entry there replaces a feature of the same name. Tests add their
// factory_bad blocks to the result before they build a JobRig from it.
sim::ProgrammerConfig Config(uint32_t id, const std::vector<mtktest::Part>& parts, bool fdm45,
                             std::map<std::string, uint32_t> more = {})
{
    testsupport::FakeFlashProgAPI names;
    mtktest::SetPartitions(names, parts, fdm45);
    std::map<std::string, uint32_t> f(names.features.begin(), names.features.end());
    for (const auto& kv : more)
        f[kv.first] = kv.second;
    // Set after both sources are merged, so the handling type passed as `id` wins even if `more`
    // carries the same key.
    f["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(f));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    return cfg;
}

// Builds a page the scheme wrote: the image page of `img`, changed.
typedef std::function<bool(uint32_t img, uint32_t page, Bytes& want)> BuiltPage;

// device block -> image block for one socket; every other device block
// below `upto` holds no program cycle.
void ExpectPart(sim::NandChip& chip, const std::map<uint32_t, uint32_t>& placed, uint32_t upto, const BuiltPage& built)
{
    // A failed ASSERT leaves only this function: the first mismatch ends the check of one part,
    // and the calling test goes on to the next socket. The buffer is filled anew by PeekPage for
    // each page compared.
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t dev = 0; dev < upto; dev++) {
        SCOPED_TRACE("device block " + std::to_string(dev));
        auto it = placed.find(dev);
        for (uint32_t p = 0; p < kPages; p++) {
            // For a block outside `placed` the program count is checked and not the content. A
            // factory bad-block mark changes bytes without counting as a program, so device block
            // 2 of socket 4 passes here although it is not blank.
            if (it == placed.end()) {
                ASSERT_EQ(chip.PageProgramCount(dev, p), 0u) << "page " << p;
                continue;
            }
            chip.PeekPage(dev, p, page.data());
            // The expectation starts as the image's own stamp and the callback edits it in place.
            // Pages the callback leaves alone are therefore compared with the plain stamp, and a
            // table that landed in a wrong page fails as well.
            Bytes want = jobs::StampPage(it->second, p);
            built(it->second, p, want);
            ASSERT_TRUE(Bytes(page.begin(), page.end()) == want) << "image block " << it->second << " page " << p;
        }
    }
}

// The image must be set before the algorithm is initialised and powered up. A failed program
// returns at once, as a verify would then tell nothing new; a failed verify is only recorded, so
// that PowerDown still runs.
void RunMtkJob(JobRig& rig)
{
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(ImageWithList(), &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(jobs::RunWindows(rig, jobs::Op::Program, 0, kImageBlocks, 2), 0);
    EXPECT_EQ(jobs::RunWindows(rig, jobs::Op::Verify, 0, kImageBlocks, 2), 0);
    rig.alg->PowerDown();
}

TEST(MtkJobs, FileTransOnFourSockets)
{
    // Host socket 4 (index 0) has bad blocks 2 and 22.
    sim::ProgrammerConfig cfg =
        Config(mtktest::kFileTrans, {{0, 4, 1, 0, 0}, {4, 8, 1, 0, 0}, {12, 4, 1, 1, 0}, {20, 256, 0, 4, 0}}, false);
    cfg.sockets[3].factory_bad = {2, 22};
    JobRig rig(cfg);
    RunMtkJob(rig);
    EXPECT_TRUE(rig.Host().FailReports().empty());
    // Two sockets are enough to look at: socket 1 has no bad block, socket 4 has them. Each
    // expected number below is given for both, and the difference shows what the bad blocks move.
    for (unsigned n : {1u, 4u}) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        bool bad = n == 4;
        std::map<uint32_t, uint32_t> placed;
        // On socket 4 bad block 2 pushes everything behind it up by one: image blocks 0 and 1
        // stay, 2 goes to 3 and 15 to 16. Device block 2 remains out of `placed`.
        for (uint32_t i = 0; i < 16; i++)
            placed[bad && i >= 2 ? i + 1 : i] = i;
        placed[20] = 24;   // pattern block
        // Logical blocks follow the pattern block at 20. Bad block 22 is stepped over on socket 4,
        // so logical block 1 lands on 23 and the last one on 25 in place of 24.
        std::vector<uint32_t> logical =
            bad ? std::vector<uint32_t>{21, 23, 24, 25} : std::vector<uint32_t>{21, 22, 23, 24};
        for (uint32_t k = 0; k < 4; k++)
            placed[logical[k]] = 20 + k;
        // Looks `placed` up backwards, from image block to device block. An image block sits in at
        // most one device block, so the first hit is the only one; 0xFFFFFFFF means it is placed
        // nowhere.
        auto dev = [&](uint32_t img) {
            for (const auto& kv : placed)
                if (kv.second == img)
                    return kv.first;
            return 0xFFFFFFFFu;
        };
        ExpectPart(rig.Chip(n), placed, 40, [&](uint32_t img, uint32_t p, Bytes& want) {
            // Eight copies of a twelve-byte table, one in each 64 bytes of the first sector,
            // starting at byte 50. Three 16-bit entries name the device blocks of image blocks 1
            // to 3: 1, 2, 3 on socket 1 and 1, 3, 4 on socket 4. The other three are zero.
            if (img == 0 && p == 0) {
                for (size_t c = 0; c < 8; c++)
                    for (uint32_t j = 1; j <= 6; j++)
                        Put(want, 64 * c + 50 + 2 * (j - 1), {static_cast<uint8_t>(j < 4 ? dev(j) : 0), 0x00});
            } else if (img == 4 && p == kPages - 1) {
                // Only the named fields change. Bytes 12..15, for one, keep the image's stamp, and
                // the loop clears just the first word of each eight-byte slot from 24 to 80.
                Put(want, 8, Le32(dev(4)));
                Put(want, 16, Le32(dev(12)));
                Put(want, 20, {'E', 'N', 'F', 'B'});
                for (size_t e = 3; e <= 10; e++)
                    Put(want, 8 + 8 * (e - 1), Le32(0));
                Put(want, 88, {0x02, 0x00});
            } else if (img == 12 && p == 0) {
                // image blocks 13..16; 16 is not programmed but still placed
                for (uint32_t e = 0; e < 4; e++)
                    Put(want, 4 * e, Le32(13 + e + (bad ? 1 : 0)));
            } else if (img == 24 && p == 0) {
                // This page takes the region form of the spare and returns before V1Ordinary,
                // since a page carries one form or the other. The main-area words go in first
                // because the spare code is taken over them.
                uint32_t e = bad ? 13 : 12;
                Put(want, 64, Le32(e));
                Put(want, 320, Le32(e));
                mtktest::V1Region(want, e);
                return true;
            } else {
                return false;
            }
            // Reached by the three table pages above. It has to follow their edits: the spare
            // holds a code over the main bytes, which would not match if a word changed
            // afterwards.
            mtktest::V1Ordinary(want);
            return true;
        });
    }
}

TEST(MtkJobs, Fdm45SpansAndTablePagesOnFourSockets)
{
    sim::ProgrammerConfig cfg = Config(
        mtktest::kFdm45, {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 10}, {14, 2, 1, 2, 0}, {20, 256, 0, 0, 4}},
        true, {{"Version", 2}, {"Feature set", 0}});
    cfg.sockets[3].factory_bad = {1};
    JobRig rig(cfg);
    RunMtkJob(rig);
    EXPECT_TRUE(rig.Host().FailReports().empty());
    for (unsigned n : {1u, 4u}) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        bool bad = n == 4;
        std::map<uint32_t, uint32_t> placed;
        // Bad block 1 moves image blocks 1..6 to 2..7 on socket 4, and 14 and 15 to 15 and 16.
        // Image blocks 7..13 belong to no partition, so nothing may be programmed for them. The
        // file-system part at 20 and up is the same on both sockets.
        for (uint32_t i = 0; i < 7; i++)
            placed[bad && i >= 1 ? i + 1 : i] = i;
        placed[bad ? 15 : 14] = 14;
        placed[bad ? 16 : 15] = 15;
        placed[20] = 24;
        for (uint32_t k = 0; k < 4; k++)
            placed[21 + k] = 20 + k;
        ExpectPart(rig.Chip(n), placed, 40, [&](uint32_t img, uint32_t p, Bytes& want) {
            if (img == 2 && p == 0) {
                const char* header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
                // 31 characters, without the literal's closing zero, so byte 31 stays the image's.
                // The page returns without a V2 call: its spare is expected just as the image has
                // it.
                Put(want, 0, Bytes(header, header + 31));
                return true;
            }
            if (img == 2 && p == 1) {
                // bytes 0..3 stay the image's and count in the sum, with
                // four words of 0xFFFFFFFF
                uint32_t sum = static_cast<uint32_t>(want[0] | (want[1] << 8) | (want[2] << 16)) +
                               (static_cast<uint32_t>(want[3]) << 24) + 2 - 4;
                Put(want, 4, Le32(2));
                // On socket 1 these are 4, 6 and 13 for the partition at 4: its first block, its
                // last one and the last before block 14. Then 14, 15 and 15 for the partition at
                // 14, which has no gap behind it. Socket 4 has each value one higher.
                std::vector<uint32_t> w =
                    bad ? std::vector<uint32_t>{5, 7, 14, 15, 16, 16} : std::vector<uint32_t>{4, 6, 13, 14, 15, 15};
                for (size_t i = 0; i < w.size(); i++) {
                    Put(want, 8 + 4 * i, Le32(w[i]));
                    sum += w[i];
                }
                Put(want, 32, Bytes(128 - 32, 0x00));
                Put(want, 128, Bytes(16, 0xFF));
                Put(want, 144, Bytes(268 - 144, 0x00));
                // The sum of the 67 words before it, modulo 2^32. Four words of 0xFFFFFFFF count
                // as -4 and the word at 4 as 2. The six block numbers add 67 on socket 1, so the
                // result is word 0 plus 65; on socket 4 it is word 0 plus 71.
                Put(want, 268, Le32(sum));
            } else if (img == 2 && p == 2) {
                Put(want, 8, Le32(bad ? 5 : 4));
                Put(want, 12, {'E', 'N', 'F', 'B'});
                Put(want, 16, Le32(bad ? 15 : 14));
                Put(want, 20, {'R', 'E', 'S', 'B'});
                for (size_t e = 2; e < 10; e++)
                    Put(want, 8 + 8 * e, Le32(0));
                Put(want, 88, Le32(2));
            } else if (img == 4 && p == 0) {
                Put(want, 0, Le32(bad ? 6 : 5));
                Put(want, 4, Le32(bad ? 7 : 6));
                Put(want, 8, Le32(0xFFFFFFFF));   // image block 7 is placed nowhere
            } else if (img == 0 && p == 0) {
                // The partition at 0 has two blocks here, so a single entry is filled, the device
                // block of image block 1. The other ten bytes of each copy are zero.
                for (size_t c = 0; c < 8; c++)
                    Put(want, 64 * c + 50, {static_cast<uint8_t>(bad ? 2 : 1), 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            } else if (img == 24 && p == 0) {
                Put(want, 64, Le32(12));
                Put(want, 320, Le32(12));
                mtktest::V2(want, true);
                return true;
            } else {
                return false;
            }
            mtktest::V2(want, false);
            return true;
        });
    }
}

// The worked File Trans table on a sparse image of the whole layout: image
// blocks 0..15, logical blocks 256, 298 and 299, the pattern blocks 656 and
// 657 and the list (v_k = k) at 658; host socket 4 has bad blocks 2 and 300,
// host socket 2 89 bad blocks in the file-system area.
TEST(MtkJobs, FileTransWorkedTableOnASparseImage)
{
    std::vector<mtktest::Part> parts = {{0, 4, 1, 0, 0}, {4, 8, 1, 0, 0}, {12, 4, 1, 1, 0}, {256, 512, 0, 400, 0}};
    sim::ProgrammerConfig cfg = Config(mtktest::kFileTrans, parts, false, {{"BB: max allowed", 100}});
    // Bad block 300 on socket 4 lies just where logical block 299 would go, so the sparse image
    // tests the skip at exactly that place. Socket 2 gets blocks 300..388, which is 89 and one
    // more than the expected message allows.
    cfg.sockets[3].factory_bad = {2, 300};
    for (uint32_t b = 300; b < 389; b++)
        cfg.sockets[1].factory_bad.push_back(b);
    JobRig rig(cfg);
    std::string err;
    std::vector<uint8_t> head = jobs::StampedImage(16);
    std::vector<uint8_t> fs = jobs::StampBlock(256);
    std::vector<uint8_t> fs2 = jobs::StampBlock(298);
    std::vector<uint8_t> b299 = jobs::StampBlock(299);
    fs2.insert(fs2.end(), b299.begin(), b299.end());
    std::vector<uint8_t> tail = jobs::StampBlock(656);
    std::vector<uint8_t> b657 = jobs::StampBlock(657);
    tail.insert(tail.end(), b657.begin(), b657.end());
    for (uint32_t k = 0; k < 400; k++) {
        Bytes w = Le32(k);
        tail.insert(tail.end(), w.begin(), w.end());
    }
    ASSERT_TRUE(rig.Host().Image().AddPart(0, head, &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(256, fs, &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(298, fs2, &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(656, tail, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    // Only ranges the image holds are run. The list at 658 is part of the image but of no window,
    // and the last check below confirms that device block 658 takes no program. RunWindows still
    // returns 0 although socket 2 is refused; that shows in the log and the fail report.
    for (uint32_t first : {0u, 256u, 298u, 656u}) {
        uint32_t count = first == 0 ? 16 : (first == 256 ? 1 : 2);
        ASSERT_EQ(jobs::RunWindows(rig, jobs::Op::Program, first, count, 2), 0) << first;
        EXPECT_EQ(jobs::RunWindows(rig, jobs::Op::Verify, first, count, 2), 0) << first;
    }
    rig.alg->PowerDown();

    EXPECT_TRUE(rig.LogHas("Found too many bad blocks in FS area: 89, on DUT2, max allowed is 88 \n"));
    ASSERT_EQ(rig.Host().FailReports().size(), 1u);
    EXPECT_EQ(rig.Chip(2).PageProgramCount(0, 0), 0u);   // refused: nothing written

    auto peek = [&](unsigned n, uint32_t dev, uint32_t p) {
        Bytes page(kPageBytes);
        rig.Chip(n).PeekPage(dev, p, page.data());
        return page;
    };
    for (unsigned n : {1u, 4u}) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        bool bad = n == 4;
        Bytes want = jobs::StampPage(0, 0);
        for (size_t c = 0; c < 8; c++)
            Put(want, 64 * c + 50,
                bad ? Bytes{0x01, 0x00, 0x03, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0}
                    : Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0});
        mtktest::V1Ordinary(want);
        EXPECT_TRUE(peek(n, 0, 0) == want) << "block 0 page 0";

        want = jobs::StampPage(4, kPages - 1);
        Put(want, 8, Le32(bad ? 5 : 4));
        Put(want, 16, Le32(bad ? 13 : 12));
        Put(want, 20, {'E', 'N', 'F', 'B'});
        for (size_t e = 3; e <= 10; e++)
            Put(want, 8 + 8 * (e - 1), Le32(0));
        Put(want, 88, {0x02, 0x00});
        mtktest::V1Ordinary(want);
        EXPECT_TRUE(peek(n, bad ? 5 : 4, kPages - 1) == want) << "partition list";

        want = jobs::StampPage(656, 0);
        uint32_t e = bad ? 13 : 12;
        Put(want, 64, Le32(e));
        Put(want, 320, Le32(e));
        mtktest::V1Region(want, e);
        EXPECT_TRUE(peek(n, 256, 0) == want) << "pattern page";

        // Logical blocks lie one above their number because the pattern block takes 256: 256 goes
        // to 257 and 298 to 299. Block 299 goes to 300, or to 301 where 300 is bad. Page 5 carries
        // no table, so the plain stamp is expected.
        EXPECT_TRUE(peek(n, 257, 5) == jobs::StampPage(256, 5));
        EXPECT_TRUE(peek(n, 299, 5) == jobs::StampPage(298, 5));
        EXPECT_TRUE(peek(n, bad ? 301 : 300, 5) == jobs::StampPage(299, 5));
        EXPECT_TRUE(peek(n, 512, 1) == jobs::StampPage(657, 1));
        EXPECT_EQ(rig.Chip(n).PageProgramCount(658, 0), 0u);
    }
}

}   // namespace
