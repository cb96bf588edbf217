// "Palm MultiPartition": writes nothing of its own. Three partitions laid
// out like the image:
//   boot code   blocks 0 .. T - 1, its last B blocks the reserve
//   tokens      blocks T .. O - 1, its last K blocks the reserve
//   OS image    blocks O .. the device's end
// with B "PMP: BootCode Parition MaxBB", K "PMP: Tokens Parition MaxBB",
// T "PMP: Tokens Parition Physical Block starts" and O "PMP: OS Image
// Parition Physical Block starts". Inside each partition image block k goes
// to the good block with k - start good blocks before it from the
// partition's start, on each socket. The reserves are not programmed; a
// reserve block translates to the highest block good on every socket. A
// socket with more bad blocks in the boot code or tokens partition than its
// reserve, or whose OS image would run past the device, sits out.
#include <stdio.h>

#include "AlgorithmTypes.h"
#include "SchemeClass.h"

static const char* const kFile = "BBMgr_Palm_MultiPartition.cpp";

class BBMgr_PalmMP : public SchemeClass<BBMgr_PalmMP, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_PalmMP: dtor\n";

    BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS), m_dwBootCodeMaxBB(0), m_dwTokensMaxBB(0), m_dwTokensPhyStartBlock(0),
          m_dwOSImagePhyStartBlock(0)
    {
        dbgprintf("BBMgr_PalmMP: contruct\n");
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        m_dwBootCodeMaxBB = SettingRequire("PMP: BootCode Parition MaxBB", 0, 0xFFFFFFFFu, 0,
                                           "Missed Special Feature 'PMP: BootCode Parition MaxBB'");
        m_dwTokensMaxBB = SettingRequire("PMP: Tokens Parition MaxBB", 0, 0xFFFFFFFFu, 0,
                                         "Missed Special Feature 'PMP: Tokens Parition MaxBB'");
        m_dwTokensPhyStartBlock = SettingRequire("PMP: Tokens Parition Physical Block starts", 0, 0xFFFFFFFFu, 0,
                                                 "Missed PMP: Tokens Parition Physical Block starts'");
        m_dwOSImagePhyStartBlock = SettingRequire("PMP: OS Image Parition Physical Block starts", 0, 0xFFFFFFFFu, 0,
                                                  "Missed PMP: OS Image Parition Physical Block starts'");
        if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock) {
            Fail(EXC_SETUP, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
            return;
        }
        if (m_dwTokensPhyStartBlock >= m_dwOSImagePhyStartBlock) {
            Fail(EXC_SETUP, __LINE__, kFile, "ERROR: m_dwTokensPhyStartBlock>=m_dwOSImagePhyStartBlock");
            return;
        }
        if (m_dwOSImagePhyStartBlock > m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, kFile, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");
            return;
        }
        if (m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock) {
            Fail(EXC_SETUP, __LINE__, kFile,
                 "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
            return;
        }
        SelectBlocks(SELECT_PROGRAM, m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB, m_dwTokensPhyStartBlock, false,
                     false);
        SelectBlocks(SELECT_PROGRAM, m_dwOSImagePhyStartBlock - m_dwTokensMaxBB, m_dwOSImagePhyStartBlock, false);
        dbgprintf("BBMgr_PalmMP::Initialize ()\n");
        dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                  static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                  static_cast<int>(m_dwOSImagePhyStartBlock));
    }

    uint32_t NumBlocksProgGet() override
    {
        int64_t usable = static_cast<int64_t>(m_dev_blocks) + m_dwTokensMaxBB + m_dwBootCodeMaxBB - m_blk_bad_max;
        if (usable < 0)
            usable = 0;
        return static_cast<int64_t>(m_img_blocks) < usable ? m_img_blocks : static_cast<uint32_t>(usable);
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        if (InReserve(img_block)) {
            uint32_t i = m_dev_blocks - 1;
            while (i > 0 && ListedOnAny(i))
                i--;
            if (NumBlocksProgGet() > i) {
                Fail(EXC_SETUP, __LINE__, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
                return;
            }
            for (uint32_t s = 0; s < 4; s++)
                dev_block[s] = i;
            return;
        }
        SkipTranslate(img_block, dev_block, StartOf(img_block), false);
    }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = false;
        char text[96];
        for (uint32_t s = 0; s < 4; s++) {
            if (IsRefused(s))
                continue;
            const int host = static_cast<int>(HostSocketOf(s));
            const uint32_t listed = BadBlocks(s).Count();
            if (listed > m_blk_bad_max) {
                snprintf(text, sizeof(text), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                         static_cast<int>(listed), host, static_cast<int>(m_blk_bad_max));
                stop = RefuseSocket(s, text) || stop;
                continue;
            }
            uint32_t boot = BadCountIn(s, 0, m_dwTokensPhyStartBlock);
            uint32_t tokens = BadCountIn(s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
            if (boot > m_dwBootCodeMaxBB) {
                snprintf(text, sizeof(text), "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                         static_cast<int>(boot), host);
                stop = RefuseSocket(s, text) || stop;
            } else if (tokens > m_dwTokensMaxBB) {
                snprintf(text, sizeof(text), "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                         static_cast<int>(tokens), host);
                stop = RefuseSocket(s, text) || stop;
            }
        }
        // The OS image runs to the end of the device: a socket whose last
        // image block would land past it sits out.
        const uint32_t blocks = NumBlocksProgGet();
        if (blocks > m_dwOSImagePhyStartBlock && RefuseUnplaceable(blocks - 1, m_dwOSImagePhyStartBlock, m_dev_blocks))
            stop = true;
        return stop;
    }

private:
    bool InReserve(uint32_t b) const
    {
        return (b < m_dwTokensPhyStartBlock && b >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB) ||
               (b < m_dwOSImagePhyStartBlock && b >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB);
    }
    uint32_t StartOf(uint32_t b) const
    {
        if (b < m_dwTokensPhyStartBlock)
            return 0;
        return b < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock : m_dwOSImagePhyStartBlock;
    }
    bool ListedOnAny(uint32_t b) const
    {
        for (uint32_t s = 0; s < 4; s++)
            if (IsListed(s, b))
                return true;
        return false;
    }

    uint32_t m_dwBootCodeMaxBB;
    uint32_t m_dwTokensMaxBB;
    uint32_t m_dwTokensPhyStartBlock;
    uint32_t m_dwOSImagePhyStartBlock;
};

BB_SCHEME(BBMgr_Palm_MultiPartition, BBMgr_PalmMP, 93, "Palm MultiPartition");
