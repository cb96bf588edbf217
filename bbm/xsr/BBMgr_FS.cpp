// "File System style": the reserve is the last m_blk_bad_max blocks of the
// device (from R = device blocks - m_blk_bad_max). Page 0 of block 0, per
// socket, main and spare as one run of bytes:
//   0..7      the image's own bytes
//   8 + 4j    listed bad block j, low 16 bits, u16
//   10 + 4j   its replacement, low 16 bits, u16
//   then      FF to the end of the spare
// Each u16 is little-endian, big-endian on a 16-bit part whose host answers
// HostFlagGet(8) false. Entries stand in list order, one per listed block,
// the reserve's own bad blocks included; entry j's replacement is the
// (j + 1)-th good block from R. Image blocks below R stay in place unless
// listed; the image's block 0 must be good (it carries the map).
#include <stdio.h>
#include <string.h>

#include "SchemeClass.h"
#include "SocketPages.h"
#include "TablePage.h"
#include "dbgcon.h"

class BBMgrFS : public SchemeClass<BBMgrFS, BadBlockMgr> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgrFS: dtor\n";

    // The reserve, the map buffers and the checks; block 0 becomes the
    // required-good area.
    void Initialize() override;
    // A listed block goes to its replacement; the others stay in place below
    // the reserve and move past it above.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Page 0 of image block 0 per socket, with the map from byte 8; every
    // other page the image's.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The framework's checks, then the maps of every socket.
    bool BadBlocksReadNotify() override;

    bool BMPBufferGenerate();

private:
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_fs_page_bytes = 0;
    SocketPages m_fs_map;     // per socket: the map from byte 8, whole-page long
    SocketPages m_fs_page0;   // per socket: page 0 of block 0 as written
};

static const char* const kFile = "BBMgr_FS.cpp";

enum { MAP_START = 8, MAP_ENTRY_BYTES = 4 };

void BBMgrFS::Initialize()
{
    m_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    m_fs_page_bytes = (m_main_words + m_spare_words) * m_dev_word_size;
    m_fs_map.Take(m_api_p, SocketPages::FROM_HOST, m_fs_page_bytes, 0xFF, "Allocation of FS map Failed.");
    m_fs_page0.Take(m_api_p, SocketPages::FROM_HOST, m_fs_page_bytes, 0xFF, "Allocation of FS map page 0 Failed.");

    // Block 0 carries the map: it must be good, whatever the settings say.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        m_BBListed[s] = 0;

    m_usRBAStartNo = m_dev_blocks - m_blk_bad_max;
    char text[80];
    snprintf(text, sizeof(text), "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
             static_cast<int>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(text);
    snprintf(text, sizeof(text), "m_usUBAStartNo=%d", 0);
    m_api_p->EvtLogPost(text);

    const char* fail = 0;
    uint32_t map_entries = m_fs_page_bytes > MAP_START ? (m_fs_page_bytes - MAP_START) / MAP_ENTRY_BYTES : 0;
    if (m_img_blocks > m_dev_blocks)
        fail = "Image blks exceed device blks";
    else if (m_dev_blocks == 0)
        fail = "UBA area exceeds device size.";
    else if (m_blk_bad_max > m_dev_blocks)
        fail = "RBA area exceeds device size.";
    else if (m_usRBAStartNo == 0)
        fail = "UBA start block is in RBA area.";
    if (fail == 0 && m_blk_bad_max > map_entries) {
        // Every listed block takes an entry of the page.
        snprintf(text, sizeof(text), "BB: max allowed %u exceeds the %u map entries of page 0",
                 static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(map_entries));
        fail = text;
    }
    if (fail) {
        Fail(EXC_SETUP, __LINE__, kFile, fail);
        return;
    }

    uint64_t max_bytes = static_cast<uint64_t>(m_dev_blocks - m_usRBABlkAmount) * m_fs_page_bytes * m_pages_per_blk;
    uint32_t max32 = max_bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(max_bytes);
    snprintf(text, sizeof(text), "Max user data size = %u bytes", static_cast<unsigned>(max32));
    m_api_p->EvtLogPost(text);
    UserDataSizeCheck(max32);
}

uint32_t BBMgrFS::NumBlocksProgGet()
{
    uint32_t usable = m_dev_blocks - m_usRBABlkAmount;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgrFS::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t d = img_block < m_usRBAStartNo ? img_block : img_block + m_usRBABlkAmount;
        for (uint32_t i = 0; i < m_BBListed[s]; i++) {
            if (m_BBList[s][i].block == img_block) {
                d = m_BBList[s][i].repl_block;
                break;
            }
        }
        dev_block[s] = d;
    }
}

bool BBMgrFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate()
{
    bool stop = false;
    bool big_endian = m_dev_word_size == 2 && !m_api_p->HostFlagGet(HOST_FLAG_WORD_ORDER);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        BadBlkTable* list = m_BBList[s];
        uint32_t n = m_BBListed[s];
        for (uint32_t i = 0; i < n; i++) {
            if (list[i].block != 0)
                continue;
            char text[64];
            snprintf(text, sizeof(text), "Block 0 for map table is bad on DUT%d.", static_cast<int>(s + 1));
            if (RefuseSocket(s, text, 0))
                stop = true;
            break;
        }
        // Entry j takes the (j + 1)-th good block of the reserve: the offset
        // c grows past each listed block it meets there.
        uint16_t c = 0;
        for (uint32_t j = 0; j < n; j++) {
            uint32_t candidate = m_usRBAStartNo + j;
            for (uint32_t i = 0; i < n; i++)
                if (list[i].block == candidate + c)
                    c++;
            list[j].repl_block = candidate + c;
        }
        // Entry j: the block and its replacement, read from the list as two
        // consecutive u32 list values each and cut to 16 bits.
        static_assert(sizeof(BadBlkTable) == 2 * sizeof(uint32_t), "a list entry is two u32 values");
        const TableField fields[] = {TableList(MAP_START, 2, big_endian ? TABLE_BE : TABLE_LE)};
        TableValues v;
        v.list = list;
        v.list_count = 2 * n;
        v.list_stride = sizeof(uint32_t);
        v.list_mask = 0xFFFF;
        TablePage::Write(m_fs_map.Page(s), m_fs_page_bytes, TABLE_LAYOUT(0xFF, fields), v);
    }
    return stop;
}

void BBMgrFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || page != 0)
        return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* out = m_fs_page0.Page(s);
        memcpy(out, image, m_fs_page_bytes);
        if (m_fs_page_bytes > MAP_START)
            memcpy(out + MAP_START, m_fs_map.Page(s) + MAP_START, m_fs_page_bytes - MAP_START);
        data[s] = out;
    }
}

BB_SCHEME(BBMgr_FS, BBMgrFS, 0x0B, "File System style");
