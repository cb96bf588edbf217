// "Multiple Parition Skip for MLC": writes nothing of its own. The
// sixteen-partition skip of "QMP Partition 1 Start" .. "QMP Partition 16
// Length" (image block Start + j on the partition's j-th good block, only
// the data ranges programmed, short sockets "... on DUT%d"), and while the
// host programs, a page whose image bytes (main and spare) are all 0xFF is
// given to no socket: it stays erased on the translated block. Verify and
// read see every page. Mark map: 64 entries by the mark settings.
#include "AlgorithmTypes.h"
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_SkipMPF_MLC : public QmpSkip<BBMgr_SkipMPF_MLC, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_SkipMPF_MLC: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    void PageDataGet(uint32_t b, uint32_t p, DATA_MODE_E& m, uint8_t** d, ImagePageInfo& w) override;
};

void BBMgr_SkipMPF_MLC::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(true);
    m_qmp.BuildMarkMap(64);
}

void BBMgr_SkipMPF_MLC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    m_qmp.PageData(block, page, mode, data, win);
    const uint8_t* p = 0;
    for (int s = 0; s < MAX_SOCKET_NUM && p == 0; s++)
        p = data[s];
    SkipBlankProgramPage(p, block, page, data);
}

BB_SCHEME(BBMgr_SkipMPF_MLC, BBMgr_SkipMPF_MLC, 153, "Multiple Parition Skip for MLC");
