// "Skip with mixed ECC": writes nothing of its own. The sixteen-partition
// skip of "QMP Partition 1 Start" .. "QMP Partition 16 Length" (image block
// Start + j on the partition's j-th good block, only the data ranges
// programmed, short sockets "... on SKT %d"); every block from "QMP
// Partition 2 Start" up is a block whose on-die ECC is on, so verify forgives
// its corrected bits there; with partition 2 unused no block is. No mark map
// is offered.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_Skip_MixedECC : public QmpSkip<BBMgr_Skip_MixedECC, QmpPartitionTable::TEXT_SKT, false> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MixedECC: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    int QueryExpOnChipECCState(int block) override;

private:
    enum { ECC_PARTITION = 1, ECC_ON = 15 };
};

void BBMgr_Skip_MixedECC::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(true);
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
