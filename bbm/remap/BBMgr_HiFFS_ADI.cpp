// "ADI With HiFFS System", per socket (D device blocks, I image blocks,
// R = "BB: max allowed", M = map copies from "HiFFS Version", N = R + M):
//   image blocks 0 .. 6            boot loader: the (b + 1)-th good block from 0
//   image blocks BootCode .. 7     boot padding, not programmed
//   image blocks 8 .. I - N - 1    the same block, or its replacement
//   image blocks I - N .. I - R - 1   map copy c: the c-th good block counted
//                                  up from D - N (the reserved area's start)
// Reserved area D - N .. D - 1: the map copies at its bottom; replacements
// counted down from D - 1, the n-th bad block of 8 .. D - R - 1 (ascending)
// taking the n-th good block from the top, never a map copy or below: a bad
// block of the map area gets one only while one is left.
//
// Map page p (p < ceil(N / 120)) of copy c, main area:
//   0..511    the HiFFS map record (HiffsMapRecord.h), sequence p + c * pages,
//             page p, the codes of reserved blocks 120p .. 120p + 119:
//             free, bad (every bad reserved block), map copy, or the number
//             of the block it replaces
//   512..     0xFF
// spare:
//   0..7      0xFF
//   8..10     the word-parallel Hamming code of main bytes 0..511
//   11..12    the spare code of spare bytes 2..7 (0xFF 0xFF for erased bytes)
//   13        0xFF
//   14        the zero bits of spare bytes 2..7 (0x00)
//   15..      0xFF
// Pages from ceil(N / 120) on are erased pages. On a 16-bit bus whose host
// answers false to the word-order flag the pairs of every map page are
// exchanged after it is built.
#include "SchemeClass.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "HiffsMapRecord.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

class BBMgr_ADI_HiFFS : public SchemeClass<BBMgr_ADI_HiFFS, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_ADI_HiFFS: dtor\n";
    BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_ADI_HiFFS() override;

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The user area and the map copies: image blocks - R.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Main and spare for the map copies whatever the spare setting.
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, the boot partition's shortage, then every socket's
    // boot map, map blocks, replacements and map codes.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;

    // Builds each socket's map codes and places its map copies and
    // replacements; true when the host asks to stop after a refusal.
    virtual bool BMPBufferGenerate();

private:
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }
    void BootLoaderBlockMapGenerate();
    // The record of `page` of map copy `copy` of socket s, with its spare.
    void BuildMapPage(uint32_t s, uint32_t copy, uint32_t page, uint8_t* buf);
    void SetSpareAreaValues(uint8_t* buf);
    bool IsMapCopy(uint32_t img_block) const;

    uint32_t m_rba_start_blk;   // D - N
    uint32_t m_rba_blocks;      // N = R + M
    uint32_t m_uba_blocks;      // I - N: the first map copy's image block
    uint32_t m_page_bytes;
    uint32_t m_bmp_entries;          // N
    uint32_t m_map_pages;            // pages of one map copy: ceil(N / 120)
    SocketBlockMap m_bmp;            // per socket: one code per reserved block
    uint8_t* m_blank_page_p;         // one page of 0xFF, from the heap
    SocketPages m_page_buf;          // per socket: the map page being handed out
    SocketBlockMap m_boot_map;       // per socket: device block of boot image blocks 0..7
    SocketBlockMap m_map_blk;        // per socket: device blocks of the M map copies
    uint32_t m_boot_blocks;          // 8
    uint32_t m_boot_code_blocks;     // "BootCode SizeBlock"
    uint32_t MAP_TABLE_NUM_BLOCKS;   // M, from "HiFFS Version"
    SocketBlockMap m_repl;           // per socket: replacement of each bad-list entry
};

static const char* const kFile = "BBMgr_HiFFS_ADI.cpp";

static const char* const kSFVersion = "HiFFS Version";
static const char* const kSFBootCode = "BootCode SizeBlock";

enum { BOOT_BLOCKS = 8 };

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_rba_start_blk(0),
      m_rba_blocks(0),
      m_uba_blocks(0),
      m_page_bytes(0),
      m_bmp_entries(0),
      m_map_pages(0),
      m_blank_page_p(0),
      m_boot_blocks(BOOT_BLOCKS),
      m_boot_code_blocks(0),
      MAP_TABLE_NUM_BLOCKS(2)
{
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS()
{
    delete[] m_blank_page_p;
    m_blank_page_p = 0;
}

void BBMgr_ADI_HiFFS::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t version = 0;
    SFValueGetPrivate(kSFVersion, &version, __LINE__, kFile);
    SFValueGetPrivate(kSFBootCode, &m_boot_code_blocks, __LINE__, kFile);
    MAP_TABLE_NUM_BLOCKS = version == 0 ? 2 : version;

    // The reserved area and the boot partition must both fit the device.
    uint64_t n = static_cast<uint64_t>(m_blk_bad_max) + MAP_TABLE_NUM_BLOCKS;
    if (n + BOOT_BLOCKS > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "HiFFS RBA does not fit the device beside the boot partition");
        return;
    }
    // Boot image block 7 has no boot-map entry: at least one padding block.
    if (m_boot_code_blocks >= BOOT_BLOCKS) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'BootCode SizeBlock' is over range!");
        return;
    }
    m_rba_blocks = static_cast<uint32_t>(n);
    m_bmp_entries = m_rba_blocks;
    m_rba_start_blk = m_dev_blocks - m_rba_blocks;
    m_page_bytes = m_dev_word_size * (m_main_words + m_spare_words);
    m_map_pages = (m_bmp_entries + HIFFS_RECORD_CODES - 1) / HIFFS_RECORD_CODES;
    if (m_map_pages > m_pages_per_blk || m_mainarea_sz_bytes < HIFFS_RECORD_BYTES || m_spare_sz_bytes < 16) {
        Fail(EXC_SETUP, __LINE__, kFile, "HiFFS map does not fit one block");
        return;
    }

    if (m_img_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks exceed device blks");
        return;
    }
    // The map copies are the image's blocks right after the user area.
    if (static_cast<uint64_t>(m_img_blocks) < n + BOOT_BLOCKS) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks too few for the boot partition and the HiFFS RBA");
        return;
    }
    m_uba_blocks = m_img_blocks - m_rba_blocks;

    m_bmp.Take(m_api_p, m_bmp_entries, "Not enough memory for the HiFFS block map");
    m_boot_map.Take(m_api_p, BOOT_BLOCKS, "Not enough memory for the HiFFS boot map");
    m_map_blk.Take(m_api_p, MAP_TABLE_NUM_BLOCKS, "Not enough memory for the HiFFS map block list");
    m_repl.Take(m_api_p, m_blk_bad_max + 1, "Not enough memory for the HiFFS replacement list");
    m_page_buf.Take(m_api_p, SocketPages::FROM_HEAP, m_page_bytes, 0xFF, "Not enough memory for the HiFFS map pages");
    if (m_blank_page_p == 0) {
        m_blank_page_p = new (std::nothrow) uint8_t[m_page_bytes];
        if (m_blank_page_p == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the HiFFS map pages");
            return;
        }
        memset(m_blank_page_p, 0xFF, m_page_bytes);
    }

    SelectBlocks(SELECT_PROGRAM, m_boot_code_blocks, BOOT_BLOCKS, false);
    SelectBlocks(SELECT_PROGRAM | SELECT_ERASE, m_uba_blocks, m_uba_blocks + MAP_TABLE_NUM_BLOCKS, true);
    for (uint32_t c = 0; c < MAP_TABLE_NUM_BLOCKS; c++)
        dbgprintf("%u block of Map Blocks sets enabled for program\n", m_uba_blocks + c);
}

void BBMgr_ADI_HiFFS::NewImageDataNotify() {}

uint32_t BBMgr_ADI_HiFFS::NumBlocksProgGet() { return m_uba_blocks + MAP_TABLE_NUM_BLOCKS; }

uint32_t BBMgr_ADI_HiFFS::NumBlocksReadGet() { return m_uba_blocks + MAP_TABLE_NUM_BLOCKS; }

bool BBMgr_ADI_HiFFS::IsMapCopy(uint32_t img_block) const
{
    return img_block >= m_uba_blocks && img_block - m_uba_blocks < MAP_TABLE_NUM_BLOCKS;
}

uint32_t BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(uint32_t block, uint32_t)
{
    return m_spare_enabled || IsMapCopy(block) ? m_main_words + m_spare_words : m_main_words;
}

// ---------------------------------------------------------------------------
// Placement

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    const uint32_t padding = BOOT_BLOCKS - m_boot_code_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t j = List(s).CountIn(1, BOOT_BLOCKS);
        if (j <= padding)
            continue;
        char text[128];
        snprintf(text, sizeof(text),
                 "There are too many bad blocks in boot partition on the device need:%u blocks of padding on DUT%u \n",
                 padding, SocketNumChange(s + 1));
        if (RefuseSocket(s, text))
            stop = true;
    }
    if (stop)
        return true;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        auto list = List(s);
        m_boot_map.Clear(s);
        for (uint32_t b = 0; b + 1 < BOOT_BLOCKS; b++) {
            uint32_t dev = 0;
            if (list.NthGoodUp(0, b + 1, m_dev_blocks, &dev))
                m_boot_map.Set(s, b, dev);
        }
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    bool stop = false;
    const uint32_t repl_area = m_dev_blocks - m_blk_bad_max;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        auto list = List(s);
        for (uint32_t i = 0; i < m_bmp_entries; i++)
            m_bmp.Set(s, i, HIFFS_CODE_FREE);
        // The map copies on the first M good blocks of the reserved area.
        uint32_t copies = 0;
        uint32_t b = m_rba_start_blk;
        for (; b < m_dev_blocks && copies < MAP_TABLE_NUM_BLOCKS; b++) {
            if (list.Has(b))
                continue;
            m_map_blk.Set(s, copies++, b);
            m_bmp.Set(s, b - m_rba_start_blk, HIFFS_CODE_MAP);
        }
        const uint32_t map_top = b;   // replacements stay at or above this block
        // Every bad reserved block is coded bad, whether a search passes it
        // or not: the file system must never take it for a free block.
        for (uint32_t i = 0; i < list.Count(); i++)
            if (list.Block(i) >= m_rba_start_blk && list.Block(i) < m_dev_blocks)
                m_bmp.Set(s, list.Block(i) - m_rba_start_blk, HIFFS_CODE_BAD);

        bool refused = copies < MAP_TABLE_NUM_BLOCKS;
        uint32_t top = m_dev_blocks;
        for (uint32_t i = 0; i < list.Count() && !refused; i++) {
            const uint32_t bad = list.Block(i);
            m_repl.Set(s, i, bad);
            if (bad < BOOT_BLOCKS || bad >= repl_area)
                continue;
            uint32_t c = 0;
            if (!list.NthGoodDown(top, 1, map_top, &c)) {
                // A block that holds image data must have its replacement;
                // a bad block of the map area holds none and may go without.
                if (bad < m_uba_blocks)
                    refused = true;
                continue;
            }
            m_repl.Set(s, i, c);
            m_bmp.Set(s, c - m_rba_start_blk, bad);
            top = c;
        }
        if (!refused)
            continue;
        char text[96];
        snprintf(text, sizeof(text), "Not enough good blocks in the HiFFS RBA on DUT%u \n", SocketNumChange(s + 1));
        if (RefuseSocket(s, text))
            stop = true;
    }
    return stop;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t dev = img_block;
        if (img_block < BOOT_BLOCKS) {
            uint32_t m = m_boot_map.Get(s, img_block);
            if (m != SocketBlockMap::UNMAPPED)
                dev = m;
        } else if (IsMapCopy(img_block)) {
            uint32_t m = m_map_blk.Get(s, img_block - m_uba_blocks);
            if (m != SocketBlockMap::UNMAPPED)
                dev = m;
        } else if (!IsRefused(s)) {
            int i = List(s).IndexOf(img_block);
            if (i >= 0)
                dev = m_repl.Get(s, static_cast<uint32_t>(i));
        }
        dev_block[s] = dev;
    }
}

// ---------------------------------------------------------------------------
// Page data

void BBMgr_ADI_HiFFS::SetSpareAreaValues(uint8_t* buf)
{
    uint8_t* spare = buf + m_mainarea_sz_bytes;
    memset(spare, 0xFF, m_spare_sz_bytes);
    WordParallelEcc512(buf, spare + 8, m_dev_word_size);
    uint8_t code[3];
    ECC_SpareGen(spare + 2, code);
    spare[11] = code[0];
    spare[12] = code[1];
    spare[14] = code[2];
}

void BBMgr_ADI_HiFFS::BuildMapPage(uint32_t s, uint32_t copy, uint32_t page, uint8_t* buf)
{
    memset(buf, 0xFF, m_page_bytes);
    uint32_t codes[HIFFS_RECORD_CODES];
    uint32_t first = page * HIFFS_RECORD_CODES;
    uint32_t count = 0;
    for (; count < HIFFS_RECORD_CODES && first + count < m_bmp_entries; count++)
        codes[count] = m_bmp.Get(s, first + count);
    HiffsMapRecordWrite(buf, page + copy * m_map_pages, page, codes, count);
    SetSpareAreaValues(buf);
    if (m_dev_word_size == 2 && !m_api_p->HostFlagGet(HOST_FLAG_WORD_ORDER))
        SwapBytePairs(buf, m_page_bytes);
}

void BBMgr_ADI_HiFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block < m_uba_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    uint32_t copy = block - m_uba_blocks;
    if (copy >= MAP_TABLE_NUM_BLOCKS) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
        return;
    }
    if (page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (page >= m_map_pages) {
        mode = DATA_MODE_COMMON;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
            data[s] = m_blank_page_p;
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* buf = m_page_buf.Page(s);
        if (buf == 0 || IsRefused(s)) {
            data[s] = 0;
            continue;
        }
        BuildMapPage(s, copy, page, buf);
        data[s] = buf;
    }
}

BB_SCHEME(BBMgr_HiFFS_ADI, BBMgr_ADI_HiFFS, 0xA3, "ADI With HiFFS System");
