// "Harman Multiple Partition style": writes nothing of its own. The
// sixteen-partition skip of "QMP Partition 1 Start" .. "QMP Partition 16
// Length": image block Start + j lands on the partition's j-th good block on
// each socket; only the data ranges are programmed. Short sockets: "... on
// DUT%d". Mark map: 64 entries by the mark settings.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_HarmanMPF : public QmpSkip<BBMgr_HarmanMPF, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_HarmanMPF: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
};

void BBMgr_HarmanMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(true);
    m_qmp.BuildMarkMap(64);
}

BB_SCHEME(BBMgr_HarmanMPF, BBMgr_HarmanMPF, 190, "Harman Multiple Partition style");
