// "WSP NAND Training": a reserved area of "Bad Block Table Size" + 2 blocks
// at the device's end; bad user blocks take its good blocks from the bottom
// up, and its two highest good blocks hold two copies of the tables.
#ifndef BBM_REMAP_BBMGR_MTK_WSP_H
#define BBM_REMAP_BBMGR_MTK_WSP_H

#include <stdint.h>

#include "BadBlockMgr.h"
#include "SchemeCtor.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_WSP() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // D: the table copies are the image's last two blocks.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Replacements, table blocks and tables of every socket; true when the
    // host asks to stop.
    virtual bool CalculateReplacementBlks();

private:
    BadListView List(uint32_t s) const;
    // Socket s's patched copy of table page `page`, in the buffer.
    void PatchTablePage(uint32_t s, uint32_t page, const uint8_t* image);
    uint32_t TableListPages() const;

    uint32_t m_data_width_arg;
    uint32_t m_rba_start_blk;      // D - N - 2
    uint32_t m_rba_blocks;         // N + 2
    uint32_t m_uba_start_blk;      // 0
    uint32_t m_usBitMaskSize;      // "Bit Mask Table Size"
    uint32_t m_usBBTSize;          // N, "Bad Block Table Size"
    uint32_t m_page_bytes;         // PB
    uint32_t m_next_free_blk[4];   // per socket: the first reserved block not handed out
    uint32_t m_uba_blocks;         // I - N - 2
    SocketPages m_bbt;             // per socket: N bytes
    SocketPages m_bitmask;         // per socket: m_usBitMaskSize bytes
    SocketPages m_page_buf;        // per socket: the patched page
    uint32_t m_table_blk[4][2];    // per socket: copy 0 (highest good block), copy 1
    uint8_t m_refused_mask;        // sockets refused at the last check
};

#endif
