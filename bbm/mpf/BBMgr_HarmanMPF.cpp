// "Harman Multiple Partition style": writes nothing of its own. The
// sixteen-partition skip of "QMP Partition 1 Start" .. "QMP Partition 16
// Length": image block Start + j lands on the partition's j-th good block on
// each socket; only the data ranges are programmed. Short sockets: "... on
// DUT%d". Mark map: 64 entries by the mark settings.
#include "SchemeCtor.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_HarmanMPF : public BBMgr_Qualcomm {
public:
    BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}
    ~BBMgr_HarmanMPF() override
    {
        dbgprintf("BBMgr_HarmanMPF: dtor\n");
        m_qmp.Release();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_HarmanMPF, p); }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img, uint32_t* dev) override { m_qmp.Translate(img, dev); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t b, uint32_t p, DATA_MODE_E& m, uint8_t** d, ImagePageInfo& w) override
    {
        m_qmp.PageData(b, p, m, d, w);
    }
    void PageDataGetRead(uint32_t b, uint32_t p, uint8_t*& d, ImagePageInfo& w) override { m_qmp.PageDataRead(b, p, d, w); }
    bool BadBlocksReadNotify() override
    {
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0);
    }
    int HasSpecialBBmark() override { return m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }

private:
    QmpPartitionTable m_qmp;
};

static const char* _BBSchemeName = "Harman Multiple Partition style";
static const char* _BBFileName = "..\\BBMgr_HarmanMPF.cpp";
static uint32_t _BBUniqueID = 190;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_HarmanMPF::Construct;
BB_SCHEME_REGISTRATION(BBMgr_HarmanMPF)

void BBMgr_HarmanMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildMarkMap(64);
}
