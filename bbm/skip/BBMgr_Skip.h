// "Skip Bad Blocks": image block n goes to the n-th good block of each
// socket, counted over the whole device. The image may use every block but
// the worst-case number of bad blocks; sockets with too many bad blocks, a
// bad block 0 or a bad block in the required-good area are refused.
//
// Schemes that skip from a start block of their own derive from this class
// and call the three-argument BlockNumTranslate.
#ifndef BBM_SKIP_BBMGR_SKIP_H
#define BBM_SKIP_BBMGR_SKIP_H

#include "SchemeClass.h"

class BBMgr_Skip : public SchemeClass<BBMgr_Skip, BadBlockMgr> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip: dtor\n";

    // The three-argument form with start 0.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - most bad blocks), unsigned.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // The skip translation from `start`; a result past the device on any
    // socket, active or not, ends with 40.
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start);
};

#endif
