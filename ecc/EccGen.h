// The shared ECC generators: the 3-byte Hamming code of a 512-byte sector
// that schemes write into the spare areas they build.
//
// The code: data bytes A = 0..511, bits b = 0..7 of each byte.
//   LP(2k+1), k = 0..8: XOR of every data bit of the bytes whose address bit
//                       k is 1; LP(2k) the same over the bytes whose bit k is 0.
//   CP(2j+1), j = 0..2: XOR of bit b of every byte over the b whose bit j is
//                       1; CP(2j) over the b whose bit j is 0.
// The three bytes, bit 7 first:
//   byte 0  LP7  LP6  LP5  LP4  LP3  LP2  LP1  LP0
//   byte 1  LP15 LP14 LP13 LP12 LP11 LP10 LP9  LP8
//   byte 2  CP5  CP4  CP3  CP2  CP1  CP0  LP17 LP16
// It corrects one bit of the sector and detects two.
#ifndef ECC_ECCGEN_H
#define ECC_ECCGEN_H

#include <stdint.h>

enum { ECC_SECTOR_BYTES = 512 };

// The result of EccGen3 and make_ecc_512; the caller copies it out before
// the next call.
extern uint8_t ecc_gen[3];
// Reserved for a 16-byte form; nothing uses it.
extern uint8_t imi_ecc_gen[16];

// The code of 512 bytes into ecc_gen; invert: stored as ones' complement.
void EccGen3(const uint8_t* data, bool invert);
// The same code, not complemented, of 512 bytes taken as 32-bit words whose
// bytes count in reverse order: the byte at address A counts as A XOR 3.
void make_ecc_512(uint8_t* data);
// EccGen3 with invert true, into ecc[0..2]; ecc_gen is left alone.
void EccGen_S(uint8_t* data, uint8_t* ecc);

// For 256 words held big-endian (byte 2i high, 2i + 1 low): the two bytes
// of each word change places, then the word's odd bits 15, 13, .., 1 become
// bits 7..0 of first[i] and its even bits 14, 12, .., 0 bits 7..0 of
// second[i].
void stream_split(uint16_t* words, uint8_t* first, uint8_t* second);
// 16 bytes: out[0..7] and out[14..15] are 0xFF; out[8..13] hold the 3-byte
// codes of the 256-byte streams first and second, interleaved bit by bit.
// The code of a 256-byte stream: byte 0 LP7..LP0, byte 1 LP15..LP8, byte 2
// CP5..CP0 followed by two bits of 1 (the line parities of 8 address bits,
// the column parities as above). Bit i of the 24-bit code (i = 8 * byte +
// bit) of `first` is bit 2i + 1 and that of `second` bit 2i of the 48-bit
// value whose bits 8m .. 8m + 7 are out[8 + m].
void yaffs_ECCCalculate(const uint8_t* first, const uint8_t* second, uint8_t* out);
// stream_split of 256 words, then yaffs_ECCCalculate of the two streams.
void EccGen_IMI6B(uint16_t* words, uint8_t* out);

#endif
