// "Mixed style Multiple Partition": up to sixteen partitions ("QMP Partition
// 1 Start", "... End", "... Length", "... Attribute", "... Style", "...
// maxBB", all optional), each with its own bad-block style:
//   0  none       in place, a bad block is left out on its socket
//   1  skip       forwards from Start
//   2  BB map     skipped backwards from End; its blocks carry the table
//   3  BB map     in place; its blocks carry the table
// Attribute: low byte the style (bit 7: NO PADDING, the partition's reserve
// is absent from the image and later partitions' data start that many image
// blocks earlier), upper 16 bits the most bad blocks allowed.
//
// Table page, each 528-byte sector i of pages 0 .. P-1 (P = blocks / (main
// bytes * 4), rounded up) of every BB-map data block, G = page * main * 4 +
// 2048 i; other bytes keep the image's:
//   0 - 511      blocks G .. G + 2047, 2 bits each (byte j, bits 2k, 2k + 1
//                for block G + 4j + k): 11 good, 00 bad, 0xFF where no block
//   512          0x01 (sector 1 only)
//   514 - 517    "Bbt0" (device's last block) or "1tbB" (sector 0 only)
//   518 - 527    Reed-Solomon parity (GF(2^10)) of bytes 0 - 511, eight
//                10-bit symbols from bit 0 of byte 518 up
// A 16-bit page is pair-swapped before the table is laid in, and back after.
//
// At power-up with a BB-map partition, its data blocks are read page by
// page on every socket; a page whose sector 0 signature and every sector's
// parity hold gives its bad blocks, and when every active socket has all P
// pages the tables replace the mark scan.
#include <stdio.h>
#include <string.h>

#include "ReedSolomon.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"

namespace {

const char* const kFile = "BBMgr_MixedStyleMPF";

enum { PARTS = 16, NONE = 16, SECTOR = 528, SIG_AT = 514, PARITY_AT = 518, TABLE_SPAN = 2048 };
enum { STYLE_NONE = 0, STYLE_SKIP = 1, STYLE_MAP_SKIP = 2, STYLE_MAP_NONE = 3 };

const uint8_t kMain[4] = {'B', 'b', 't', '0'};
const uint8_t kMirror[4] = {'1', 't', 'b', 'B'};

class BBMgr_MixedStyleMPF : public SchemeClass<BBMgr_MixedStyleMPF, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_MixedStyleMPF: dtor\n";
    BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS),
          m_BBTablepages(0),
          m_BBTablepagesPerBlock(1),
          m_BadBlockInfo_p(0),
          m_swap_page(0),
          m_bbmap_block(0xFFFFFFFFu),
          m_disturb(-1)
    {
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
        for (uint32_t n = 0; n < PARTS; n++) {
            m_part_data_start[n] = m_part_start[n] = m_part_end[n] = 0xFFFFFFFFu;
            m_part_length[n] = 0;
            m_part_style[n] = STYLE_SKIP;
            m_part_max_bad[n] = 0xFFFFFFFFu;
        }
        for (uint32_t s = 0; s < 4; s++)
            m_table_ok_page[s] = -1;
    }
    ~BBMgr_MixedStyleMPF() override
    {
        if (m_BadBlockInfo_p)
            m_api_p->MemFree(m_BadBlockInfo_p);
        if (m_swap_page)
            m_api_p->MemFree(m_swap_page);
        m_table_page.Release(m_api_p);
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img, uint32_t* dev) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        if (FindPartition(block) >= NONE) {
            data = 0;
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override
    {
        if (m_disturb < 0) {
            m_disturb = 0;
            for (uint32_t n = 0; n < PARTS; n++)
                if (IsPartitionUsed(n) && (m_part_style[n] == STYLE_NONE || m_part_style[n] == STYLE_MAP_NONE))
                    m_disturb = 1;
        }
        return m_disturb;
    }
    int BB_QueryStyle() override { return MapPartition() < NONE ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override
    {
        for (uint32_t s = 0; s < 4; s++)
            m_table_ok_page[s] = -1;
        if (m_BadBlockInfo_p)
            memset(m_BadBlockInfo_p, 0, m_dev_blocks);
        return 1;
    }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    int BB_GetBadBlockInfo(uint8_t* info) override;

private:
    bool IsPartitionUsed(uint32_t n) const
    {
        return n < PARTS && m_part_start[n] != 0xFFFFFFFFu && m_part_length[n] != 0 && m_part_length[n] != 0xFFFFFFFFu;
    }
    bool IsMapStyle(uint32_t n) const { return m_part_style[n] == STYLE_MAP_SKIP || m_part_style[n] == STYLE_MAP_NONE; }
    // The first used BB-map partition, NONE when there is none.
    uint32_t MapPartition() const
    {
        for (uint32_t n = 0; n < PARTS; n++)
            if (IsPartitionUsed(n) && IsMapStyle(n))
                return n;
        return NONE;
    }
    // The partition whose image data range holds img, NONE when none does.
    uint32_t FindPartition(uint32_t img) const;
    // The device block of image block img of partition p before the skips.
    uint32_t InPartition(uint32_t img, uint32_t p) const { return img - m_part_data_start[p] + m_part_start[p]; }
    uint32_t Exchange(uint32_t img) const;
    void Skip_Rev(uint32_t e, uint32_t* dev, uint32_t end);
    void BuildTablePage(uint32_t s, uint8_t* page, uint32_t page_no, uint32_t e);

    uint32_t m_part_data_start[PARTS];
    uint32_t m_part_start[PARTS];
    uint32_t m_part_end[PARTS];
    uint32_t m_part_length[PARTS];
    uint32_t m_part_style[PARTS];
    uint32_t m_part_max_bad[PARTS];
    SocketPages m_table_page;
    uint32_t m_BBTablepages;
    uint32_t m_BBTablepagesPerBlock;
    int32_t m_table_ok_page[4];
    uint8_t* m_BadBlockInfo_p;
    uint8_t* m_swap_page;   // an image page read for the BBMAP exchange
    uint32_t m_bbmap_block;
    int m_disturb;   // BBMDisturbBlankCheck's answer, -1 until first asked
};

uint32_t BBMgr_MixedStyleMPF::FindPartition(uint32_t img) const
{
    for (uint32_t n = 0; n < PARTS; n++) {
        if (!IsPartitionUsed(n))
            continue;
        // The partition's device block for img, the image's data range moved
        // by earlier NO PADDING partitions.
        const int64_t e = static_cast<int64_t>(img) - m_part_data_start[n] + m_part_start[n];
        const int64_t start = m_part_start[n], end = m_part_end[n], length = m_part_length[n];
        if (m_part_style[n] == STYLE_MAP_SKIP) {
            if (e > end - length && e <= end)
                return n;
        } else if (e >= start && e < start + length && e <= end) {
            return n;
        }
    }
    return NONE;
}

uint32_t BBMgr_MixedStyleMPF::Exchange(uint32_t img) const
{
    if (m_bbmap_block == 0xFFFFFFFFu)
        return img;
    const uint32_t* op = m_api_p->OpInfoGet();
    if (op == 0 || (op[0] != HOST_OP_PROGRAM && op[0] != HOST_OP_VERIFY))
        return img;
    if (img == 0)
        return m_bbmap_block;
    if (img == m_bbmap_block)
        return 0;
    return img;
}

void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_bbmap_block = 0xFFFFFFFFu;
    m_disturb = -1;
    m_table_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
    if (m_swap_page == 0) {
        m_swap_page = static_cast<uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (m_swap_page == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Allocation of swap page Failed.");
            return;
        }
    }

    bool no_padding[PARTS];
    for (uint32_t n = 0; n < PARTS; n++) {
        char name[48];
        uint32_t v = 0;
        const unsigned k = static_cast<unsigned>(n + 1);
        snprintf(name, sizeof(name), "QMP Partition %u Start", k);
        m_part_start[n] = m_api_p->SFValueGet(name, &v) ? v : 0xFFFFFFFFu;
        m_part_data_start[n] = m_part_start[n];
        snprintf(name, sizeof(name), "QMP Partition %u End", k);
        m_part_end[n] = m_api_p->SFValueGet(name, &v) ? v : 0xFFFFFFFFu;
        snprintf(name, sizeof(name), "QMP Partition %u Length", k);
        m_part_length[n] = m_api_p->SFValueGet(name, &v) ? v : 0;
        uint32_t attr = 0;
        snprintf(name, sizeof(name), "QMP Partition %u Attribute", k);
        const bool has_attr = m_api_p->SFValueGet(name, &attr);
        no_padding[n] = false;
        snprintf(name, sizeof(name), "QMP Partition %u Style", k);
        if (m_api_p->SFValueGet(name, &v) && v == 0xFFFFFFFFu) {
            m_part_style[n] = 0xFFFFFFFFu;
        } else if (has_attr && (attr & 0xFFu) != 0xFFu) {
            m_part_style[n] = attr & 0x7Fu;
            no_padding[n] = (attr & 0x80u) != 0;
        } else {
            m_part_style[n] = STYLE_SKIP;
        }
        const uint32_t start = m_part_start[n], end = m_part_end[n];
        snprintf(name, sizeof(name), "QMP Partition %u maxBB", k);
        if (m_api_p->SFValueGet(name, &v) && v == 0xFFFFFFFFu)
            m_part_max_bad[n] = 0xFFFFFFFFu;
        else if (has_attr && (attr >> 16) != 0xFFFFu)
            m_part_max_bad[n] = attr >> 16;
        else if (m_part_style[n] == STYLE_NONE)
            m_part_max_bad[n] = end - start;
        else if (m_part_style[n] == STYLE_MAP_NONE)
            m_part_max_bad[n] = end == start ? 0 : end - start - 1;
        else
            m_part_max_bad[n] = end - start - m_part_length[n] + 1;
    }
    for (uint32_t j = 0; j < PARTS; j++) {
        if (!IsPartitionUsed(j) || !no_padding[j])
            continue;
        const uint32_t pad = m_part_end[j] - m_part_start[j] - m_part_length[j] + 1;
        for (uint32_t k = 0; k < PARTS; k++)
            if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[j])
                m_part_data_start[k] -= pad;
    }
    for (uint32_t n = 0; n < PARTS; n++) {
        if (!IsPartitionUsed(n))
            continue;
        // Every block a partition names lies on the device, its data inside
        // it: the maps and the table never reach past either.
        if (m_part_end[n] >= m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition End Address exceeds device size.");
            return;
        }
        if (m_part_start[n] > m_part_end[n] || m_part_length[n] > m_part_end[n] - m_part_start[n] + 1 ||
            m_part_data_start[n] > m_part_start[n]) {
            char text[64];
            snprintf(text, sizeof(text), "Partition %u data does not fit the partition.", static_cast<unsigned>(n));
            Fail(EXC_SETUP, __LINE__, kFile, text);
            return;
        }
        char line[200];
        snprintf(line, sizeof(line),
                 "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = 0x%X, "
                 "maxBB = #%d [IN BLOCK]\n",
                 static_cast<int>(n), m_part_start[n], m_part_end[n], m_part_length[n],
                 static_cast<int>(m_part_data_start[n]), no_padding[n] ? "NO PADDING " : "", m_part_style[n],
                 static_cast<int>(m_part_max_bad[n]));
        MgrLogMsg(line, sizeof(line));
    }
    m_api_p->EvtLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

    const uint32_t blocks = NumBlocksProgGet();
    for (uint32_t b = 0; b < blocks; b++) {
        uint32_t p = FindPartition(b);
        if (p >= NONE) {
            m_api_p->BlockSelectSet(1, b, false);
        } else if (IsMapStyle(p)) {
            m_bbmap_block = b;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
            m_api_p->BlockSelectSet(1, b, true);
        }
    }
    m_api_p->BlockSelectCommit();

    if (m_BadBlockInfo_p == 0) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(m_api_p->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == 0) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
            return;
        }
        memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
    const uint32_t mark_loc = (m_page_sz_bytes / SECTOR) * SECTOR - 15;
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                            "remapping function under 16bit mode.\n");
    const uint32_t span = m_mainarea_sz_bytes * 4;
    m_BBTablepagesPerBlock = (m_dev_blocks + span - 1) / span;
    const uint32_t map = MapPartition();
    if (map < NONE)
        m_BBTablepages = m_BBTablepagesPerBlock * m_part_length[map];
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
              static_cast<int>(m_BBTablepages));
    char line[80];
    snprintf(line, sizeof(line), "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
             static_cast<int>((mark_loc - m_main_words) / m_dev_word_size), 0xFF00u);
    m_api_p->EvtLogPost(line);
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t img, uint32_t* dev)
{
    img = Exchange(img);
    const uint32_t p = FindPartition(img);
    if (p >= NONE) {
        // Blocks in no partition are deselected: nothing reaches them.
        for (uint32_t s = 0; s < 4; s++)
            dev[s] = 0xFFFFFFFFu;
        return;
    }
    const uint32_t e = InPartition(img, p);
    for (uint32_t s = 0; s < 4; s++)
        dev[s] = e;
    switch (m_part_style[p]) {
    case STYLE_NONE:
    case STYLE_MAP_NONE: break;
    case STYLE_SKIP: BlockNumTranslate_Skip(e, dev, m_part_start[p]); break;
    case STYLE_MAP_SKIP: Skip_Rev(e, dev, m_part_end[p]); break;
    default: Fail(EXC_RANGE, __LINE__, kFile, 0); break;
    }
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t e, uint32_t* dev, uint32_t end)
{
    for (uint32_t s = 0; s < 4; s++) {
        const int64_t c = SkipPlaceBackward(s, e, end);
        dev[s] = c < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
        if ((c < 0 || dev[s] >= m_dev_blocks) && IsActive(s) && !IsRefused(s)) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
    }
}

void BBMgr_MixedStyleMPF::BuildTablePage(uint32_t s, uint8_t* page, uint32_t page_no, uint32_t e)
{
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
    memcpy(page + SIG_AT, e == m_dev_blocks - 1 ? kMain : kMirror, 4);
    const uint64_t first = static_cast<uint64_t>(page_no) * m_mainarea_sz_bytes * 4;
    for (uint32_t i = 0; i < m_page_bytes_copy / SECTOR; i++) {
        uint8_t* sector = page + SECTOR * i;
        const uint64_t g = first + static_cast<uint64_t>(TABLE_SPAN) * i;
        memset(sector, 0xFF, 512);
        if (i == 1)
            sector[512] = 0x01;
        if (m_dev_blocks >= g)
            for (uint32_t b : BadBlocks(s))
                if (b >= g && b < g + TABLE_SPAN)
                    sector[(b - g) / 4] = static_cast<uint8_t>(sector[(b - g) / 4] & ~(3u << (2 * (b % 4))));
        RsMixedStyleParity(sector, sector + PARITY_AT);
    }
    BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& win)
{
    const uint32_t blk = Exchange(block);
    const uint32_t p = FindPartition(blk);
    if (p >= NONE) {
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = 0;
        return;
    }
    if (blk != block) {
        // The exchanged block's page comes from the image itself: the
        // window holds the block asked for.
        if (m_swap_page == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Allocation of swap page Failed.");
            return;
        }
        void* dst = m_swap_page;
        const uint64_t offset = (static_cast<uint64_t>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
        uint32_t got = m_api_p->ImageRead(offset, &dst, m_page_sz_bytes);
        if (got > m_page_sz_bytes)
            got = m_page_sz_bytes;
        if (dst != 0 && dst != m_swap_page)
            memmove(m_swap_page, dst, got);
        memset(m_swap_page + got, 0xFF, m_page_sz_bytes - got);
        mode = DATA_MODE_COMMON;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = m_swap_page;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    }
    const uint32_t e = InPartition(blk, p);
    const uint32_t style = m_part_style[p];
    if (style == STYLE_NONE || style == STYLE_MAP_NONE) {
        uint8_t* image = data[0];
        for (uint32_t s = 0; s < 4; s++) {
            data[s] = image;
            if (IsListed(s, e)) {
                mode = DATA_MODE_PER_SOCKET;
                data[s] = 0;
            }
        }
    }
    if (!IsMapStyle(p) || static_cast<uint64_t>(m_dev_blocks) < static_cast<uint64_t>(page) * m_mainarea_sz_bytes * 4)
        return;
    if (mode == DATA_MODE_COMMON)
        for (uint32_t s = 1; s < 4; s++)
            data[s] = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < 4; s++) {
        if (data[s] == 0)
            continue;
        uint8_t* table = m_table_page.Page(s);
        memset(table, 0xFF, m_page_sz_bytes);
        memcpy(table, data[s], m_page_bytes_copy);
        BuildTablePage(s, table, page, e);
        data[s] = table;
    }
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    const uint32_t map = MapPartition();
    if (index < 0 || static_cast<uint32_t>(index) >= m_BBTablepages || map >= NONE)
        return 0;
    const uint32_t i = static_cast<uint32_t>(index);
    page = static_cast<int>(i % m_BBTablepagesPerBlock);
    const uint32_t a = i / m_BBTablepagesPerBlock;
    if (m_part_style[map] == STYLE_MAP_NONE)
        block = static_cast<int>(m_part_start[map] + a);
    else
        block = static_cast<int>(m_part_end[map] - m_part_length[map] + 1 + a);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_BBTablepages || m_BadBlockInfo_p == 0)
        return 0;
    const uint32_t p = static_cast<uint32_t>(index) % m_BBTablepagesPerBlock;
    const uint64_t first = static_cast<uint64_t>(p) * m_mainarea_sz_bytes * 4;
    for (uint32_t s = 0; s < 4; s++) {
        if (!IsActive(s) || data == 0 || data[s] == 0)
            continue;
        uint8_t* page = m_table_page.Page(s);
        memset(page, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        BBMgr_SwapEndian(page, m_page_sz_bytes, 0, 0);
        // The whole page first: the signature of sector 0 and every sector's
        // parity; a page failing any of them gives nothing.
        uint32_t sectors = 0;
        while (sectors < m_page_bytes_copy / SECTOR && m_dev_blocks >= first + TABLE_SPAN * sectors)
            sectors++;
        bool good = sectors > 0 && (memcmp(page + SIG_AT, kMain, 4) == 0 || memcmp(page + SIG_AT, kMirror, 4) == 0);
        if (!good)
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        for (uint32_t j = 0; good && j < sectors; j++) {
            uint8_t parity[10];
            RsMixedStyleParity(page + SECTOR * j, parity);
            if (memcmp(parity, page + SECTOR * j + PARITY_AT, sizeof(parity)) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                char text[96];
                int block = 0, page_no = 0;
                BB_TableQueryPage(index, block, page_no);
                snprintf(text, sizeof(text), "BB-TABLE ECC mismatch in device: %d  block: %d, table not used",
                         static_cast<int>(HostSocketOf(s)), block);
                m_api_p->EvtLogPost(text);
                good = false;
            }
        }
        if (!good)
            continue;
        for (uint32_t j = 0; j < sectors; j++) {
            const uint8_t* sector = page + SECTOR * j;
            for (uint32_t byte = 0; byte < 512; byte++) {
                if (sector[byte] == 0xFF)
                    continue;
                for (uint32_t k = 0; k < 4; k++) {
                    if (((sector[byte] >> (2 * k)) & 3u) == 3u)
                        continue;
                    const uint64_t b = first + TABLE_SPAN * j + 4u * byte + k;
                    if (b < m_dev_blocks)
                        m_BadBlockInfo_p[b] = static_cast<uint8_t>(m_BadBlockInfo_p[b] | (1u << s));
                }
            }
        }
        if (static_cast<int32_t>(p) > m_table_ok_page[s])
            m_table_ok_page[s] = static_cast<int32_t>(p);
    }
    return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == 0 || m_BadBlockInfo_p == 0)
        return 0;
    for (uint32_t s = 0; s < 4; s++)
        if (IsActive(s) && m_table_ok_page[s] < static_cast<int32_t>(m_BBTablepagesPerBlock) - 1)
            return 0;
    memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t count[PARTS] = {};
        for (uint32_t b : BadBlocks(s)) {
            for (uint32_t n = 0; n < PARTS; n++) {
                if (IsPartitionUsed(n) && b >= m_part_start[n] && b <= m_part_end[n]) {
                    count[n]++;
                    break;
                }
            }
        }
        for (uint32_t n = 0; n < PARTS; n++) {
            if (!IsPartitionUsed(n) || count[n] <= m_part_max_bad[n])
                continue;
            char text[112];
            snprintf(text, sizeof(text),
                     "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                     static_cast<int>(count[n]), static_cast<int>(n), static_cast<int>(s),
                     static_cast<int>(m_part_max_bad[n]));
            if (RefuseSocket(s, text, 1, 0, AlgorithmTypes::DEV_OP_BBDETECT))
                return true;
            break;
        }
    }
    return false;
}

}   // namespace

BB_SCHEME(BBMgr_MixedStyleMPF, BBMgr_MixedStyleMPF, 156, "Mixed style Multiple Partition");
