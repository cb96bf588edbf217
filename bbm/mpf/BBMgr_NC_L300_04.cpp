// "NComputing L300 0.4": writes nothing of its own. The counted table of
// "Qualcomm Multiple Partition v2.1" with its data offset D, but partition 0
// is the boot partition, written one to one: image block k on device block
// k - D, and nowhere on a socket where that block is bad (End of partition 0
// is never written). The later partitions skip as v2.1 does, and a socket
// with block 7 bad is reported ("Block#7 is bad on DUT%d") once for each of
// them. Mark map: 64 entries, "BB Mark position" in bus words.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_NC_L300_04 : public SchemeClass<BBMgr_NC_L300_04, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_NC_L300_04: dtor\n";
    BBMgr_NC_L300_04(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this), m_data_offset_blks(0) {}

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
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapOneToOneThenSkip(m_data_offset_blks);
    }
    int HasSpecialBBmark() override { return m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }
    // A bad boot block has no device block on its socket, so the blank check
    // asks per block which sockets take part.
    int BBMDisturbBlankCheck() override { return 1; }

private:
    QmpPartitionTable m_qmp;
    uint32_t m_data_offset_blks;   // D
};

void BBMgr_NC_L300_04::Initialize()
{
    BadBlockMgr::Initialize();
    m_data_offset_blks = m_qmp.ReadCountedSettings();
    m_qmp.CheckLayout(m_data_offset_blks, false);
    m_qmp.SelectOffsetRanges(m_data_offset_blks);
    m_qmp.TakeMaps();
    m_qmp.BuildPositionMarkMap(true);
}

BB_SCHEME(BBMgr_NC_L300_04, BBMgr_NC_L300_04, 182, "NComputing L300 0.4");
