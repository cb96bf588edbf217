// "Skip Bad Blocks for MLC": writes nothing of its own. Image block n lands
// on the good block with n good blocks before it; pages 2, 3, 4, 5, 126 and
// 127 of image block 0 are left out on every socket.
#include "BBMgr_Skip_MLC.h"

static const uint32_t kKeptPages[] = {2, 3, 4, 5, 126, 127, 0xFFFFFFFFu};

BBMgr_Skip_MLC::BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_kept_pages_p(kKeptPages)
{
}

BBMgr_Skip_MLC::BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS, const uint32_t* kept_pages)
    : SchemeClass(BB_SCHEME_CTOR_ARGS), m_kept_pages_p(kept_pages)
{
}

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

BB_SCHEME(BBMgr_Skip_MLC, BBMgr_Skip_MLC, 98, "Skip Bad Blocks for MLC");
