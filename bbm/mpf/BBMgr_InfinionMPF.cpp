// "Infinion Multiple Partitions style": writes nothing of its own. The
// sixteen-partition skip with its settings named "IMP Partition 1 Start" ..
// "IMP Partition 16 Length": image block Start + j lands on the partition's
// j-th good block on each socket; only the data ranges are programmed. Short
// sockets: "... on DUT%d". Mark map, offered for pages of more than 512
// main words: 8-bit entries 0, 52 and 53 = 3, end at 54; 16-bit entries 0,
// 26 and 27 = 1, end at 28.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_InfinionMPF : public QmpSkip<BBMgr_InfinionMPF, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_InfinionMPF: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    int HasSpecialBBmark() override { return m_main_words > 512 && m_qmp.Marks().Exists() ? 1 : 0; }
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
