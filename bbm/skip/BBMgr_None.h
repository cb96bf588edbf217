// "None": every image block goes to the device block of the same number on
// every socket; bad blocks are listed but never refused.
#ifndef BBM_SKIP_BBMGR_NONE_H
#define BBM_SKIP_BBMGR_NONE_H

#include "BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    // Reads "Bad Block Marker Offset": 1 on a page of 2048 main words moves
    // the algorithm's mark offset to 48; 1 on any other page is refused.
    BBMgr_None(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
               uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
               uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
               uint32_t dev_avail_size, uint32_t bb_mark_offset);
    ~BBMgr_None() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The smaller of the image and the device.
    uint32_t NumBlocksProgGet() override;
    // The whole image.
    uint32_t NumBlocksReadGet() override;
    // No socket is refused for its bad blocks.
    bool BadBlocksReadNotify() override;
};

#endif
