// "BBM_ReadBack": writes nothing of its own. The window is device blocks
// m_chip_start .. m_chip_start + m_read_count - 1:
//   in place:  image block b is device block b; only window blocks are read
//   moved:     image block i is device block m_chip_start + i, i < m_read_count
// A block bad on any socket gives no data on every socket unless "BBM RB:
// Read Bad Blocks" is set. Its mark map, when "BBM RB: BB Mark Style" S is
// set, has m_spare_words + 10 entries: 0 .. L - 1 skip, entry L = S, L + 1
// .. m_spare_words end, L = "BBM RB: BB Mark Location".
#include <stdio.h>
#include <string.h>

#include "BBmarkMap.h"
#include "SchemeClass.h"
#include "dbgcon.h"

class BBMgr_ReadBack : public SchemeClass<BBMgr_ReadBack, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_ReadBack: dtor\n";
    using SchemeClass::SchemeClass;

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Common to every socket: what PageDataGetRead gives.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // NULL for a page outside the window or of a block bad on any socket.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    // No socket is ever refused.
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    // The device block image block `img_block` is read from.
    uint32_t DeviceBlockOf(uint32_t img_block) const { return m_move_blocks ? img_block + m_chip_start : img_block; }

    // Initialize reads the settings.
    bool m_read_bad_blocks = false;
    bool m_move_blocks = false;
    uint32_t m_chip_start = 0;
    uint32_t m_read_count = 0;
    bool m_default_mark = true;
    SpecialBBmarkMap m_mark_map;
};

static const char* const kFile = "BBMgr_ReadBack.cpp";

enum { MARK_MAP_EXTRA = 10, FRAME_MARKS = 58 };

void BBMgr_ReadBack::Initialize()
{
    char frame[FRAME_MARKS + 4];
    m_api_p->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
    frame[0] = '\n';
    memset(frame + 1, '!', FRAME_MARKS);
    frame[FRAME_MARKS + 1] = '\n';
    frame[FRAME_MARKS + 2] = '\0';
    m_api_p->EvtLogPost(frame);
    m_api_p->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    m_api_p->EvtLogPost("If you machine get dead while read or verify, Please ask Brevant Algo Engineer\n");
    m_api_p->EvtLogPost("wether the algo had handled the NULL return of data_p of PageDataGet() and "
                        "PageDataGetRead() properly\n");
    m_api_p->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
    memset(frame, '!', FRAME_MARKS);
    frame[FRAME_MARKS] = '\n';
    frame[FRAME_MARKS + 1] = '\n';
    frame[FRAME_MARKS + 2] = '\0';
    m_api_p->EvtLogPost(frame);

    BadBlockMgr::Initialize();

    m_read_bad_blocks = false;
    m_move_blocks = false;
    m_chip_start = 0;
    m_read_count = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    m_default_mark = true;

    m_read_bad_blocks = SettingGet("BBM RB: Read Bad Blocks", 0) != 0;
    m_move_blocks = SettingGet("BBM RB: Move Read Blocks", 0) != 0;
    // A start past the blocks read is adjusted to 0, as the event log says.
    uint32_t v = SettingGet("BBM RB: Read Chip Blocks From", 0);
    m_chip_start = v < (m_move_blocks ? m_dev_blocks : m_read_count) ? v : 0;
    v = SettingGet("BBM RB: Total Read Blocks", 0);
    // Sums in 64 bits: a count near 2^32 must not wrap into the device.
    uint64_t end = static_cast<uint64_t>(m_chip_start) + v;
    if (m_move_blocks) {
        if (v != 0 && v <= m_img_blocks && end <= m_dev_blocks)
            m_read_count = v;
        else
            m_read_count = m_dev_blocks - m_chip_start;
        if (m_read_count > m_img_blocks)
            m_read_count = m_img_blocks;
    } else {
        if (v != 0 && end <= m_read_count)
            m_read_count = v;
        else
            m_read_count = m_read_count - m_chip_start;
    }

    uint32_t style = 0;
    if (m_api_p->SFValueGet("BBM RB: BB Mark Style", &style)) {
        m_default_mark = style == 0;
        if (style != 0) {
            // Only the codes that compare a part of a value name a mark:
            // any other would leave factory bad blocks unseen.
            if (style < BBMARK_CODE_WORD_AND || style > BBMARK_CODE_HIBYTE_OR) {
                m_default_mark = true;
                Fail(EXC_SETUP, __LINE__, kFile, "'BBM RB: BB Mark Style' has bad value");
                return;
            }
            uint32_t loc = 0;
            if (!m_api_p->SFValueGet("BBM RB: BB Mark Location", &loc)) {
                m_default_mark = true;
                Fail(EXC_SETUP, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
                return;
            }
            if (loc >= m_spare_words) {
                m_default_mark = true;
                Fail(EXC_SETUP, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
                return;
            }
            m_mark_map.Release(m_api_p);
            m_mark_map.Create(m_api_p, m_spare_words + MARK_MAP_EXTRA);
            m_mark_map.Set(loc, static_cast<uint16_t>(style));
            for (uint32_t i = loc + 1; i <= m_spare_words; i++)
                m_mark_map.Set(i, BBMARK_CODE_END);
            char line[96];
            snprintf(line, sizeof(line), "BB mark located at #%uth of spare area, style is 0x%X\n", loc, style);
            m_api_p->EvtLogPost(line);
        }
    }

    m_api_p->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    m_api_p->EvtLogPost("This BBM will work as below information: \n");
    if (m_read_bad_blocks) {
        m_api_p->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        m_api_p->EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        m_api_p->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    uint32_t first = m_chip_start;
    uint32_t last = m_chip_start + m_read_count - 1;
    char line[160];
    snprintf(line, sizeof(line),
             "Only blocks #%uth ~ #%uth of the chip will be read and other location of the image file is "
             "meaningless\n",
             first, last);
    m_api_p->EvtLogPost(line);
    if (m_move_blocks)
        snprintf(line, sizeof(line), "#%uth ~ #%uth blocks of the chip will located from 0th ~ #%uth blocks of the "
                 "image file.\n", first, last, m_read_count - 1);
    else
        snprintf(line, sizeof(line), "#%uth ~ #%uth blocks of the chip will located at the same location of the "
                 "image file.\n", first, last);
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
                        "been over range!\n");
}

void BBMgr_ReadBack::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    uint32_t dev = DeviceBlockOf(img_block);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = dev;
        if (!m_read_bad_blocks && IsListed(s, dev)) {
            dev_block[s] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%u, block #%u\n", s, img_block);
        }
    }
}

uint32_t BBMgr_ReadBack::NumBlocksProgGet()
{
    if (m_move_blocks)
        return m_read_count;
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ReadBack::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& win)
{
    mode = DATA_MODE_COMMON;
    uint8_t* p = 0;
    PageDataGetRead(block, page, p, win);
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = p;
}

void BBMgr_ReadBack::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    data = 0;
    uint64_t page_bytes = m_page_sz_bytes;
    uint64_t offset = (static_cast<uint64_t>(block) * m_pages_per_blk + page) * page_bytes;
    uint64_t win_off = (static_cast<uint64_t>(win.img_offset_hi) << 32) | win.img_offset_lo;
    if (win.beg_data_p == 0 || win.end_data_p < win.beg_data_p || page_bytes == 0 || offset < win_off ||
        offset + page_bytes - 1 - win_off > static_cast<uint64_t>(win.end_data_p - win.beg_data_p)) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    uint8_t* p = win.beg_data_p + static_cast<size_t>(offset - win_off);

    if (!m_move_blocks) {
        if (block < m_chip_start || static_cast<uint64_t>(block) >= static_cast<uint64_t>(m_chip_start) + m_read_count) {
            if (page == 0)
                dbgprintf("PageDataGetRead Block #%u over range A\n", block);
            return;
        }
    } else if (block >= m_read_count) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%u over range B\n", block);
        return;
    }
    if (!m_read_bad_blocks) {
        uint32_t dev = DeviceBlockOf(block);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
            if (IsListed(s, dev)) {
                if (page == 0)
                    dbgprintf("PageDataGetRead Bad block at dut #%u, block #%u\n", s, block);
                return;
            }
        }
    }
    data = p;
}

bool BBMgr_ReadBack::BadBlocksReadNotify() { return false; }

int BBMgr_ReadBack::HasSpecialBBmark() { return !m_default_mark && m_mark_map.Exists(); }

uint16_t* BBMgr_ReadBack::GetSpecialBBmark() { return m_mark_map.Codes(); }

BB_SCHEME(BBMgr_ReadBack, BBMgr_ReadBack, 140, "BBM_ReadBack");
