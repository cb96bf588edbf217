// "Skip With ReedSolomonECC": the whole-device skip with one image block more.
#ifndef BBM_SKIP_BBMGR_SKIP_WITH_REEDSOLOMONECC_H
#define BBM_SKIP_BBMGR_SKIP_WITH_REEDSOLOMONECC_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_With_ReedSolomonECC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // min(image blocks, device blocks - most bad blocks) + 1.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    virtual void SwapBuff(uint8_t* buf, uint32_t count);
};

#endif
