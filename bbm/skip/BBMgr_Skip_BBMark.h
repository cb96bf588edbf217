// "Skip with Specail Bad Block Mark": "Skip Bad Blocks" with its own
// bad-block-mark map of 32 entries, placed by "Bad Block Marker Offset" and
// "Bad Block Mark Masks".
#ifndef BBM_SKIP_BBMGR_SKIP_BBMARK_H
#define BBM_SKIP_BBMGR_SKIP_BBMARK_H

#include "BadBlockMgr.h"
#include "BBmarkMap.h"

class BBMgr_Skip_BBMark : public BadBlockMgr {
public:
    BBMgr_Skip_BBMark(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                      uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                      uint32_t die_img_end, uint32_t dev_avail_size, uint32_t bb_mark_offset);
    // Gives the map back to the host.
    ~BBMgr_Skip_BBMark() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The base start-up, then the map on the first call.
    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    // As BBMgr_Skip's: from `start`, a result past the device on any socket
    // ends with 40.
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start);

protected:
    SpecialBBmarkMap m_mark_map;
};

#endif
