// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style", with
// the gap's image blocks placed behind the code on the good blocks below the
// device FS start; a gap block that would reach it is placed nowhere and
// taken out of erasing. No test of the FS start block itself: it counts in
// the padding test like any bad block up to the FS start.
#include <stdio.h>

#include "skip/BBMgr_QualcommEFS.h"

class BBMgr_QualcommSkipEFS : public SchemeClass<BBMgr_QualcommSkipEFS, BBMgr_QualcommEFS> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_QualcommSkipEFS: dtor\n";

protected:
    bool PaddingRefused(uint32_t s, char* text, size_t size) override;
    void MapGap(uint32_t s, uint32_t& d, uint32_t& pos) override;
};

bool BBMgr_QualcommSkipEFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    if (BadUpToFsStart(s) <= m_padding_blocks)
        return false;
    snprintf(text, size,
             "There are too many bad blocks before the FS start on the device need:%u blocks of padding on DUT%u \n",
             m_padding_blocks, HostSocketOf(s));
    return true;
}

void BBMgr_QualcommSkipEFS::MapGap(uint32_t s, uint32_t& d, uint32_t& pos)
{
    BadBlockList bad = BadBlocks(s);
    for (uint32_t k = m_code_size; k < m_efs_img_start; k++) {
        if (pos < bad.Count() && bad[pos] == d) {
            // At or above the FS start the list position stays: one step.
            do {
                if (d < m_efs_dev_start)
                    pos++;
                d++;
            } while (pos < bad.Count() && bad[pos] == d);
        }
        m_block_map.Set(s, k, d);
        if (d >= m_efs_dev_start) {
            SelectBlocks(SELECT_ERASE, k, k + 1, false, false);
            m_block_map.Set(s, k, SocketBlockMap::UNMAPPED);
        }
        d++;
    }
}

BB_SCHEME(BBMgr_QualcommSkipEFS, BBMgr_QualcommSkipEFS, 43, "Qualcomm MSM EFS Skip");
