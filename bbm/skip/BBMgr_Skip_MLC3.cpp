// "Skip bad blocks MLC3": writes nothing of its own. Image block n lands on
// the good block with n good blocks before it. While the host programs, a
// page whose m_page_sz_bytes image bytes are all 0xFF is left out on every
// socket: it stays erased. Verify and read see every page.
#include "BBMgr_Skip_MLC3.h"

#include "AlgorithmTypes.h"
#include "dbgcon.h"

static const char* _BBSchemeName = "Skip bad blocks MLC3";
static const char* _BBFileName = "..\\BBMgr_Skip_MLC3.cpp";
static uint32_t _BBUniqueID = 139;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_MLC3::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_MLC3)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

BadBlockMgr* BBMgr_Skip_MLC3::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC3, p); }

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
