// "Block 0 Only": writes nothing of its own. Image block 0 goes to the first
// good block; image blocks 1 to the last block are taken out of the job.
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public SchemeClass<BBMgr_Block0OnlyType, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Block0OnlyType: dtor\n";
    BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    // min(device blocks, image blocks).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
};

#include "dbgcon.h"

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
{
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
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

BB_SCHEME(BBMgr_Block0Only, BBMgr_Block0OnlyType, 209, "Block 0 Only");
