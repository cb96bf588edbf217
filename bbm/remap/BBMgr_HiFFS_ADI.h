// "ADI With HiFFS System": a boot partition of 8 blocks, the user area
// block for block, and at the device's top a reserved block area that holds
// the HiFFS map copies at its bottom and the replacement blocks at its top.
#ifndef BBM_REMAP_BBMGR_HIFFS_ADI_H
#define BBM_REMAP_BBMGR_HIFFS_ADI_H

#include "SchemeCtor.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_ADI_HiFFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The user area and the map copies: image blocks - R.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Main and spare for the map copies whatever the spare setting.
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, the boot partition's shortage, then every socket's
    // boot map, map blocks, replacements and map codes.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;

    // Builds each socket's map codes and places its map copies and
    // replacements; true when the host asks to stop after a refusal.
    virtual bool BMPBufferGenerate();

private:
    BadListView List(uint32_t s) const;
    void BootLoaderBlockMapGenerate();
    // The record of `page` of map copy `copy` of socket s, with its spare.
    void BuildMapPage(uint32_t s, uint32_t copy, uint32_t page, uint8_t* buf);
    void SetSpareAreaValues(uint8_t* buf);
    bool IsMapCopy(uint32_t img_block) const;

    uint32_t m_rba_start_blk;     // D - N
    uint32_t m_rba_blocks;        // N = R + M
    uint32_t m_uba_blocks;        // I - N: the first map copy's image block
    uint32_t m_page_bytes;
    uint32_t m_bmp_entries;       // N
    uint32_t m_map_pages;         // pages of one map copy: ceil(N / 120)
    SocketBlockMap m_bmp;         // per socket: one code per reserved block
    uint8_t* m_blank_page_p;      // one page of 0xFF, from the heap
    SocketPages m_page_buf;       // per socket: the map page being handed out
    SocketBlockMap m_boot_map;    // per socket: device block of boot image blocks 0..7
    SocketBlockMap m_map_blk;     // per socket: device blocks of the M map copies
    uint32_t m_boot_blocks;       // 8
    uint32_t m_boot_code_blocks;  // "BootCode SizeBlock"
    uint32_t MAP_TABLE_NUM_BLOCKS;   // M, from "HiFFS Version"
    uint8_t m_refused_mask;       // sockets without room for their map copies or replacements
};

#endif
