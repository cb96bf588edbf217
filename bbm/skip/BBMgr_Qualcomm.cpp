// "Qualcomm MSM6100 style": places and refuses exactly as "Skip Bad Blocks".
#include "BBMgr_Qualcomm.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Qualcomm MSM6100 style";
static const char* _BBFileName = "..\\BBMgr_Qualcomm.cpp";
static uint32_t _BBUniqueID = 6;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Qualcomm::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Qualcomm)

BBMgr_Qualcomm::BBMgr_Qualcomm(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t main_words, uint32_t spare_words,
                               FlashProgAPI* api_p, uint8_t data_width, uint32_t die_avail_start,
                               uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                               uint32_t dev_avail_size, uint32_t bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width,
                 die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset)
{
}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p)
{
    return new (ALIGNED_BUF) BBMgr_Qualcomm(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                                            p->main_words, p->spare_words, p->api_p,
                                            static_cast<uint8_t>(p->data_width), p->die_avail_start,
                                            p->die_img_start, p->die_avail_end, p->die_img_end,
                                            p->dev_avail_size, 0);
}

// The image data needs no preparation in this family's base.
void BBMgr_Qualcomm::NewImageDataNotify() {}
