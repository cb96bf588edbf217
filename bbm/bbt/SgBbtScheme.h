// The two-copy bad-block table of "Skip_SG_BBT" and "Skip_SG_BBT_MPF": on
// each socket copy A on the highest good block of the device (image block
// device blocks - 1) and copy B on the next lower good block (image block
// device blocks - 2), found by the backward skip. Pages 0 and 1 of each copy
// carry the table; its other pages come from the image.
//
//   page 0  0 .. 3     "BBT" 00
//           4 .. 7     00
//           8 .. 11    copy index, low byte first: 0 in A, 1 in B
//           12 .. 15   00 02 00 00
//           16 .. 19   listed bad blocks of the socket, low byte first
//           20 .. 30   00
//           31 .. 2047 FF
//   page 1  2 bits per device block: block b in byte b / 4, bits 2 (b mod 4)
//           and 2 (b mod 4) + 1; 11 good, 00 bad
//   both    spare bytes 2m, 2m + 1 (m = 0 .. 7): the 16-bit code of main
//           bytes 256m .. 256m + 255 (NAND_m_Ecc1Calculate), low byte
//           first; other spare bytes FF
//
// Only pages of 2048 main bytes on an 8-bit bus are supported (553 "Not
// supported NAND GEOMETRY " at construction). The bad-block mark offset is
// 48. A socket whose data would reach a block holding a copy sits out.
#ifndef BBM_BBT_SGBBTSCHEME_H
#define BBM_BBT_SGBBTSCHEME_H

#include <stdint.h>

#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class SgBbtScheme : public BBMgr_Skip {
public:
    enum { MAIN_BYTES = 2048, CHUNK = 256, WORK_SPACE_MIN = 33792 };
    static const uint32_t UNMAPPED = SocketBlockMap::UNMAPPED;

    SgBbtScheme(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // Page `page` (0 .. 3: A0, A1, B0, B1) of socket s's copies.
    const uint8_t* CopyPage(uint32_t s, uint32_t page) const;

protected:
    // The data area's selection, before the table blocks are selected and
    // committed.
    virtual void SelectData() = 0;
    // Maps the data area after the power-up's scan; true: stop the job.
    virtual bool MapData() = 0;
    // Socket s's device block of data image block img; UNMAPPED: none.
    virtual uint32_t DataBlock(uint32_t s, uint32_t img) const = 0;
    // The highest device block socket s's data use; UNMAPPED: none.
    virtual uint32_t DataTop(uint32_t s) const = 0;

private:
    void BuildCopies(uint32_t s);
    uint8_t SocketsPlaced(uint32_t img_block) const;

    uint32_t m_sg_page_bytes;
    uint32_t m_copy_a[4];
    uint32_t m_copy_b[4];
    SocketPages m_copies;   // per socket A0, A1, B0, B1
};

#endif
