// The XSR reserved-block layout that the pool-control schemes of this folder
// share: the areas, the translation, the pool-control and replacement blocks,
// and the pieces every pool-control page is made of.
//
// Device areas, ascending:
//   [UBA start, unlocked start)   locked area      image block 0 at UBA start
//   [unlocked start, RBA start)   unlocked area
//   [RBA start, device end)       reserved blocks  pool-control blocks and replacements
// Image block b < D lands on UBA start + b, or on its socket's replacement
// when that block is bad (D = image blocks - UBA start - RBA blocks); image
// blocks D .. D + n - 1 are the socket's n pool-control blocks. Blocks below
// the UBA start are never written; a bad one counts as a locked-area block.
//
// Header page ("ULOCKPCH" or "LOCKPCHD"):
//   0..7    the signature, no terminator
//   8..9    1, u16 LE
//   10..11  the partner block, low 16 bits, u16 LE
//   12..19  00
//   rest    FF
// Map sector, 512 bytes, per socket and area:
//   0..3    FE FC 01 00
//   4 + 4j  the area's j-th listed bad block, low 16 bits, u16 LE
//   6 + 4j  its replacement - RBA start, low 16 bits, u16 LE
//   rest    FF
// Spare record of a 512-byte page of an 8-bit part (N a page number, 24
// bits LE; e0..e2 the code of main bytes 0..511, EccGen3 not inverted):
//   special 0, 2, 3   N0 N1 N2 FE FF FF e0 e1 e2 00 00 FF FF FF FF FF
//   special 1         left as it is
//   others            FE FF FF e0 e1 e2 00 00 FF FF FF FF FF FF FF FF
//   N: 0 RBA start x pages per block, 2 the device's last block's first
//   page, 3 RBA start x pages per block + 2.
// Spare record of large pages: FF FF FF FF FF FE FF FF, the rest as it is.
// On a 16-bit part whose host answers HostFlagGet(8) false, the two bytes of
// every 16-bit word of a built page are exchanged once it is complete.
#ifndef BBM_XSR_XSRSCHEME_H
#define BBM_XSR_XSRSCHEME_H

#include <stdint.h>

#include "SchemeClass.h"
#include "SocketPages.h"

// The page geometries a pool-control layout is placed on.
enum XSR_LAYOUT_E {
    XSR_SMALL_X8 = 0,     // 512 main words, 8-bit: one 512-byte sector a page
    XSR_SMALL_X16 = 1,    // 512 main words, 16-bit: a 1024-byte main area
    XSR_LARGE_1024 = 2,   // 1024 main words: a 2048-byte main area of four sectors
    XSR_LARGE_2048 = 3    // 2048 main words, likewise
};

// Where a page of a pool-control block comes from.
enum XSR_SOURCE_E {
    XSR_BLANK_COMMON = 0,   // the erased page, one pointer for every socket
    XSR_BLANK = 1,          // the erased page, handed per socket
    XSR_IMAGE = 2,          // the socket's page image `image` as built
    XSR_DOUBLED = 3,        // that page image with its first sector again at main byte 512
    XSR_OWN = 4,            // the image's own page at this place, from the host's window
    XSR_COMPOSED = 5        // assembled from sectors and spare pieces (large pages)
};

// A piece of a composed page: a 512-byte main sector or a 16-byte spare piece.
enum XSR_PIECE_E {
    XSR_PIECE_ERASED = 0,   // FF
    XSR_PIECE_OF = 1,       // sector or spare piece `index` of page image `image`
    XSR_PIECE_OWN = 2,      // the same piece of the image's own page at this place
    XSR_PIECE_HEADER = 3    // bytes 0..3 of page image `image`, then FF (an empty map sector)
};

struct XsrPiece {
    uint8_t kind;
    uint8_t image;
    uint8_t index;
};

constexpr XsrPiece XsrOf(uint8_t image, uint8_t index) { return XsrPiece{XSR_PIECE_OF, image, index}; }
constexpr XsrPiece XsrHeaderOf(uint8_t image) { return XsrPiece{XSR_PIECE_HEADER, image, 0}; }
constexpr XsrPiece kXsrErased = {XSR_PIECE_ERASED, 0, 0};
constexpr XsrPiece kXsrOwn = {XSR_PIECE_OWN, 0, 0};

// A large page assembled from four main sectors and four spare pieces.
struct XsrComposedPage {
    XsrPiece sector[4];
    XsrPiece spare[4];
};

// Pages first .. last of pool-control block `block` come from `source`.
struct XsrPageRule {
    uint8_t block;
    uint8_t first;
    uint8_t last;                      // XSR_TO_END: to the block's last page
    uint8_t source;                    // XSR_SOURCE_E
    uint8_t image;                     // XSR_IMAGE, XSR_DOUBLED
    const XsrComposedPage* composed;   // XSR_COMPOSED
};
enum { XSR_TO_END = 0xFF };

// A placement: its rules, searched in order; a page no rule names is the
// erased page, handed per socket.
struct XsrPlacement {
    const XsrPageRule* rules;
    uint32_t count;
};

// Composed large pages several placements share.
// Unlock page: sector 0 of image 0 twice, then erased; spare the same.
extern const XsrComposedPage kXsrUlockPage;
// Lock and partition page: sector 0 of image 2 twice, then of image 1 twice;
// spare the same.
extern const XsrComposedPage kXsrLockAndPartPage;
// Unlocked map page: sector 0 of image 3 twice, then its header twice;
// spare piece 0 of image 3 four times.
extern const XsrComposedPage kXsrUnlockedMapPage;
// Locked map page: the same from image 4.
extern const XsrComposedPage kXsrLockedMapPage;

class XsrScheme : public BadBlockMgr {
public:
    XsrScheme(BB_SCHEME_CTOR_PARAMS);
    ~XsrScheme() override;

    // Image blocks below D go to the UBA (past the RBA when the UBA lies
    // above it), to the socket's replacement when bad; D .. D + n - 1 to the
    // socket's pool-control blocks. A block at or past D + n: 40.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The data blocks and the pool-control blocks.
    uint32_t NumBlocksProgGet() override { return m_uba_img_blocks + PoolBlocks(); }
    uint32_t NumBlocksReadGet() override { return m_uba_img_blocks; }
    // The pool-control blocks always carry their spare.
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
    // The framework's checks; when they let the job go on, the pool and the
    // pages are built for every socket.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Builds the replacements and every socket's pool-control pages after a
    // bad-block scan. True: the host asked to stop the job.
    virtual bool PCBBufferGenerate() = 0;
    // Finds every socket's pool-control blocks and the replacement of every
    // listed bad block. True: the host asked to stop the job.
    virtual bool CalculateReplacementBlks() = 0;

protected:
    enum { MAX_POOL_BLOCKS = 6, MAP_SECTOR_BYTES = 512, MAP_SECTOR_ENTRIES = 127 };

    // Pool-control blocks per socket: the image blocks D .. D + n - 1.
    virtual uint32_t PoolBlocks() const = 0;

    // ---- Set-up, in the order the schemes call them ----

    // The layout of this page geometry. `large_2048`: the scheme places
    // 2048-word pages. A geometry without a placement: 552 "Under
    // development." (256 words, 2048 when not placed) or "Not defined spare
    // area.".
    XSR_LAYOUT_E PoolLayout(bool large_2048);
    // "Unlocked area: Start block" and "RBA area: Number of blocks"; the most
    // bad blocks are the RBA blocks less the pool-control blocks. An RBA with
    // fewer blocks than the pool is refused before the lists are made.
    void ReadPoolSize();
    // "RBA area: Start block", "RBA area: Number of blocks" and "UBA area:
    // Start block", each posted.
    void ReadAreaSettings();
    void PostUnlockedStart();
    // The area checks, then D.
    void CheckAreas();
    // The pool-control image blocks are always erased and programmed.
    void SelectPoolBlocks();
    // The page size every pool-control page buffer has.
    uint32_t PageBufBytes() const { return m_page_buf_bytes; }

    // ---- The pool ----

    // Socket s's listed blocks beyond the pool: the event-log line and the
    // socket refused. True: the host asked to stop.
    bool RefusePoolOverflow(uint32_t s);
    // Fills the pool-control blocks and the replacements of socket s: the
    // blocks m_pool[s][top[i]] downwards from the device's last block, the
    // blocks m_pool[s][bottom[i]] upwards from the RBA start; then each
    // listed bad block below the unlocked start gets the next good block
    // downwards, each in the unlocked area the next good block upwards and
    // each inside the RBA itself. Fronts that meet: 552 "RBA table overflow".
    void AssignPool(uint32_t s, const uint8_t* top, uint32_t top_n, const uint8_t* bottom, uint32_t bottom_n);

    // ---- Page pieces ----

    void PutHeader(uint8_t* page, const char* signature, uint32_t partner) const;
    // The map of socket s's bad blocks in the locked (false) or unlocked
    // (true) area, in `sectors` sectors from byte 0, entries running on from
    // sector to sector.
    void PutMap(uint8_t* page, uint32_t s, bool unlocked, uint32_t sectors) const;
    // The small-page spare record above.
    void SetSpareAreaValues(uint8_t* page, uint8_t* spare, uint32_t special_block) const;
    // The large-page spare record; a special block above `last_special`: 552.
    void SetSpareLarge(uint8_t* spare, uint32_t special_block, uint32_t last_special);
    // The start of a page buffer's spare area.
    uint8_t* SpareOf(uint8_t* page) const { return page + m_mainarea_sz_bytes; }
    // The host's word order for built pages, asked once per page.
    void SwapForHost(uint8_t* page);

    // ---- Placement ----

    // The buffer of page image n of socket s.
    virtual uint8_t* PageImage(uint32_t s, uint32_t n) = 0;
    // The page of pool-control block k (image block `block`) as `placement`
    // says, per socket; composed pages are assembled in each socket's
    // assembly page, with each sector's EccGen3 code (inverted) at bytes
    // 8..10 of its spare piece when `ecc` and the sector is not erased.
    void PlacePoolPage(const XsrPlacement& placement, bool ecc, uint32_t block, uint32_t k, uint32_t page,
                       DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win);
    // Range checks of a pool-control page: 40 past the pool or the block.
    void CheckPoolPage(uint32_t block, uint32_t page);
    void TakeCommonPages(uint32_t assembly_pages);
    void ReleaseCommonPages();

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_UnlockedAreaStartBlk = 13;
    uint32_t m_uba_img_blocks = 0;   // D
    uint32_t m_page_buf_bytes = 0;
    XSR_LAYOUT_E m_layout = XSR_LARGE_1024;
    // Per socket, the pool-control blocks in image-block order.
    uint32_t m_pool[4][MAX_POOL_BLOCKS] = {};
    SocketPages m_assembly;   // per socket, the page composed last
    uint8_t* m_blank_p = 0;   // the erased page, never written after set-up

private:
    void Compose(uint32_t s, const XsrComposedPage& c, bool ecc, const uint8_t* own, uint8_t* dst);
    void CopyPiece(uint8_t* dst, uint32_t at, const uint8_t* src, uint32_t from, uint32_t n) const;
};

#endif
