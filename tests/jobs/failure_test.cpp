// Named fault scenarios, each under the host's "continue" and "stop": one
// socket fails, the failure is reported once with the operation code and
// the address (image block << 12 | page), and either the other sockets
// finish correctly or the job ends with the operation's result code.
//
// Layout of every scenario: a 3-block stamped image handed over in windows
// of 2 blocks; host socket 2 (index 2, mask 0x4) has factory bad block 1,
// so its image blocks 1 and 2 live on device blocks 2 and 3; the other
// sockets are clean.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "FpgaBoard.h"
#include "JobWindows.h"
#include "SocketNumber.h"

namespace {

using namespace jobs;

const uint32_t kBlocks = 3;
const uint32_t kWindow = 2;
const unsigned kBadSocket = 2;      // host socket with factory bad block 1
const uint8_t kBadMask = 0x4;       // its index 2

enum class Stage { Erase, Blank, Program, Verify, Read };
enum class Engine { Cpu, StateMachine, ZipBurst };

struct FailCase {
    const char* name;
    Stage stage;
    Engine engine;
    unsigned socket;                                  // host socket that fails
    std::function<void(sim::NandChip&)> inject;       // right before the stage
    uint32_t allowance;                               // "Error bits allowed in one page"
    bool reported;
    uint32_t op;                                      // DEV_OP_E of the report
    uint64_t address;
    int stop_result;                                  // the stage's result under "stop"
    bool stays_busy = false;                          // the part is found busy again at the end
};

sim::NandFaults::ProgramFail ProgramFailAt(uint32_t block, uint32_t page)
{
    sim::NandFaults::ProgramFail f;
    f.block = block;
    f.page = page;
    f.after = 0;
    return f;
}

void ProgramFailOnDeviceBlock2Page5(sim::NandChip& c)
{
    sim::NandFaults f;
    f.program_fail.push_back(ProgramFailAt(2, 5));
    c.SetFaults(f);
}

void EraseFailOnDeviceBlock2(sim::NandChip& c)
{
    sim::NandFaults f;
    sim::NandFaults::EraseFail e;
    e.block = 2;
    f.erase_fail.push_back(e);
    c.SetFaults(f);
}

// Word 100 of page 3 of device block 2 (image block 1 there) holds data.
void DataInDeviceBlock2Page3(sim::NandChip& c)
{
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    page[200] = 0x12;
    page[201] = 0x34;
    c.RestorePage(2, 3, page.data(), 1);
}

std::function<void(sim::NandChip&)> BitFlips(uint32_t count)
{
    return [count](sim::NandChip& c) {
        sim::NandFaults f;
        sim::NandFaults::BitFlips b;
        b.block = 2;
        b.page = 4;
        b.count = count;
        b.area = sim::NandFaults::Area::Main;
        f.bit_flips.push_back(b);
        f.seed = 7;
        c.SetFaults(f);
    };
}

// The busy operation after `after` earlier ones never ends.
std::function<void(sim::NandChip&)> StuckBusyAfter(uint32_t after)
{
    return [after](sim::NandChip& c) {
        sim::NandFaults f;
        f.stuck_busy.enabled = true;
        f.stuck_busy.after = after;
        c.SetFaults(f);
    };
}

const FailCase kCases[] = {
    // A page program fails on socket 2: image block 1 page 5 (device block 2).
    {"program_fail_cpu", Stage::Program, Engine::Cpu, kBadSocket, ProgramFailOnDeviceBlock2Page5, 0, true, 3, 0x1005, 6},
    {"program_fail_sm", Stage::Program, Engine::StateMachine, kBadSocket, ProgramFailOnDeviceBlock2Page5, 0, true, 3,
     0x1005, 6},
    {"program_fail_zb", Stage::Program, Engine::ZipBurst, kBadSocket, ProgramFailOnDeviceBlock2Page5, 0, true, 3, 0x1005,
     6},
    // The erase of device block 2 fails on socket 2: block << 12.
    {"erase_fail", Stage::Erase, Engine::Cpu, kBadSocket, EraseFailOnDeviceBlock2, 0, true, 2, 0x2000, 10},
    // A page that is not blank: the CPU compare adds the word index (100).
    {"blank_fail_cpu", Stage::Blank, Engine::Cpu, kBadSocket, DataInDeviceBlock2Page3, 0, true, 1, 0x1003 + 100, 3},
    {"blank_fail_sm", Stage::Blank, Engine::StateMachine, kBadSocket, DataInDeviceBlock2Page3, 0, true, 1, 0x1003, 3},
    // Two flipped bits in image block 1 page 4 with an allowance of 2 pass.
    {"verify_under_allowance_cpu", Stage::Verify, Engine::Cpu, kBadSocket, BitFlips(2), 2, false, 0, 0, 0},
    {"verify_under_allowance_sm", Stage::Verify, Engine::StateMachine, kBadSocket, BitFlips(2), 2, false, 0, 0, 0},
    {"verify_under_allowance_zb", Stage::Verify, Engine::ZipBurst, kBadSocket, BitFlips(2), 2, false, 0, 0, 0},
    // Three do not.
    {"verify_over_allowance_cpu", Stage::Verify, Engine::Cpu, kBadSocket, BitFlips(3), 2, true, 5, 0x1004, 11},
    {"verify_over_allowance_sm", Stage::Verify, Engine::StateMachine, kBadSocket, BitFlips(3), 2, true, 5, 0x1004, 11},
    {"verify_over_allowance_zb", Stage::Verify, Engine::ZipBurst, kBadSocket, BitFlips(3), 2, true, 5, 0x1004, 11},
    // Socket 2 stays busy after the program of block 0 page 5 (two resets
    // come before the pages): a program failure of that page.
    {"stuck_busy_program_cpu", Stage::Program, Engine::Cpu, kBadSocket, StuckBusyAfter(7), 0, true, 3, 0x0005, 6, true},
    {"stuck_busy_program_sm", Stage::Program, Engine::StateMachine, kBadSocket, StuckBusyAfter(7), 0, true, 3, 0x0005, 6, true},
    {"stuck_busy_program_zb", Stage::Program, Engine::ZipBurst, kBadSocket, StuckBusyAfter(7), 0, true, 3, 0x0005, 6, true},
    // The read socket (host socket 4, the first enabled one) stays busy
    // after the read of block 0 page 5: a read failure of that page.
    {"stuck_busy_read", Stage::Read, Engine::Cpu, 4, StuckBusyAfter(5), 0, true, 6, 0x0005, 12, true},
};

struct Param {
    const FailCase* c;
    sim::FailPolicy policy;
};

class FailureScenario : public ::testing::TestWithParam<Param> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const Param& p, std::ostream* os)
{
    *os << p.c->name << (p.policy == sim::FailPolicy::Stop ? "_stop" : "_continue");
}

sim::FpgaChoice FpgaOf(Engine e)
{
    switch (e) {
    case Engine::Cpu: return sim::FpgaChoice::Standard;
    case Engine::StateMachine: return sim::FpgaChoice::Accelerated;
    default: return sim::FpgaChoice::NandZB;
    }
}

// Erase and blank check go over the first four blocks only.
void SelectFirstBlocks(sim::SimHost& host, uint32_t n)
{
    for (uint32_t kind = 0; kind < 2; kind++)
        for (uint32_t b = n; b < 4096; b++)
            host.BlockSelectSet(kind, b, false);
    host.BlockSelectCommit();
}

uint32_t DeviceBlock(unsigned host_socket, uint32_t img)
{
    return host_socket == kBadSocket && img >= 1 ? img + 1 : img;
}

TEST_P(FailureScenario, OneSocketFailsAndIsReportedOnce)
{
    const FailCase& c = *GetParam().c;
    const bool stop = GetParam().policy == sim::FailPolicy::Stop;
    std::map<std::string, uint32_t> features;
    if (c.allowance)
        features["Error bits allowed in one page"] = c.allowance;
    sim::ProgrammerConfig cfg = SkipConfig(FpgaOf(c.engine), features);
    cfg.host.on_fail = GetParam().policy;
    cfg.sockets[kBadSocket - 1].factory_bad = {1};
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(StampedImage(kBlocks), &err)) << err;
    SelectFirstBlocks(rig.Host(), 4);
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    const bool stream = c.engine == Engine::ZipBurst;
    if (c.stage != Stage::Program && c.stage != Stage::Blank) {
        ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, kWindow, stream), 0);
    }
    ASSERT_TRUE(rig.Host().FailReports().empty());

    c.inject(rig.Chip(c.socket));
    std::vector<uint8_t> readback;
    int r = -1;
    switch (c.stage) {
    case Stage::Erase: r = rig.Flash()->Erase(); break;
    case Stage::Blank: r = rig.Flash()->BlankCheck(); break;
    case Stage::Program: r = RunWindows(rig, Op::Program, 0, kBlocks, kWindow, stream); break;
    case Stage::Verify: r = RunWindows(rig, Op::Verify, 0, kBlocks, kWindow, stream); break;
    case Stage::Read: r = RunWindows(rig, Op::Read, 0, kBlocks, kWindow, false, &readback); break;
    }

    const std::vector<sim::FailReport>& reports = rig.Host().FailReports();
    const uint8_t bit = static_cast<uint8_t>(1u << SocketIndexOf(c.socket));
    if (!c.reported) {
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].op, c.op);
    EXPECT_EQ(reports[0].skt_mask & 0xF, bit);
    EXPECT_EQ(reports[0].address, c.address);
    for (const sim::FailReport& f : reports)
        EXPECT_EQ(f.skt_mask & 0xF, bit) << "another socket was reported";
    if (stop) {
        // A part that stays busy is also found busy by the reset that ends
        // the operation; any other failure is reported once.
        EXPECT_EQ(r, c.stop_result);
        if (!c.stays_busy) {
            EXPECT_EQ(reports.size(), 1u);
        }
        return;
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(reports.size(), 1u) << "the failing socket was reported again";
    EXPECT_EQ(rig.Host().HostSocketState(c.socket), 4u) << "the failing socket takes no further part";
    // The other sockets finished.
    for (unsigned s = 1; s <= 4; s++) {
        if (s == c.socket)
            continue;
        SCOPED_TRACE("host socket " + std::to_string(s));
        sim::NandChip& chip = rig.Chip(s);
        if (c.stage == Stage::Program || c.stage == Stage::Verify) {
            for (uint32_t i = 0; i < kBlocks; i++)
                EXPECT_TRUE(BlockOf(chip, DeviceBlock(s, i)) == StampBlock(i)) << "image block " << i;
        } else if (c.stage == Stage::Erase) {
            for (uint32_t b = 0; b < 4; b++)
                EXPECT_FALSE(chip.BlockHasPages(b) && chip.PageData(b, 0)) << "block " << b << " not erased";
        }
    }
    if (c.stage == Stage::Erase) {
        EXPECT_NE(rig.Chip(c.socket).PageData(2, 0), nullptr) << "the failed erase left the block as it was";
    }
    if (c.stage == Stage::Read) {
        EXPECT_TRUE(readback == StampedImage(kBlocks)) << "the next socket did not answer the read";
    }
}

std::vector<Param> AllParams()
{
    std::vector<Param> v;
    for (const FailCase& c : kCases)
        for (sim::FailPolicy p : {sim::FailPolicy::Continue, sim::FailPolicy::Stop})
            v.push_back(Param{&c, p});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Jobs, FailureScenario, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(info.param.c->name) +
                                    (info.param.policy == sim::FailPolicy::Stop ? "_stop" : "_continue");
                         });

}  // namespace
