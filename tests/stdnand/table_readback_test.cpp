// A table page written by one job and read back by the next through the
// table scan: what the scheme receives is the page as bytes in bus order,
// the same bytes the image carried, on either byte order of the controller.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "BadBlockMgr.h"
#include "JobRig.h"
#include "SchemeClass.h"
#include "ScratchDir.h"
#include "skip/BBMgr_Skip.h"

namespace {

const uint32_t kTableSchemeId = 9002;
const uint32_t kPageBytes = 2112;
const uint32_t kBlockBytes = 64 * kPageBytes;
const uint32_t kTableBlock = 3;
const uint32_t kTablePage = 1;

// What the table scheme copied out of the last table scan, per socket
// index: the page at the device's width (16 bits) and at 8 bits.
struct ReadBack {
    int scans = 0;
    std::vector<uint8_t> wide[4];
    std::vector<uint8_t> narrow[4];
};
ReadBack g_read_back;

// "Skip Bad Blocks" with one table page, image block 3 page 1, read by the
// table scan; the scheme keeps what BBTable_Flexmemcpy makes of it.
class TableSkip : public SchemeClass<TableSkip, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = nullptr;   // the skip's trace alone

    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& block, int& page) override
    {
        block = static_cast<int>(kTableBlock);
        page = static_cast<int>(kTablePage);
        return 1;
    }
    int BB_TableAnalyzeResult(int, uint16_t** data) override
    {
        g_read_back.scans++;
        for (int s = 0; s < 4; s++) {
            uint8_t* src = reinterpret_cast<uint8_t*>(data[s]);
            g_read_back.wide[s].assign(kPageBytes, 0);
            BBTable_Flexmemcpy(g_read_back.wide[s].data(), src, 0, 0);
            g_read_back.narrow[s].assign(kPageBytes / 2, 0);
            BBTable_Flexmemcpy(g_read_back.narrow[s].data(), src, 0, 8);
        }
        return 0;
    }
    int BB_GetBadBlockInfo(uint8_t* info) override
    {
        memset(info, 0, m_dev_blocks);
        return 1;
    }
};

BB_SCHEME(table_readback_test, TableSkip, kTableSchemeId, "Test: skip with a table page");

sim::ProgrammerConfig TableJob(const std::string& dir)
{
    sim::ProgrammerConfig cfg = RigConfig({{"Bad block handling type", kTableSchemeId}, {"bad block detection", 1}});
    cfg.state_dir = dir;
    return cfg;
}

// The table page's first bytes, worked out by hand; the rest of the page is
// erased.
const uint8_t kTable[10] = {'B', 'b', 't', '0', 0x12, 0x34, 0xA5, 0x0F, 0x80, 0x01};

TEST(TableReadBack, PageWrittenByOneJobReachesTheSchemeInBusOrderInTheNext)
{
    testsupport::ScratchDir dir("table-readback");
    ASSERT_TRUE(dir.ok());
    {
        // Job 1 programs four image blocks; the table page is image data.
        JobRig rig(TableJob(dir.path()));
        BBSchemeRegister_table_readback_test();
        std::vector<uint8_t> img(4 * kBlockBytes, 0xFF);
        memcpy(&img[kTableBlock * kBlockBytes + kTablePage * kPageBytes], kTable, sizeof kTable);
        std::string err;
        ASSERT_TRUE(rig.Host().Image().SetBytes(img, &err)) << err;
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        std::vector<uint8_t> buf;
        ImagePageInfo w = rig.Host().Image().Window(0, 4, buf);
        ASSERT_EQ(rig.Paging()->Program(w), OP_RESULT_OK);
        rig.alg->PowerDown();
        rig.prog.SaveState();
    }
    g_read_back = ReadBack();
    {
        // Job 2: the power-up's table scan reads the page back.
        JobRig rig(TableJob(dir.path()));
        BBSchemeRegister_table_readback_test();
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        rig.alg->PowerDown();
    }
    ASSERT_GE(g_read_back.scans, 1);
    const uint8_t narrow[5] = {'b', '0', 0x34, 0x0F, 0x01};
    for (int s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        std::vector<uint8_t> wide(kPageBytes, 0xFF);
        memcpy(wide.data(), kTable, sizeof kTable);
        EXPECT_EQ(g_read_back.wide[s], wide);
        std::vector<uint8_t> low(kPageBytes / 2, 0xFF);
        memcpy(low.data(), narrow, sizeof narrow);
        EXPECT_EQ(g_read_back.narrow[s], low);
    }
}

}  // namespace
