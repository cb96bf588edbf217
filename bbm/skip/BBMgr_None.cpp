// "None": image block n is device block n on every socket. The bad blocks
// are listed in the event log like any scheme's, and no socket is refused,
// so a bad block receives its image block like any other.
#include "BBMgr_None.h"

#include "BBmarkMap.h"
#include "dbgcon.h"

static const char* const kFile = "BBMgr_None.cpp";

// The algorithm reads the mark at this spare offset on 2048-word pages when
// "Bad Block Marker Offset" is 1.
enum { LARGE_PAGE_MAIN_WORDS = 2048, LARGE_PAGE_MARK_OFFSET = 48 };

static const char* _BBSchemeName = "None";
static const char* _BBFileName = "..\\BBMgr_None.cpp";
static uint32_t _BBUniqueID = 0;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_None::Construct;
BB_SCHEME_REGISTRATION(BBMgr_None)

BBMgr_None::BBMgr_None(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                       uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                       uint32_t die_img_end, uint32_t dev_avail_size, uint32_t bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width,
                  die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset)
{
    uint32_t v = 0;
    if (m_api_p == 0 || !m_api_p->SFValueGet(kSFBBMarkerOffset, &v) || v != 1)
        return;
    if (m_main_words == LARGE_PAGE_MAIN_WORDS)
        m_bb_mark_offset = LARGE_PAGE_MARK_OFFSET;
    else
        m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
}

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* p)
{
    return new (ALIGNED_BUF) BBMgr_None(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                                        p->main_words, p->spare_words, p->api_p,
                                        static_cast<uint8_t>(p->data_width), p->die_avail_start,
                                        p->die_img_start, p->die_avail_end, p->die_img_end, p->dev_avail_size, 0);
}

void BBMgr_None::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (int s = 0; s < 4; s++)
        dev_block[s] = img_block;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

uint32_t BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
