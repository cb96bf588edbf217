// "Qualcomm MSM6280 EFS style": the layout and placement of "Qualcomm
// MSM6100 EFS style"; a socket is refused when it lists more bad blocks,
// wherever they lie, than the padding between the code and the device FS
// start. A bad FS start block is skipped like any other.
#include <stdio.h>

#include "skip/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public SchemeClass<BBMgr_Qualcomm6280EFS, BBMgr_QualcommEFS> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Qualcomm6280EFS: dtor\n";

protected:
    bool PaddingRefused(uint32_t s, char* text, size_t size) override;
};

bool BBMgr_Qualcomm6280EFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    uint32_t listed = BadBlocks(s).Count();
    if (listed <= m_padding_blocks)
        return false;
    snprintf(text, size, "Reserved block array too small, need:%u blocks on DUT%u \n", listed,
             HostSocketOf(s));
    return true;
}

BB_SCHEME(BBMgr_Qualcomm6280EFS, BBMgr_Qualcomm6280EFS, 56, "Qualcomm MSM6280 EFS style");
