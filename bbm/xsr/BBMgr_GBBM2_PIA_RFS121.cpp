// "Samsung GBBM2.2 For PIA File": the GBBM v2.2 set of Gbbm22Set.h with five
// page images per socket, from the module's heap:
//   0  "ULOCKPCH" header, partner UPCB1
//   1  "XSRPARTI" page, the count field m_partition_num
//   2  "LOCKPCHD" header, partner LPCB0 (its own block)
//   3  unlocked-area map, one sector (at most 127 bad blocks a socket)
//   4  locked-area map, one sector
// Partitions: "Partition n ID", "Attribute", "Start", "Length" for n = 1 ..
// 31, up to the first n with one of them missing. m_partition_num is 1 +
// the entries with a nonzero Start and Length, at most the count; the page
// carries the first m_partition_num entries, Start and Length divided by a
// block's main bytes when "Partition Table Format start size" (read at each
// build) is nonzero.
// Large-page spare of each image (the code taken before the word-order
// exchange, so that it moves with the rest of the page):
//   0..4  FF   5  FE   6..7  FF   8..11  GetECC of main bytes 0..511   12..15  FF
// Large-page placement, 1024 and 2048 words alike, no code added:
//   UPCB0 page 0  sectors image 0 s0, image 0 s0, erased, erased; pieces
//                 image 0's, image 0's, erased, erased
//   UPCB0 page 1  sectors image 3 s0 twice, then two sectors of its header
//                 FE FC 01 00; pieces image 3's
//   LPCB0 page 0  sectors image 2 s0 twice, image 1 s0 twice; pieces 0-1
//                 image 2's, 2-3 image 1's
//   LPCB0 page 1  as UPCB0 page 1 with image 4
// R0, R1 erased for every socket; the rest erased per socket; 512-word
// pages as the set places them.
#include <stdio.h>
#include <string.h>

#include "EccGen.h"
#include "TablePage.h"
#include "dbgcon.h"
#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM2_PIA_RFS121 : public SchemeClass<BBMgr_GBBM2_PIA_RFS121, Gbbm22Set> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_GBBM2_PIA_RFS121: dtor\n";

    // The pool-control blocks are read back too.
    uint32_t NumBlocksReadGet() override { return m_uba_img_blocks + PoolBlocks(); }

    // The 4-byte code of a 512-byte sector: its EccGen3 code inverted, then
    // F0.
    static void GetECC(const uint8_t* sector, uint8_t* code);

protected:
    const Gbbm22Form& Form() const override;
    void ReadPartitionSettings() override;
    void ReadRecordSettings() override {}
    void TakePageImages() override;
    uint32_t PartitionEntries(PartEntry* out) override;
    void SetSpareAreaValuesLargeDW(uint8_t* page, uint8_t* spare, uint32_t n) override;

private:
    uint8_t m_partition_num = 0;
    SocketPages m_pages[5];
};

static const char* const kFile = "BBMgr_GBBM2_PIA_RFS121.cpp";

static const XsrPageRule kLargeRules[] = {
    {0, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},       {1, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {2, 0, 0, XSR_COMPOSED, 0, &kXsrUlockPage},       {2, 1, 1, XSR_COMPOSED, 0, &kXsrUnlockedMapPage},
    {4, 0, 0, XSR_COMPOSED, 0, &kXsrLockAndPartPage}, {4, 1, 1, XSR_COMPOSED, 0, &kXsrLockedMapPage},
};
static const Gbbm22Form kPiaForm = {
    5,
    true,
    true,
    false,
    {kLargeRules, sizeof(kLargeRules) / sizeof(kLargeRules[0])},
    {kLargeRules, sizeof(kLargeRules) / sizeof(kLargeRules[0])},
};

const Gbbm22Form& BBMgr_GBBM2_PIA_RFS121::Form() const { return kPiaForm; }

void BBMgr_GBBM2_PIA_RFS121::GetECC(const uint8_t* sector, uint8_t* code)
{
    EccGen3(sector, true);
    code[0] = ecc_gen[0];
    code[1] = ecc_gen[1];
    code[2] = ecc_gen[2];
    code[3] = 0xF0;
}

void BBMgr_GBBM2_PIA_RFS121::ReadPartitionSettings()
{
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    uint32_t count = 0;
    while (count < PART_MAX) {
        uint32_t v[4] = {0, 0, 0, 0};
        bool all = true;
        for (int f = 0; f < 4 && all; f++) {
            char name[40];
            snprintf(name, sizeof(name), "Partition %u %s", static_cast<unsigned>(count + 1), kField[f]);
            all = m_api_p->SFValueGet(name, &v[f]);
        }
        if (!all)
            break;
        m_part[count].id = v[0];
        m_part[count].attribute = v[1];
        m_part[count].start = v[2];
        m_part[count].length = v[3];
        count++;
    }
    m_part_count = count;
    if (count < PART_MAX) {
        char text[160];
        snprintf(text, sizeof(text), "Partition info number is %d \n", static_cast<int>(count));
        m_api_p->EvtLogPost(text);
        // The last entry the table holds; zeros when it holds none.
        PartEntry last = count ? m_part[count - 1] : PartEntry();
        snprintf(text, sizeof(text),
                 "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                 static_cast<int>(count), last.id, last.attribute, last.start, last.length);
        m_api_p->EvtLogPost(text);
    }
    // The first partition may start at block 0 and still counts; the page
    // never names more entries than the settings gave.
    uint32_t num = 1;
    for (uint32_t i = 0; i < count; i++)
        if (m_part[i].start != 0 && m_part[i].length != 0)
            num++;
    if (num > count)
        num = count;
    m_partition_num = static_cast<uint8_t>(num);
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void BBMgr_GBBM2_PIA_RFS121::TakePageImages()
{
    for (int n = 0; n < 5; n++) {
        m_pages[n].Take(m_api_p, SocketPages::FROM_HEAP, PageBufBytes(), 0xFF);
        for (uint32_t s = 0; s < 4; s++)
            m_image_p[n][s] = m_pages[n].Page(s);
    }
}

uint32_t BBMgr_GBBM2_PIA_RFS121::PartitionEntries(PartEntry* out)
{
    if (m_partition_num == 0)
        return 0;
    uint32_t in_bytes = 0;
    SFValueGetPrivate("Partition Table Format start size", &in_bytes, __LINE__, kFile);
    uint64_t block_bytes = static_cast<uint64_t>(m_pages_per_blk) * m_main_words * m_dev_word_size;
    // From the settings at every build, so that each build gives the same
    // page.
    for (uint32_t i = 0; i < m_partition_num; i++) {
        out[i] = m_part[i];
        if (in_bytes != 0 && block_bytes != 0) {
            out[i].start = static_cast<uint32_t>(m_part[i].start / block_bytes);
            out[i].length = static_cast<uint32_t>(m_part[i].length / block_bytes);
        }
    }
    return m_partition_num;
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(uint8_t* page, uint8_t* spare, uint32_t n)
{
    uint8_t code[4];
    GetECC(page, code);
    if (n > 4) {
        dbgprintf("special_block = %d\n", static_cast<int>(n));
        Fail(EXC_INTERNAL, __LINE__, kFile, "Not a special block.");
        return;
    }
    // FF FF FF FF FF FE FF FF, the code at 8..11 (slot 0, its bytes in
    // order), FF.
    static const TableField kFields[] = {TableConst(5, 1, 0xFE), TableSlot(8, 4, 0)};
    TableValues v;
    v.slot[0] = (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
                (static_cast<uint32_t>(code[2]) << 8) | code[3];
    TablePage::Write(spare, m_spare_sz_bytes, TABLE_LAYOUT(0xFF, kFields), v);
}

BB_SCHEME(BBMgr_GBBM2_PIA_RFS121, BBMgr_GBBM2_PIA_RFS121, 0x4D, "Samsung GBBM2.2 For PIA File");
