// "MTK_MTD_MP" (ID 213): writes nothing of its own. Up to 32 partitions at
// fixed device positions, given in bytes of main-area data:
//   "Partition <n> Physical Start"   n = 0 .. 31, first device byte; not set:
//                                    partition unused
//   "Partition <n> Data Size"        bytes of data (0 when not set)
// both divided by the main bytes of a block, rounding down. The image holds
// the partitions' data packed one after the other, partition 0 first, no
// padding: partition n's data are image blocks D(n) .. D(n) + size - 1, D(0)
// = 0, D(n) = D(n - 1) + size(n - 1). Image block D(n) + j goes to the good
// block that device block Physical Start + j reaches in the skip counted
// from device block 0 (the bad blocks below the partition shift it too).
// Image blocks in no partition are deselected and have no device block.
// A socket whose data would run past the device sits out on its own.
#include <stdio.h>

#include "AlgorithmTypes.h"
#include "SchemeClass.h"

static const char* const kFile = "BBMgr_MTK_MTD_MP.cpp";

class BBMgr_MTK_MTD_MP : public SchemeClass<BBMgr_MTK_MTD_MP, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_MTK_MTD_MP: dtor\n";
    enum { PARTITIONS = 32 };
    static const uint32_t UNUSED = 0xFFFFFFFFu;

    BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
        for (uint32_t n = 0; n < PARTITIONS; n++) {
            m_mtd_phy_start[n] = UNUSED;
            m_mtd_data_start[n] = 0;
            m_mtd_data_blocks[n] = 0;
        }
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
        const uint64_t block_bytes = static_cast<uint64_t>(m_mainarea_sz_bytes) * m_pages_per_blk;
        char name[48];
        char text[96];
        for (uint32_t n = 0; n < PARTITIONS; n++) {
            snprintf(name, sizeof(name), "Partition %u Physical Start", n);
            uint32_t phy = SettingGet(name, UNUSED);
            snprintf(name, sizeof(name), "Partition %u Data Size", n);
            uint32_t size = SettingGet(name, 0);
            m_mtd_phy_start[n] = phy == UNUSED || block_bytes == 0 ? UNUSED : static_cast<uint32_t>(phy / block_bytes);
            m_mtd_data_blocks[n] = block_bytes == 0 ? 0 : static_cast<uint32_t>(size / block_bytes);
            m_mtd_data_start[n] = n == 0 ? 0 : m_mtd_data_start[n - 1] + m_mtd_data_blocks[n - 1];
            if (m_mtd_phy_start[n] == UNUSED)
                continue;
            if (static_cast<uint64_t>(m_mtd_phy_start[n]) + m_mtd_data_blocks[n] > m_dev_blocks) {
                snprintf(text, sizeof(text), "Partition %u data runs past the device.", n);
                Fail(EXC_SETUP, __LINE__, kFile, text);
                return;
            }
            snprintf(text, sizeof(text), "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                     static_cast<int>(n), static_cast<int>(m_mtd_phy_start[n]), static_cast<int>(m_mtd_data_start[n]),
                     static_cast<int>(m_mtd_data_blocks[n]));
            m_api_p->EvtLogPost(text);
        }
        const uint32_t blocks = NumBlocksProgGet();
        for (uint32_t b = 0; b < blocks; b++)
            if (m_api_p->BlockSelectGet(1, b) && PartitionOf(b) == PARTITIONS)
                m_api_p->BlockSelectSet(1, b, false);
        m_api_p->BlockSelectCommit();
        m_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
        m_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Each socket whose last data block of a partition would land past the
    // device is refused; the others go on.
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        uint32_t last = 0;
        bool any = false;
        for (uint32_t n = 0; n < PARTITIONS; n++)
            if (m_mtd_phy_start[n] != UNUSED && m_mtd_data_blocks[n] != 0) {
                uint32_t b = m_mtd_phy_start[n] + m_mtd_data_blocks[n] - 1;
                if (!any || b > last)
                    last = b;
                any = true;
            }
        return any && RefuseUnplaceable(last, 0, m_dev_blocks);
    }

    // An image block in no partition has no device block; otherwise the
    // skip from block 0 of its physical block, ending with 40 only for an
    // active socket that takes part.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        uint32_t n = PartitionOf(img_block);
        if (n == PARTITIONS) {
            for (uint32_t s = 0; s < 4; s++)
                dev_block[s] = UNUSED;
            return;
        }
        SkipTranslate(img_block - m_mtd_data_start[n] + m_mtd_phy_start[n], dev_block, 0, false);
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        if (PartitionOf(block) == PARTITIONS) {
            mode = DATA_MODE_PER_SOCKET;
            for (uint32_t s = 0; s < 4; s++)
                data[s] = 0;
            return;
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
    }

    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        if (PartitionOf(block) == PARTITIONS) {
            data = 0;
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }

private:
    // The first used partition whose data hold img_block; PARTITIONS: none.
    uint32_t PartitionOf(uint32_t img_block) const
    {
        for (uint32_t n = 0; n < PARTITIONS; n++)
            if (m_mtd_phy_start[n] != UNUSED && img_block >= m_mtd_data_start[n] &&
                img_block - m_mtd_data_start[n] < m_mtd_data_blocks[n])
                return n;
        return PARTITIONS;
    }

    uint32_t m_mtd_phy_start[PARTITIONS];
    uint32_t m_mtd_data_start[PARTITIONS];
    uint32_t m_mtd_data_blocks[PARTITIONS];
};

BB_SCHEME(BBMgr_MTK_MTD_MP, BBMgr_MTK_MTD_MP, 213, "MTK_MTD_MP");
