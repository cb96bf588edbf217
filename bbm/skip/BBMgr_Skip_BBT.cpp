// "Skip BBT": image block 0 (device block 0 of each socket) holds the map of
// the N = device blocks - most bad blocks image blocks, per socket:
//   page p < L      main area: entries p*H .. p*H + H - 1
//   page L          main area: entries L*H .. N - b - 1 from byte 0, then 0xFF
//   pages after L   0xFF
//   every spare area 0xFF
// each entry u16 big-endian, the device block of that image block on the
// socket; H = main bytes / 2, L = N / H, b = the socket's listed bad blocks.
// Every other image block skips bad blocks from device block 0. Image
// blocks from "Special partition end block" on are not programmed.
#include "SchemeClass.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

// A map page: its entries, u16 big-endian from byte 0, 0xFF after them.
static const TableField kMapFields[] = {
    TableList(0, 2, TABLE_BE),
};
static const TableLayout kMapLayout = TABLE_LAYOUT(0xFF, kMapFields);

class BBMgr_Skip_BBT : public SchemeClass<BBMgr_Skip_BBT, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = nullptr;
    using SchemeClass::SchemeClass;

    void Initialize() override;
    // The base checks, then the maps of the current devices.
    bool BadBlocksReadNotify() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;

    // The maps alone, without the checks.
    void mapblock();

private:
    uint16_t m_special_end = 0;
    uint32_t m_map_entries = 0;
    SocketBlockMap m_block_map;
    SocketPages m_map_page;
};

// Room the page buffers keep past the page.
enum { MAP_PAGE_SLACK = 100 };


// Its own line is the skip's, which BBMgr_Skip's destructor prints.
void BBMgr_Skip_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_map_entries = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    m_special_end = static_cast<uint16_t>(SettingGet("Special partition end block", m_dev_blocks));
    SelectBlocks(SELECT_PROGRAM, m_special_end, m_dev_blocks, false, false);
    SelectBlocks(SELECT_PROGRAM, 0, 1, true);
    m_block_map.Take(m_api_p, m_map_entries + 1);
    m_map_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes + MAP_PAGE_SLACK, 0xFF);
}

void BBMgr_Skip_BBT::mapblock()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        m_block_map.Clear(s);
        for (uint32_t i = 0; i < m_map_entries; i++) {
            uint64_t dev = SkipPlace(s, i, 0);
            m_block_map.Set(s, i, dev < m_dev_blocks ? static_cast<uint16_t>(dev) : 0xFFFFu);
        }
    }
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return stop;
}

void BBMgr_Skip_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || !m_map_page.Exists())
        return;
    uint32_t per_page = m_mainarea_sz_bytes / 2;
    if (per_page == 0)
        return;
    uint32_t full_pages = m_map_entries / per_page;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t first = page * per_page;
        uint32_t count = 0;
        if (page < full_pages) {
            count = per_page;
        } else if (page == full_pages) {
            // The last b entries of the range are left out; a socket that
            // lists more bad blocks than the page's entries leaves it empty.
            uint32_t rest = m_map_entries - first;
            uint32_t listed = BadBlocks(s).Count();
            count = listed < rest ? rest - listed : 0;
        }
        const uint32_t* row = m_block_map.Row(s);
        TableValues v;
        v.list = row && count ? row + first : 0;
        v.list_count = row ? count : 0;
        TablePage::Write(m_map_page.Page(s), m_page_sz_bytes, kMapLayout, v);
    }
    m_map_page.Hand(mode, data);
}

BB_SCHEME(BBMgr_Skip_BBT, BBMgr_Skip_BBT, 247, "Skip BBT");
