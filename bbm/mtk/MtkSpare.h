// The spare area of a page the MediaTek layouts build: the controller's ECC
// over the main data and, on some pages, a value or a checksum.
//
// A page is "large" when it has 2048 main words; any other page is taken as
// one 512-byte sector (on the x16 part's 1024-word pages too: only main
// bytes 0..511 are covered). Sector i is main bytes 512 i .. 512 i + 511.
//
// First generation (SetSpareAreaValues), 4 ECC bytes a sector:
//   ordinary page, large: sectors 0..3 at spare 44 + 4 i
//                  small: sector 0 at spare 8..11
//     then the 16-bit sum of the first N - 1 little-endian 16-bit words of
//     the spare (N = spare bytes / 2), little-endian at spare byte
//     spare words - 2
//   region page,   large: sectors 0..1 at spare 16 i + 8; value u32 LE at 4
//                  small: sector 0 at spare 4..7;        value u32 LE at 12
//     (the byte-wide small form has the ECC at 0..3; here spare byte 0, or
//     word 0 on the 16-bit bus, is the part's bad-block mark, and a region
//     page is page 0 of its block: ECC there would mark the block bad)
// Second generation (SetSpareAreaValues_Ver2), base = 16 i + 8 (large) or 8:
//   base .. base + 2      code of main bytes 512 i .. 512 i + 255
//   base + 3 .. base + 5  code of main bytes 512 i + 256 .. 512 i + 511
//   base + 6 .. base + 7  with spare ECC: code of spare base - 8 .. base - 1
//   sectors: large 2 with spare ECC, else 4; small 1.
// Every other spare byte keeps what the caller put there. A byte that would
// fall outside the spare, or a sector outside the main area, is not written.
#ifndef BBM_MTK_MTKSPARE_H
#define BBM_MTK_MTKSPARE_H

#include <stdint.h>

// The page form the placement depends on.
struct MtkPageForm {
    uint32_t main_words;
    uint32_t spare_words;
    uint32_t word_size;   // bytes per bus word, 1 or 2

    bool Large() const { return main_words == 2048; }
    uint32_t MainBytes() const { return main_words * word_size; }
    uint32_t SpareBytes() const { return spare_words * word_size; }
};

void SetSpareAreaValues(const MtkPageForm& form, const uint8_t* main, uint8_t* spare, bool region_page, uint32_t value);
// `value` is not used: this generation writes no value.
void SetSpareAreaValues_Ver2(const MtkPageForm& form, const uint8_t* main, uint8_t* spare, bool with_spare_ecc,
                             uint32_t value);

#endif
