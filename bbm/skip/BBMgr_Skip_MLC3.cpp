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
    // The host says on every call which operation runs.
    const uint32_t* op = m_api_p->OpInfoGet();
    if (op == 0 || op[0] != HOST_OP_PROGRAM || data[0] == 0)
        return;
    const uint8_t* p = data[0];
    for (uint32_t i = 0; i < m_page_sz_bytes; i++)
        if (p[i] != 0xFF)
            return;
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = 0;
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", block, page);
}

BB_SCHEME(BBMgr_Skip_MLC3, BBMgr_Skip_MLC3, 139, "Skip bad blocks MLC3");
