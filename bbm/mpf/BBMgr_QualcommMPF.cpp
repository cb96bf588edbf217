// "Qualcomm Multiple Partition style": writes nothing of its own. Sixteen
// partitions of device blocks from "QMP Partition 1 Start" .. "QMP Partition
// 16 Length"; image block Start + j of a partition lands on the partition's
// j-th good block on each socket, the rest of the partition is its reserve.
// Only the data ranges are programmed; a socket whose bad blocks in a
// partition exceed its reserve is reported ("... on SKT %d"). The bad-block
// mark map has one entry per spare byte, by the mark settings.
#include "BBMgr_QualcommMPF.h"

#include "dbgcon.h"

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

void BBMgr_QualcommMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildSpareMarkMap();
}

void BBMgr_QualcommMPF::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    m_qmp.Translate(img_block, dev_block);
}

uint32_t BBMgr_QualcommMPF::NumBlocksProgGet() { return m_dev_blocks; }

void BBMgr_QualcommMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    m_qmp.PageData(block, page, mode, data, win);
}

void BBMgr_QualcommMPF::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    m_qmp.PageDataRead(block, page, data, win);
}

bool BBMgr_QualcommMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return m_qmp.MapSkip(QmpPartitionTable::TEXT_SKT, 0);
}

int BBMgr_QualcommMPF::HasSpecialBBmark() { return m_qmp.Marks().Exists() ? 1 : 0; }

uint16_t* BBMgr_QualcommMPF::GetSpecialBBmark() { return m_qmp.Marks().Codes(); }

BB_SCHEME(BBMgr_QualcommMPF, BBMgr_QualcommMPF, 26, "Qualcomm Multiple Partition style");
