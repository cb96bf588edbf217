// "Qualcomm MSM6100 style": "Skip Bad Blocks" under another name and ID; the
// base of the multi-partition and EFS scheme families.
#ifndef BBM_SKIP_BBMGR_QUALCOMM_H
#define BBM_SKIP_BBMGR_QUALCOMM_H

#include "skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                   uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                   uint32_t dev_avail_size, uint32_t bb_mark_offset);
    ~BBMgr_Qualcomm() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void NewImageDataNotify() override;
};

#endif
