// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style", with
// the gap's image blocks placed behind the code on the good blocks below the
// device FS start; a gap block that would reach it is placed nowhere and
// taken out of erasing. No test of the FS start block itself: it counts in
// the padding test like any bad block up to the FS start.
#include "skip/BBMgr_QualcommEFS.h"

class BBMgr_QualcommSkipEFS : public SchemeClass<BBMgr_QualcommSkipEFS, BBMgr_QualcommEFS> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_QualcommSkipEFS: dtor\n";

protected:
    bool PaddingRefused(uint32_t s, char* text, size_t size) override;
    void MapGap(uint32_t s, uint32_t& d, uint32_t& pos) override;
};

#include <stdio.h>

#include "dbgcon.h"

bool BBMgr_QualcommSkipEFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    if (BadUpToFsStart(s) <= m_padding_blocks)
        return false;
    snprintf(text, size,
             "There are too many bad blocks before the FS start on the device need:%u blocks of padding on DUT%u \n",
             m_padding_blocks, SocketNumChange(s + 1));
    return true;
}

void BBMgr_QualcommSkipEFS::MapGap(uint32_t s, uint32_t& d, uint32_t& pos)
{
    const BadBlkTable* list = m_BBList[s];
    uint32_t listed = Listed(s);
    for (uint32_t k = m_code_size; k < m_efs_img_start; k++) {
        if (pos < listed && list[pos].block == d) {
            // At or above the FS start the list position stays: one step.
            do {
                if (d < m_efs_dev_start)
                    pos++;
                d++;
            } while (pos < listed && list[pos].block == d);
        }
        m_block_map.Set(s, k, d);
        if (d >= m_efs_dev_start) {
            m_api_p->BlockSelectSet(0, k, false);
            m_block_map.Set(s, k, SocketBlockMap::UNMAPPED);
        }
        d++;
    }
}

BB_SCHEME(BBMgr_QualcommSkipEFS, BBMgr_QualcommSkipEFS, 43, "Qualcomm MSM EFS Skip");
