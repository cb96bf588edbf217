// "Marvell File System": writes nothing of its own. The sixteen-partition
// skip of "QMP Partition 1 Start" .. "QMP Partition 16 Length": image block
// Start + j lands on the partition's j-th good block on each socket. The
// blocks below each used partition and after the last used one's data are
// not programmed, but when partition 16 is used the blocks after its data
// stay as the host selected them. Short sockets: "... on DUT%d". Mark map:
// 8-bit {3, 0, 0, 0, 0, 3, 15}, 16-bit {1, 0, 0, 0, 0, 1, 15}.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_Marvell : public SchemeClass<BBMgr_Marvell, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_Marvell: dtor\n";
    BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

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
    int HasSpecialBBmark() override { return m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }

private:
    QmpPartitionTable m_qmp;
};

static const QmpPartitionTable::FixedMarks kMarks8 = {7, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {5, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

void BBMgr_Marvell::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(false);
    m_qmp.TakeMaps();
    m_qmp.BuildFixedMarkMap(kMarks8, kMarks16);
}

BB_SCHEME(BBMgr_Marvell, BBMgr_Marvell, 105, "Marvell File System");
