// "Skip_MX31": a whole-device image for an i.MX31 target, 8-bit, 2048 + 64
// bytes per page. Image blocks 0 .. D-R-1 skip bad blocks from block 0;
// D-R-4 .. D-5 are a reserve never programmed; image block D-k (k = 1 .. 4)
// goes to the k-th highest good block. Pages 0 .. 7 of all four top blocks
// are the first eight pages of image block D-4, which holds the DPS record
// (DpsRecord.h), corrected per socket:
//   52       the socket's device block of image block D-R-4
//   68       the socket's bad-block count
//   entries  +8 of each entry whose id is not 255: the socket's device block
//            of the image block it names
//   each 528-byte sector of pages 0 .. 2: bytes 518..520 the i.MX sector
//            code of its 512 data bytes, 521..522 the 10-bit code of its
//            spare bytes 0..2 (bits 0-7, then bits 8-9)
// The image's eight pages and the four socket copies live in the host's
// work space, 16,896 bytes each.
#include <string.h>

#include "Hamming.h"
#include "OnFlashFields.h"
#include "SocketPages.h"
#include "ffs/DpsRecord.h"
#include "skip/BBMgr_Skip.h"

static const char* const kFile = "BBMgr_Skip_MX31.cpp";

enum { MX31_PAGES = 8, MX31_COPY_BYTES = MX31_PAGES * DPS_PAGE_BYTES, MX31_ECC_PAGES = 3, MX31_TOP = 4 };

class BBMgr_Skip_MX31 : public SchemeClass<BBMgr_Skip_MX31, BBMgr_Skip> {
public:
    BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        m_main_bytes = m_main_words * m_dev_word_size;
        m_spare_bytes = m_spare_words * m_dev_word_size;
        m_page_bytes = m_main_bytes + m_spare_bytes;
        m_block_bytes = m_page_bytes * m_pages_per_blk;
        LargePageMarkOffsetSet(48);
    }
    static constexpr const char* kDtorText = "BBMgr_Skip_MX31: dtor\n";

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    virtual void MapBlocks() {}

private:
    uint8_t* Copy(uint32_t s) const { return m_workspace_p + MX31_COPY_BYTES * (s + 1); }

    uint32_t m_main_bytes = 0;
    uint32_t m_spare_bytes = 0;
    uint32_t m_page_bytes = 0;
    uint32_t m_block_bytes = 0;
    SocketBlockMap m_block_map;
    uint32_t m_xlat_tmp[4] = {};
    struct Entry {
        uint32_t id;
        uint32_t block;
    } m_dps_entry[DPS_ENTRIES] = {};
    uint8_t* m_workspace_p = nullptr;
};

void BBMgr_Skip_MX31::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_page_bytes != DPS_PAGE_BYTES)
        Fail(EXC_SETUP, __LINE__, kFile, "Skip_MX31 takes pages of 2048 + 64 bytes only");
    if (static_cast<uint64_t>(m_blk_bad_max) + MX31_TOP > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "Skip_MX31: more bad blocks allowed than the device holds");
    m_block_map.Take(m_api_p, m_dev_blocks);
    const uint32_t d = m_dev_blocks;
    SelectBlocks(SELECT_PROGRAM, 0, d - m_blk_bad_max - MX31_TOP, true, false);
    SelectBlocks(SELECT_PROGRAM, d - m_blk_bad_max - MX31_TOP, d - MX31_TOP, false, false);
    SelectBlocks(SELECT_PROGRAM, d - MX31_TOP, d, true);
    void* area = 0;
    uint32_t size = m_api_p->WorkSpaceGet(&area);
    // The image's pages and four socket copies.
    if (area == 0 || size < 5u * MX31_COPY_BYTES)
        Fail(EXC_SETUP, __LINE__, kFile, "Skip_MX31: work space too small");
    m_workspace_p = static_cast<uint8_t*>(area);
    void* dst = m_workspace_p;
    uint64_t from = static_cast<uint64_t>(m_block_bytes) * (d - MX31_TOP);
    if (m_api_p->ImageRead(from, &dst, MX31_COPY_BYTES) != MX31_COPY_BYTES)
        Fail(EXC_SETUP, __LINE__, kFile, "Skip_MX31: the image's record block cannot be read");
    if (getLe32(m_workspace_p, 0) != DPS_SIGNATURE)
        Fail(EXC_RANGE, __LINE__, kFile, 0);
    for (uint32_t k = 0; k < DPS_ENTRIES; k++) {
        m_dps_entry[k].id = getLe32(m_workspace_p, DpsEntryOffset(k, DPS_ENTRY_ID));
        m_dps_entry[k].block = getLe32(m_workspace_p, DpsEntryOffset(k, DPS_ENTRY_BLOCK));
        // A used entry's block indexes the block map.
        if (m_dps_entry[k].id != DPS_ENTRY_UNUSED && m_dps_entry[k].block >= d)
            Fail(EXC_SETUP, __LINE__, kFile, "Skip_MX31: a record entry names a block past the device");
    }
    for (uint32_t s = 0; s < 4; s++)
        memcpy(Copy(s), m_workspace_p, MX31_COPY_BYTES);
}

void BBMgr_Skip_MX31::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_workspace_p)
        for (uint32_t s = 0; s < 4; s++)
            memcpy(Copy(s), m_workspace_p, MX31_COPY_BYTES);
}

void BBMgr_Skip_MX31::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t d = m_block_map.Get(s, img_block);
        dev_block[s] = d == SocketBlockMap::UNMAPPED ? img_block : d;
    }
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const uint32_t d = m_dev_blocks;
    for (uint32_t s = 0; s < 4; s++)
        m_block_map.Clear(s);
    for (uint32_t j = 0; j < d - m_blk_bad_max; j++) {
        BBMgr_Skip::BlockNumTranslate(j, m_xlat_tmp, 0);
        for (uint32_t s = 0; s < 4; s++)
            m_block_map.Set(s, j, m_xlat_tmp[s]);
    }
    for (uint32_t i = d; i-- > d - MX31_TOP;)
        for (uint32_t s = 0; s < 4; s++) {
            int64_t dev = i;
            int64_t high = static_cast<int64_t>(d) - 1;
            uint32_t n = 0;
            do {
                n = BadCountIn(s, static_cast<uint64_t>(dev < 0 ? 0 : dev), static_cast<uint64_t>(high + 1));
                high = dev - 1;
                dev -= n;
            } while (n != 0 && dev >= 0);
            m_block_map.Set(s, i, dev < 0 ? 0 : static_cast<uint32_t>(dev));
        }
    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* copy = Copy(s);
        memcpy(copy, m_workspace_p, MX31_COPY_BYTES);
        putLe32(copy, DPS_BLOCK_AT, m_block_map.Get(s, d - m_blk_bad_max - MX31_TOP));
        putLe32(copy, DPS_COUNT_AT, BadBlocks(s).Count());
        for (uint32_t k = 0; k < DPS_ENTRIES; k++)
            if (m_dps_entry[k].id != DPS_ENTRY_UNUSED)
                putLe32(copy, DpsEntryOffset(k, DPS_ENTRY_BLOCK), m_block_map.Get(s, m_dps_entry[k].block));
        for (uint32_t l = 0; l < MX31_ECC_PAGES * 4; l++) {
            uint8_t* sector = copy + DPS_SECTOR_BYTES * l;
            DpsSectorEcc(sector);
            uint16_t e = make_ecc_3byte(sector + DPS_SECTOR_DATA);
            sector[521] = static_cast<uint8_t>(e);
            sector[522] = static_cast<uint8_t>((e >> 8) & 0x03);
        }
    }
    return false;
}

void BBMgr_Skip_MX31::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block < m_dev_blocks - MX31_TOP || page >= MX31_PAGES || m_workspace_p == nullptr) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < 4; s++)
        data[s] = Copy(s) + page * m_page_bytes;
}

BB_SCHEME(BBMgr_Skip_MX31, BBMgr_Skip_MX31, 134, "Skip_MX31");
