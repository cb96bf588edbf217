// "RBALGE25": block 0 holds each socket's bad-block table, the user area is
// device blocks 1..1984 (image blocks shifted up by one) and the blocks
// above it are the replacement pool, used from the top down.
#ifndef BBM_REMAP_BBMGR_RBA_LGE25_H
#define BBM_REMAP_BBMGR_RBA_LGE25_H

#include <stdint.h>

#include "BadBlockMgr.h"
#include "SchemeCtor.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"

class BBMgrRBALGE25 : public BadBlockMgr {
public:
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBALGE25() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // 1984: image blocks 0..1983.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    // Replacements of socket s; true when the host asks to stop.
    bool MapBlocks(uint32_t s);
    void BMPBufferGenerate(uint32_t s);
    void SetSpareAreaValues(uint8_t* page);
    BadListView List(uint32_t s) const;

    uint32_t m_usRBAStart;          // 1984: the last user block; the pool lies above it
    uint32_t m_rba_blocks;          // D - 1984
    uint32_t m_uba_start_blk;       // 1: the first user block on the device
    uint32_t m_last_user_img_blk;   // 1983
    SocketPages m_table_page;       // per socket: the table page
    uint32_t m_bb_header[4][3];     // per socket: magic, count, next free pool block
    uint32_t m_table_img_blk;       // 1976: the image block that goes to block 0
    uint8_t m_refused_mask;         // sockets whose pool ran out: no table, no replacements
};

#endif
