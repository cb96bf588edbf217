// "Skip Bad Blocks": per socket, image block n lands on the first good block
// with n good blocks before it, from device block 0 on. Every socket has its
// own translation from its own bad-block list.
#include "BBMgr_Skip.h"

void BBMgr_Skip::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, true);
}

uint32_t BBMgr_Skip::NumBlocksProgGet() { return SkipBlocksProg(); }

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_SCHEME(BBMgr_Skip, BBMgr_Skip, 1, "Skip Bad Blocks");
