// "Infinion Multiple Partitions style": writes nothing of its own. The
// sixteen-partition skip with its settings named "IMP Partition 1 Start" ..
// "IMP Partition 16 Length": image block Start + j lands on the partition's
// j-th good block on each socket; only the data ranges are programmed. Short
// sockets: "... on DUT%d". Mark map, offered for pages of more than 512
// main words: 8-bit entries 0, 52 and 53 = 3, end at 54; 16-bit entries 0,
// 26 and 27 = 1, end at 28.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_InfinionMPF : public SchemeClass<BBMgr_InfinionMPF, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_InfinionMPF: dtor\n";
    BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

    void Initialize() override;
    void BlockNumTranslate(uint32_t img, uint32_t* dev) override { m_qmp.Translate(img, dev); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t b, uint32_t p, DATA_MODE_E& m, uint8_t** d, ImagePageInfo& w) override
    {
        m_qmp.PageData(b, p, m, d, w);
    }
    void PageDataGetRead(uint32_t b, uint32_t p, uint8_t*& d, ImagePageInfo& w) override
    {
        m_qmp.PageDataRead(b, p, d, w);
    }
    bool BadBlocksReadNotify() override
    {
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0);
    }
    int HasSpecialBBmark() override { return m_main_words > 512 && m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }

private:
    QmpPartitionTable m_qmp;
};

static const QmpPartitionTable::FixedMarks kMarks8 = {
    55, 3, {{0, BBMARK_CODE_LOBYTE_AND}, {52, BBMARK_CODE_LOBYTE_AND}, {53, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {
    29, 3, {{0, BBMARK_CODE_WORD_AND}, {26, BBMARK_CODE_WORD_AND}, {27, BBMARK_CODE_WORD_AND}}};

void BBMgr_InfinionMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kImpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildFixedMarkMap(kMarks8, kMarks16);
}

BB_SCHEME(BBMgr_InfinionMPF, BBMgr_InfinionMPF, 136, "Infinion Multiple Partitions style");
