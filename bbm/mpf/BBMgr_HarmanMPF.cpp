// "Harman Multiple Partition style": writes nothing of its own. The
// sixteen-partition skip of "QMP Partition 1 Start" .. "QMP Partition 16
// Length": image block Start + j lands on the partition's j-th good block on
// each socket; only the data ranges are programmed. Short sockets: "... on
// DUT%d". Mark map: 64 entries by the mark settings.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_HarmanMPF : public SchemeClass<BBMgr_HarmanMPF, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_HarmanMPF: dtor\n";
    BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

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

void BBMgr_HarmanMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildMarkMap(64);
}

BB_SCHEME(BBMgr_HarmanMPF, BBMgr_HarmanMPF, 190, "Harman Multiple Partition style");
