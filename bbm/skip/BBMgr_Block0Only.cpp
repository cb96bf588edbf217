// "Block 0 Only": writes nothing of its own. Image block 0 goes to the first
// good block; image blocks 1 to the last block are taken out of the job.
#include "BBMgr_Block0Only.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Block 0 Only";
static const char* _BBFileName = "..\\BBMgr_Block0Only.cpp";
static uint32_t _BBUniqueID = 209;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Block0OnlyType::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Block0Only)

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

BadBlockMgr* BBMgr_Block0OnlyType::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Block0OnlyType, p);
}

void BBMgr_Block0OnlyType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_api_p->BlockSelectSet(1, 0, true);
    for (uint32_t b = 1; b < m_dev_blocks; b++)
        m_api_p->BlockSelectSet(1, b, false);
    m_api_p->BlockSelectCommit();
}

uint32_t BBMgr_Block0OnlyType::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

uint32_t BBMgr_Block0OnlyType::NumBlocksReadGet() { return NumBlocksProgGet(); }
