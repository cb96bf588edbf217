// The MediaTek boot-loader and file-system layout that "MTK File Trans
// format" and "MTK NAND FDM 4.5" write: the base both registered classes
// share.
//
// Up to 16 partitions come from the settings "MTK Partition n Start",
// "... Size", "... CodeFlag" and, per layout, "... MFlag" or "... MRFlag"
// and "... Max blocks" (n = 1..16, all required; Start 0xFFFFFFFF: unused).
// The partitions before the first one with CodeFlag 0 are code partitions;
// that one is the file-system partition (FS): Start F, Size >> 8 regions of
// 256 blocks, its MFlag (File Trans) or Max blocks (FDM 4.5) logical blocks L.
//
// Image, in image blocks:
//   0 .. F - 1          code partitions
//   F .. F + L - 1      logical file-system blocks
//   P .. P + R - 1      one pattern block per region, P = F + L
//   P + R               list: L words u32 LE, word k the place of logical
//                       block k among the usable blocks (chooses its region)
// Device, per socket:
//   code blocks: skip from block 0 (FDM 4.5 without feature-set bit 0: the
//     later code partitions in reserved spans, see PlaceCodeSpans);
//   region r = F + 256 r .. + 255: pattern block = its first good block;
//     logical blocks of the region on the good blocks after it, in list
//     order; 244 - bad(r) usable blocks a region.
// Pages built per socket (a copy of the image page, the fields below, then
// the spare of MtkSpare.h), multi-byte fields little-endian:
//   block 0 page 0: 8 records of 64 bytes; record bytes 50 + 2 (j - 1),
//     u16: device block of image block j (j = 1..6, j < Size of partition 1)
//   partition 2's first block, last page (File Trans and feature-set bit 0):
//     8 + 8 (j - 1)   u32  device block of partition j + 1's Start (j < C)
//     12 + 8 (j - 1)  "ENFB" when its flag is 1 ("RESB" for 2, FDM 4.5)
//     88              code partitions - 1: u16 (File Trans), u32 (FDM 4.5)
//   a code partition's first block, CodeFlag 1 and flag 1: page p lists the
//     u32 device blocks of image blocks Start + 1 + e, m_main_words / 4 a
//     page, Size entries in all
//   pattern block page 0: u32 bad(r) + 12 at bytes 64 and 320; region spare
#ifndef BBM_MTK_MTKLAYOUT_H
#define BBM_MTK_MTKLAYOUT_H

#include <stdint.h>

#include "SocketPages.h"
#include "mtk/MtkSpare.h"
#include "skip/BBMgr_Qualcomm.h"

class MtkLayout : public BBMgr_Qualcomm {
public:
    enum { PARTITIONS = 16, REGION_BLOCKS = 256, REGION_USABLE = 244, REGION_SPARE = 12, UNUSED = 0xFFFFFFFFu };

    // One partition's settings; `flag` is MFlag or MRFlag, `max_blocks`
    // only FDM 4.5's.
    struct Partition {
        uint32_t start;
        uint32_t size;
        uint32_t code_flag;
        uint32_t flag;
        uint32_t max_blocks;
        bool Used() const { return start != UNUSED; }
    };

    // fdm45: the FDM 4.5 layout (five settings a partition, "Version",
    // "Feature set"); else File Trans.
    MtkLayout(BB_SCHEME_CTOR_PARAMS, bool fdm45);
    ~MtkLayout() override;

    void Initialize() override;
    // The socket's block map; an image block without an entry goes to the
    // last device block.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    // Device blocks less the most bad blocks.
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, the socket's bad blocks against the whole device and
    // the file-system area, then the block maps.
    bool BadBlocksReadNotify() override;

    bool IsPartitionUsed(uint32_t n) const { return n < PARTITIONS && m_part[n].Used(); }

protected:
    // The File Trans code layout: skip from block 0 over the whole code
    // area. FDM 4.5 without feature-set bit 0 places its later partitions
    // in reserved spans.
    bool SpanLayout() const { return m_fdm45 && (m_feature_set & 1u) == 0; }
    bool Version2() const { return m_fdm45 && m_version == 2; }

private:
    void ReadPartitions();
    void SelectLayoutBlocks();
    // Span layout: E, the first partition index from 2 whose CodeFlag is
    // not 1, and K, the first index in 2 .. E - 1 with Max blocks (E: none).
    void SpanBounds(uint32_t& e, uint32_t& k) const;
    bool InSpanPartition(uint32_t img_block) const;
    // Span layout: the end of the image blocks skip-mapped from block 0.
    uint32_t SpanSkipEnd() const;
    // Builds every socket's map; true when the host asks to stop.
    bool MapBlocks();
    // Per socket; each returns true when it refused the socket.
    // `live`: the socket takes part and is not refused yet (Live); only a
    // live socket is refused.
    bool MapCode(uint32_t s, bool live, bool& stop);
    bool PlaceCodeSpans(uint32_t s, bool live, bool& stop);
    bool MapRegions(uint32_t s, bool live, bool& stop);
    // The list from the image, read once for every live socket.
    void PlaceLogicalBlocks(bool& stop);
    // The (n + 1)-th good block of socket s from `from` on, unbounded.
    uint64_t GoodFrom(uint32_t s, uint64_t from, uint64_t n) const;
    bool Refuse(uint32_t s, const char* text, bool& stop);
    bool Live(uint32_t s) const { return IsActive(s) && !IsRefused(s); }
    // The device block of image block `img` on socket s as the pages name
    // it: the map's entry (0xFFFFFFFF when there is none).
    uint32_t Dev(uint32_t s, uint64_t img) const;

    // Page builders; each fills socket s's buffer (already the image page).
    void BuildBootRecords(uint32_t s, uint8_t* page);
    // Ten entries for partition indexes first_j .. first_j + 9, then the
    // code-partition count less count_less.
    void BuildPartitionList(uint32_t s, uint8_t* page, uint32_t first_j, uint32_t count_less, bool count32);
    void BuildPartitionTable(uint32_t s, uint8_t* page);
    // The code-partition table page `page` of partition index n; false when
    // that page carries no table.
    bool CodeTablePage(uint32_t n, uint32_t page) const;
    void BuildCodeTable(uint32_t s, uint8_t* buf, uint32_t n, uint32_t page);
    // The code-partition index whose table block `block` is, or PARTITIONS.
    uint32_t CodeTableOf(uint32_t block) const;
    void FinishSpare(uint8_t* page, bool region_page, uint32_t value);

    enum SPARE_E { SPARE_NONE, SPARE_ORDINARY, SPARE_REGION };

    bool m_fdm45;
    Partition m_part[PARTITIONS];
    uint32_t m_version;
    uint32_t m_feature_set;
    uint32_t m_Codepart_num;
    uint32_t m_FS_Start;
    uint32_t m_region_num;
    uint32_t m_logical_blk_num;
    bool m_fs;                  // the file-system partition is used
    uint32_t m_pattern_first;   // P
    SocketBlockMap m_map;
    SocketPages m_pages;
    uint32_t* m_BadBlksInRegion[4];
    uint32_t m_region_alloc;   // entries of each m_BadBlksInRegion array
    MtkPageForm m_form;
};

#endif
