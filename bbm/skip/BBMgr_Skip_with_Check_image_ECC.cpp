// "Skip with Check image ECC": writes nothing of its own. Image block 0 is
// device block 0 on every socket; image block n > 0 lands on the block with
// n blocks before it counting block 0 and the good blocks after it. A bad
// block 0 refuses no socket. Erase goes block by block through the scheme.
#include <stdio.h>

#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public SchemeClass<BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_with_Check_image_ECC: dtor\n";

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    // The base checks without the block-0 test.
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override;
};

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    if (img_block == 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; s++)
            dev_block[s] = 0;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(img_block, dev_block, start);
}

// The standard checks, but a bad block 0 is not refused.
bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() { return RefuseByListRules(false); }

int BBMgr_Skip_with_Check_image_ECC::NeedBBMStyleErase() { return 1; }

BB_SCHEME(BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip_with_Check_image_ECC, 254, "Skip with Check image ECC");
