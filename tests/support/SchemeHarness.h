// Drives a bad-block scheme the way the NAND algorithm does, without the
// engine: set-up, a power-up's bad-block reports, translation and page data.
//
//   testsupport::SchemeHarness h(testsupport::SchemeGeometry::Small());
//   h.Host().Set("Bad Block Marker Offset", 2);
//   BadBlockMgr* s = h.Build(60);                  // Construct .. NewImageDataNotify
//   bool stop = h.PowerUp({{2, 3}, {}, {}, {0}});   // bad blocks per socket index
//   auto dev = h.Translate(2);                     // device block per socket
//   ImagePageInfo win = h.Window(0, 4);            // stamped image blocks 0..3
//   auto pd = h.Page(1, 0, win);
//
// The harness owns a fresh module state: LM_Phapi's globals, the buffer
// pool and the registry are reset, its own register bus is installed (the
// active-socket mask is set with SetActiveSockets) and its recording host is
// registered. Fatal errors arrive as testsupport::HostFault.
#ifndef TESTS_SUPPORT_SCHEMEHARNESS_H
#define TESTS_SUPPORT_SCHEMEHARNESS_H

#include <stdint.h>

#include <array>
#include <map>
#include <vector>

#include "BBSchemeRegistry.h"
#include "BadBlockMgr.h"
#include "FakeFlashProgAPI.h"
#include "FakeRegBus.h"
#include "LM_Phapi.h"
#include "OnFlashFields.h"

namespace testsupport {

// The values of BB_SCHEME_PARAMS.
struct SchemeGeometry {
    uint32_t dev_blocks = 64;
    uint32_t img_blocks = 32;
    uint32_t pages_per_blk = 4;
    uint32_t blk_bad_max = 8;
    uint32_t main_words = 1024;
    uint32_t spare_words = 32;
    uint32_t data_width = 16;
    uint32_t die_avail_start = 0;
    uint32_t die_img_start = 0;
    uint32_t die_avail_end = 0;
    uint32_t die_img_end = 0;
    uint32_t dev_avail_size = 0;

    // A few blocks of the built-in device's page form: quick tests.
    static SchemeGeometry Small() { return SchemeGeometry(); }
    // The built-in device: 4096 blocks of 64 pages, 1024 + 32 words, x16.
    static SchemeGeometry Device()
    {
        SchemeGeometry g;
        g.dev_blocks = 4096;
        g.img_blocks = 4096;
        g.pages_per_blk = 64;
        g.blk_bad_max = 80;
        return g;
    }
    // Another page form on a small device: main/spare words and bus width.
    static SchemeGeometry Page(uint32_t main_words, uint32_t spare_words, uint32_t data_width)
    {
        SchemeGeometry g;
        g.main_words = main_words;
        g.spare_words = spare_words;
        g.data_width = data_width;
        return g;
    }
    uint32_t PageBytes() const { return (main_words + spare_words) * (data_width / 8); }
};

class SchemeHarness {
public:
    explicit SchemeHarness(const SchemeGeometry& g = SchemeGeometry()) : m_geo(g), m_prev_bus(&TheBus())
    {
        LM_Phapi::ResetGlobals();
        RegBusInstall(&m_bus);
        LM_Phapi::LMRegisterAPI(&m_host);
        BBSchemeRegistryInit();
        m_host.lookups.clear();
    }
    ~SchemeHarness()
    {
        try {
            Destroy();
        } catch (...) {
        }
        LM_Phapi::ResetGlobals();
        RegBusInstall(m_prev_bus);
    }
    SchemeHarness(const SchemeHarness&) = delete;
    SchemeHarness& operator=(const SchemeHarness&) = delete;

    FakeFlashProgAPI& Host() { return m_host; }
    FakeRegBus& Bus() { return m_bus; }
    SchemeGeometry& Geometry() { return m_geo; }
    // Bit s: socket index s takes part (ActiveDUTMaskGet).
    void SetActiveSockets(uint8_t mask) { m_bus.SetActiveDutMask(mask); }
    // Pool blocks in use (LM_Phapi's buffer pool).
    uint32_t PoolBlocks() const { return pPSCurPtrNum; }

    BadBlockMgr::BB_SCHEME_PARAMS Params()
    {
        BadBlockMgr::BB_SCHEME_PARAMS p;
        p.dev_blocks = m_geo.dev_blocks;
        p.img_blocks = m_geo.img_blocks;
        p.pages_per_blk = m_geo.pages_per_blk;
        p.blk_bad_max = m_geo.blk_bad_max;
        p.main_words = m_geo.main_words;
        p.spare_words = m_geo.spare_words;
        p.api_p = &m_host;
        p.data_width = m_geo.data_width;
        p.die_avail_start = m_geo.die_avail_start;
        p.die_img_start = m_geo.die_img_start;
        p.die_avail_end = m_geo.die_avail_end;
        p.die_img_end = m_geo.die_img_end;
        p.dev_avail_size = m_geo.dev_avail_size;
        return p;
    }

    // "Bad block handling type" = id, then BadBlockMgr::Construct only.
    BadBlockMgr* Construct(uint32_t id)
    {
        Destroy();
        m_host.Set("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        m_scheme = BadBlockMgr::Construct(&p, nullptr);
        return m_scheme;
    }
    // The algorithm's set-up: Construct, GetBadBlockMarkOffset, Initialize,
    // NewImageDataNotify.
    BadBlockMgr* Build(uint32_t id)
    {
        Construct(id);
        if (m_scheme == nullptr)
            return nullptr;
        m_mark_offset = m_scheme->GetBadBlockMarkOffset();
        m_scheme->Initialize();
        m_scheme->NewImageDataNotify();
        return m_scheme;
    }
    BadBlockMgr* Scheme() { return m_scheme; }
    // GetBadBlockMarkOffset's answer at set-up.
    uint32_t MarkOffset() const { return m_mark_offset; }

    // A power-up's reports: bad[s] lists the bad blocks of socket index s.
    // NewDevicesNotify, ReportBadBlock per bad block in ascending block order
    // with its socket mask, ReportBackBadBlock, PostBadBlockInfo, then the
    // answer of BadBlocksReadNotify (true: stop the job).
    bool PowerUp(const std::vector<std::vector<uint32_t>>& bad)
    {
        std::map<uint32_t, uint16_t> info;
        for (size_t s = 0; s < bad.size() && s < 4; s++)
            for (uint32_t b : bad[s])
                info[b] = static_cast<uint16_t>(info[b] | (1u << s));
        m_scheme->NewDevicesNotify();
        for (std::map<uint32_t, uint16_t>::const_iterator it = info.begin(); it != info.end(); ++it)
            report_results.push_back(m_scheme->ReportBadBlock(it->second, it->first));
        std::vector<uint8_t> array(m_geo.dev_blocks, 0);
        for (std::map<uint32_t, uint16_t>::const_iterator it = info.begin(); it != info.end(); ++it)
            if (it->first < array.size())
                array[it->first] = static_cast<uint8_t>(it->second);
        m_scheme->ReportBackBadBlock(array.data());
        m_scheme->PostBadBlockInfo();
        return m_scheme->BadBlocksReadNotify();
    }
    std::vector<int> report_results;   // every ReportBadBlock answer

    // As the algorithm asks: all four preset to the image block first.
    std::array<uint32_t, 4> Translate(uint32_t img_block)
    {
        std::array<uint32_t, 4> dev = {{img_block, img_block, img_block, img_block}};
        m_scheme->BlockNumTranslate(img_block, dev.data());
        return dev;
    }

    // The stamped page of image block b, page p: bytes 0..1 the block and
    // 2..3 the page (big-endian), then (i + b + p) & 0xFF at byte i.
    std::vector<uint8_t> StampedPage(uint32_t b, uint32_t p) const
    {
        std::vector<uint8_t> page(m_geo.PageBytes());
        for (size_t i = 0; i < page.size(); i++)
            page[i] = static_cast<uint8_t>(i + b + p);
        if (page.size() >= 4) {
            putBe16(page.data(), 0, static_cast<uint16_t>(b));
            putBe16(page.data(), 2, static_cast<uint16_t>(p));
        }
        return page;
    }
    // A window over image blocks blk_start .. blk_start + blk_count - 1 of a
    // stamped image; only these blocks exist in memory. The window stays
    // valid until the next call.
    ImagePageInfo Window(uint32_t blk_start, uint32_t blk_count)
    {
        uint64_t block_bytes = static_cast<uint64_t>(m_geo.pages_per_blk) * m_geo.PageBytes();
        m_window.assign(static_cast<size_t>(block_bytes * blk_count), 0);
        for (uint32_t b = 0; b < blk_count; b++)
            for (uint32_t p = 0; p < m_geo.pages_per_blk; p++) {
                std::vector<uint8_t> page = StampedPage(blk_start + b, p);
                std::copy(page.begin(), page.end(),
                          m_window.begin() + static_cast<long>(b * block_bytes + p * page.size()));
            }
        ImagePageInfo w = ImagePageInfo();
        uint64_t off = blk_start * block_bytes;
        w.beg_data_p = m_window.data();
        w.end_data_p = m_window.empty() ? m_window.data() : m_window.data() + m_window.size() - 1;
        w.img_offset_lo = static_cast<uint32_t>(off);
        w.img_offset_hi = static_cast<uint32_t>(off >> 32);
        w.blk_start = blk_start;
        w.blk_count = blk_count;
        w.seek_pos = IMG_SEEK_USE_OFFSET;
        return w;
    }

    struct PageData {
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
    };
    PageData Page(uint32_t block, uint32_t page, ImagePageInfo& win)
    {
        PageData pd;
        pd.mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; s++)
            pd.data[s] = nullptr;
        m_scheme->PageDataGet(block, page, pd.mode, pd.data, win);
        return pd;
    }

    // BadBlockMgr::DeleteObj of the scheme, when one exists.
    void Destroy()
    {
        if (m_scheme) {
            BadBlockMgr* s = m_scheme;
            m_scheme = nullptr;
            s->DeleteObj();
        }
    }

private:
    SchemeGeometry m_geo;
    FakeRegBus m_bus;
    FakeFlashProgAPI m_host;
    RegBus* m_prev_bus;
    BadBlockMgr* m_scheme = nullptr;
    uint32_t m_mark_offset = 0;
    std::vector<uint8_t> m_window;
};

}  // namespace testsupport

#endif
