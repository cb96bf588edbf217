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

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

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

void BBMgr_GenericMPF::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    m_qmp.Translate(img_block, dev_block);
}

uint32_t BBMgr_GenericMPF::NumBlocksProgGet() { return m_dev_blocks; }

void BBMgr_GenericMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    m_qmp.PageData(block, page, mode, data, win);
}

void BBMgr_GenericMPF::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    m_qmp.PageDataRead(block, page, data, win);
}

bool BBMgr_GenericMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0);
}

int BBMgr_GenericMPF::HasSpecialBBmark() { return m_main_words <= 512 && m_qmp.Marks().Exists() ? 1 : 0; }

uint16_t* BBMgr_GenericMPF::GetSpecialBBmark() { return m_qmp.Marks().Codes(); }

BB_SCHEME(BBMgr_GenericMPF, BBMgr_GenericMPF, 116, "Generic Multiple Partition");
