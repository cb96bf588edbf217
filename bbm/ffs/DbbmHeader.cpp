// The FlashFX 3.3 header: see DbbmHeader.h.
#include "ffs/DbbmHeader.h"

#include <stdio.h>
#include <string.h>

#include "Crc.h"
#include "OnFlashFields.h"

static const char* const kFile = "DbbmHeader.cpp";

enum { SLOT_SERIAL = 0, SLOT_PAGES = 1, SLOT_SHIFT = 2, SLOT_AREA = 3, SLOT_DATA = 4, SLOT_HEADER = 5 };
static const TableField kDbbmFields[] = {
    TableText(0, "dBBM5.00", 8),
    TableSlot(8, 4, SLOT_SERIAL, TABLE_LE),
    TableConst(12, 4, 12, TABLE_LE),
    TableSlot(16, 2, SLOT_PAGES, TABLE_LE),
    TableSlot(18, 1, SLOT_SHIFT),
    TableConst(19, 1, 0),
    TableSlot(20, 2, SLOT_AREA, TABLE_LE),
    TableConst(22, 2, 0),
    TableSlot(24, 4, SLOT_DATA, TABLE_LE),
    TableSlot(28, 4, SLOT_AREA, TABLE_LE),
    TableConst(32, 4, 1, TABLE_LE),
    TableSlot(36, 4, SLOT_HEADER, TABLE_LE),
    TableConst(40, 4, 0),
    TableConst(44, 4, 0),
};
static const TableLayout kDbbmLayout = TABLE_LAYOUT(0xFF, kDbbmFields);

void DbbmScheme::DbbmSetUp(uint32_t per_1024, uint32_t from_end)
{
    uint32_t reserve = static_cast<uint32_t>(static_cast<uint64_t>(m_dev_blocks) * per_1024 / 1024);
    uint32_t v = 0;
    if (m_api_p->SFValueGet("BB: max allowed", &v) && v < m_dev_blocks)
        reserve = v;
    m_blk_bad_max = reserve;
    m_ReservedAreaBlocks = reserve + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_serial = SettingGet("Serial Number", 0);
    dbgprintf("Serial Number = 0x%X\n", m_serial);
    BadBlockMgr::Initialize();

    if (m_img_blocks > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks exceed device blks");
    if (m_img_blocks < from_end)
        Fail(EXC_SETUP, __LINE__, kFile, "Image too small for the FlashFX header block");
    m_header_img_block = m_img_blocks - from_end;
    m_header_len = 48 + 4 * m_ReservedAreaBlocks;
    // The header's pages must lie in its block.
    if (m_mainarea_sz_bytes == 0 || HeaderPages() > m_pages_per_blk || m_ReservedAreaBlocks > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "FlashFX header does not fit one block");
    m_header_buf.Take(m_api_p, SocketPages::FROM_HEAP, m_header_len + m_page_sz_bytes, 0xFF);
    m_page_buf.Take(m_api_p, SocketPages::FROM_HEAP, m_page_sz_bytes, 0xFF);
    if (!m_header_buf.Exists())
        Fail(EXC_SETUP, __LINE__, kFile, "NO enough memory gotten\n");
    for (uint32_t s = 0; s < 4; s++) {
        m_header_buf.Fill(s, 0xFF);
        m_page_buf.Fill(s, 0xFF);
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 2;
        m_HeaderPhyBlock[s] = m_dev_blocks - 1;
    }
    m_repl.Take(m_api_p, m_blk_bad_max + 1);

    char text[320];
    if (m_img_blocks < m_dev_blocks) {
        snprintf(text, sizeof(text),
                 "WARNNING!!!!Only #%u blocks had been supported by the algo while this chips has #%u blocks, Please "
                 "note the block#%uth within your data file have to be empty, otherwise this BBM CANNOT work "
                 "properly!\n",
                 m_img_blocks, m_dev_blocks, m_header_img_block);
        m_api_p->EvtLogPost(text);
    }
    snprintf(text, sizeof(text),
             "Please note the blocks from #%u to #%u of data file will be truncated as this is bad block reserved "
             "area!\n",
             m_dev_blocks - reserve, m_dev_blocks - 1);
    m_api_p->EvtLogPost(text);
    for (uint32_t i = 0; i < reserve; i++) {
        uint32_t b = m_dev_blocks - 1 - i;
        if (b < m_img_blocks && b != m_header_img_block)
            SelectBlocks(SELECT_PROGRAM, b, b + 1, false, false);
    }
    SelectBlocks(SELECT_PROGRAM, m_header_img_block, m_header_img_block + 1, true);
    m_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void DbbmScheme::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block == m_header_img_block) {
        for (uint32_t s = 0; s < 4; s++)
            dev_block[s] = m_HeaderPhyBlockNext[s];
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", dev_block[0], dev_block[1],
                  dev_block[2], dev_block[3]);
        return;
    }
    for (uint32_t s = 0; s < 4; s++) {
        dev_block[s] = img_block;
        BadBlockList bad = BadBlocks(s);
        for (uint32_t i = 0; i < bad.Count(); i++)
            if (bad[i] == img_block) {
                uint32_t r = m_repl.Get(s, i);
                if (r != SocketBlockMap::UNMAPPED)
                    dev_block[s] = r;
                break;
            }
    }
}

bool DbbmScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const int64_t lowest = static_cast<int64_t>(m_dev_blocks) - m_blk_bad_max;   // D - R
    char text[64];
    for (uint32_t s = 0; s < 4; s++) {
        m_repl.Clear(s);
        m_HeaderPhyBlock[s] = m_dev_blocks - 1;
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 2;
        if (IsRefused(s))
            continue;
        int64_t h = static_cast<int64_t>(m_dev_blocks) - 1;
        while (h >= 0 && IsListed(s, static_cast<uint32_t>(h)))
            h--;
        if (h <= lowest) {
            snprintf(text, sizeof(text), "FAILED to found m_HeaderPhyBlock at dut%u", s);
            if (RefuseSocket(s, text))
                return true;
            continue;
        }
        int64_t n = h - 1;
        while (n >= 0 && IsListed(s, static_cast<uint32_t>(n)))
            n--;
        if (n < lowest) {
            snprintf(text, sizeof(text), "FAILED to found m_HeaderPhyBlockNext at dut%u", s);
            if (RefuseSocket(s, text))
                return true;
            continue;
        }
        m_HeaderPhyBlock[s] = static_cast<uint32_t>(h);
        m_HeaderPhyBlockNext[s] = static_cast<uint32_t>(n);
        BadBlockList bad = BadBlocks(s);
        int64_t cand = static_cast<int64_t>(m_dev_blocks);
        bool placed = true;
        for (uint32_t i = 0; i < bad.Count(); i++) {
            if (static_cast<int64_t>(bad[i]) >= lowest) {
                m_repl.Set(s, i, bad[i]);
                continue;
            }
            cand--;
            while (cand >= lowest && (cand == h || cand == n || IsListed(s, static_cast<uint32_t>(cand))))
                cand--;
            // Below the reserve the image goes one to one: no replacement there.
            if (cand < lowest) {
                placed = false;
                break;
            }
            m_repl.Set(s, i, static_cast<uint32_t>(cand));
        }
        if (!placed) {
            m_repl.Clear(s);
            snprintf(text, sizeof(text), "FAILED to found replacement block at dut%u", s);
            if (RefuseSocket(s, text))
                return true;
        }
    }
    BMPBufferGenerate();
    return false;
}

int DbbmScheme::BMPBufferGenerate()
{
    if (!m_header_buf.Exists()) {
        Fail(EXC_SETUP, __LINE__, kFile, "NO enough memory gotten\n");
        return 0;
    }
    const uint32_t area = m_ReservedAreaBlocks;
    uint32_t shift = 1;
    while (shift < 31 && (1u << shift) < m_mainarea_sz_bytes)
        shift++;
    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* hdr = m_header_buf.Page(s);
        m_header_buf.Fill(s, 0xFF);
        if (IsRefused(s))
            continue;
        // The fixed fields, the entries, then the CRC over them.
        TableValues v;
        v.slot[SLOT_SERIAL] = m_serial;
        v.slot[SLOT_PAGES] = m_pages_per_blk;
        v.slot[SLOT_SHIFT] = shift;
        v.slot[SLOT_AREA] = area;
        v.slot[SLOT_DATA] = m_dev_blocks - area;
        v.slot[SLOT_HEADER] = m_HeaderPhyBlock[s] & 0x00FFFFFFu;
        TablePage::Write(hdr, m_header_len, kDbbmLayout, v);
        BadBlockList bad = BadBlocks(s);
        for (uint32_t i = 0; i < bad.Count(); i++) {
            uint32_t r = m_repl.Get(s, i);
            if (r == SocketBlockMap::UNMAPPED || r >= m_dev_blocks || m_dev_blocks - 1 - r >= area)
                continue;
            putLe32(hdr, 48 + 4 * (m_dev_blocks - 1 - r), bad[i] & 0x0FFFFFFFu);
        }
        const uint32_t own[2] = {m_HeaderPhyBlockNext[s], m_HeaderPhyBlock[s]};
        for (uint32_t b : own)
            if (m_dev_blocks - 1 - b < area)
                putLe32(hdr, 48 + 4 * (m_dev_blocks - 1 - b), 0x10000000u + b);
        putLe32(hdr, 44, kCrc32FlashFx.Compute(hdr, m_header_len));
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(hdr, m_header_len & ~1u, 0, 16);
    }
    return 0;
}

void DbbmScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != m_header_img_block || page >= HeaderPages())
        return;
    const uint8_t* image = data[0];
    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* buf = m_page_buf.Page(s);
        memcpy(buf, image, m_page_sz_bytes);
        memcpy(buf, m_header_buf.Page(s) + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
        HeaderSpare(buf);
    }
    m_page_buf.Hand(mode, data);
}
