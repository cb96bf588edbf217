// The interfaces the host sees of an algorithm object: refusing bodies,
// paging queries and destruction through the pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "DeviceDef.h"
#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "Programmer.h"
#include "dbgcon.h"
#include "stdnand.h"

namespace {

// A plain flash algorithm with nothing of its own: every job operation
// refuses.
class PlainAlg : public FlashAlg64 {
public:
    PlainAlg() : FlashAlg64(DeviceDevParms(), DeviceDevPins(), DeviceDevSectors()) {}
};

class ClassTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LM_Phapi::ResetGlobals();
        alg = new PlainAlg();
        alg->ProgApiPtrSet(&prog.Host());
    }
    void TearDown() override
    {
        SvAlgorithm::AlgorithmDestruct(alg);
        LM_Phapi::ResetGlobals();
    }
    sim::Programmer prog{sim::ProgrammerConfig()};
    PlainAlg* alg = nullptr;
};

struct Refusal {
    const char* name;
    const char* file;
    std::function<void(PlainAlg&, ImagePageInfo&)> call;
};

TEST_F(ClassTreeTest, EveryJobOperationRefusesWith33AndTheFileOfItsBody)
{
    const Refusal cases[] = {
        {"PowerUp", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<SvAlgorithm&>(a).PowerUp(); }},
        {"PowerDown", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<SvAlgorithm&>(a).PowerDown(); }},
        {"IDCheck", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).IDCheck(); }},
        {"BlankCheck", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).BlankCheck(); }},
        {"Erase", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Erase(); }},
        {"Protect", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Protect(); }},
        {"Program()", "FlashAlg.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Program(); }},
        {"Verify()", "FlashAlg.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Verify(); }},
        {"Read()", "FlashAlg.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Read(); }},
        {"Function2", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Function2(nullptr, 0); }},
        {"Op3", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Op3(nullptr, 0); }},
        {"ProtectBlock", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).ProtectBlock(1); }},
        {"paging Program", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Program(w); }},
        {"paging Verify", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Verify(w); }},
        {"paging Read", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Read(w); }},
        {"VerifySecProt", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { static_cast<AlgImagePaging&>(a).VerifySecProt(); }},
        {"ReadSecProt", "FlashAlg64.h", [](PlainAlg& a, ImagePageInfo&) { a.ReadSecProt(); }},
    };
    ImagePageInfo w{};
    for (const Refusal& c : cases) {
        try {
            c.call(*alg, w);
            ADD_FAILURE() << c.name << " did not refuse";
        } catch (const sim::HostError& e) {
            EXPECT_EQ(e.code, 33u) << c.name;
            EXPECT_EQ(e.file, c.file) << c.name;
            EXPECT_EQ(e.text, "") << c.name;
        }
    }
}

TEST_F(ClassTreeTest, PagingQueriesAndDeviceRecords)
{
    AlgImagePaging* paging = FlashAlg64::PagingOf(alg);
    EXPECT_EQ(paging, static_cast<AlgImagePaging*>(alg));
    EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
    void* extra = &extra;
    EXPECT_FALSE(paging->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &extra));
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(alg->GetNumSectors(), 4096u);
    EXPECT_EQ(alg->GetDevParms()->maker_id, 0xAD);
    EXPECT_EQ(alg->APITypeGet(), PROG_API_TYPE_FLASH);
}

TEST_F(ClassTreeTest, InitializeReadsThePortAddressesOnlyWithAHost)
{
    PlainAlg bare;
    dbgcon::Clear();
    bare.Initialize();
    EXPECT_EQ(dbgcon::Contents(), "");
    alg->Initialize();
    EXPECT_NE(dbgcon::Contents().find("SvAlgorithm Initialized\n"), std::string::npos);
}

TEST(AlgorithmDestruct, NullDoesNothingAndAPoolObjectGoesBackToThePool)
{
    LM_Phapi::ResetGlobals();
    SvAlgorithm::AlgorithmDestruct(nullptr);
    dbgcon::Clear();
    SvAlgorithm* a = AlgoCreate();
    ASSERT_NE(a, nullptr);
    void* first = pPsElements[0];
    EXPECT_EQ(a->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    SvAlgorithm::AlgorithmDestruct(a);
    EXPECT_NE(dbgcon::Contents().find("SvAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(16), first);
    LM_Phapi::ResetGlobals();
}

TEST(AlgoCreate, FullPoolBeforeTheHandshakeBuildsNothing)
{
    LM_Phapi::ResetGlobals();
    dbgcon::Clear();
    for (int i = 0; i < 13; i++)
        ASSERT_NE(theLM_Phapi.AlignedBufGet(4), nullptr);
    EXPECT_EQ(AlgoCreate(), nullptr);
    EXPECT_NE(dbgcon::Contents().find("too many elements allocated"), std::string::npos);
    EXPECT_EQ(pPSCurPtrNum, 13u);
    LM_Phapi::ResetGlobals();
}

}  // namespace

namespace {

// The table slot of a virtual operation, from its pointer to member: under
// the C++ ABI of both the controller and the PC, a virtual one holds its
// byte offset in the table plus 1.
template <class F>
std::ptrdiff_t Slot(F f)
{
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(f) == sizeof(rep), "pointer to member of another form");
    std::memcpy(&rep, &f, sizeof rep);
    EXPECT_EQ(rep.ptr & 1u, 1u) << "not a virtual operation";
    return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// A class derived from StdNand is built against the order of StdNand's own
// operations, which continue the table of the paging interface.
TEST(StdNandTable, OwnOperationsContinueThePagingTableInTheirOrder)
{
    using R = OP_RESULT_E;
    const std::ptrdiff_t slots[] = {
        Slot(&StdNand::SetUpPrePowerUp),
        Slot(&StdNand::SetUpPostPowerUp),
        Slot(&StdNand::ProgStatusCheck),
        Slot(&StdNand::GetProgResult),
        Slot(static_cast<R (StdNand::*)(uint32_t, const uint32_t*, const uint32_t*)>(&StdNand::EraseBlock)),
        Slot(&StdNand::ProgramBlock_Std),
        Slot(&StdNand::ProgramBlock_SM),
        Slot(&StdNand::VerifyBlock_Std),
        Slot(&StdNand::VerifyBlock_SM),
        Slot(&StdNand::PreProgVeriBlocks),
        Slot(&StdNand::PreProgVeriBlocksFlagRestore),
        Slot(&StdNand::BlankCheckOTP),
        Slot(&StdNand::ProgramOTP),
        Slot(&StdNand::VerifyOTP),
        Slot(&StdNand::ReadOTP),
        Slot(&StdNand::BlockNumTranslate),
        Slot(&StdNand::MisCompare),
        Slot(&StdNand::CheckDieExist),
        Slot(&StdNand::SwitchToDie),
        Slot(&StdNand::GetBBMarkPages),
        Slot(&StdNand::GetRealBBMarkPage),
    };
    // After the paging table (and the entries the compiler adds there for
    // the overridden host operations), one after another.
    EXPECT_GT(slots[0], Slot(static_cast<R (StdNand::*)()>(&StdNand::ReadSecProt)));
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++)
        EXPECT_EQ(slots[i], slots[0] + static_cast<std::ptrdiff_t>(i)) << "operation " << i;
}

}  // namespace
