// "Skip_SG_BBT": the two-copy bad-block table of SgBbtScheme.h on the two
// highest good blocks; image blocks 0 .. device blocks - most bad blocks - 1
// skip the socket's bad blocks from block 0. The blocks between the data
// and the two table blocks have no device block.
#include "bbt/SgBbtScheme.h"

class BBMgr_SG_BBT : public SchemeClass<BBMgr_SG_BBT, SgBbtScheme, 48> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_SG_BBT: dtor\n";

protected:
    void SelectData() override {}
    bool MapData() override
    {
        m_map.Take(m_api_p, m_dev_blocks);
        const uint32_t data = DataBlocks();
        for (uint32_t s = 0; s < 4; s++) {
            m_map.Clear(s);
            for (uint32_t k = 0; k < data; k++) {
                uint64_t d = SkipPlace(s, k, 0);
                m_map.Set(s, k, d < m_dev_blocks ? static_cast<uint32_t>(d) : UNMAPPED);
            }
        }
        return false;
    }
    uint32_t DataBlock(uint32_t s, uint32_t img) const override { return m_map.Get(s, img); }
    uint32_t DataTop(uint32_t s) const override
    {
        const uint32_t data = DataBlocks();
        if (data == 0)
            return UNMAPPED;
        uint64_t d = SkipPlace(s, data - 1, 0);
        return d < m_dev_blocks ? static_cast<uint32_t>(d) : m_dev_blocks;
    }

private:
    uint32_t DataBlocks() const
    {
        uint32_t top = m_dev_blocks > 2 ? m_dev_blocks - 2 : 0;
        uint32_t data = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        return data < top ? data : top;
    }

    SocketBlockMap m_map;
};

BB_SCHEME(BBMgr_Skip_SG_BBT, BBMgr_SG_BBT, 227, "Skip_SG_BBT");
