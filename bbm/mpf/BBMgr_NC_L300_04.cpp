// "NComputing L300 0.4": writes nothing of its own. The counted table of
// "Qualcomm Multiple Partition v2.1" with its data offset D, but partition 0
// is the boot partition, written one to one: image block k on device block
// k - D, and nowhere on a socket where that block is bad (End of partition 0
// is never written). The later partitions skip as v2.1 does, and a socket
// with block 7 bad is reported ("Block#7 is bad on DUT%d") once for each of
// them. Mark map: 64 entries, "BB Mark position" in bus words.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_NC_L300_04 : public QmpSkip<BBMgr_NC_L300_04, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_NC_L300_04: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    bool BadBlocksReadNotify() override
    {
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapOneToOneThenSkip(m_data_offset_blks);
    }
    // A bad boot block has no device block on its socket, so the blank check
    // asks per block which sockets take part.
    int BBMDisturbBlankCheck() override { return 1; }

private:
    uint32_t m_data_offset_blks = 0;   // D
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
