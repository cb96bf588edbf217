// "Skip bad blocks MLC3": writes nothing of its own. Image block n lands on
// the good block with n good blocks before it. While the host programs, a
// page whose m_page_sz_bytes image bytes are all 0xFF is left out on every
// socket: it stays erased. Verify and read see every page.
#include "AlgorithmTypes.h"
#include "SchemeClass.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_MLC3 : public SchemeClass<BBMgr_Skip_MLC3, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_MLC3: dtor\n";

    // The image page, common to all sockets; in a program job a page of all
    // 0xFF (main and spare) gets no data, so it receives no program cycle.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
};

void BBMgr_Skip_MLC3::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                  ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_COMMON;
    SkipBlankProgramPage(data[0], block, page, data);
}

BB_SCHEME(BBMgr_Skip_MLC3, BBMgr_Skip_MLC3, 139, "Skip bad blocks MLC3");
