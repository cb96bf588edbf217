// "Marvell File System": writes nothing of its own. The sixteen-partition
// skip of "QMP Partition 1 Start" .. "QMP Partition 16 Length": image block
// Start + j lands on the partition's j-th good block on each socket. The
// blocks below each used partition and after the last used one's data are
// not programmed, but when partition 16 is used the blocks after its data
// stay as the host selected them. Short sockets: "... on DUT%d". Mark map:
// 8-bit {3, 0, 0, 0, 0, 3, 15}, 16-bit {1, 0, 0, 0, 0, 1, 15}.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_Marvell : public QmpSkip<BBMgr_Marvell, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_Marvell: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
};

static const QmpPartitionTable::FixedMarks kMarks8 = {7, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {5, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

void BBMgr_Marvell::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(false);
    m_qmp.BuildFixedMarkMap(kMarks8, kMarks16);
}

BB_SCHEME(BBMgr_Marvell, BBMgr_Marvell, 105, "Marvell File System");
