// The scheme registry: registration order, the listing, construction by the
// ID of "Bad block handling type", and the refusals with their texts.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "BBSchemeRegistry.h"
#include "BadBlockMgr.h"
#include "SchemeHarness.h"
#include "dbgcon.h"

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeHarness;

namespace {

// The name of the class an object was built as. Scheme classes live in their
// own source files, so the test names them rather than including them.
std::string ClassOf(const BadBlockMgr& s)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(s).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(s).name();
    std::free(name);
    return out;
}

struct SelectCase {
    const char* what;
    uint32_t id;
    const char* display_name;
    const char* type;
};

const SelectCase kSelect[] = {
    {"id 0 builds None", 0, "None", "BBMgr_None"},
    {"id 1 builds the skip", 1, "Skip Bad Blocks", "BBMgr_Skip"},
    {"id 0xB5 builds a skip object under its own name", 0xB5, "Skip with Atmel BBM Largepage", "BBMgr_Skip"},
    {"id 0x116 builds a skip object under its own name", 0x116, "Skip With 3 ByteECC", "BBMgr_Skip"},
    {"id 6 builds the Qualcomm base", 6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm"},
    {"id 60 builds the special-mark skip", 60, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark"},
};

TEST(Registry, SelectsTheSchemeByTheIdOfTheFeature)
{
    for (const SelectCase& c : kSelect) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        uint32_t blocks = h.PoolBlocks();
        BadBlockMgr* s = h.Construct(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ClassOf(*s), c.type);
        EXPECT_EQ(h.Host().evtlog, std::vector<std::string>{std::string("Bad blocking scheme = ") + c.display_name});
        EXPECT_EQ(h.Host().lookups.front(), "Bad block handling type");
        // The object lives in the pool and goes back to it.
        EXPECT_EQ(h.PoolBlocks(), blocks + 1);
        h.Destroy();
        EXPECT_EQ(h.PoolBlocks(), blocks);
    }
}

TEST(Registry, RefusesAMissingOrUnknownId)
{
    struct Case {
        const char* what;
        bool set;
        uint32_t id;
        const char* text;
    } cases[] = {
        {"no setting", false, 0, "Missing parameter: Bad block handling type"},
        {"unknown id, four digits", true, 0x1234, "Unsupported Bad block handling type ID=0x1234"},
        {"unknown id, one digit padded to two", true, 7, "Unsupported Bad block handling type ID=0x 7"},
        {"a scheme without its layout is not registered", true, 0x1C, "Unsupported Bad block handling type ID=0x1C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        uint32_t blocks = h.PoolBlocks();
        if (c.set)
            h.Host().Set("Bad block handling type", c.id);
        BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
        HostFault f = CatchHostFault([&] { BadBlockMgr::Construct(&p, nullptr); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
        EXPECT_TRUE(h.Host().evtlog.empty());
        EXPECT_EQ(h.PoolBlocks(), blocks);
    }
}

TEST(Registry, ReadsTheIdFromTheFeatureTheAlgorithmNames)
{
    SchemeHarness h;
    h.Host().Set("Bad block handling type", 0);
    h.Host().Set("Scheme of the second die", 1);
    BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
    BadBlockMgr* s = BadBlockMgr::Construct(&p, "Scheme of the second die");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ClassOf(*s), "BBMgr_Skip");
    s->DeleteObj();
    HostFault f = CatchHostFault([&] { BadBlockMgr::Construct(&p, "No such feature"); });
    EXPECT_EQ(f.text, "Missing parameter: No such feature");
}

TEST(Registry, AConstructorThatFailsGivesItsPoolBlockBack)
{
    SchemeHarness h;   // 1024-word pages
    h.Host().Set("Bad Block Marker Offset", 1);
    uint32_t blocks = h.PoolBlocks();
    dbgcon::Clear();
    HostFault f = CatchHostFault([&] { h.Construct(0); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(h.PoolBlocks(), blocks);
    EXPECT_EQ(dbgcon::Contents(), "BadBlockMgr: dtor\n");
}

TEST(Registry, ListsTheSchemesInIndexOrder)
{
    SchemeHarness h;
    struct Row {
        uint32_t id;
        const char* name;
        const char* file;
        const char* source = nullptr;   // the repository file, when named apart from `file`
    } rows[] = {
        {0, "None", "..\\BBMgr_None.cpp"},
        {1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp"},
        {53, "Techsonic Mode4 style", "..\\BBMgr_MODE4.cpp"},
        {72, "Techsonic Mode5 style", "..\\BBMgr_MODE5.cpp"},
        {11, "File System style", "..\\BBMgr_FS.cpp"},
        {33, "Samsung GBBM2", "..\\BBMgr_GBBM2.cpp"},
        {39, "Skip PalmOne", "..\\BBMgr_Skip_PalmOne.cpp"},
        {51, "Voicemate2", "..\\BBMgr_Voicemate2.cpp"},
        {60, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark.cpp"},
        {16, "Samsung Windows CE style", "..\\BBMgr_SamMS.cpp"},
        {21, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip.cpp"},
        {54, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2.cpp"},
        {65, "Voicemate2", "..\\BBMgr_Voicemate2_1_27.cpp"},
        {66, "Skip with Partition style", "..\\BBMgr_Skip_Partition.cpp"},
        {6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm.cpp"},
        {26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF.cpp"},
        {9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS.cpp"},
        {88, "Skip_Inventec", "..\\BBMgr_Skip_Inventec.cpp"},
        {84, "Skip with DPS", "..\\BBMgr_Skip_DPS.cpp"},
        {93, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition.cpp"},
        {94, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB.cpp"},
        {116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp"},
        {114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip.cpp"},
        {115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21.cpp"},
        {98, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC.cpp"},
        {95, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat.cpp"},
        {107, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea.cpp"},
        {108, "Monahans BBM", "..\\BBMgr_Monahans.cpp"},
        {112, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX.cpp"},
        {120, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp"},
        {76, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3.cpp"},
        {105, "Marvell File System", "..\\BBMgr_Marvell.cpp"},
        {99, "MTK File Trans format", "..\\BBMgr_MTK.cpp"},
        {129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp"},
        {134, "Skip_MX31", "..\\BBMgr_Skip_MX31.cpp"},
        {23, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip.cpp"},
        {56, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS.cpp"},
        {138, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2.cpp"},
        {176, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4.cpp"},
        {186, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5.cpp"},
        {140, "BBM_ReadBack", "..\\BBMgr_ReadBack.cpp"},
        {141, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3.cpp"},
        {142, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC.cpp"},
        {149, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp"},
        {150, "Magellan Navigation large blocks", "..\\BBMgr_Magellan_Nav_Skip.cpp"},
        {43, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS.cpp"},
        {152, "BBM ICERA", "..\\BBMgr_ICERA.cpp"},
        {136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF.cpp"},
        {153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp"},
        {139, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp"},
        {156, "Mixed style Multiple Partition", "..\\BBMgr_MixedStyleMPF.cpp"},
        {157, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45.cpp"},
        {160, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT.cpp"},
        {77, "Samsung GBBM2.2 For PIA File", "..\\BBMgr_GBBM2_PIA_RFS121.cpp"},
        {166, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS.cpp"},
        {173, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"},
        {174, "Motorola NAND", "..\\BBMgr_Motorola_NAND.cpp"},
        {146, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A.cpp"},
        {181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage.cpp"},
        {86, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom.cpp"},
        {184, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot.cpp"},
        {183, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table.cpp"},
        {190, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF.cpp"},
        {192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC.cpp"},
        {201, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC.cpp"},
        {206, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33.cpp"},
        {203, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType.cpp"},
        {208, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892.cpp"},
        {209, "Block 0 Only", "..\\BBMgr_Block0Only.cpp"},
        {148, "WSP NAND Training", "..\\BBMgr_MTK_WSP.cpp"},
        {210, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41.cpp"},
        {212, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP.cpp"},
        {213, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp"},
        {214, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS.cpp"},
        {215, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21.cpp"},
        {217, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP.cpp"},
        {220, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp"},
        {219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp", "BBMgr_QMP_spBBM.cpp"},
        {182, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04.cpp"},
        {222, "Lexmark RBA style", "..\\BBMgr_Lexmark_RBA.cpp"},
        {221, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2.cpp"},
        {225, "Boot Rom", "..\\BBMgr_BootRom.cpp"},
        {227, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT.cpp"},
        {230, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC.cpp"},
        {233, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2.cpp"},
        {237, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS.cpp"},
        {231, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC.cpp"},
        {238, "MTK Android Nand Writer 6516", "..\\BBMgr_MTK_Android_NAND_6516.cpp"},
        {242, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC.cpp"},
        {243, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF.cpp"},
        {244, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF.cpp"},
        {218, "HYUNDAI", "..\\BBMgr_HyundaiTelecom.cpp"},
        {247, "Skip BBT", "..\\BBMgr_Skip_BBT.cpp"},
        {248, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC.cpp"},
        {251, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC.cpp"},
        {249, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4.cpp"},
        {234, "MPF MECC", "..\\BBMgr_MPF_MECC.cpp"},
        {254, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC.cpp"},
        {257, "MPF IECC", "..\\BBMgr_MPF_IECC.cpp"},
        {252, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT.cpp"},
        {250, "HUMAX UBI Style", "..\\BBMgr_HUMAX_UBI.cpp"},
        {259, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC.cpp"},
        {261, "Skip ECC BL", "..\\BBMgr_Skip_ECC_BL.cpp"},
        {263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera.cpp"},
        {266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance.cpp"},
        {270, "Generic MPF IMX27 BBT", "..\\BBMgr_GMPF_NFC_IMX27_BBT.cpp"},
        {271, "RBALGE25", "..\\BBMgr_RBA_LGE25.cpp"},
        {163, "ADI With HiFFS System", "..\\BBMgr_HiFFS_ADI.cpp"},
        {278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC.cpp"},
    };
    const int n = static_cast<int>(sizeof(rows) / sizeof(rows[0]));
    // Running the registration again gives the same registry.
    EXPECT_EQ(BBSchemeRegistryInit(), n);
    ASSERT_EQ(BBSchemeCount(), n);
    for (int i = 0; i < n; i++) {
        BBSchemeInfo info;
        ASSERT_TRUE(BBSchemeInfoGet(i, &info)) << i;
        EXPECT_EQ(info.id, rows[i].id) << i;
        EXPECT_STREQ(info.name, rows[i].name) << i;
        EXPECT_STREQ(info.file, rows[i].file) << i;
        // The repository path of the same file: bbm/<family>/<file name>.
        std::string path = info.path;
        std::string name = rows[i].source ? rows[i].source : rows[i].file + 3;
        EXPECT_EQ(path.rfind("bbm/", 0), 0u) << path;
        ASSERT_GT(path.size(), name.size()) << path;
        EXPECT_EQ(path.substr(path.size() - name.size() - 1), "/" + name) << path;
    }
    BBSchemeInfo info;
    EXPECT_FALSE(BBSchemeInfoGet(n, &info));
    EXPECT_FALSE(BBSchemeInfoGet(-1, &info));
}

// A stand-in scheme file for registry tests: answers every question.
bool QueryTestScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    return BadBlockMgr::AnswerQuery(q, answer, "Test scheme with a long display name", 0x4321, "..\\Test.cpp",
                                    nullptr);
}
// One that cannot tell its file name.
bool QueryMute(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    if (q == BadBlockMgr::BB_QUERY_FILENAME)
        return false;
    return BadBlockMgr::AnswerQuery(q, answer, "Mute", 0x77, "", nullptr);
}

TEST(Registry, PrintsEveryEntryEvenPastTheTextBuffer)
{
    SchemeHarness h;
    int built = BBSchemeCount();
    BadBlockMgr::AddBBScheme(QueryMute);
    for (int i = 0; i < 40; i++)
        BadBlockMgr::AddBBScheme(QueryTestScheme);
    dbgcon::Clear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), built + 41);
    std::string con = dbgcon::Contents();
    std::string none = "    None                          \tID=0x 0  FileName=..\\BBMgr_None.cpp   \n";
    std::string test = "    Test scheme with a long display name\tID=0x4321  FileName=..\\Test.cpp         \n";
    std::string expected = "Registered Bad Blocking schemes are:\n" + none;
    EXPECT_EQ(con.substr(0, expected.size()), expected);
    size_t count = 0;
    for (size_t at = con.find(test); at != std::string::npos; at = con.find(test, at + 1))
        count++;
    EXPECT_EQ(count, 40u);
    EXPECT_NE(con.find("Error querying BadBlocking Scheme\n"), std::string::npos);
    EXPECT_EQ(con.substr(con.size() - test.size()), test);
}

TEST(Registry, AnEmptyEntryIsAnAssertion)
{
    SchemeHarness h;
    BadBlockMgr::AddBBScheme(nullptr);
    HostFault f = CatchHostFault([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(f.code, 32u);
    EXPECT_EQ(f.text, "assert failed: fpQuery!=NULL");
    // Construction walks past it.
    h.Host().Set("Bad block handling type", 0x1234);
    BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
    f = CatchHostFault([&] { BadBlockMgr::Construct(&p, nullptr); });
    EXPECT_EQ(f.text, "Unsupported Bad block handling type ID=0x1234");
}

TEST(Registry, HoldsAtMost256Schemes)
{
    SchemeHarness h;
    while (iNumBBQEntries < 256)
        ASSERT_EQ(BadBlockMgr::AddBBScheme(QueryTestScheme), iNumBBQEntries);
    dbgcon::Clear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(QueryTestScheme), -1);
    EXPECT_EQ(iNumBBQEntries, 256);
    EXPECT_EQ(dbgcon::Contents(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
}

TEST(Registry, ServesSchemesThatBuildOtherSchemes)
{
    SchemeHarness h;
    BadBlockMgr::BBQueryFunc q = QueryTestScheme;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(60, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip with Specail Bad Block Mark");
    BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
    BadBlockMgr* made = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ClassOf(*made), "BBMgr_Skip_BBMark");
    made->DeleteObj();

    // No such ID: false and no query function.
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x1234, &q));
    EXPECT_EQ(q, nullptr);
    // An entry without a constructor builds nothing and leaves the answer.
    BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(QueryTestScheme, &p, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&p));
    // An entry without a constructor cannot be chosen either.
    BadBlockMgr::AddBBScheme(QueryTestScheme);
    h.Host().Set("Bad block handling type", 0x4321);
    HostFault f = CatchHostFault([&] { BadBlockMgr::Construct(&p, nullptr); });
    EXPECT_EQ(f.text, "Error constructing BadBlocking Scheme");
    EXPECT_EQ(h.Host().evtlog.back(), "Bad blocking scheme = Test scheme with a long display name");
}

TEST(Registry, QueryFunctionsAnswerOnlyTheFourQuestions)
{
    void* answer = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(QueryTestScheme(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &answer));
    EXPECT_EQ(answer, reinterpret_cast<void*>(0x1));
    ASSERT_TRUE(QueryTestScheme(BadBlockMgr::BB_QUERY_ID, &answer));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(answer), 0x4321u);
}

}  // namespace
