// "Skip With ReedSolomonECC": writes nothing of its own. Image block n, n up
// to min(image blocks, device blocks - most bad blocks), lands on the good
// block with n good blocks before it. That is one block more than the worst
// case leaves room for: a socket on which the last one would run past the
// device is refused on its own.
#include "BBMgr_Skip_With_ReedSolomonECC.h"

#include "SocketPages.h"
#include "dbgcon.h"

static const char* _BBSchemeName = "Skip With ReedSolomonECC";
static const char* _BBFileName = "..\\BBMgr_Skip_With_ReedSolomonECC.cpp";
static uint32_t _BBUniqueID = 242;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_With_ReedSolomonECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_With_ReedSolomonECC)

BBMgr_Skip_With_ReedSolomonECC::BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
}

BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() { dbgprintf("BBMgr_MTK6516: dtor\n"); }

BadBlockMgr* BBMgr_Skip_With_ReedSolomonECC::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC, p);
}

void BBMgr_Skip_With_ReedSolomonECC::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksProgGet() { return SkipBlocksProg() + 1; }

uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("m_bSetBBTable = %d\n", 1);
    if (!stop && RefuseUnplaceable(NumBlocksProgGet() - 1, 0, m_dev_blocks))
        stop = true;
    return stop;
}

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, false);
}

void BBMgr_Skip_With_ReedSolomonECC::SwapBuff(uint8_t* buf, uint32_t count) { SwapBytePairs(buf, count); }
