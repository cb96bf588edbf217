// "Skip with Check image ECC": image block 0 stays on device block 0, good or
// not; every other image block skips bad blocks.
#ifndef BBM_SKIP_BBMGR_SKIP_WITH_CHECK_IMAGE_ECC_H
#define BBM_SKIP_BBMGR_SKIP_WITH_CHECK_IMAGE_ECC_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_with_Check_image_ECC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    // The base checks without the block-0 test.
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override;
};

#endif
