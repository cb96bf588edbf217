// "Voicemate2" (ID 51): a fixed map of regions, D = device blocks, zone r =
// 0..2 from base(r) = D - 1524 + 398r; "skip lo..hi" places image blocks by
// the skip from lo and keeps the overflow on hi:
//   0            skip from 0           1..64      skip 1..64
//   65..78       seven 2-block regions F0..F6 (first 2-run at or above 65,
//                then at or above the previous + 2), odd img first
//   79, 80, 81   the 3-block region M (first 3-run at or above F6 + 2)
//   82..192      all on 192            193..448, 449..512, 513..base(0)-1
//   base(r) + 0..3   two 2-block regions Q, Q' (2-runs from base(r))
//   base(r) + 4..67  good blocks from Q' + 2, at most base(r) + 67
//   base(r) + 68..397  skip base(r)+68 .. base(r)+397
//   D - 330 .. D - 1   skip D-330 .. D-1
// Page 0 of image blocks 0 and 65 is the socket's management page (all 0xFF
// but): bytes 0..9 "Voicemate2"; entries of a 32-bit block address (block x
// pages x main bytes, high byte first) at 10 + 4i (i < 100), 128 + 4(i-100)
// (i < 200), 256 + 4(i-200):
//   0 first good >= 1, 1 65, 2k+2 Fk, 2k+3 Fk + 2, 16 M, 17 and 18 M + 3,
//   19 193, 20 first good >= 193, 21 449, 22 first good >= 449, 23 513,
//   24 D - 330, 25 D; 100+6r Q, 101+6r Q', 102+6r base+68, 103+6r first good
//   >= base+68, 104+6r the next good block, 105+6r base+398; 200+k the k-th
//   bad block. Bytes 124..127 and 252..255: tools_calculate_ecc of bytes
//   0..127 and 128..255 (taken with their own four bytes 0xFF), high byte
//   first.
// Image blocks base(r)+0, +1, +68 (and 79) hold address tables; +2, +3, +69
// (and 80) the ECC of each address at the same offset. Each socket gets its
// own copy in which every address whose block moved on that socket points
// at the new block (79's: at M + 2) with its ECC recomputed. The copies live
// in the host's work space, one block-sized slot each:
//   30r + j          zone r's six blocks as the image holds them
//   30r + 6(s+1) + j socket s's copies;  90, 91 blocks 79 and 80;
//   92 + 2s, 93 + 2s socket s's copies of 79 and 80.
// An image block that shares its device block with another (82..192, a
// region's overflow) sends no all-0xFF page.
#include "ffs/BBMgr_Voicemate2.h"

#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "OnFlashFields.h"

BBMgr_Voicemate2::BBMgr_Voicemate2(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
{
    memset(m_pair_start, 0, sizeof(m_pair_start));
    memset(m_zone_start, 0, sizeof(m_zone_start));
    m_page_main_bytes = m_main_words * m_dev_word_size;
    m_page_spare_bytes = m_spare_words * m_dev_word_size;
    m_page_bytes = m_page_main_bytes + m_page_spare_bytes;
    m_block_bytes = m_page_bytes * m_pages_per_blk;
    m_block_main_bytes = m_page_main_bytes * m_pages_per_blk;
}

void BBMgr_Voicemate2::Initialize()
{
    char text[160];
    uint64_t span = m_dev_blocks - static_cast<uint64_t>(ZoneBase(0));
    if (m_dev_blocks < ZoneBase(0) || ZoneBase(0) < LowEnd() || span > m_dev_blocks) {
        snprintf(text, sizeof(text), "Voicemate2: a device of %u blocks cannot hold the zones above block %u",
                 m_dev_blocks, LowEnd());
        Refuse553(text);
        return;
    }
    m_mgmt.Take(m_api_p, SocketPages::FROM_HOST, m_page_bytes, 0xFF);
    m_work_p = 0;
    void* area = 0;
    uint32_t size = m_api_p->WorkSpaceGet(&area);
    m_work_p = static_cast<uint8_t*>(area);
    uint64_t need = static_cast<uint64_t>(SlotsNeeded()) * m_block_bytes;
    if (!m_work_p || size < need) {
        snprintf(text, sizeof(text),
                 "Voicemate2: the work space holds %u bytes, the scheme needs %u block slots of %u bytes", size,
                 SlotsNeeded(), m_block_bytes);
        m_work_p = 0;
        Refuse553(text);
        return;
    }
    static const uint32_t kZoneBlocks[ZONE_SLOTS] = {0, 1, 2, 3, 68, 69};
    for (uint32_t r = 0; r < Zones(); r++)
        for (uint32_t j = 0; j < ZONE_SLOTS; j++) {
            void* dst = Slot(ZoneSlot(r) + j);
            m_api_p->ImageRead(static_cast<uint64_t>(ZoneBase(r) + kZoneBlocks[j]) * m_block_bytes, &dst,
                               m_block_bytes);
        }
    if (HasPointerBlocks())
        for (uint32_t j = 0; j < 2; j++) {
            void* dst = Slot(90 + j);
            m_api_p->ImageRead(static_cast<uint64_t>(79 + j) * m_block_bytes, &dst, m_block_bytes);
        }
    SelectBlocks(SELECT_PROGRAM, 65, 66, true);
    BadBlockMgr::Initialize();
}

uint32_t BBMgr_Voicemate2::FirstGood(uint32_t s, uint32_t b) const
{
    while (b < m_dev_blocks && IsListed(s, b))
        b++;
    return b;
}

uint32_t BBMgr_Voicemate2::FirstRun(uint32_t s, uint32_t b, uint32_t n) const
{
    for (;;) {
        if (b >= m_dev_blocks)
            return b;
        uint32_t step = 0;
        for (uint32_t k = n; k-- > 0;)
            if (IsListed(s, b + k)) {
                step = k + 1;
                break;
            }
        if (step == 0)
            return b;
        b += step;
    }
}

uint32_t BBMgr_Voicemate2::Region(uint32_t s, uint32_t img, uint32_t lo, uint32_t hi, bool* shared) const
{
    uint64_t raw = SkipPlace(s, img, lo);
    if (raw < hi)
        return static_cast<uint32_t>(raw);
    if (shared && BadCountIn(s, lo, static_cast<uint64_t>(hi) + 1) > 0)
        *shared = true;
    return hi;
}

uint32_t BBMgr_Voicemate2::PlaceOutsideZones(uint32_t s, uint32_t img, bool* shared)
{
    const uint32_t D = m_dev_blocks;
    if (img == 0)
        return Region(s, 0, 0, D - 1, shared);
    if (img <= 64)
        return Region(s, img, 1, 64, shared);
    if (img <= 78)
        return m_pair_start[s][(img - 65) / 2] + (img % 2 == 0 ? 1 : 0);
    if (img <= 81)
        return m_pair_start[s][7] + (img - 79);
    if (img <= 192) {
        *shared = true;
        return 192;
    }
    if (img <= 448)
        return Region(s, img, 193, 448, shared);
    if (img <= 512)
        return Region(s, img, 449, 512, shared);
    if (img < ZoneBase(0))
        return Region(s, img, 513, ZoneBase(0) - 1, shared);
    return Region(s, img, D - 330, D - 1, shared);
}

uint32_t BBMgr_Voicemate2::Place(uint32_t s, uint32_t img, bool* shared)
{
    bool dummy = false;
    if (!shared)
        shared = &dummy;
    *shared = false;
    for (uint32_t r = 0; r < Zones(); r++) {
        uint32_t base = ZoneBase(r);
        if (img < base || img - base >= ZONE_BLOCKS)
            continue;
        uint32_t c = img - base;
        if (c < 2)
            return m_zone_start[s][2 * r] + c;
        if (c < 4)
            return m_zone_start[s][2 * r + 1] + c - 2;
        if (c < 68) {
            uint32_t start = m_zone_start[s][2 * r + 1] + 2;
            return Region(s, start + (c - 4), start, base + 67, shared);
        }
        return Region(s, img, base + 68, base + 397, shared);
    }
    return PlaceOutsideZones(s, img, shared);
}

void BBMgr_Voicemate2::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t dev = Place(s, img_block, 0);
        if (dev >= m_dev_blocks && IsActive(s) && !IsRefused(s)) {
            Fail(EXC_RANGE, __LINE__, __FILE__, 0);
            return;
        }
        dev_block[s] = dev;
    }
}

void BBMgr_Voicemate2::Entry(uint32_t s, uint32_t i, uint32_t block)
{
    uint32_t at = i < 100 ? 10 + 4 * i : i < 200 ? 128 + 4 * (i - 100) : 256 + 4 * (i - 200);
    if (at + 4 <= m_page_bytes)
        putBe32(m_mgmt.Page(s), at, block * m_pages_per_blk * m_page_main_bytes);
}

void BBMgr_Voicemate2::EccInto(uint32_t s, uint32_t at)
{
    uint8_t* p = m_mgmt.Page(s);
    memset(p + at, 0xFF, 4);
    putBe32(p, at, tools_calculate_ecc(p + at + 4 - 128, 128));
}

void BBMgr_Voicemate2::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_overfull_mask = 0;
    if (!m_mgmt.Exists())
        return;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        m_mgmt.Fill(s, 0xFF);
        memcpy(m_mgmt.Page(s), "Voicemate2", 10);
        if (WritesLowEntries()) {
            Entry(s, 1, 65);
            Entry(s, 19, 193);
            Entry(s, 21, 449);
            Entry(s, 23, 513);
            Entry(s, 24, m_dev_blocks - 330);
            Entry(s, 25, m_dev_blocks);
        }
    }
    if (!m_work_p)
        return;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        for (uint32_t r = 0; r < Zones(); r++)
            for (uint32_t j = 0; j < ZONE_SLOTS; j++)
                memcpy(Slot(ZoneSlot(r) + ZONE_SLOTS * (s + 1) + j), Slot(ZoneSlot(r) + j), m_block_bytes);
        if (HasPointerBlocks()) {
            memcpy(Slot(92 + 2 * s), Slot(90), m_block_bytes);
            memcpy(Slot(93 + 2 * s), Slot(91), m_block_bytes);
        }
    }
}

void BBMgr_Voicemate2::RewriteTable(const uint8_t* table, uint8_t* const* copies, uint8_t* const* ecc_copies,
                                    uint32_t image_block, bool to_m2)
{
    for (uint32_t off = 0; off + 4 <= m_block_bytes; off += 4) {
        uint32_t a = getBe32(table, off);
        if (a == 0xFFFFFFFFu)
            continue;
        uint32_t b = a / m_block_main_bytes;
        if (!to_m2 && b >= m_dev_blocks) {
            char text[128];
            snprintf(text, sizeof(text), "Voicemate2: address 0x%08X at byte %u of image block %u is past the device",
                     a, off, image_block);
            m_api_p->EvtLogPost(text);
            Fail(EXC_RANGE, __LINE__, __FILE__, 0);
            return;
        }
        for (uint32_t t = 0; t < MAX_SOCKET_NUM; t++) {
            uint32_t dev = to_m2 ? m_pair_start[t][7] + 2 : Place(t, b, 0);
            if (dev == b)
                continue;
            uint64_t moved = static_cast<uint64_t>(dev) * m_block_main_bytes + (a - b * m_block_main_bytes);
            uint8_t bytes[4];
            putBe32(bytes, 0, static_cast<uint32_t>(moved));
            memcpy(copies[t] + off, bytes, 4);
            putBe32(ecc_copies[t], off, tools_calculate_ecc(bytes, 4));
        }
    }
}

bool BBMgr_Voicemate2::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    const uint32_t room = m_page_bytes > 256 ? (m_page_bytes - 256) / 4 : 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t f = 65;
        for (uint32_t k = 0; k < 7; k++) {
            f = FirstRun(s, k == 0 ? 65 : f + 2, 2);
            m_pair_start[s][k] = f;
        }
        m_pair_start[s][7] = FirstRun(s, m_pair_start[s][6] + 2, 3);
        FindMoreRegions(s);
        if (!m_mgmt.Exists())
            continue;
        if (WritesLowEntries()) {
            Entry(s, 0, FirstGood(s, 1));
            for (uint32_t k = 0; k < 7; k++) {
                Entry(s, 2 * k + 2, m_pair_start[s][k]);
                Entry(s, 2 * k + 3, m_pair_start[s][k] + 2);
            }
            Entry(s, 16, m_pair_start[s][7]);
            Entry(s, 17, m_pair_start[s][7] + 3);
            Entry(s, 18, m_pair_start[s][7] + 3);
            Entry(s, 20, FirstGood(s, 193));
            Entry(s, 22, FirstGood(s, 449));
        }
        EccInto(s, 124);
        for (uint32_t r = 0; r < Zones(); r++) {
            uint32_t base = ZoneBase(r);
            uint32_t q = FirstRun(s, base, 2), q2 = FirstRun(s, q + 2, 2);
            m_zone_start[s][2 * r] = q;
            m_zone_start[s][2 * r + 1] = q2;
            uint32_t g = FirstGood(s, base + 68);
            Entry(s, 100 + 6 * r, q);
            Entry(s, 101 + 6 * r, q2);
            Entry(s, 102 + 6 * r, base + 68);
            Entry(s, 103 + 6 * r, g);
            Entry(s, 104 + 6 * r, FirstGood(s, g + 1));
            Entry(s, 105 + 6 * r, base + ZONE_BLOCKS);
        }
        EccInto(s, 252);
        BadBlockList bad = BadBlocks(s);
        if (bad.Count() > room) {
            m_overfull_mask = static_cast<uint8_t>(m_overfull_mask | (1u << s));
            char text[112];
            snprintf(text, sizeof(text), "Voicemate2: %u bad blocks, the management page holds %u, on Skt%u",
                     bad.Count(), room, HostSocketOf(s));
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        for (uint32_t k = 0; k < bad.Count(); k++)
            Entry(s, 200 + k, bad[k]);
    }
    if (!m_work_p)
        return stop;
    static const uint32_t kTable[3] = {0, 1, 4}, kBlockOf[3] = {0, 1, 68};
    for (uint32_t r = 0; r < Zones(); r++)
        for (uint32_t j = 0; j < 3; j++) {
            uint8_t* copies[4];
            uint8_t* eccs[4];
            for (uint32_t t = 0; t < MAX_SOCKET_NUM; t++) {
                copies[t] = Slot(ZoneSlot(r) + ZONE_SLOTS * (t + 1) + kTable[j]);
                eccs[t] = Slot(ZoneSlot(r) + ZONE_SLOTS * (t + 1) + kTable[j] + 2 - (j == 2 ? 1 : 0));
            }
            RewriteTable(Slot(ZoneSlot(r) + kTable[j]), copies, eccs, ZoneBase(r) + kBlockOf[j], false);
        }
    if (HasPointerBlocks()) {
        uint8_t* copies[4];
        uint8_t* eccs[4];
        for (uint32_t t = 0; t < MAX_SOCKET_NUM; t++) {
            copies[t] = Slot(92 + 2 * t);
            eccs[t] = Slot(93 + 2 * t);
        }
        RewriteTable(Slot(90), copies, eccs, 79, true);
    }
    return stop;
}

void BBMgr_Voicemate2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                   ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (page == 0 && (block == 0 || block == 65) && m_mgmt.Exists()) {
        m_mgmt.Hand(mode, data);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
            if (m_overfull_mask & (1u << s))
                data[s] = 0;
        return;
    }
    if (m_work_p && page < m_pages_per_blk) {
        int slot0 = -1;   // socket 0's slot; socket s's is slot0 + stride * s
        uint32_t stride = 0;
        if (HasPointerBlocks() && (block == 79 || block == 80)) {
            slot0 = static_cast<int>(92 + (block - 79));
            stride = 2;
        }
        for (uint32_t r = 0; r < Zones() && slot0 < 0; r++) {
            uint32_t base = ZoneBase(r);
            if (block < base || block - base >= ZONE_BLOCKS)
                continue;
            uint32_t c = block - base;
            if (c < 4 || c == 68 || c == 69) {
                slot0 = static_cast<int>(ZoneSlot(r) + ZONE_SLOTS + (c < 4 ? c : c - 64));
                stride = ZONE_SLOTS;
            }
        }
        if (slot0 >= 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
                data[s] = Slot(static_cast<uint32_t>(slot0) + stride * s) + page * m_page_bytes;
            return;
        }
    }
    // A device block that takes more than one image block gets no erased
    // page: no second program cycle of erased data, no verify against
    // another block's data.
    const uint8_t* p = data[0];
    bool blank = true;
    for (uint32_t i = 0; i < m_page_bytes && blank; i++)
        blank = p[i] == 0xFF;
    if (!blank)
        return;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        bool shared = false;
        Place(s, block, &shared);
        if (shared) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = 0;
        }
    }
}

BB_SCHEME(BBMgr_Voicemate2, BBMgr_Voicemate2, 51, "Voicemate2");
