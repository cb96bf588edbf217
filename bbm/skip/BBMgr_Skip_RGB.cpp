// "Skip with Required Good Blocks": writes nothing of its own; places as
// "Skip Bad Blocks". The blocks of the required-good area must be good: a bad
// one is reported for its socket with address (block << 12) + 0x800 when the
// scan finds it. Only pages with 64 spare bytes (large pages) are accepted.
#include "BBMgr_Skip_RGB.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Skip_RGB.cpp";

static const char* _BBSchemeName = "Skip with Required Good Blocks";
static const char* _BBFileName = "..\\BBMgr_Skip_RGB.cpp";
static uint32_t _BBUniqueID = 94;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_RGB::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_RGB)

BBMgr_Skip_RGB::BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_Inventec(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

BadBlockMgr* BBMgr_Skip_RGB::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_RGB, p); }

void BBMgr_Skip_RGB::AreaSet()
{
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_area_start)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Required good block area: Start block'");
        return;
    }
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_area_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Required good block area: Number of blocks'");
        return;
    }
    dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_area_start, m_area_blocks);
}
