// The GBBM v2.2 pool-control block set: six pool-control blocks per socket,
// the partition-information and EPIA pages besides the XSR headers and maps,
// and their placement on every page geometry.
//
// Pool-control blocks per socket, image blocks D .. D + 5:
//   D      R0      the first good block from the RBA start
//   D + 1  R1      the next good block
//   D + 2  UPCB0   the next
//   D + 3  UPCB1   the next
//   D + 4  LPCB0   the device's highest good block
//   D + 5  LPCB1   the next good block below it
// Locked-area bad blocks are replaced from below LPCB1 downwards,
// unlocked-area ones from above UPCB1 upwards.
//
// Page images per socket (forms of the headers and maps in XsrScheme.h):
//   0  "ULOCKPCH" header, partner UPCB1
//   1  "XSRPARTI" page:
//        0..7    "XSRPARTI", no terminator
//        8..11   0x00011000, u32 LE (00 10 01 00)
//        12..15  the entry count, u32 LE
//        16 + 16i  entry i: ID, Attribute, Start, Length, u32 LE each
//   2  "LOCKPCHD" header, partner LPCB1
//   3  unlocked-area map, four sectors (one on main areas under 2048 bytes),
//      entries running on after 127 a sector
//   4  locked-area map, likewise
//   5  "ULOCKPCH" header, partner UPCB0
//   6  EPIA page:
//        0..3    "EPIAID", u32 LE
//        4..7    "EPIASize", u32 LE
//        8..259  "EPIAInf1" up to and with its terminator, the rest FF
//        260..511  "EPIAInf2" likewise
// every other byte FF; spare: 512 words x8 the small record, x16 FE at
// bytes 5 and 21 of the spare (the rest FF), large pages FF FF FF FF FF FE
// FF FF; then the host's word order.
//
// Placement, 512 words x8 (the image is the page):
//   UPCB0  pages 0-1 image 0, 2-3 erased, 4 on image 3
//   LPCB0  pages 0-1 image 2, 2-3 image 1, 4 on image 4
// 512 words x16, each image "doubled" (its first sector again at main byte
// 512):
//   UPCB0  page 0 image 0, 1 erased, 2-3 image 3, 4 on erased (common)
//   LPCB0  page 0 image 2, 1 image 1, 2-3 image 4, 4 on erased (common)
// Large pages, sectors P P Q Q and spare pieces each with the first 16 spare
// bytes of an image and the EccGen3 code (inverted) of its own sector at
// piece bytes 8..10 (none over an erased sector):
//   1024 words  UPCB0 page 0  P image 0 s0, Q erased; pieces 2-3 erased
//               UPCB0 page 1  P image 3 s0, Q image 3 s1; pieces image 3's
//               LPCB0 page 0  P image 2 s0, Q image 1 s0; pieces 0-1 image 2's, 2-3 image 1's
//               LPCB0 page 1  P image 4 s0, Q image 4 s1; pieces image 4's
//   2048 words  UPCB0 page 0  P image 0 s0, Q image 6 s0; pieces image 0's
//               UPCB1 page 0  P image 5 s0, Q image 6 s0; pieces image 0's
//               UPCB0, UPCB1 page 1 as UPCB0 page 1 above; LPCB0 as above
// R0 and R1 are erased, one pointer for every socket; every other page of
// the six blocks is erased, per socket.
#ifndef BBM_XSR_GBBM22SET_H
#define BBM_XSR_GBBM22SET_H

#include <stdint.h>

#include "xsr/XsrScheme.h"

// What a member of the v2.2 family changes in the set.
struct Gbbm22Form {
    uint32_t images;              // page images per socket: 7, or 5 (no second "ULOCKPCH", no EPIA)
    bool lockpchd_names_itself;   // "LOCKPCHD" partner LPCB0 (its own block) instead of LPCB1
    bool one_sector_maps;         // maps of one sector, at most 127 bad blocks
    bool ecc_at_placement;        // composed pages carry their sectors' codes
    XsrPlacement large_1024;
    XsrPlacement large_2048;
};

class Gbbm22Set : public XsrScheme {
public:
    Gbbm22Set(BB_SCHEME_CTOR_PARAMS);
    ~Gbbm22Set() override;

    // Partitions, areas, page images and records; the six pool-control
    // image blocks selected.
    void Initialize() override;
    // Data blocks from the host's window; the pool-control pages as placed.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool PCBBufferGenerate() override;
    bool CalculateReplacementBlks() override;

protected:
    enum { R0 = 0, R1 = 1, UPCB0 = 2, UPCB1 = 3, LPCB0 = 4, LPCB1 = 5 };
    enum { PART_MAX = 31, IMAGES_MAX = 7, WORK_PAGES = 28, EPIA_TEXT_BYTES = 252 };

    struct PartEntry {
        uint32_t id;
        uint32_t attribute;
        uint32_t start;
        uint32_t length;
    };

    uint32_t PoolBlocks() const override { return 6; }
    uint8_t* PageImage(uint32_t s, uint32_t n) override;

    virtual const Gbbm22Form& Form() const;
    // "NumOfPartEntry" and as many entries, all required.
    virtual void ReadPartitionSettings();
    // "EPIAID", "EPIASize" (required), "EPIAInf1", "EPIAInf2" (optional).
    virtual void ReadRecordSettings();
    // The page images, carved from the host's work space.
    virtual void TakePageImages();
    // The entries the partition page of this build carries; returns their
    // count (at most PART_MAX).
    virtual uint32_t PartitionEntries(PartEntry* out);
    // The large-page spare record of page image n.
    virtual void SetSpareAreaValuesLargeDW(uint8_t* page, uint8_t* spare, uint32_t n);

    // Entries as the settings give them.
    PartEntry m_part[PART_MAX] = {};
    uint32_t m_part_count = 0;
    uint8_t* m_image_p[IMAGES_MAX][4] = {};

private:
    void BuildPages(uint32_t s, const PartEntry* part, uint32_t part_count);
    void PutPartitionPage(uint8_t* page, const PartEntry* part, uint32_t count) const;
    void PutEpiaPage(uint8_t* page) const;
    void CopyText(const char* name, uint8_t* field);

    uint32_t m_epia_id = 0;
    uint32_t m_epia_size = 0;
    uint8_t m_epia_text[2 * EPIA_TEXT_BYTES] = {};
};

#endif
