// "Multi bad block scheme multi partition style": writes nothing of its own.
// Up to sixteen partitions from "ALG_MBBS: Partition %d Start", "... Length"
// and "... Size" (%d = 0..15; a partition is used when all three are set),
// each handled by one of three bad-block styles by its index: 0 .. "ALG_MBBS:
// BBS 0 partition" (default 0) in place, a bad block left out on its socket;
// up to "ALG_MBBS: BBS 1 partition" (default 1) in place by pairs from
// Start, a pair with a bad block left out; the rest by the skip, image block
// Start + j on the partition's j-th good block. Only the data ranges are
// programmed, and a socket gets no page for a block it has no device block
// for (blank check too). Short sockets: "... on SKT %d". Mark map: one entry
// per spare byte, by the mark settings.
#include <stdio.h>

#include "dbgcon.h"
#include "mpf/QmpSkip.h"

class BBMgr_MBBS_MPF : public QmpSkip<BBMgr_MBBS_MPF, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_MBBS_MPF: dtor\n";
    BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS) : QmpSkip(BB_SCHEME_CTOR_ARGS)
    {
        m_bbs_last[0] = 0;
        m_bbs_last[1] = 1;
    }

    void Initialize() override;
    bool BadBlocksReadNotify() override
    {
        return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapStyles(m_bbs_last[0], m_bbs_last[1]);
    }
    int BBMDisturbBlankCheck() override { return 1; }

private:
    void Refuse(uint16_t line, const char* text) { Fail(EXC_SETUP, line, "BBMgr_MBBS_MPF", text); }

    uint32_t m_bbs_last[2];   // last partition index of style 1, of style 2
};

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    char text[64];
    if (const char* refusal = m_qmp.ReadMbbsSettings(false, false, text, sizeof(text))) {
        Refuse(__LINE__, refusal);
        return;
    }
    for (uint32_t j = 0; j < 2; j++) {
        char name[40];
        m_bbs_last[j] = j;
        snprintf(name, sizeof(name), "ALG_MBBS: BBS %u partition", static_cast<unsigned>(j));
        m_api_p->SFValueGet(name, &m_bbs_last[j]);
        m_api_p->BlockSelectCommit();
        if (m_bbs_last[j] >= QmpPartitionTable::FIXED_PARTITIONS) {
            Refuse(__LINE__, "BBS Partition index error.");
            return;
        }
    }
    // The in-place styles write their maps at the blocks themselves: they must
    // lie on the device, and pairs must not reach into the next partition.
    const uint32_t in_place_last = m_bbs_last[1] > m_bbs_last[0] ? m_bbs_last[1] : m_bbs_last[0];
    for (uint32_t n = 0; n <= in_place_last; n++) {
        if (!m_qmp.IsPartitionUsed(n))
            continue;
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        if (p.start < 0 || p.size == 0 || p.end >= m_dev_blocks || p.end < static_cast<uint32_t>(p.start)) {
            char text[64];
            snprintf(text, sizeof(text), "Partition %u does not lie on the device.", static_cast<unsigned>(n));
            Refuse(__LINE__, text);
            return;
        }
        if (n > m_bbs_last[0] && n <= m_bbs_last[1] && (p.size & 1u) != 0) {
            Refuse(__LINE__, "BBS 2 must be aligned to 2.");
            return;
        }
    }
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
    m_qmp.BuildSpareMarkMap();
}

BB_SCHEME(BBMgr_MBBS_MPF, BBMgr_MBBS_MPF, 243, "Multi bad block scheme multi partition style");
