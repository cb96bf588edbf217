// "Skip With ReedSolomonECC": writes nothing of its own. Image block n, n up
// to min(image blocks, device blocks - most bad blocks), lands on the good
// block with n good blocks before it. That is one block more than the worst
// case leaves room for: a socket on which the last one would run past the
// device is refused on its own.
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public SchemeClass<BBMgr_Skip_With_ReedSolomonECC, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_MTK6516: dtor\n";

    void Initialize() override;
    // min(image blocks, device blocks - most bad blocks) + 1.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    virtual void SwapBuff(uint8_t* buf, uint32_t count);
};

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

BB_SCHEME(BBMgr_Skip_With_ReedSolomonECC, BBMgr_Skip_With_ReedSolomonECC, 242, "Skip With ReedSolomonECC");
