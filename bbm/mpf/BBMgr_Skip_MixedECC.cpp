// "Skip with mixed ECC": writes nothing of its own. The sixteen-partition
// skip of "QMP Partition 1 Start" .. "QMP Partition 16 Length" (image block
// Start + j on the partition's j-th good block, only the data ranges
// programmed, short sockets "... on SKT %d"); every block from "QMP
// Partition 2 Start" up is a block whose on-die ECC is on, so verify forgives
// its corrected bits there; with partition 2 unused no block is. No mark map
// is offered.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_MixedECC : public SchemeClass<BBMgr_Skip_MixedECC, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MixedECC: dtor\n";
    BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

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
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapSkip(QmpPartitionTable::TEXT_SKT, 0);
    }
    int QueryExpOnChipECCState(int block) override;

private:
    enum { ECC_PARTITION = 1, ECC_ON = 15 };
    QmpPartitionTable m_qmp;
};

void BBMgr_Skip_MixedECC::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildSpareMarkMap();
}

int BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block)
{
    if (!m_qmp.IsPartitionUsed(ECC_PARTITION))
        return 0;
    const uint32_t start = static_cast<uint32_t>(m_qmp.At(ECC_PARTITION).start);
    return static_cast<uint32_t>(block) < start ? 0 : ECC_ON;
}

BB_SCHEME(BBMgr_Skip_MixedECC, BBMgr_Skip_MixedECC, 259, "Skip with mixed ECC");
