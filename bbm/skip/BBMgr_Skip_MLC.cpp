// "Skip Bad Blocks for MLC": writes nothing of its own. Image block n lands
// on the good block with n good blocks before it; pages 2, 3, 4, 5, 126 and
// 127 of image block 0 are left out on every socket.
#include "BBMgr_Skip_MLC.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip Bad Blocks for MLC";
static const char* _BBFileName = "..\\BBMgr_Skip_MLC.cpp";
static uint32_t _BBUniqueID = 98;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_MLC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_MLC)

static const uint32_t kKeptPages[] = {2, 3, 4, 5, 126, 127, 0xFFFFFFFFu};

BBMgr_Skip_MLC::BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_kept_pages_p(kKeptPages)
{
}

BBMgr_Skip_MLC::BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS, const uint32_t* kept_pages)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_kept_pages_p(kept_pages)
{
}

BBMgr_Skip_MLC::~BBMgr_Skip_MLC() { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_MLC::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC, p); }

void BBMgr_Skip_MLC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_COMMON;
    if (block != 0)
        return;
    for (const uint32_t* k = m_kept_pages_p; *k != 0xFFFFFFFFu; k++) {
        if (*k == page) {
            for (int s = 0; s < MAX_SOCKET_NUM; s++)
                data[s] = 0;
            return;
        }
    }
}
