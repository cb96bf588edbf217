// "Skip with DPS": an 8-bit part of 2048 + 64-byte pages. Image blocks
// below P - 4 (P = min(I, D - R)) skip bad blocks from block 0; image blocks
// P - 4 .. P - 1 go to the four highest good blocks (P - 1 on the highest).
// Page 0 of those four blocks is the image's DPS record (DpsRecord.h),
// corrected per socket:
//   52       moved up past the socket's bad blocks
//   68       the socket's bad-block count
//   entries  the +8 blocks of entries 0 .. c-1 moved up, c the first entry
//            (1 .. 14) not above the one before (14 when none); entry 15
//            moved down; entries c .. 14 kept
//   518..520 + 528i   the i.MX sector code of sector i's 512 data bytes
// A block is bad only when spare bytes 0 and 53 are both marked.
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "ffs/DpsRecord.h"

#include <string.h>

static const char* const kFile = "BBMgr_Skip_DPS.cpp";

class BBMgr_Skip_DPS : public SchemeClass<BBMgr_Skip_DPS, BadBlockMgr> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_DPS: dtor\n";
    ~BBMgr_Skip_DPS() override
    {
        if (m_spec_bbmark_p)
            m_api_p->MemFree(m_spec_bbmark_p);
        m_spec_bbmark_p = nullptr;
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        BlockNumTranslate(img_block, dev_block, 0);
    }
    uint32_t NumBlocksProgGet() override { return SkipBlocksProg(); }
    // The four record blocks are left out of reading.
    uint32_t NumBlocksReadGet() override
    {
        uint32_t p = NumBlocksProgGet();
        return p >= 4 ? p - 4 : p;
    }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // A read compares with the image as it stands.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    int HasSpecialBBmark() override { return 1; }
    uint16_t* GetSpecialBBmark() override { return m_spec_bbmark_p; }
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start);

private:
    void Patch(uint32_t s, uint8_t* page);

    SocketPages m_dps_buf;
    uint16_t* m_spec_bbmark_p = nullptr;
};

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_spec_bbmark_p == nullptr) {
        m_spec_bbmark_p = static_cast<uint16_t*>(m_api_p->MemAlloc(112));
        // Without the map the scan would take one marked byte for a bad block.
        if (m_spec_bbmark_p == nullptr)
            Fail(EXC_SETUP, __LINE__, kFile, "Allocation of DPS Failed.");
        for (int i = 0; i < 56; i++)
            m_spec_bbmark_p[i] = 0;
    }
    if (m_dev_word_size != 1)
        Fail(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    m_spec_bbmark_p[0] = 3;
    m_spec_bbmark_p[53] = 3;
    m_spec_bbmark_p[54] = 15;
    if (m_page_sz_bytes != DPS_PAGE_BYTES)
        Fail(EXC_SETUP, __LINE__, kFile, "Skip with DPS takes pages of 2048 + 64 bytes only");
    m_dps_buf.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
}

void BBMgr_Skip_DPS::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    const uint32_t p = NumBlocksProgGet();
    if (img_block < p - 4) {   // unsigned: with P < 4 every block skips
        SkipTranslate(img_block, dev_block, start, true);
        return;
    }
    for (uint32_t s = 0; s < 4; s++) {
        int64_t d = static_cast<int64_t>(m_dev_blocks) - (static_cast<int64_t>(p) - img_block);
        BadBlockList bad = BadBlocks(s);
        for (uint32_t i = bad.Count(); i-- > 0;) {
            if (static_cast<int64_t>(bad[i]) < d)
                break;
            d--;
        }
        if (d < 0 || d >= static_cast<int64_t>(m_dev_blocks)) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
        dev_block[s] = static_cast<uint32_t>(d);
    }
}

void BBMgr_Skip_DPS::Patch(uint32_t s, uint8_t* page)
{
    BadBlockList bad = BadBlocks(s);
    putLe32(page, DPS_BLOCK_AT, DpsTranslateUp(getLe32(page, DPS_BLOCK_AT), bad));
    putLe32(page, DPS_COUNT_AT, bad.Count());
    uint32_t v[DPS_ENTRIES];
    for (uint32_t k = 0; k < DPS_ENTRIES; k++)
        v[k] = getLe32(page, DpsEntryOffset(k, DPS_ENTRY_BLOCK));
    uint32_t c = 14;
    for (uint32_t j = 1; j <= 14; j++)
        if (v[j] <= v[j - 1]) {
            c = j;
            break;
        }
    for (uint32_t k = 0; k < c; k++)
        putLe32(page, DpsEntryOffset(k, DPS_ENTRY_BLOCK), DpsTranslateUp(v[k], bad));
    putLe32(page, DpsEntryOffset(15, DPS_ENTRY_BLOCK), DpsTranslateDown(v[15], bad));
    for (uint32_t i = 0; i < 4; i++)
        DpsSectorEcc(page + DPS_SECTOR_BYTES * i);
}

void BBMgr_Skip_DPS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    const uint32_t p = NumBlocksProgGet();
    if (block < p - 4 || page != 0)
        return;
    const uint8_t* image = data[0];
    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* buf = m_dps_buf.Page(s);
        memcpy(buf, image, m_page_sz_bytes);
        Patch(s, buf);
    }
    m_dps_buf.Hand(mode, data);
}

BB_SCHEME(BBMgr_Skip_DPS, BBMgr_Skip_DPS, 84, "Skip with DPS");
