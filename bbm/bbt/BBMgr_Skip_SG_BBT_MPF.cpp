// "Skip_SG_BBT_MPF": the two-copy bad-block table of SgBbtScheme.h on the
// two highest good blocks; the data in the sixteen partitions of "QMP
// Partition 1 Start" .. "QMP Partition 16 Attribute" (QmpPartitionTable.h;
// the Attribute is read and not used): only the data ranges and the two
// table blocks are programmed, image block Start + j on the partition's j-th
// good block, short sockets "Not enough blocks in partition %d on DUT%d \n".
// A partition whose data reach the table's image blocks is refused.
#include <stdio.h>

#include "AlgorithmTypes.h"
#include "bbt/SgBbtScheme.h"
#include "mpf/QmpPartitionTable.h"

class BBMgr_SG_BBT_MPF : public SchemeClass<BBMgr_SG_BBT_MPF, SgBbtScheme, 48> {
public:
    static constexpr const char* kDtorText = "BBMgr_SG_BBT_MPF: dtor\n";
    BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}
    ~BBMgr_SG_BBT_MPF() override { m_qmp.Release(); }

protected:
    void SelectData() override
    {
        static const QmpPartitionTable::SettingNames kNames = {"QMP Partition", 1, true};
        m_qmp.ReadSettings(kNames, QmpPartitionTable::FIXED_PARTITIONS);
        m_qmp.CheckStartLength();
        m_qmp.CheckLayout(0, false);
        for (uint32_t n = 0; n < m_qmp.Count(); n++) {
            if (!m_qmp.IsPartitionUsed(n))
                continue;
            const QmpPartitionTable::Partition& p = m_qmp.At(n);
            if (static_cast<uint64_t>(p.start) + p.length + 2 > m_dev_blocks) {
                char text[64];
                snprintf(text, sizeof(text), "Partition %u data reach the table blocks.", n);
                Fail(EXC_SETUP, __LINE__, "BBMgr_Skip_SG_BBT_MPF.cpp", text);
                return;
            }
        }
        m_qmp.SelectDataRanges(false);
        m_qmp.TakeMaps();
    }
    bool MapData() override { return m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0); }
    uint32_t DataBlock(uint32_t s, uint32_t img) const override
    {
        uint32_t dev[4];
        m_qmp.Translate(img, dev);
        return dev[s];
    }
    uint32_t DataTop(uint32_t s) const override
    {
        uint32_t top = UNMAPPED;
        for (uint32_t n = 0; n < m_qmp.Count(); n++) {
            if (!m_qmp.IsPartitionUsed(n) || m_qmp.At(n).length == 0)
                continue;
            const QmpPartitionTable::Partition& p = m_qmp.At(n);
            uint32_t d = DataBlock(s, static_cast<uint32_t>(p.start) + p.length - 1);
            if (d != UNMAPPED && (top == UNMAPPED || d > top))
                top = d;
        }
        return top;
    }

private:
    QmpPartitionTable m_qmp;
};

BB_SCHEME(BBMgr_Skip_SG_BBT_MPF, BBMgr_SG_BBT_MPF, 244, "Skip_SG_BBT_MPF");
