// The fourteen constructor arguments every scheme class takes and passes on
// unchanged to its base, and the body of a class's static Construct, which
// builds the object in the aligned buffer pool from the thirteen values of
// BB_SCHEME_PARAMS and the bad-block mark offset 0.
//
//   BBMgr_X(BB_SCHEME_CTOR_PARAMS);
//   BBMgr_X::BBMgr_X(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
//   BadBlockMgr* BBMgr_X::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_X, p); }
#ifndef BBM_SCHEMECTOR_H
#define BBM_SCHEMECTOR_H

#include "BadBlockMgr.h"
#include "LM_Phapi.h"

#define BB_SCHEME_CTOR_PARAMS                                                                                  \
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t main_words, \
        uint32_t spare_words, FlashProgAPI *api_p, uint8_t data_width, uint32_t die_avail_start,                 \
        uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,           \
        uint32_t bb_mark_offset

#define BB_SCHEME_CTOR_ARGS                                                                                     \
    dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width,              \
        die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset

#define BB_SCHEME_CONSTRUCT(Class, p)                                                                           \
    new (BadBlockMgr::ALIGNED_BUF) Class((p)->dev_blocks, (p)->img_blocks, (p)->pages_per_blk, (p)->blk_bad_max, \
                                         (p)->main_words, (p)->spare_words, (p)->api_p,                          \
                                         static_cast<uint8_t>((p)->data_width), (p)->die_avail_start,            \
                                         (p)->die_img_start, (p)->die_avail_end, (p)->die_img_end,               \
                                         (p)->dev_avail_size, 0)

#endif
