// The flash bad-block table "Bbt0" that the NAND-controller table schemes
// write into the device so that the target finds its bad blocks without a
// scan: two bits per device block, a signature and a version, and the NAND
// controller's ECC in the spare bytes.
//
// Encoding: device block b is held in table byte b / 4, bit pair p = b mod 4
// (bits 2p and 2p + 1). 11 = good, anything else = bad; a writer starts from
// 0xFF and clears the pair of every listed bad block, so it writes only 11
// and 00. Main copy "Bbt0" (42 62 74 30), mirror copy "1tbB" (31 74 62 42),
// then the version 0x01.
//
// Form A, the i.MX controller's interleaved sectors of 528 bytes (512 data,
// 16 spare), page 0 of the table block:
//   0 - 511      table bytes 0 - 511 (blocks 0 - 2047)
//   512 - 518    signature, 0x01, 0xFF, 0xFF
//   519 - 527    the sector's code over bytes 0 - 518
//   528 - 1039   table bytes 512 - 1023 (blocks 2048 - 4095: page byte b/4 + 16)
//   1040 - 1046  0xFF
//   1047 - 1055  the sector's code over bytes 528 - 1046
//   the rest     0xFF
// The sector code is the controller's Reed-Solomon code (9 bytes), or the
// 4-byte Hamming code ComputeECC_V1 (over the sector's 512 data bytes, in
// the first 4 bytes of the field, the other 5 0xFF). On a 16-bit part the
// page is byte-pair swapped once the table and signature are in place and
// the codes are computed over the swapped bytes and stored as they come.
//
// Form B, the i.MX31 form, one copy, S = main words / 4, over the image's
// page: table bytes 0 .. S-1, "Bbt0" 01 FF at S, the 3-byte Hamming code of
// bytes 0 - 511 at S+6 (low byte first) and the 2-byte code of bytes S .. S+2
// at S+9; on a 16-bit part swapped before the codes as in form A. A device
// with more than 4 S blocks does not fit (its table bytes would run into the
// signature).
//
// Reading (every table read back is untrusted): the page as the scan gives
// it (16-bit words as bus-order bytes) is taken into the device's byte form
// by value; its codes must match its bytes, then the swap is undone and the
// signature "Bbt0" 01 FF must stand in its place. A page failing either is
// no table for that socket. The union of the bad blocks of every table found
// on a socket is that socket's bad-block information.
#ifndef BBM_BBT_BBT0TABLE_H
#define BBM_BBT_BBT0TABLE_H

#include <stdint.h>

#include "BadBlockMgr.h"

class Bbt0Table {
public:
    enum CODE_E {
        CODE_RS_IMX = 0,      // the i.MX controller's Reed-Solomon code, 9 bytes
        CODE_HAMMING_V1 = 1   // ComputeECC_V1, 4 bytes then 5 x 0xFF
    };
    enum FORM_E { FORM_A = 0, FORM_B = 1 };
    enum {
        SECTOR_BYTES = 528,
        CODE_BYTES = 9,
        FORM_A_PAGE_BYTES = 1056,   // the two sectors form A uses
        FORM_A_MAX_BLOCKS = 4096,
        TABLE_PAGES = 4             // the last four blocks, page 0
    };
    static const uint8_t kMainSig[4];
    static const uint8_t kMirrorSig[4];
    static const uint8_t kVersion = 0x01;

    // ---- Encoding --------------------------------------------------------

    // Page byte of block b in form A.
    static uint32_t FormAByte(uint32_t block)
    {
        uint32_t k = block / 4;
        return k < 512 ? k : k + 16;
    }
    static void ClearPair(uint8_t& byte, uint32_t block)
    {
        byte = static_cast<uint8_t>(byte & ~(3u << (2 * (block % 4))));
    }
    static bool PairBad(uint8_t byte, uint32_t position) { return ((byte >> (2 * position)) & 3u) != 3u; }

    // The sector code of the sector at page + offset (offset 0 or 528) into
    // out[0..8].
    static void SectorCode(CODE_E code, const uint8_t* page, uint32_t offset, uint8_t* out);
    // The self-test: an erased sector with the copy's signature row has the
    // code the controller expects. false with the first differing index and
    // its expected and computed bytes.
    static bool SelfTest(CODE_E code, bool mirror, uint32_t* index, uint8_t* expected, uint8_t* computed);
    // The signature row of a copy: bytes 512 - 527 of its erased page.
    static void SignatureRow(CODE_E code, bool mirror, uint8_t* row16);

    // Form A of `count` bad blocks (each below FORM_A_MAX_BLOCKS; others are
    // not written) into page (page_bytes >= FORM_A_PAGE_BYTES). `keep_row`
    // leaves the self-test's row at 512 - 527 before the swap (its bytes
    // 517 - 527 are overwritten by the swap and the code). `second` computes
    // the second sector's code (else 1047 - 1055 stay 0xFF).
    static void WriteFormA(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count, bool mirror,
                           uint32_t word_size, CODE_E code, bool second, bool keep_row);
    // The linear form of the partition skip with a table: form A's bytes
    // without the page swap; on a 16-bit part the signature row alone is
    // written pair-swapped (62 42 30 74 FF 01 FF), table bytes and codes stay
    // in memory order. The second sector (blocks 2048 - 4095) is written and
    // coded only when the part has more than 2048 blocks.
    static void WriteLinear(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count,
                            uint32_t word_size, uint32_t dev_blocks);
    // Form B over the image page in `page` (page_bytes >= S + 11 and >= 512).
    static void WriteFormB(uint8_t* page, uint32_t page_bytes, uint32_t table_bytes, const uint32_t* bad,
                           uint32_t count, uint32_t word_size);

    enum CHECK_E { CHECK_OK = 0, CHECK_NO_SIGNATURE = 1, CHECK_BAD_CODE = 2 };
    // A page read back, in the device's byte form: checks its codes, undoes
    // the swap in place and checks the signature.
    static CHECK_E CheckFormA(uint8_t* page, uint32_t word_size, CODE_E code);
    static CHECK_E CheckFormB(uint8_t* page, uint32_t page_bytes, uint32_t table_bytes, uint32_t word_size);

    // ---- The read protocol -----------------------------------------------

    explicit Bbt0Table(BadBlockMgr& owner);
    // The four page buffers (page_words bus words of word_size bytes) and
    // the info array from the host, once; false when the host has no memory.
    bool Take(FlashProgAPI* api, uint32_t page_words, uint32_t word_size, uint32_t dev_blocks);
    void Release(FlashProgAPI* api);
    uint8_t* Page(uint32_t s) const { return s < 4 ? m_page[s] : 0; }

    // Opens a power-up scan: nothing found, every socket without a table.
    void Begin();
    // Table page `index` (block dev_blocks - 4 + index) as read on each
    // socket: words = the page's bus words. Returns the sockets whose table
    // marks its own block bad (not merged). Pages of a wrong code are named
    // in the event log.
    uint8_t Analyze(uint32_t index, uint16_t** data, uint16_t active, FORM_E form, CODE_E code,
                    uint32_t table_bytes);
    // Closes the scan: false when no socket had a table. Else info gets the
    // merged array and `missing` the active sockets that had none.
    bool Result(uint8_t* info, uint16_t active, uint8_t* missing) const;
    int32_t FoundIndex() const { return m_found_index; }
    uint32_t FoundBlock(uint32_t s) const { return s < 4 ? m_found_block[s] : 0; }

private:
    Bbt0Table(const Bbt0Table&);
    Bbt0Table& operator=(const Bbt0Table&);

    BadBlockMgr& m_owner;
    FlashProgAPI* m_api;
    uint8_t* m_page[4];
    uint8_t* m_info;
    uint32_t m_page_words;
    uint32_t m_word_size;
    uint32_t m_page_bytes;
    uint32_t m_dev_blocks;
    int32_t m_found_index;
    uint32_t m_found_block[4];
    uint8_t m_found_mask;
};

#endif
