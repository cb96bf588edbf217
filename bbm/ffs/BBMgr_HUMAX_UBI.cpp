// "HUMAX UBI Style": image block 0 holds a partition table; each partition's
// image blocks are skipped into its own device range, and in UBI partitions
// every good block the data does not fill, and every erased data block,
// gets a UBI erase-counter header in page 0.
//   image header (image block 0, as the image stores it):
//     4..7      number of partitions, u32 little-endian (1..15)
//     512..751  15 x {LStart, LSize, PStart, PSize}, u32 little-endian; on a
//               16-bit bus the 240 bytes are pair-exchanged first
//     752..766  one UBI flag byte per partition (1 = UBI)
//   partition i: image blocks LStart + 1 .. LStart + LSize onto device
//   blocks PStart .. PStart + PSize - 1; the blank blocks of a UBI partition
//   are image blocks after the data (recorded at set-up, in partition order)
//   that take its remaining good blocks.
//   erase-counter page (logical order; each published 32-bit word low byte
//   first):
//     0..3 23 49 42 55   4..7 00 00 00 01   8..15 0   16..19 00 08 00 00
//     20..23 00 10 00 00   24..27 the image's bytes 24..27 of the partition's
//     first image block   28..59 0   60..63 CRC, low byte first
//   The CRC is the reflected CRC-32 from 0xFFFFFFFF without final inversion
//   over bytes 0..59 with each 4-byte group reversed (the published order).
//   Spare: per 512-byte sector i the BCH-4 parity (GF(2^14)) of the sector
//   and nine 0xFF bytes at spare bytes 16i + 9 .. 16i + 15, the rest 0xFF.
//   On a 16-bit bus the whole page is then pair-exchanged.
#include <stdio.h>
#include <string.h>

#include "Bch.h"
#include "Crc.h"
#include "OnFlashFields.h"
#include "SocketPages.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_HUMAXUBI : public SchemeClass<BBMgr_HUMAXUBI, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_HUMAXUBI: dtor\n";
    using SchemeClass::SchemeClass;
    ~BBMgr_HUMAXUBI() override
    {
        for (int i = 0; i < PARTS; i++)
            if (m_ubi_page[i] && m_api_p)
                m_api_p->MemFree(m_ubi_page[i]);
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    enum { PARTS = 15, UBI_HEADER = 64, SECTOR = 512, BCH_MESSAGE = 521 };
    struct Partition {
        uint32_t LStart, LSize, PStart, PSize;
    };
    // True when the host asks to stop.
    bool MapBlocks();
    void BuildUbiPage(int i, const uint8_t* sequence);
    void CalculateSpareData(uint8_t* page) const;
    bool IsBlank(const uint8_t* page) const;
    void Refuse553(const char* text) { Fail(553, __LINE__, __FILE__, text); }
    // The UBI partition whose data (blank: blank range) holds image block b.
    int UbiPartitionOf(uint32_t b, bool blank) const;

    SocketBlockMap m_dwBlockMap;
    uint8_t* m_ubi_page[PARTS] = {};
    Partition m_part[PARTS] = {};
    uint32_t m_Blank_info[PARTS][2] = {};
    uint32_t m_num_partitions = 0;
    uint32_t m_tot_img_blks = 0;
    uint32_t m_tot_real_img_blks = 0;
    uint8_t IsUBIFS[PARTS] = {};
    uint8_t blankdatacheck = 0;
    uint32_t currentblocknum = 0;
};

void BBMgr_HUMAXUBI::Initialize()
{
    BadBlockMgr::Initialize();
    memset(m_Blank_info, 0, sizeof(m_Blank_info));
    blankdatacheck = 0;
    currentblocknum = 0;
    const uint32_t L = m_page_sz_bytes, P = m_pages_per_blk, I = m_img_blocks, D = m_dev_blocks;

    uint8_t count[4], table[PARTS * 16];
    void* dst = count;
    uint32_t got = m_api_p->ImageRead(4, &dst, sizeof(count));
    dst = table;
    got += m_api_p->ImageRead(512, &dst, sizeof(table));
    dst = IsUBIFS;
    got += m_api_p->ImageRead(752, &dst, PARTS);
    if (got != sizeof(count) + sizeof(table) + PARTS) {
        Refuse553("Image Error: the partition table could not be read.");
        return;
    }
    if (m_dev_word_size == 2)
        SwapBytePairs(table, sizeof(table));
    m_num_partitions = getLe32(count, 0);
    char text[160];
    if (m_num_partitions > PARTS) {
        snprintf(text, sizeof(text), "Image Error: Number of Partitions %u exceeds %u.", m_num_partitions,
                 static_cast<uint32_t>(PARTS));
        Refuse553(text);
        return;
    }
    for (int i = 0; i < PARTS; i++) {
        m_part[i].LStart = getLe32(table, 16 * i);
        m_part[i].LSize = getLe32(table, 16 * i + 4);
        m_part[i].PStart = getLe32(table, 16 * i + 8);
        m_part[i].PSize = getLe32(table, 16 * i + 12);
    }
    // The table ends at the first partition without data.
    m_tot_img_blks = 1;
    uint32_t n = 0;
    for (; n < m_num_partitions && m_part[n].LSize != 0; n++)
        m_tot_img_blks += m_part[n].LSize;
    m_num_partitions = n;
    if (m_num_partitions == 0) {
        Refuse553("Image Error: Number of Partitions set to 0.");
        return;
    }
    for (uint32_t i = 0; i < m_num_partitions; i++) {
        const Partition& p = m_part[i];
        if (p.LSize > p.PSize) {
            snprintf(text, sizeof(text), "Image Error: partition %u holds %u blocks in a device range of %u.", i,
                     p.LSize, p.PSize);
            Refuse553(text);
            return;
        }
        if (static_cast<uint64_t>(p.LStart) + p.LSize + 1 > I) {
            snprintf(text, sizeof(text), "Image Error: partition %u ends past the image's %u blocks.", i, I);
            Refuse553(text);
            return;
        }
        if (static_cast<uint64_t>(p.PStart) + p.PSize > D) {
            snprintf(text, sizeof(text), "Image Error: partition %u ends past the device's %u blocks.", i, D);
            Refuse553(text);
            return;
        }
    }
    m_tot_real_img_blks = m_tot_img_blks;
    SelectBlocks(SELECT_PROGRAM, 0, 1, false);
    for (uint32_t i = 0; i < m_num_partitions; i++) {
        if (IsUBIFS[i] != 1)
            continue;
        const Partition& p = m_part[i];
        SelectBlocks(SELECT_PROGRAM, p.LStart + 1, p.LStart + 1 + p.LSize, true);
        uint32_t st = m_tot_img_blks, end = st + p.PSize - p.LSize;
        if (st >= I) {
            Fail(EXC_ASSERT, __LINE__, __FILE__, "assert failed: dwSt < m_img_blocks");
            return;
        }
        if (end >= I) {
            Fail(EXC_ASSERT, __LINE__, __FILE__, "assert failed: dwEnd < m_img_blocks");
            return;
        }
        m_Blank_info[i][0] = st;
        m_Blank_info[i][1] = end;
        SelectBlocks(SELECT_PROGRAM, st, end, true);
        m_tot_img_blks = end;
    }
    if (m_tot_img_blks < I)
        SelectBlocks(SELECT_PROGRAM, m_tot_img_blks, I, false);

    m_dwBlockMap.Take(m_api_p, I);
    for (uint32_t i = 0; i < m_num_partitions; i++) {
        if (IsUBIFS[i] != 1)
            continue;
        uint8_t seq[4];
        dst = seq;
        uint64_t at = static_cast<uint64_t>(L) * (m_part[i].LStart + 1) * P + 24;
        if (m_api_p->ImageRead(at, &dst, sizeof(seq)) != sizeof(seq)) {
            Refuse553("Image Error: the partition table could not be read.");
            return;
        }
        if (!m_ubi_page[i])
            m_ubi_page[i] = static_cast<uint8_t*>(m_api_p->MemAlloc(L));
        if (!m_ubi_page[i]) {
            Refuse553("Not enough memory for the scheme's pages");
            return;
        }
        BuildUbiPage(static_cast<int>(i), seq);
    }
}

void BBMgr_HUMAXUBI::BuildUbiPage(int i, const uint8_t* sequence)
{
    static const uint8_t kHead[24] = {0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    uint8_t* page = m_ubi_page[i];
    memset(page, 0xFF, m_page_sz_bytes);
    memset(page, 0x00, UBI_HEADER);
    memcpy(page, kHead, sizeof(kHead));
    memcpy(page + 24, sequence, 4);
    uint8_t published[60];
    for (int w = 0; w < 60; w += 4)
        for (int k = 0; k < 4; k++)
            published[w + k] = page[w + 3 - k];
    uint32_t crc = kCrc32HumaxUbi.Compute(published, sizeof(published));
    for (int k = 0; k < 4; k++)
        page[60 + k] = static_cast<uint8_t>(crc >> (8 * k));
    CalculateSpareData(page);
    if (m_dev_word_size == 2)
        SwapBytePairs(page, m_page_sz_bytes);
}

void BBMgr_HUMAXUBI::CalculateSpareData(uint8_t* page) const
{
    const uint32_t M = m_mainarea_sz_bytes;
    uint8_t message[BCH_MESSAGE];
    for (uint32_t i = 0; (i + 1) * SECTOR <= M && M + 16 * i + 15 < m_page_sz_bytes; i++) {
        memcpy(message, page + SECTOR * i, SECTOR);
        memset(message + SECTOR, 0xFF, BCH_MESSAGE - SECTOR);
        nand_calculate_ecc_BRCM_bch(message, page + M + 16 * i + 9);
    }
}

bool BBMgr_HUMAXUBI::IsBlank(const uint8_t* page) const
{
    for (uint32_t i = 0; i < m_page_sz_bytes; i++)
        if (page[i] != 0xFF)
            return false;
    return true;
}

bool BBMgr_HUMAXUBI::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop && MapBlocks())
        stop = true;
    blankdatacheck = 0;
    currentblocknum = 0;
    return stop;
}

bool BBMgr_HUMAXUBI::MapBlocks()
{
    bool stop = false;
    if (!m_dwBlockMap.Exists())
        return false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        m_dwBlockMap.Clear(s);
        for (uint32_t i = 0; i < m_num_partitions; i++) {
            const Partition& p = m_part[i];
            uint64_t pend = static_cast<uint64_t>(p.PStart) + p.PSize;
            uint32_t bad = BadCountIn(s, p.PStart, pend);
            if (p.PSize - p.LSize < bad) {
                char text[80];
                snprintf(text, sizeof(text), "Not enough blocks in partition %u on SKT %u \n", i, HostSocketOf(s));
                if (RefuseSocket(s, text))
                    stop = true;
            }
            if (static_cast<uint64_t>(p.LStart) + p.LSize + 1 >= m_dev_blocks) {
                Fail(EXC_ASSERT, __LINE__, __FILE__, "assert failed: endPart<m_dev_blocks");
                return true;
            }
            for (uint32_t k = 0; k < p.LSize; k++) {
                uint64_t dev = SkipPlace(s, static_cast<uint64_t>(p.PStart) + k, p.PStart);
                if (dev < m_dev_blocks)
                    m_dwBlockMap.Set(s, p.LStart + 1 + k, static_cast<uint32_t>(dev));
            }
        }
        for (uint32_t i = 0; i < m_num_partitions; i++) {
            if (IsUBIFS[i] != 1)
                continue;
            const Partition& p = m_part[i];
            uint64_t pend = static_cast<uint64_t>(p.PStart) + p.PSize;
            for (uint32_t b = m_Blank_info[i][0]; b < m_Blank_info[i][1]; b++) {
                uint64_t n = p.LSize + (b - m_Blank_info[i][0]);
                uint64_t dev = SkipPlace(s, p.PStart + n, p.PStart);
                if (dev < pend)
                    m_dwBlockMap.Set(s, b, static_cast<uint32_t>(dev));
            }
        }
    }
    return stop;
}

void BBMgr_HUMAXUBI::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    // A block without a device block on a socket keeps the preset; the
    // socket is given no data for it.
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t dev = m_dwBlockMap.Get(s, img_block);
        if (dev != SocketBlockMap::UNMAPPED)
            dev_block[s] = dev;
    }
}

int BBMgr_HUMAXUBI::UbiPartitionOf(uint32_t b, bool blank) const
{
    for (uint32_t i = 0; i < m_num_partitions; i++) {
        if (IsUBIFS[i] != 1)
            continue;
        uint64_t first = blank ? m_Blank_info[i][0] : m_part[i].LStart + 1ull;
        uint64_t end = blank ? m_Blank_info[i][1] : first + m_part[i].LSize;
        if (b >= first && b < end)
            return static_cast<int>(i);
    }
    return -1;
}

void BBMgr_HUMAXUBI::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block >= m_tot_img_blks || block == 0)
        return;
    uint8_t* chosen = data[0];
    bool blank_range = block >= m_tot_real_img_blks;
    int i = UbiPartitionOf(block, blank_range);
    if (i >= 0 && !blank_range) {
        if (block != currentblocknum) {
            blankdatacheck = 0;
            currentblocknum = 0;
        }
        if (page == 0 && IsBlank(chosen)) {
            chosen = m_ubi_page[i];
            blankdatacheck = 1;
            currentblocknum = block;
        } else if (page != 0 && blankdatacheck && currentblocknum == block) {
            chosen = 0;
        }
    } else if (i >= 0) {
        if (page == 0 && IsBlank(chosen))
            chosen = m_ubi_page[i];
        else
            chosen = 0;
    }
    // Every socket gets the chosen page, but one without a device block for
    // this image block.
    bool per_socket = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        bool out = m_dwBlockMap.Get(s, block) == SocketBlockMap::UNMAPPED;
        data[s] = out ? 0 : chosen;
        per_socket = per_socket || out;
    }
    mode = per_socket ? DATA_MODE_PER_SOCKET : DATA_MODE_COMMON;
    if (!per_socket)
        data[1] = data[2] = data[3] = chosen;
}

BB_SCHEME(BBMgr_HUMAX_UBI, BBMgr_HUMAXUBI, 250, "HUMAX UBI Style");
