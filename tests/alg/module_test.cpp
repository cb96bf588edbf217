// The load module as the host meets it: start-up, handshake, destruction.
#include <gtest/gtest.h>

#include "LM_Phapi.h"
#include "ModuleRunner.h"
#include "Programmer.h"
#include "dbgcon.h"
#include "lm_main.h"

namespace {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { dbgcon::Clear(); }
    sim::Programmer prog{sim::ProgrammerConfig()};
    sim::ModuleRunner module{2000};
};

size_t Count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        n++;
    return n;
}

TEST_F(ModuleTest, HandshakeExchangesInterfacesAndDestructionFreesThePool)
{
    module.Load();
    SvAlgorithm* alg = module.Handshake(&prog.Host());
    ASSERT_NE(alg, nullptr) << module.Error();
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(pPSCurPtrNum, 1u);
    std::string con = dbgcon::Contents();
    size_t c = con.find("SvAlgorithm Constructed\n");
    size_t r = con.find("LmAlgInit():  Received ptr to ProgAPI\n");
    ASSERT_NE(c, std::string::npos);
    ASSERT_NE(r, std::string::npos);
    EXPECT_LT(c, r);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.Host());

    // Two destructions in a row: the first destroys, both are answered.
    EXPECT_TRUE(module.Destroy());
    // The module prints its last handshake line after sending the reply, so
    // the line is certain to be there only once the next signal is served.
    con = dbgcon::Contents();
    size_t s = con.find("LmAlgInit():  Sent ptr to SvAlgorithm.\n");
    EXPECT_NE(s, std::string::npos);
    EXPECT_LT(r, s);
    EXPECT_TRUE(module.Destroy());
    EXPECT_EQ(Count(dbgcon::Contents(), "SvAlg Destruct: manual delete from LM_Phapi buffer\n"), 1u);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_TRUE(module.Unload());
}

TEST_F(ModuleTest, DestructionQueuedBeforeTheHandshakeIsServedAfterIt)
{
    module.Load();
    module.SendToAlg(ALG_DESTRUCT_SIG);
    SvAlgorithm* alg = module.Handshake(&prog.Host());
    ASSERT_NE(alg, nullptr) << module.Error();
    EXPECT_TRUE(module.WaitReply(ALG_DESTRUCT_SIG));
    EXPECT_EQ(Count(dbgcon::Contents(), "SvAlg Destruct"), 1u);
    EXPECT_TRUE(module.Unload());
}

TEST_F(ModuleTest, UnknownSignalIsPrintedAndNotAnswered)
{
    module.Load();
    ASSERT_NE(module.Handshake(&prog.Host()), nullptr);
    module.SendToAlg(77);
    EXPECT_TRUE(module.Destroy());   // served after the unknown one
    EXPECT_NE(dbgcon::Contents().find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
    sim::ModuleRunner quick(50);
    EXPECT_FALSE(quick.WaitReply(77));
    EXPECT_TRUE(module.Unload());
}

TEST_F(ModuleTest, BoardErrorDuringHandshakeEndsInATimeOutNotAHang)
{
    sim::ProgrammerConfig cfg;
    cfg.board_type = 0;
    sim::Programmer bad(cfg);
    sim::ModuleRunner m(300);
    m.Load();
    EXPECT_EQ(m.Handshake(&bad.Host()), nullptr);
    EXPECT_NE(m.Error().find("did not answer the handshake"), std::string::npos);
    EXPECT_NE(dbgcon::Contents().find("unable to determine Controller Board type"), std::string::npos);
    m.Unload();
}

TEST_F(ModuleTest, ModuleCannotBeRestartedInPlace)
{
    module.Load();
    ASSERT_TRUE(module.Unload());
    // Starting the main process again without reloading the data area.
    ose::PROCESS pid = ose::create_process("again", lm_main, 0x1000, 20, ose::NIL_PROCESS);
    ose::start(pid);
    EXPECT_TRUE(ose::wait_block_ended(pid, 2000));
    EXPECT_EQ(ose::last_error(), 0x9523u);
}

TEST(ModuleRecords, ConfigurationAndSignatureRecordsHoldTheirFields)
{
    sim::ModuleRunner m(2000);
    m.Load();
    const unsigned char* c = lm_configuration.b;
    EXPECT_EQ(c[0], 0x2B);
    EXPECT_EQ(c[1], 0xAD);
    EXPECT_EQ(c[2], 0x4A);
    EXPECT_EQ(c[3], 0xDA);
    EXPECT_EQ((c[4] << 24) | (c[5] << 16) | (c[6] << 8) | c[7], 4096);
    EXPECT_EQ((c[8] << 24) | (c[9] << 16) | (c[10] << 8) | c[11], 270);
    EXPECT_STREQ(reinterpret_cast<const char*>(c + 36), "OSE load module");
    std::string text(reinterpret_cast<const char*>(c + 68));
    EXPECT_EQ(text.size(), 270u);
    EXPECT_EQ(text.substr(0, 25), "OSE_LM_IDENTITY=7B0E52D4\n");
    EXPECT_EQ(text.substr(text.size() - 24), "OSE_LM_MAIN_PRIORITY=20\n");
    uint32_t self = (c[20] << 24) | (c[21] << 16) | (c[22] << 8) | c[23];
    EXPECT_EQ(self, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)));
    EXPECT_EQ(c[4163], 0);

    const unsigned char* s = algo_signature.b;
    EXPECT_STREQ(reinterpret_cast<const char*>(s), "Brevant Corporation Algorithm");
    std::string sig(reinterpret_cast<const char*>(s + 40));
    EXPECT_EQ(sig.rfind("OS=OSE 4.3.1\nCompiler=", 0), 0u);
    size_t at = sig.find("\nSignature=");
    ASSERT_NE(at, std::string::npos);
    std::string digits = sig.substr(at + 11);
    EXPECT_EQ(digits.size(), 58u);
    for (char ch : digits)
        EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << digits;
    EXPECT_NE(sig.find("\nEncryption=1\n"), std::string::npos);
    EXPECT_EQ(s[1051], 0);
    m.Unload();
}

}  // namespace
