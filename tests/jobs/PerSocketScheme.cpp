/*
 * Hands each of four sockets its own variant of an image page, so that a mix-up between sockets
 * shows in the data. Settings written through PerSocket() are copied into the scheme when
 * Construct builds it; later writes do not reach that instance. PerSocketPage computes the
 * expected page separately, so its pattern and the one in PageDataGet must change together.
 */
#include "PerSocketScheme.h"

#include <string.h>

#include "BadBlockMgr.h"
#include "JobWindows.h"
#include "skip/BBMgr_Skip.h"

namespace jobs {

namespace {

PerSocketSettings g_settings;

class PerSocketSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        PerSocketSkip* s = new (ALIGNED_BUF)
            PerSocketSkip(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->main_words, p->spare_words,
                          p->api_p, static_cast<uint8_t>(p->data_width), p->die_avail_start, p->die_img_start,
                          p->die_avail_end, p->die_img_end, p->dev_avail_size, 0);
        if (s)
            s->m_settings = g_settings;
        return s;
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        // Saved before the loop, which overwrites data[0] with socket 0's own pointer.
        const uint8_t* src = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (unsigned s = 0; s < 4; s++) {
            // A null source page leaves all four sockets without data; the default left_out of -1
            // matches no socket.
            if (src == nullptr ||
                (m_settings.left_out == static_cast<int>(s) && m_settings.left_out_block == block)) {
                data[s] = nullptr;
                continue;
            }
            // The buffers are members because the caller keeps pointers into them after the
            // return; the next call overwrites their contents.
            m_buf[s].assign(src, src + m_page_sz_bytes);
            for (uint32_t i = 3; i < m_mainarea_sz_bytes; i += 4)
                m_buf[s][i] = static_cast<uint8_t>(0x50 + s);
            data[s] = m_buf[s].data();
        }
    }
    int ErrorBitsAllowedPerSector(int) override { return m_settings.page_allowance; }
    int TotallyErrorBitsAllowedInBlock(int) override { return m_settings.block_budget; }

private:
    PerSocketSettings m_settings;
    std::vector<uint8_t> m_buf[4];
};

bool QueryPerSocket(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    return BadBlockMgr::AnswerQuery(q, answer, "Test: skip with data per socket", kPerSocketSchemeId,
                                    "PerSocketScheme.cpp", PerSocketSkip::Construct);
}

}  // namespace

PerSocketSettings& PerSocket() { return g_settings; }

void RegisterPerSocketScheme() { BadBlockMgr::AddBBScheme(QueryPerSocket); }

// Ignores left_out: for s = 2, bytes 3, 7 and so on up to 2047 become 0x52, and the spare area
// stays 0xFF.
std::vector<uint8_t> PerSocketPage(uint32_t b, uint32_t p, unsigned s)
{
    std::vector<uint8_t> page = StampPage(b, p);
    for (uint32_t i = 3; i < kMainBytes; i += 4)
        page[i] = static_cast<uint8_t>(0x50 + s);
    return page;
}

}  // namespace jobs
