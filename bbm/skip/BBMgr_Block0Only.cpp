// "Block 0 Only": writes nothing of its own. Image block 0 goes to the first
// good block; image blocks 1 to the last block are taken out of the job.
#include "SchemeClass.h"
#include "dbgcon.h"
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

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
{
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

void BBMgr_Block0OnlyType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    SelectBlocks(SELECT_PROGRAM, 0, 1, true, false);
    SelectBlocks(SELECT_PROGRAM, 1, m_dev_blocks, false);
}

uint32_t BBMgr_Block0OnlyType::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

uint32_t BBMgr_Block0OnlyType::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_SCHEME(BBMgr_Block0Only, BBMgr_Block0OnlyType, 209, "Block 0 Only");
