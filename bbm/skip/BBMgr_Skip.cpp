// "Skip Bad Blocks": per socket, image block n lands on the first good block
// with n good blocks before it, from device block 0 on. Every socket has its
// own translation from its own bad-block list.
#include "BBMgr_Skip.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip Bad Blocks";
static const char* _BBFileName = "..\\BBMgr_Skip.cpp";
static uint32_t _BBUniqueID = 1;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip)

BBMgr_Skip::BBMgr_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                       uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                       uint32_t die_img_end, uint32_t dev_avail_size, uint32_t bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width,
                  die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset)
{
}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p)
{
    return new (ALIGNED_BUF) BBMgr_Skip(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                                        p->main_words, p->spare_words, p->api_p,
                                        static_cast<uint8_t>(p->data_width), p->die_avail_start,
                                        p->die_img_start, p->die_avail_end, p->die_img_end, p->dev_avail_size, 0);
}

void BBMgr_Skip::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, true);
}

uint32_t BBMgr_Skip::NumBlocksProgGet() { return SkipBlocksProg(); }

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
