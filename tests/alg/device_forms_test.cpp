// The constructor forms the shipped device does not use: the OTP area and
// the die table run through jobs on four simulated sockets, on each engine;
// the obsolete and the 64-bit forms refuse what they cannot build.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "DeviceDef.h"
#include "LM_Phapi.h"
#include "TestDevices.h"

namespace {

using testdev::DeviceRig;

const uint32_t kPageBytes = 2112;
const uint32_t kBlockBytes = 64 * kPageBytes;
const uint32_t kOtpAddress = testdev::kOtpBlock << 12;

// Page p of image block b: main byte i is (b * 64 + p + i) & 0xFF, the spare
// area erased.
uint8_t ImageByte(uint32_t b, uint32_t p, uint32_t i) { return static_cast<uint8_t>(b * 64 + p + i); }

std::vector<uint8_t> Image(uint32_t blocks)
{
    std::vector<uint8_t> img(blocks * kBlockBytes, 0xFF);
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t p = 0; p < 64; p++)
            for (uint32_t i = 0; i < 2048; i++)
                img[b * kBlockBytes + p * kPageBytes + i] = ImageByte(b, p, i);
    return img;
}

void SelectFirstBlocks(sim::SimHost& host, uint32_t n)
{
    for (uint32_t kind = 0; kind < 2; kind++)
        for (uint32_t b = n; b < 4096; b++)
            host.BlockSelectSet(kind, b, false);
    host.BlockSelectCommit();
}

sim::ProgrammerConfig Config(sim::FpgaChoice fpga)
{
    sim::ProgrammerConfig cfg;
    cfg.fpga = fpga;
    cfg.host.features = {{"Bad block handling type", 1}};
    return cfg;
}

// The OTP accesses wait a fixed delay for the part's page read instead of
// polling its status; the simulated part keeps no time, so its reads finish
// at once here, as a real part's do within that delay.
void ReadsFinishAtOnce(DeviceRig& rig)
{
    for (unsigned n = 1; n <= 4; n++)
        rig.Chip(n).SetBusyPolls(0, 2, 3, 1);
}

struct EngineCase {
    const char* name;
    sim::FpgaChoice fpga;
};
const EngineCase kEngines[] = {
    {"CPU-driven (standard FPGA)", sim::FpgaChoice::Standard},
    {"state machine (accelerated FPGA)", sim::FpgaChoice::Accelerated},
    {"state machine (Nand-ZB FPGA, window not streamed)", sim::FpgaChoice::NandZB},
};

// --- OTP area ------------------------------------------------------------

TEST(OtpDevice, ProgramVerifyReadAndBlankCheckReachTheOtpPage)
{
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        DeviceRig rig(Config(e.fpga), testdev::CreateOtpDevice);
        ReadsFinishAtOnce(rig);
        std::string err;
        ASSERT_TRUE(rig.Host().Image().SetBytes(Image(2), &err)) << err;
        SelectFirstBlocks(rig.Host(), 2);
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);

        // A blank part: the OTP page is blank-checked with the rest.
        dbgcon::Clear();
        EXPECT_EQ(rig.alg->BlankCheck(), 0);
        EXPECT_NE(dbgcon::Contents().find("StdNand::BlankCheckOTP()\n"), std::string::npos);

        // Program: the first 64 bytes of image block 1 go to the OTP page.
        std::vector<uint8_t> buf;
        ImagePageInfo w = rig.Host().Image().Window(0, 2, buf);
        ASSERT_EQ(rig.Paging()->Program(w), OP_RESULT_OK);
        for (unsigned n = 1; n <= 4; n++) {
            std::vector<uint8_t> page(kPageBytes);
            rig.Chip(n).PeekPage(testdev::kOtpBlock, 0, page.data());
            std::vector<uint8_t> want(kPageBytes, 0xFF);
            for (uint32_t i = 0; i < 64; i++)
                want[i] = ImageByte(1, 0, i);
            EXPECT_EQ(page, want) << "host socket " << n;
        }
        EXPECT_TRUE(rig.Host().FailReports().empty());

        // Verify passes, then finds a changed word of the OTP page on host
        // socket 2 (index 2): word 5, bytes 10 and 11.
        w = rig.Host().Image().Window(0, 2, buf);
        EXPECT_EQ(rig.Paging()->Verify(w), OP_RESULT_OK);
        EXPECT_TRUE(rig.Host().FailReports().empty());
        std::vector<uint8_t> changed(kPageBytes, 0xFF);
        for (uint32_t i = 0; i < 64; i++)
            changed[i] = ImageByte(1, 0, i);
        changed[10] = 0x00;
        rig.Chip(2).RestorePage(testdev::kOtpBlock, 0, changed.data(), 1);
        w = rig.Host().Image().Window(0, 2, buf);
        rig.Paging()->Verify(w);
        ASSERT_EQ(rig.Host().FailReports().size(), 1u);
        EXPECT_EQ(rig.Host().FailReports()[0].op, 5u);
        EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, 0x4u);
        EXPECT_EQ(rig.Host().FailReports()[0].address, kOtpAddress + 5);
    }
}

TEST(OtpDevice, ReadTakesTheOtpBytesIntoTheirSector)
{
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        sim::ProgrammerConfig cfg = Config(e.fpga);
        cfg.host.sockets = {1};
        cfg.host.job_type = 2;
        DeviceRig rig(cfg, testdev::CreateOtpDevice);
        ReadsFinishAtOnce(rig);
        SelectFirstBlocks(rig.Host(), 2);
        std::vector<uint8_t> otp(kPageBytes, 0xFF);
        const uint8_t head[6] = {0xC0, 0xFF, 0xEE, 0x01, 0x23, 0x45};
        memcpy(otp.data(), head, sizeof head);
        otp[63] = 0x7E;
        otp[64] = 0x11;   // past the OTP bytes: not read
        rig.Chip(1).RestorePage(testdev::kOtpBlock, 0, otp.data(), 1);
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        std::vector<uint8_t> buf;
        ImagePageInfo w = rig.Host().Image().Window(0, 2, buf);
        ASSERT_EQ(rig.Paging()->Read(w), OP_RESULT_OK);
        const uint8_t* sector = w.beg_data_p + kBlockBytes;
        std::vector<uint8_t> want(64, 0xFF);
        memcpy(want.data(), head, sizeof head);
        want[63] = 0x7E;
        EXPECT_EQ(std::vector<uint8_t>(sector, sector + 64), want);
        EXPECT_EQ(sector[64], 0xFF);   // the block's own (erased) byte
    }
}

TEST(OtpDevice, AProgrammedOtpPageFailsTheBlankCheck)
{
    DeviceRig rig(Config(sim::FpgaChoice::Accelerated), testdev::CreateOtpDevice);
    ReadsFinishAtOnce(rig);
    SelectFirstBlocks(rig.Host(), 2);
    std::vector<uint8_t> otp(kPageBytes, 0xFF);
    otp[6] = 0x00;   // word 3
    rig.Chip(4).RestorePage(testdev::kOtpBlock, 0, otp.data(), 1);
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    rig.alg->BlankCheck();
    ASSERT_EQ(rig.Host().FailReports().size(), 1u);
    EXPECT_EQ(rig.Host().FailReports()[0].op, 1u);
    EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, 0x1u);
    EXPECT_EQ(rig.Host().FailReports()[0].address, kOtpAddress + 3);
}

// --- Two dies --------------------------------------------------------------

TEST(TwoDieDevice, JobsRunAcrossBothDies)
{
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        DeviceRig rig(Config(e.fpga), testdev::CreateTwoDieDevice);
        std::string err;
        std::vector<uint8_t> img = Image(4);
        ASSERT_TRUE(rig.Host().Image().SetBytes(img, &err)) << err;
        SelectFirstBlocks(rig.Host(), 4);
        rig.alg->Initialize();
        EXPECT_NE(dbgcon::Contents().find("StdNand::Initialize DieNumber = #2\n"), std::string::npos);
        EXPECT_TRUE(rig.LogHas("Disable ZB as Multi-Dies not supported yet\n"));
        EXPECT_FALSE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZIP_BURST, nullptr));
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        // The ID check loop runs on each die; the scan's safety ID check
        // visits every block of both dies once.
        EXPECT_EQ(rig.Chip(1).Counters().id_reads, 2u * 256u + 4096u);

        EXPECT_EQ(rig.alg->Erase(), 0);
        EXPECT_EQ(rig.alg->BlankCheck(), 0);
        std::vector<uint8_t> buf;
        ImagePageInfo w = rig.Host().Image().Window(0, 4, buf);
        ASSERT_EQ(rig.Paging()->Program(w), OP_RESULT_OK);
        w = rig.Host().Image().Window(0, 4, buf);
        EXPECT_EQ(rig.Paging()->Verify(w), OP_RESULT_OK);
        EXPECT_TRUE(rig.Host().FailReports().empty());
        // Blocks 0 and 1 of die 0, 2 and 3 of die 1, on every socket.
        for (unsigned n = 1; n <= 4; n++)
            for (uint32_t b = 0; b < 4; b++) {
                std::vector<uint8_t> page(kPageBytes);
                rig.Chip(n).PeekPage(b, 63, page.data());
                EXPECT_EQ(0, memcmp(page.data(), &img[b * kBlockBytes + 63 * kPageBytes], kPageBytes))
                    << "host socket " << n << " block " << b;
            }
        for (unsigned n = 1; n <= 4; n++)
            EXPECT_EQ(rig.Chip(n).Counters().violations, 0u) << "host socket " << n;
        rig.alg->PowerDown();
    }
}

TEST(TwoDieDevice, DieTablePastTheDeviceIsRefused)
{
    DeviceRig rig(Config(sim::FpgaChoice::Accelerated), testdev::CreateBadDieTableDevice);
    sim::HostError f = rig.Fatal([&] { rig.alg->Initialize(); });
    EXPECT_EQ(f.code, 552u);
    EXPECT_EQ(f.text, "Die table does not fit the device");
}

// --- The obsolete and the 64-bit forms ----------------------------------

TEST(CreateObj, ObsoleteFormIsRefusedOutsideTheLegacyAdapters)
{
    LM_Phapi::ResetGlobals();
    dbgcon::Clear();
    const StdNandParamsPins& n = *DeviceNandParams();
    StdNandParams old = {n.dev_blocks,    n.img_blocks,     n.pages_per_blk, n.blk_bad_max, n.main_words,
                         n.spare_words,   n.ale_style,      n.read_timeout,  n.reset_timeout,
                         n.scheme_feature, n.blk_offset,    n.unused_byte,   n.fpga_ws};
    EXPECT_EQ(StdNand::CreateObj(DeviceDevParms(), DeviceDevPins(), DeviceDevSectors(), &old, false), nullptr);
    EXPECT_NE(dbgcon::Contents().find(": Obsolete ctor used; please use Parameterset with Pins\n"), std::string::npos);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    LM_Phapi::ResetGlobals();
}

TEST(CreateObj, SixtyFourBitFormTakesTheTypeAndTheGroups)
{
    LM_Phapi::ResetGlobals();
    const DEVSECTORGROUPS groups = {};
    const DEVPARMS_64 parms64 = {};
    for (AlgorithmTypes::ALGO_TYPE_E t :
         {AlgorithmTypes::ALGO_TYPE_FLASH64, static_cast<AlgorithmTypes::ALGO_TYPE_E>(8),
          static_cast<AlgorithmTypes::ALGO_TYPE_E>(9)}) {
        StdNand* a = StdNand::CreateObj(DeviceDevParms(), DeviceDevPins(), &groups, DeviceNandParams(), 0, 0,
                                        &parms64, t, 0, 0, 0, 0, 0, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->AlgoTypeGet(), t);
        EXPECT_EQ(a->GetDevSectorGroups(), &groups);
        EXPECT_EQ(a->GetDevParms64(), &parms64);
        EXPECT_EQ(a->GetDevSectors(), nullptr);
        SvAlgorithm::AlgorithmDestruct(a);
        EXPECT_EQ(pPSCurPtrNum, 0u);
    }
    // Another type would not go back to the pool.
    dbgcon::Clear();
    EXPECT_EQ(StdNand::CreateObj(DeviceDevParms(), DeviceDevPins(), &groups, DeviceNandParams(), 0, 0, &parms64,
                                 AlgorithmTypes::ALGO_TYPE_FLASH, 0, 0, 0, 0, 0, false),
              nullptr);
    EXPECT_NE(dbgcon::Contents().find("StdNand must be of algorithm type 5, 8 or 9"), std::string::npos);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    LM_Phapi::ResetGlobals();
}

}  // namespace

namespace {

// The page read of the table and page-check scans, on a part whose last
// operation never ends: the failing read names the scan it belongs to.
class ScanProbe : public StdNand {
public:
    using StdNand::StdNand;
    using StdNand::PageRead;
};

StdNand* CreateScanProbe()
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(ScanProbe));
    return new (mem)
        ScanProbe(DeviceDevParms(), DeviceDevPins(), DeviceDevSectors(), DeviceNandParams(), 0, 0, 0, 0, 0, false);
}

TEST(ScanPageRead, FailedReadOnATwoStepDeviceNamesTheTableScan)
{
    const char* const table_line =
        "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n";
    const char* const check_line =
        "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n";
    for (bool table : {true, false}) {
        SCOPED_TRACE(table ? "table scan" : "page-check scan");
        sim::ProgrammerConfig cfg = Config(sim::FpgaChoice::Accelerated);
        cfg.host.on_fail = sim::FailPolicy::Stop;
        DeviceRig rig(cfg, CreateScanProbe);
        ScanProbe* probe = static_cast<ScanProbe*>(rig.alg);
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        sim::NandFaults stuck;
        stuck.stuck_busy.enabled = true;
        rig.Chip(1).SetFaults(stuck);
        EXPECT_TRUE(probe->ResetDie());   // the reset never ends
        dbgcon::Clear();
        const uint32_t db[4] = {7, 7, 7, 7};
        EXPECT_FALSE(probe->PageRead(7, db, 0, table));
        std::string con = dbgcon::Contents();
        EXPECT_NE(con.find(table ? table_line : check_line), std::string::npos) << con;
        if (!table) {
            EXPECT_EQ(con.find("BBMARK_TABLE"), std::string::npos) << con;
        }
    }
}

}  // namespace
