// "Skip with Check image ECC": writes nothing of its own. Image block 0 is
// device block 0 on every socket; image block n > 0 lands on the block with
// n blocks before it counting block 0 and the good blocks after it. A bad
// block 0 refuses no socket. Erase goes block by block through the scheme.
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

#include <stdio.h>

#include "dbgcon.h"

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

bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify()
{
    bool stop = false;
    uint64_t area_end = static_cast<uint64_t>(m_needed_good_blk_start) + m_needed_good_blk_size;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t k = SocketNumChange(s + 1);
        char text[96];
        text[0] = '\0';
        if (m_BBListed[s] > m_blk_bad_max) {
            snprintf(text, sizeof(text), "To many bad blocks on Skt%u, need:%u blocks", k, m_BBListed[s] + 1);
            m_BBListed[s] = m_blk_bad_max;
        } else {
            for (uint32_t i = 0; i < m_BBListed[s]; i++) {
                uint32_t b = m_BBList[s][i].block;
                if (b != 0 && b >= m_needed_good_blk_start && b < area_end) {
                    snprintf(text, sizeof(text), "Bad block in Required good block area on Skt%u", k);
                    break;
                }
            }
        }
        if (text[0] != '\0' && RefuseSocket(s, text))
            stop = true;
    }
    return stop;
}

int BBMgr_Skip_with_Check_image_ECC::NeedBBMStyleErase() { return 1; }

BB_SCHEME(BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip_with_Check_image_ECC, 254, "Skip with Check image ECC");
