// "Block 0 Only": programs image block 0 and nothing else.
#ifndef BBM_SKIP_BBMGR_BLOCK0ONLY_H
#define BBM_SKIP_BBMGR_BLOCK0ONLY_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Block0OnlyType() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // min(device blocks, image blocks).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
};

#endif
