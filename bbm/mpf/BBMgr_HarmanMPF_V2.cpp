// "Harman Multiple Partition V2 style": writes nothing of its own. The
// sixteen-partition skip of "QMP Partition 1 Start" .. "QMP Partition 16
// Length" (image block Start + j on the partition's j-th good block, only the
// data ranges programmed, short sockets "... on DUT%d"). From partition 5
// on, "QMP Partition %d validpagecnt" says how many pages of the
// partition's data are image data: in its last data block, the pages after
// page v = count - (Length - 1) * pages per block get no program cycle on any
// socket (page v itself is programmed). Reads see every page. Mark map: 64
// entries by the mark settings.
#include <stdio.h>

#include "dbgcon.h"
#include "mpf/QmpSkip.h"

static const char* const kFile = "BBMgr_HarmanMPF_V2.cpp";

class BBMgr_HarmanMPF_V2 : public QmpSkip<BBMgr_HarmanMPF_V2, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_HarmanMPF_V2: dtor\n";
    BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : QmpSkip(BB_SCHEME_CTOR_ARGS), m_used_part_cnt(0)
    {
        for (int n = 0; n < QmpPartitionTable::FIXED_PARTITIONS; n++)
            m_valid_page_cnt[n] = 0;
    }

    void Initialize() override;
    void PageDataGet(uint32_t b, uint32_t p, DATA_MODE_E& m, uint8_t** d, ImagePageInfo& w) override;

private:
    // Partitions from this index on carry a valid-page count.
    enum { FIRST_COUNTED = 4 };
    uint32_t m_valid_page_cnt[QmpPartitionTable::FIXED_PARTITIONS];
    uint32_t m_used_part_cnt;   // used partitions from the first up to the first unused one
};

void BBMgr_HarmanMPF_V2::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_used_part_cnt = 0;
    while (m_used_part_cnt < m_qmp.Count() && m_qmp.IsPartitionUsed(m_used_part_cnt))
        m_used_part_cnt++;
    for (uint32_t n = 0; n < QmpPartitionTable::FIXED_PARTITIONS; n++)
        m_valid_page_cnt[n] = 0;
    for (uint32_t n = FIRST_COUNTED; n < m_used_part_cnt; n++) {
        char name[48];
        snprintf(name, sizeof(name), "QMP Partition %u validpagecnt", static_cast<unsigned>(n + 1));
        SFValueGetPrivate(name, &m_valid_page_cnt[n], __LINE__, kFile);
    }
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildMarkMap(64);
}

void BBMgr_HarmanMPF_V2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                     ImagePageInfo& win)
{
    for (uint32_t n = FIRST_COUNTED; n < m_used_part_cnt; n++) {
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        if (p.length == 0 || block != static_cast<uint32_t>(p.start) + p.length - 1)
            continue;
        // A count below the data's earlier blocks wraps and leaves nothing out.
        uint32_t v = m_valid_page_cnt[n] - (p.length - 1) * m_pages_per_blk;
        if (v < page && page < m_pages_per_blk) {
            mode = DATA_MODE_COMMON;
            for (int s = 0; s < MAX_SOCKET_NUM; s++)
                data[s] = 0;
            return;
        }
    }
    m_qmp.PageData(block, page, mode, data, win);
}

BB_SCHEME(BBMgr_HarmanMPF_V2, BBMgr_HarmanMPF_V2, 221, "Harman Multiple Partition V2 style");
