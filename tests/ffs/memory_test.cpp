// Every host allocation of the loader and file-system partition schemes
// refused in turn: the set-up ends with an error, nothing is used that was
// not given, and every block given is returned when the scheme goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

TEST(FfsMemory, EachRefusedAllocationEndsTheSetUp)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t blocks;
        std::function<void(SchemeHarness&)> prepare;
    } cases[] = {
        {"ICERA", 152, 64, [](SchemeHarness&) {}},
        {"HCC EFFS", 166, 64, [](SchemeHarness&) {}},
        {"HUMAX UBI", 250, 64,
         [](SchemeHarness& h) {
             h.Host().image.assign(1024, 0x00);
             h.Host().image[4] = 1;          // one partition
             h.Host().image[516 + 1] = 4;    // LSize 4 (pair-exchanged on x16)
             h.Host().image[524 + 1] = 8;    // PSize 8
             h.Host().image[752] = 1;        // UBI
         }},
        {"Voicemate2", 51, 2048, [](SchemeHarness& h) { h.Host().work_space.assign(100 * 2 * 2112, 0); }},
        {"Voicemate2 languages", 65, 2048,
         [](SchemeHarness& h) {
             h.Host().work_space.assign(140 * 2 * 2112, 0);
             h.Host().Set("Voicemate2 - language cnt", 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool built = false;
        for (int n = 0; n < 40 && !built; n++) {
            SCOPED_TRACE(n);
            SchemeGeometry g;
            g.dev_blocks = c.blocks;
            g.img_blocks = 32;
            g.pages_per_blk = 2;
            SchemeHarness h(g);
            c.prepare(h);
            h.Host().mem_fail_at = n;
            HostFault f = CatchHostFault([&] {
                h.Build(c.id);
                h.PowerUp({{3}, {}, {}, {}});
            });
            if (f.code == 0)
                built = true;
            else
                EXPECT_TRUE(f.code == 553u || f.code == 32u) << f.code << " " << f.text;
            h.Destroy();
            EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
            EXPECT_EQ(h.Host().bad_frees, 0);
        }
        EXPECT_TRUE(built);
    }
}

}  // namespace
