// "Skip Bad Blocks within PrivateArea": the whole-device skip that programs
// at most "Blocks of Private Area" image blocks, on large-page devices.
#ifndef BBM_SKIP_BBMGR_SKIP_PRIVATEAREA_H
#define BBM_SKIP_BBMGR_SKIP_PRIVATEAREA_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_PRA : public BBMgr_Skip {
public:
    BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_PRA() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // min(image blocks, "Blocks of Private Area").
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

private:
    uint32_t m_pra_blocks;
};

#endif
