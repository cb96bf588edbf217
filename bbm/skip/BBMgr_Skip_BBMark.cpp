// "Skip with Specail Bad Block Mark": places and refuses as "Skip Bad
// Blocks". Its mark map, 32 entries, one per value read from the spare area
// of a mark page:
//   entry 0        the large-page mark position
//   entry 5        the small-page mark position
//   entry offset   "Bad Block Marker Offset" (required), 0 .. 30
//   entry 31       BBMARK_CODE_END
// all three with the same code: 8-bit device 3 (low byte, AND); 16-bit
// device by "Bad Block Mark Masks": 0 -> 1 (whole word), 1 -> 3 (low byte),
// 2 -> 5 (high byte), all combined with AND. Every other entry is skipped.
#include "BBMgr_Skip_BBMark.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Skip_BBMark.cpp";

enum { MARK_MAP_ENTRIES = 32, LARGE_PAGE_MARK_ENTRY = 0, SMALL_PAGE_MARK_ENTRY = 5 };

static const char* _BBSchemeName = "Skip with Specail Bad Block Mark";
static const char* _BBFileName = "..\\BBMgr_Skip_BBMark.cpp";
static uint32_t _BBUniqueID = 60;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_BBMark::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_BBMark)

BBMgr_Skip_BBMark::BBMgr_Skip_BBMark(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t main_words, uint32_t spare_words,
                                     FlashProgAPI* api_p, uint8_t data_width, uint32_t die_avail_start,
                                     uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                                     uint32_t dev_avail_size, uint32_t bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width,
                  die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset)
{
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark()
{
    dbgprintf("BBMgr_Skip_BBMark: dtor\n");
    m_mark_map.Release(m_api_p);
}

BadBlockMgr* BBMgr_Skip_BBMark::Construct(BB_SCHEME_PARAMS* p)
{
    return new (ALIGNED_BUF) BBMgr_Skip_BBMark(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                                               p->main_words, p->spare_words, p->api_p,
                                               static_cast<uint8_t>(p->data_width), p->die_avail_start,
                                               p->die_img_start, p->die_avail_end, p->die_img_end,
                                               p->dev_avail_size, 0);
}

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mark_map.Exists())
        return;

    // Every setting is checked before the map is made, so that a refused
    // setting leaves no map behind that a later Initialize would keep.
    uint32_t offset = 0;
    SFValueGetPrivate(kSFBBMarkerOffset, &offset, __LINE__, kFile);
    uint32_t masks = 0;
    m_api_p->SFValueGet(kSFBBMarkMasks, &masks);
    uint16_t code;
    if (m_dev_word_size == 1) {
        code = BBMARK_CODE_LOBYTE_AND;
    } else if (m_dev_word_size == 2) {
        code = BBmarkMasksCode(m_api_p, masks);
    } else {
        m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
    }
    if (offset >= MARK_MAP_ENTRIES - 1) {
        m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");
        return;
    }

    m_mark_map.Create(m_api_p, MARK_MAP_ENTRIES);
    m_mark_map.Set(LARGE_PAGE_MARK_ENTRY, code);
    m_mark_map.Set(SMALL_PAGE_MARK_ENTRY, code);
    m_mark_map.SetAtMarkerOffset(m_api_p, offset, code);
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, true);
}

uint32_t BBMgr_Skip_BBMark::NumBlocksProgGet() { return SkipBlocksProg(); }

uint32_t BBMgr_Skip_BBMark::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip_BBMark::HasSpecialBBmark() { return 1; }

uint16_t* BBMgr_Skip_BBMark::GetSpecialBBmark() { return m_mark_map.Codes(); }
