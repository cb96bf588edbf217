// "MTK Android Nand Writer 6516": image blocks 0 .. m_marker_block - 1 skip
// bad blocks from device block 0; image block m_marker_block (the last one
// programmed) is the marker block, written to device block m_dev_blocks - 1
// of every socket, P pages:
//   pages 0, 1, P-4, P-2  marker page, common to all sockets:
//       0..40     "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its zero byte
//       main + 2 * "BB: mark position"   0x00 (position 24 unless set)
//       all other bytes 0xFF; on a 16-bit bus bytes 0..41 swapped in pairs
//   page P-1   per socket: its bad blocks, u32 big-endian each, in list
//              order from byte 0; 0x00 after them
//   others     0xFF
// The pages are built here, never in the image window. A socket whose last
// data block would reach the marker's device block is refused.
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_MTK6516 : public SchemeClass<BBMgr_MTK6516, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_MTK6516: dtor\n";
    using SchemeClass::SchemeClass;

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - most bad blocks) + 1: the marker block.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override;

    // The marker block on the last device block; any other image block by
    // the skip, failing the job only for an active socket still in it.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    // Swaps the bytes of each pair whose first index is below count.
    virtual void SwapBuff(uint8_t* buf, uint32_t count);

    static const char MARK[];

private:
    bool IsMarkerPage(uint32_t page) const;

    uint32_t m_marker_block = 0;
    bool m_bSetBBTable = false;
    uint32_t m_mark_pos = 24;   // "BB: mark position" until Initialize reads it
    SocketPages m_bb_list_page;   // per socket, the list page
    SocketPages m_own_pages;      // page 0: the marker page, page 1: all 0xFF
};

static const char* const kFile = "BBMgr_MTK_Android_NAND_6516.cpp";

const char BBMgr_MTK6516::MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

enum {
    MARK_BYTES = 41,                   // the text and its zero byte
    DEFAULT_MARK_POS = 24,
    MARK_POS_DEFAULT_CODE = 0x0FFFFFFF,
    OWN_MARKER = 0,
    OWN_BLANK = 1
};

// The marker page: the text and its zero byte, and a 0x00 at the byte slot
// SLOT_MARK_AT names (main + 2 * "BB: mark position").
enum { SLOT_MARK_AT = 0 };
static const TableField kMarkerFields[] = {
    TableText(0, BBMgr_MTK6516::MARK, MARK_BYTES),
    TableConst(0, 1, 0x00, TABLE_BE, SLOT_MARK_AT),
};
static const TableLayout kMarkerLayout = TABLE_LAYOUT(0xFF, kMarkerFields);

// The list page: the socket's bad blocks, u32 big-endian, from byte 0.
static const TableField kListFields[] = {
    TableList(0, 4, TABLE_BE),
};
static const TableLayout kListLayout = TABLE_LAYOUT(0x00, kListFields);

void BBMgr_MTK6516::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t v = SettingGet("BB: mark position", DEFAULT_MARK_POS);
    m_mark_pos = v == static_cast<uint32_t>(MARK_POS_DEFAULT_CODE) ? static_cast<uint32_t>(DEFAULT_MARK_POS) : v;
    // The zero byte lies in the spare area, two bytes a position.
    if (m_mark_pos >= m_spare_sz_bytes / 2 || m_page_sz_bytes < MARK_BYTES + 1) {
        Fail(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"BB: mark position\"");
        return;
    }
    m_bb_list_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0x00);

    // The marker page, once: it is the same on every socket and every scan.
    m_own_pages.Take(m_api_p, SocketPages::FROM_HEAP, m_page_sz_bytes, 0xFF);
    TableValues marker;
    marker.slot[SLOT_MARK_AT] = m_mainarea_sz_bytes + 2 * m_mark_pos;
    TablePage::Write(m_own_pages.Page(OWN_MARKER), m_page_sz_bytes, kMarkerLayout, marker);
    if (m_dev_word_size == 2)
        SwapBuff(m_own_pages.Page(OWN_MARKER), MARK_BYTES);
    m_own_pages.Fill(OWN_BLANK, 0xFF);

    m_marker_block = NumBlocksProgGet() - 1;
    SelectBlocks(SELECT_PROGRAM, m_marker_block, m_marker_block + 1, true);
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_MTK6516::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    if (img_block == m_marker_block) {
        for (int s = 0; s < MAX_SOCKET_NUM; s++)
            dev_block[s] = m_dev_blocks - 1;
        return;
    }
    SkipTranslate(img_block, dev_block, start, false);
}

uint32_t BBMgr_MTK6516::NumBlocksProgGet() { return SkipBlocksProg() + 1; }

uint32_t BBMgr_MTK6516::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_MTK6516::IsMarkerPage(uint32_t page) const
{
    uint32_t n = m_pages_per_blk;
    return page == 0 || page == 1 || (n >= 4 && page == n - 4) || (n >= 2 && page == n - 2);
}

void BBMgr_MTK6516::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                ImagePageInfo& win)
{
    if (block != m_marker_block || !m_own_pages.Exists()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        mode = DATA_MODE_COMMON;
        return;
    }
    if (page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (page == m_pages_per_blk - 1) {
        if (!m_bSetBBTable) {
            // No scan yet: nothing to list.
            BadBlockMgr::PageDataGet(block, page, mode, data, win);
            mode = DATA_MODE_COMMON;
            return;
        }
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
            TableValues list;
            BadBlocksAsList(s, list);
            TablePage::Write(m_bb_list_page.Page(s), m_bb_list_page.Bytes(), kListLayout, list);
        }
        m_bb_list_page.Hand(mode, data);
        return;
    }
    mode = DATA_MODE_COMMON;
    uint8_t* p = m_own_pages.Page(IsMarkerPage(page) ? OWN_MARKER : OWN_BLANK);
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = p;
}

bool BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = false;
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", MARK);
    // The last data block must stay below the marker's device block.
    if (!stop && m_marker_block > 0 && RefuseUnplaceable(m_marker_block - 1, 0, m_dev_blocks - 1))
        stop = true;
    for (uint32_t s = 0; !stop && s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s))
            continue;
        if (BadBlocks(s).Count() > m_page_sz_bytes / 4)
            stop = RefuseSocketFor(s, "Bad block list does not fit one page");
    }
    m_bSetBBTable = true;
    dbgprintf("m_bSetBBTable = %d\n", 1);
    return stop;
}

int BBMgr_MTK6516::NeedBBMStyleErase() { return 1; }

void BBMgr_MTK6516::SwapBuff(uint8_t* buf, uint32_t count) { SwapBytePairs(buf, count); }

BB_SCHEME(BBMgr_MTK_Android_NAND_6516, BBMgr_MTK6516, 238, "MTK Android Nand Writer 6516");
