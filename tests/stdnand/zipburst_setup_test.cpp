// Whether a job may stream with Zip-Burst, and the event-log lines that say
// why not.
#include <gtest/gtest.h>

#include <algorithm>

#include "BadBlockMgr.h"
#include "JobRig.h"
#include "skip/BBMgr_Skip.h"

namespace {

const uint32_t kEccSchemeId = 9003;

// "Skip Bad Blocks" whose blocks from 2 on are programmed with the part's
// on-chip ECC.
class OnChipEccFromBlock2 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return new (ALIGNED_BUF) OnChipEccFromBlock2(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                                                     p->main_words, p->spare_words, p->api_p,
                                                     static_cast<uint8_t>(p->data_width), p->die_avail_start,
                                                     p->die_img_start, p->die_avail_end, p->die_img_end,
                                                     p->dev_avail_size, 0);
    }
    int QueryExpOnChipECCState(int block) override { return block >= 2 ? 1 : 0; }
};

bool QueryEcc(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    return BadBlockMgr::AnswerQuery(q, answer, "Test: on-chip ECC from block 2", kEccSchemeId,
                                    "zipburst_setup_test.cpp", OnChipEccFromBlock2::Construct);
}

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
        BadBlockMgr::AddBBScheme(QueryEcc);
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
