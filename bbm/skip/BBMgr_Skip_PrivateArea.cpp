// "Skip Bad Blocks within PrivateArea": writes nothing of its own. Image
// block n, n below min(image blocks, "Blocks of Private Area"), lands on the
// good block with n good blocks before it, over the whole device. Only pages
// with 64 spare bytes (large pages) are accepted.
#include "BBMgr_Skip_PrivateArea.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Skip_PrivateArea.cpp";

static const char* _BBSchemeName = "Skip Bad Blocks within PrivateArea";
static const char* _BBFileName = "..\\BBMgr_Skip_PrivateArea.cpp";
static uint32_t _BBUniqueID = 107;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_PRA::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_PrivateArea)

// The spare area of a large page, in bytes on either bus width.
enum { LARGE_PAGE_SPARE_BYTES = 64 };

BBMgr_Skip_PRA::BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_pra_blocks(0) {}

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

BadBlockMgr* BBMgr_Skip_PRA::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_PRA, p); }

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != LARGE_PAGE_SPARE_BYTES) {
        Fail(EXC_SETUP, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        return;
    }
    if (!m_api_p->SFValueGet("Blocks of Private Area", &m_pra_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
        return;
    }
    uint32_t usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    if (m_pra_blocks > usable) {
        m_pra_blocks = 0;
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
        return;
    }
    dbgprintf("Blocks of Private Area=#%u\n", m_pra_blocks);
}

uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() { return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks; }

uint32_t BBMgr_Skip_PRA::NumBlocksReadGet() { return NumBlocksProgGet(); }
