// "Qualcomm Multiple Partition style" (the second scheme of that name, told
// apart by its ID): writes nothing of its own. The sixteen-partition skip of
// "QMP Partition 1 Start" .. "QMP Partition 16 Length": image block Start + j
// lands on the partition's j-th good block on each socket; only the data
// ranges are programmed. Short sockets: "... on SKT %d". Mark map by the
// mark settings, its length by the main area: 512 bytes 16 entries, 2048
// bytes 64, 4096 bytes 224; other page sizes offer no map.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_Skip_MPF_OMAP : public QmpSkip<BBMgr_Skip_MPF_OMAP, QmpPartitionTable::TEXT_SKT> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MPF_OMAP: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
};

void BBMgr_Skip_MPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.SetUpGapSkip(true);
    const uint32_t main_bytes = m_dev_word_size * m_main_words;
    const uint32_t entries = main_bytes == 512 ? 16 : main_bytes == 2048 ? 64 : main_bytes == 4096 ? 224 : 0;
    if (entries != 0)
        m_qmp.BuildMarkMap(entries);
}

BB_SCHEME(BBMgr_Skip_MPF_OMAP, BBMgr_Skip_MPF_OMAP, 217, "Qualcomm Multiple Partition style");
