// "AMAX GBBM v2.2": the GBBM v2.2 set as Gbbm22Set.h draws it, with the
// settings, records and page images of "GBBM v2.2 for SMD Image Format".
// Its pages are built after every bad-block scan and again when a pass over
// the image reaches image block 0, page 0.
#include "BBMgr_GBBM22_AMAX.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "AMAX GBBM v2.2";
static const char* _BBFileName = "..\\BBMgr_GBBM22_AMAX.cpp";
static uint32_t _BBUniqueID = 0x70;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_GBBM22_AMAX::Construct;
BB_SCHEME_REGISTRATION(BBMgr_GBBM22_AMAX)

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS) : Gbbm22Set(BB_SCHEME_CTOR_ARGS) {}

BBMgr_GBBM22_AMAX::~BBMgr_GBBM22_AMAX() { dbgprintf("BBMgr_GBBM22_AMAX: dtor\n"); }

BadBlockMgr* BBMgr_GBBM22_AMAX::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_AMAX, p); }

void BBMgr_GBBM22_AMAX::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    // The host's answers to what this rebuild reports do not change the
    // page asked for.
    if (block == 0 && page == 0 && NumBlocksProgGet() > 0 && m_pages_per_blk > 0)
        PCBBufferGenerate();
    Gbbm22Set::PageDataGet(block, page, mode, data, win);
}
