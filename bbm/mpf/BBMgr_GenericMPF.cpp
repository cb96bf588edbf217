// "Generic Multiple Partition": writes nothing of its own. Sixteen
// partitions from "QMP Partition 1 Start" .. "QMP Partition 16 Length";
// image block Start + j lands on the partition's j-th good block on each
// socket. Exactly the data ranges of the used partitions are programmed,
// whatever the host had selected; a socket whose bad blocks in a partition
// exceed its reserve is reported ("... on DUT%d"). Mark map, offered for
// pages of at most 512 main words: 8-bit {3, 0, 0, 0, 0, 3, 15}, 16-bit
// {1, 0, 0, 0, 0, 1, 15}.
#include "BBMgr_GenericMPF.h"

#include "dbgcon.h"

static const QmpPartitionTable::FixedMarks kMarks8 = {7, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {5, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

void BBMgr_GenericMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckStartLength();
    m_qmp.CheckLayout(0, false);
    m_qmp.SelectDataRanges(false);
    m_qmp.TakeMaps();
    m_qmp.BuildFixedMarkMap(kMarks8, kMarks16);
}

int BBMgr_GenericMPF::HasSpecialBBmark() { return m_main_words <= 512 && m_qmp.Marks().Exists() ? 1 : 0; }

BB_SCHEME(BBMgr_GenericMPF, BBMgr_GenericMPF, 116, "Generic Multiple Partition");
