// The FlashFX 3.3 "dBBM5.00" header and what the schemes that write it
// share.
//
// Header (L = 48 + 4A bytes, A = R + 2 reserved blocks; little-endian):
//   0..7     "dBBM5.00"
//   8..11    "Serial Number" (0)
//   12..15   12
//   16..17   pages per block
//   18       page-size shift: smallest c >= 1 with 2^c >= MB
//   19       0
//   20..21   A, low 16 bits         22..23  0
//   24..27   data blocks D - A      28..31  A
//   32..35   1
//   36..39   the socket's highest good block (bits 24..31 zero)
//   40..43   0
//   44..47   CRC-32 (reflected 0xEDB88320, init and final XOR all ones) of
//            bytes 0 .. L-1 with 44..47 zero
//   48 + 4j  entry for reserved block D-1-j, j = 0 .. A-1: FFFFFFFF free;
//            the bad block a reserved block replaces (a bad reserved block
//            its own number), bits 28..31 clear; 10000000 + own number for
//            the two header blocks
// On a 16-bit part the two bytes of every 16-bit unit are exchanged.
//
// The header goes to the main area of pages 0 .. L / MB of the second-highest
// good block; their spare and the block's other pages are the header image
// block's own. Image block b lands on b or, when bad, on a good block taken
// downwards from D-1 past the header blocks and the bad blocks; the reserve
// D-R .. D-1 of the image is not programmed, except the header image block.
#ifndef BBM_FFS_DBBMHEADER_H
#define BBM_FFS_DBBMHEADER_H

#include <stdint.h>

#include "BadBlockMgr.h"
#include "SchemeClass.h"
#include "SocketPages.h"

class DbbmScheme : public BadBlockMgr {
public:
    DbbmScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    // The header image block to the socket's header block, the others to
    // themselves or their replacement.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image; the header pages with the header over their main area and
    // the scheme's spare bytes.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, the header blocks and replacements, the headers.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    virtual int BMPBufferGenerate();

protected:
    // Initialize's steps: the reserve D * per_1024 / 1024 (or "BB: max
    // allowed" below D), the base set-up, the buffers, the messages and the
    // selection; the header rides on image block I - from_end.
    void DbbmSetUp(uint32_t per_1024, uint32_t from_end);
    // The scheme's spare bytes of header page `page` (buffer order).
    virtual void HeaderSpare(uint8_t* page_buf) { (void)page_buf; }
    uint32_t HeaderPages() const { return m_header_len / m_mainarea_sz_bytes + 1; }

    uint32_t m_header_len = 0;
    SocketPages m_header_buf;   // L + PB bytes per socket
    SocketPages m_page_buf;     // PB bytes per socket
    uint32_t m_ReservedAreaBlocks = 0;
    uint32_t m_serial = 0;
    uint32_t m_HeaderPhyBlockNext[4] = {};
    uint32_t m_HeaderPhyBlock[4] = {};
    uint32_t m_header_img_block = 0;
    SocketBlockMap m_repl;   // per socket: bad-list index -> replacement
};

#endif
