// "Qualcomm Multiple Partition v2.1": writes nothing of its own. "QMP Max
// Partitions" partitions of device blocks from "QMP Partition 0 Start" ..;
// the image begins with D = "QMP Data Offset" / (words per block) blocks
// that are not programmed, and image block Start + D + j lands on the
// partition's j-th good block on each socket. Image blocks in no
// [Start + D, Start + Length + D - 1] of any partition (an unused one
// counts from Start -1) are not programmed. Short sockets: "... on DUT%d".
// Mark map: 64 entries, "BB Mark position" in bytes of the spare area.
#include "BBMgr_QualcommMPF_21.h"

#include "dbgcon.h"

void BBMgr_QualcommMPF_21::Initialize()
{
    BadBlockMgr::Initialize();
    m_data_offset_blks = m_qmp.ReadCountedSettings();
    m_qmp.CheckLayout(m_data_offset_blks, false);
    m_qmp.SelectOffsetRanges(m_data_offset_blks);
    m_qmp.TakeMaps();
    m_qmp.BuildPositionMarkMap(false);
}

bool BBMgr_QualcommMPF_21::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, m_data_offset_blks);
}

BB_SCHEME(BBMgr_QualcommMPF_21, BBMgr_QualcommMPF_21, 115, "Qualcomm Multiple Partition v2.1");
