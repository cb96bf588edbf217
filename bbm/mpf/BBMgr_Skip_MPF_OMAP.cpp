// "Qualcomm Multiple Partition style" (the second scheme of that name, told
// apart by its ID): writes nothing of its own. The sixteen-partition skip of
// "QMP Partition 1 Start" .. "QMP Partition 16 Length": image block Start + j
// lands on the partition's j-th good block on each socket; only the data
// ranges are programmed. Short sockets: "... on SKT %d". Mark map by the
// mark settings, its length by the main area: 512 bytes 16 entries, 2048
// bytes 64, 4096 bytes 224; other page sizes offer no map.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_MPF_OMAP : public SchemeClass<BBMgr_Skip_MPF_OMAP, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MPF_OMAP: dtor\n";
    BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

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
    int HasSpecialBBmark() override { return m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }

private:
    QmpPartitionTable m_qmp;
};

void BBMgr_Skip_MPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    const uint32_t main_bytes = m_dev_word_size * m_main_words;
    const uint32_t entries = main_bytes == 512 ? 16 : main_bytes == 2048 ? 64 : main_bytes == 4096 ? 224 : 0;
    if (entries != 0)
        m_qmp.BuildMarkMap(entries);
}

BB_SCHEME(BBMgr_Skip_MPF_OMAP, BBMgr_Skip_MPF_OMAP, 217, "Qualcomm Multiple Partition style");
