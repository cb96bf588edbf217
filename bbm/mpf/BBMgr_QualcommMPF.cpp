// "Qualcomm Multiple Partition style": writes nothing of its own. Sixteen
// partitions of device blocks from "QMP Partition 1 Start" .. "QMP Partition
// 16 Length"; image block Start + j of a partition lands on the partition's
// j-th good block on each socket, the rest of the partition is its reserve.
// Only the data ranges are programmed; a socket whose bad blocks in a
// partition exceed its reserve is reported ("... on SKT %d"). The bad-block
// mark map has one entry per spare byte, by the mark settings.
#include "BBMgr_QualcommMPF.h"

#include "dbgcon.h"

void BBMgr_QualcommMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(true);
    m_qmp.BuildSpareMarkMap();
}

BB_SCHEME(BBMgr_QualcommMPF, BBMgr_QualcommMPF, 26, "Qualcomm Multiple Partition style");
