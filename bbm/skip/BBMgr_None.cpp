// "None": image block n is device block n on every socket. The bad blocks
// are listed in the event log like any scheme's, and no socket is refused,
// so a bad block receives its image block like any other. "Bad Block Marker
// Offset" 1 moves the algorithm's mark offset to 48 on a page of 2048 main
// words; 1 on any other page is refused.
#include "SchemeClass.h"

class BBMgr_None : public SchemeClass<BBMgr_None, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_None: dtor\n";

    BBMgr_None(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS) { LargePageMarkOffsetSet(48); }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        for (int s = 0; s < 4; s++)
            dev_block[s] = img_block;
    }
    // The smaller of the image and the device.
    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    // The whole image.
    uint32_t NumBlocksReadGet() override { return m_img_blocks; }
    // No socket is refused for its bad blocks.
    bool BadBlocksReadNotify() override { return false; }
};

BB_SCHEME(BBMgr_None, BBMgr_None, 0, "None");
