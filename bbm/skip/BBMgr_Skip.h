// "Skip Bad Blocks": image block n goes to the n-th good block of each
// socket, counted over the whole device. The image may use every block but
// the worst-case number of bad blocks; sockets with too many bad blocks, a
// bad block 0 or a bad block in the required-good area are refused.
//
// Schemes that skip from a start block of their own derive from this class
// and call the three-argument BlockNumTranslate.
#ifndef BBM_SKIP_BBMGR_SKIP_H
#define BBM_SKIP_BBMGR_SKIP_H

#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
               uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
               uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
               uint32_t dev_avail_size, uint32_t bb_mark_offset);
    ~BBMgr_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The three-argument form with start 0.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - most bad blocks), unsigned.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // The skip translation from `start`; a result past the device on any
    // socket, active or not, ends with 40.
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start);
};

#endif
