// The FlashFX 3.0 header pair and what the schemes that write it share.
//
// Header page (logical bytes L[0 .. MB-1], fields little-endian; "parity":
// bit 31 of a u32 field or bit 15 of a u16 field makes the field's one bits
// odd):
//   0..7     DB C0 95 77 7A 5C F7 2C   signature
//   8..11    user-area blocks, parity                 16..19 the same
//   12..13   block size (code or bytes), parity      20..21 the same
//   14..15   copy flag: 0000 in copy 0, FFFF in copy 1
//   22..23   sector size: 512 when MB <= 512, else 2048
//   24..25   FF FF
//   26..27   reserve, parity                          28..29 the same
//   30..31   FF FF
//   32 + 4k  map entry k (device block D-1-k), k = 0 .. N-1, N = (MB-32)/4:
//            FFFFFFFF free, 7FFFFFFE bad reserved block, 7FFFFFFF header copy,
//            else a replacement of a user block
//   spare    FF
// On a 16-bit part the two bytes of every 16-bit unit are exchanged in the
// buffer (buffer 2m = L[2m+1]), whatever the host says.
//
// The two copies go to page 0 of two adjacent good blocks near the device
// end, image blocks H and H+1; their other pages are blank (all FF, spare
// included). Data image blocks below H land on the same block, or on the
// replacement of that block when it is bad.
#ifndef BBM_FFS_FFX3HEADER_H
#define BBM_FFS_FFX3HEADER_H

#include <stdint.h>

#include "BadBlockMgr.h"
#include "SchemeClass.h"
#include "SocketPages.h"

// The map values.
enum : uint32_t {
    FFX3_FREE = 0xFFFFFFFFu,
    FFX3_BAD = 0x7FFFFFFEu,
    FFX3_HEADER = 0x7FFFFFFFu,
    FFX3_REPLACES = 0x80000000u
};

// The three numbers a header page announces.
struct Ffx3Fields {
    uint32_t user_blocks;   // before its parity bit
    uint32_t block_size;    // 16 bits, before its parity bit
    uint32_t reserve;       // 16 bits, before its parity bit
};

// v with bit `bit` set or cleared so that v holds an odd number of ones.
uint32_t Ffx3OddParity(uint32_t v, uint32_t bit);
// The block-size code of a block of `bytes` main bytes: 15 for 32 KB up to
// 21 for 2 MB; any other size the byte count itself, cut to 16 bits.
uint32_t Ffx3BlockSizeCode(uint32_t bytes);

// A map buffer from the host, returned on every path (also when a fatal
// error unwinds).
class Ffx3MapBuffer {
public:
    Ffx3MapBuffer(FlashProgAPI* api, uint32_t entries)
        : m_api(api), m_p(static_cast<uint32_t*>(api->MemAlloc(entries * 4)))
    {
        for (uint32_t k = 0; m_p && k < entries; k++)
            m_p[k] = FFX3_FREE;
    }
    ~Ffx3MapBuffer()
    {
        if (m_p)
            m_api->MemFree(m_p);
    }
    Ffx3MapBuffer(const Ffx3MapBuffer&) = delete;
    Ffx3MapBuffer& operator=(const Ffx3MapBuffer&) = delete;
    uint32_t* Words() const { return m_p; }

private:
    FlashProgAPI* m_api;
    uint32_t* m_p;
};

// The shared part of the FlashFX 3.0 header schemes: the reserve's members,
// the header pair's placement and page hand-out, the top walk and the
// replacement walk, the socket checks, and the header pages.
class Ffx3Scheme : public BadBlockMgr {
public:
    Ffx3Scheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~Ffx3Scheme() override;

    // Header image blocks map to the socket's pair; data blocks to
    // themselves or their replacement.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The data blocks and the two header blocks.
    uint32_t NumBlocksProgGet() override { return m_bmp_img_block + 2; }
    // Reading and read-verify leave the header blocks out.
    uint32_t NumBlocksReadGet() override { return m_bmp_img_block; }
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
    // Below H the image; page 0 of H, H+1 each socket's copy; other pages of
    // the header blocks blank.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void NewImageDataNotify() override {}
    int HasSpecialBBmark() override { return m_mark_wanted && m_dev_word_size == 2 ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_spec_bbmark_p; }

    // Sets the bit so that value has odd parity (odd 1) or even parity;
    // a bit outside the field is 553 "parity bit location invalid".
    void InsertParityBit(uint16_t& value, int odd, int bit);
    void InsertParityBit(uint32_t& value, int odd, int bit);

protected:
    // Initialize's common steps after the base set-up: the buffers, the
    // reserve `reserve` at the device end, the checks, H = I - reserve
    // (refused when it leaves no data block before the pair), the header
    // image blocks selected, the mark map when `mark` on a 16-bit part, and
    // the "Max user data size" line.
    void Ffx3SetUp(uint32_t reserve, bool mark);
    // The socket checks of every header build: more bad blocks than the
    // reserve less the pair, or than the map holds less two. True when the
    // socket was refused; *stop when the host asks to stop.
    bool Ffx3CheckSocket(uint32_t s, bool* stop);
    // Refuses socket s with the reserve text.
    bool Ffx3RefuseReserve(uint32_t s, uint32_t need);
    // The top walk from D-1 down: bad blocks met are marked bad (with the
    // good block above a bad pair member skipped), the pair goes to the
    // first two blocks not bad. Writes at most N entries; *k is the next
    // entry, *used the blocks used at the top. False when the pair would
    // fall below the reserve.
    bool Ffx3TopWalk(uint32_t s, uint32_t* map, uint32_t* k, uint32_t* used);
    // The replacement walk below the top: for the l-th bad block b with
    // lo <= b < D - R, candidate (D-1) - used - l - e, each bad block met at
    // the candidate marked bad first. Entry value: value(b). False when a
    // replacement would fall below the reserve.
    bool Ffx3ReplacementWalk(uint32_t s, uint32_t* map, uint32_t k, uint32_t used, uint32_t lo,
                             uint32_t (*value)(uint32_t b, uint32_t lo));
    // Both header copies of socket s from fields and map (N entries).
    void Ffx3WriteHeaders(uint32_t s, const Ffx3Fields& f, const uint32_t* map);
    // Both copies of socket s all FF (a refused socket).
    void Ffx3BlankHeaders(uint32_t s);
    // Both header copies of every socket over the map buffer `map`: each
    // socket's replacements cleared, its pair set back to D-2 and its copies
    // blanked; a socket refused before or by Ffx3CheckSocket keeps them
    // blank. place(s) fills the map and the replacements and answers whether
    // the pair and every replacement found a block; if not, the socket's
    // replacements are cleared, its pair set back and the socket refused with
    // the reserve text; else both copies are written from f and the map, and
    // written(s) may add to them. True when the host asks to stop.
    template <class Place, class Written>
    bool Ffx3BuildHeaders(const Ffx3Fields& f, const uint32_t* map, Place place, Written written)
    {
        bool stop = false;
        for (uint32_t s = 0; s < 4; s++) {
            m_repl.Clear(s);
            m_bmp_phy_block[s] = m_dev_blocks - 2;
            Ffx3BlankHeaders(s);
            if (IsRefused(s) || Ffx3CheckSocket(s, &stop))
                continue;
            if (!place(s)) {
                m_repl.Clear(s);
                m_bmp_phy_block[s] = m_dev_blocks - 2;
                if (Ffx3RefuseReserve(s, BadBlocks(s).Count()))
                    stop = true;
                continue;
            }
            Ffx3WriteHeaders(s, f, map);
            written(s);
        }
        return stop;
    }
    // The fields of a header over the reserve at the device end: user blocks
    // D-R, the block-size code of MB * pages, R.
    Ffx3Fields Ffx3ReserveFields() const
    {
        Ffx3Fields f;
        f.user_blocks = m_dev_blocks - m_rba_size;
        f.block_size = Ffx3BlockSizeCode(m_mainarea_sz_bytes * m_pages_per_blk);
        f.reserve = m_rba_size;
        return f;
    }
    // The map of the schemes that walk from the top: all entries free, the
    // top walk, then the replacement walk over the bad blocks from `lo`.
    bool Ffx3WalkFromTop(uint32_t s, uint32_t* map, uint32_t lo, uint32_t (*value)(uint32_t b, uint32_t lo));
    // Map entries the header page holds.
    uint32_t MapEntries() const { return m_mainarea_sz_bytes > 32 ? (m_mainarea_sz_bytes - 32) / 4 : 0; }
    // The replacement of socket s's bad block `block`, or `block`.
    uint32_t Replacement(uint32_t s, uint32_t block) const;
    void SetReplacement(uint32_t s, uint32_t block, uint32_t repl);

    uint32_t m_rba_start = 0;
    uint32_t m_rba_size = 0;
    uint32_t m_uba_start = 0;
    uint32_t m_bmp_img_block = 0;   // H
    uint32_t m_bmp_page_bytes = 0;
    SocketPages m_bmp_buf[2];   // copy c of socket s: m_bmp_buf[c].Page(s)
    SocketPages m_blank_page;   // socket 0's page serves every socket
    uint16_t* m_spec_bbmark_p = nullptr;
    uint32_t m_bmp_phy_block[4] = {};
    SocketBlockMap m_repl;   // per socket: bad-list index -> replacement
    bool m_mark_wanted = false;
};

#endif
