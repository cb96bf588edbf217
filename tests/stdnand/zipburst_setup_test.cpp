// Whether a job may stream with Zip-Burst, and the event-log lines that say
// why not.
#include <gtest/gtest.h>

#include <algorithm>

#include "BadBlockMgr.h"
#include "JobRig.h"
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

namespace {

const uint32_t kEccSchemeId = 9003;

// "Skip Bad Blocks" whose blocks from 2 on are programmed with the part's
// on-chip ECC.
class OnChipEccFromBlock2 : public SchemeClass<OnChipEccFromBlock2, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = nullptr;   // the skip's trace alone

    int QueryExpOnChipECCState(int block) override { return block >= 2 ? 1 : 0; }
};

BB_SCHEME(zipburst_setup_test, OnChipEccFromBlock2, kEccSchemeId, "Test: on-chip ECC from block 2");

const char* const kSkipFree = "Disable ZB as Skip Free Pages enabled.\n";
const char* const kOnChip = "Disable ZB as On-Chip ECC enabled.\n";
const char* const kFeature = "Disable ZB as special feature disabled it\n";
const char* const kAllowed = "WARNNING: Zip-Burst can't fully support checking BB mark within data file\n";
const char* const kAddressFormat = "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n";

struct ZbCase {
    const char* what;
    std::map<std::string, uint32_t> features;
    bool streams;
    std::vector<const char*> lines;   // the Zip-Burst lines, in order
};

TEST(ZipBurstDecision, EveryReasonThatHoldsIsPostedAfterTheFeaturesInOrder)
{
    const ZbCase cases[] = {
        {"plain job", {{"Bad block handling type", 1}}, true, {kAllowed}},
        {"\"Hardware ECC\" asks for the on-chip ECC everywhere",
         {{"Bad block handling type", 1}, {"Hardware ECC", 1}},
         false,
         {kOnChip}},
        {"\"Hardware ECC\" other than 1 asks for nothing",
         {{"Bad block handling type", 1}, {"Hardware ECC", 2}},
         true,
         {kAllowed}},
        {"the first selected block without on-chip ECC does not end the scan",
         {{"Bad block handling type", kEccSchemeId}},
         false,
         {kOnChip}},
        {"skip free pages with the feature",
         {{"Bad block handling type", 1}, {"Skip Free Pages", 1}, {"Disable Zip-Burst", 1}},
         false,
         {kSkipFree, kFeature}},
        {"every reason",
         {{"Bad block handling type", 1}, {"Skip Last Free Space", 1}, {"Hardware ECC", 1}, {"Disable Zip-Burst", 1}},
         false,
         {kSkipFree, kOnChip, kFeature}},
    };
    for (const ZbCase& c : cases) {
        SCOPED_TRACE(c.what);
        JobRig rig(RigConfig(c.features));
        BBSchemeRegister_zipburst_setup_test();
        rig.alg->Initialize();
        EXPECT_EQ(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZIP_BURST, nullptr), c.streams);
        const std::vector<std::string>& log = rig.Host().EventLog();
        std::vector<std::string> zb;
        for (const std::string& l : log)
            if (l.rfind("Disable ZB", 0) == 0 || l == kAllowed)
                zb.push_back(l);
        EXPECT_EQ(zb, std::vector<std::string>(c.lines.begin(), c.lines.end()));
        // The decision follows the set-up's address-format lines.
        auto format = std::find(log.begin(), log.end(), kAddressFormat);
        auto first = std::find(log.begin(), log.end(), c.lines.front());
        EXPECT_LT(format, first);
    }
}

}  // namespace
