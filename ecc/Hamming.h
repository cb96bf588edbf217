// The Hamming (line-and-column parity) codes that the layouts store in the
// spare area, each a packing of the parity core of Parity.h. Data bits are
// addressed a = 8 * byte index + bit number unless a code says otherwise;
// Even(i) / Odd(i) are the parities of the bits whose address bit i is 0 /
// 1 (address bits 0..2 are the column parities, 3 and up the line
// parities). Every function is pure and cannot fail: it reads exactly the
// bytes named and writes exactly the bytes named, nothing else.
//
// The 3-byte sector code of EccGen.h (EccGen3, make_ecc_512) is the same
// core; Calculate_ECC and WordParallelEcc512 below are that code stored
// complemented and in another bit order.
#ifndef ECC_HAMMING_H
#define ECC_HAMMING_H

#include <stddef.h>
#include <stdint.h>

// ---- 256-byte SmartMedia code ---------------------------------------------
// The 22-bit code of 256 bytes: LP0..LP15 the line parities (LP(2k) over the
// bytes whose index has bit k clear, LP(2k + 1) set), CP0..CP5 the column
// parities (CP0 bits 0, 2, 4, 6; CP1 bits 1, 3, 5, 7; CP2 bits 0, 1, 4, 5;
// CP3 bits 2, 3, 6, 7; CP4 bits 0..3; CP5 bits 4..7), all complemented:
//   out1 = NOT(LP15..LP8), out2 = NOT(LP7..LP0), out3 = NOT(CP5..CP0) << 2 | 3.
// All-0x00 and all-0xFF give FF FF FF. byte i is counted at i XOR byte_xor
// (0..255): 1 reads the data with every pair of bytes exchanged.
void SmartMediaEcc21(const uint8_t* data, uint8_t* out1, uint8_t* out2, uint8_t* out3, uint32_t byte_xor = 0);

// ---- 16-bit code of 256 bytes --------------------------------------------
// Bit position p = 8 * byte + bit. Bits 0..10: XOR of the positions of all
// 1 bits (Odd(0..10)); bit 12 Even(0); bit 13 Even(1); bit 15 the parity of
// the 1 bits whose position has an even number of ones in bits 2..10;
// bits 11 and 14 are 0. 256 zero bytes give 0; "abc" then zeros 0xB00B.
uint16_t NAND_m_Ecc1Calculate(const uint8_t* data);

// ---- i.MX31 controller codes ----------------------------------------------
// 512 bytes: three bytes X, Y, Z of the pairs (Even(i) in bit 2j, Odd(i) in
// bit 2j + 1) of address bits 4..7, 8..11 and 0..3, complemented; the value
// is X | Y << 8 | Z << 16 (stored low byte first). All-0x00 and all-0xFF give
// 0xFFFFFF; only bit 0 of byte 0 set gives 0xAAAAAA.
uint32_t make_ecc_512byte(const uint8_t* data);
// The same code of a sector handed over as 256 16-bit words, word m =
// byte 2m + 256 * byte 2m + 1 (the words are taken by value, so the result
// does not depend on the host's byte order).
uint32_t make_ecc_256word(const uint16_t* words);
// 3 bytes (24 bits, address bits 0..4): the pairs (Even, Odd) of address
// bits 4, 0, 1, 2, 3 in bits (0, 1) .. (8, 9), complemented; 10 bits.
// 00 00 00 and FF FF FF give 0x3FF; only bit 0 of byte 0 set gives 0x2AA.
uint16_t make_ecc_3byte(const uint8_t* data);

// ---- 4-byte code of 512 bytes -------------------------------------------
// E = Even(0..11) and O = Odd(0..11) as 12-bit masks; ecc[0] = NOT(O >> 8),
// ecc[1] = NOT(O), ecc[2] = NOT(E >> 8), ecc[3] = NOT(E) (bytes 0 and 2 thus
// have 0xF in their upper nibble). Zero and 0xFF sectors give FF FF FF FF.
void ComputeECC_V1(const uint8_t* page, uint8_t* ecc);

// ---- 6-byte two-lane code of 512 bytes ----------------------------------
// The sector as 256 16-bit words: width 2 reads word k high byte first
// (src[2k] high), any other width low byte first. Each word's even bits
// and odd bits are two lanes, each with its own 22-bit code; out[0..5] holds
// the lanes' "clear" parities of lane address bits 0..10 in bits 0..21
// (even lane in the even bits), then their "set" parities in bits 22..43,
// bits 44..47 zero; nothing is complemented. Zero and 0xFF sectors give six
// zero bytes.
void ECC_Monahans_6BYTE(const uint8_t* src, uint8_t* out, unsigned width);

// ---- 3-byte code of 256 16-bit words ------------------------------------
// Word k high byte first when w is 2, low byte first otherwise; address
// 16 * k + bit. ecc[0] = Even(0..7), ecc[1] = Odd(0..7), ecc[2] bits 0..3
// Even(8..11), bits 4..7 Odd(8..11); nothing complemented. Only word 0 bit
// 0 set gives FF 00 0F.
void ECC_Hamming_3BYTE(const uint8_t* src, uint8_t* ecc, unsigned w);

// ---- Per-chunk masks of a 2048-byte main area ------------------------------
// One 256-byte chunk: e1 = Odd(0..10), e2 = Even(0..10), stored e1 low, e1
// high, e2 low, e2 high in out[0..3]. Only bit 0 of byte 0 set gives e1 = 0,
// e2 = 0x07FF.
void UpdateECCLargeBlkChunk(const uint8_t* chunk, uint8_t* out);
// The eight chunks of main[0..2047] into spare bytes 8, 12, 24, 28, 40, 44,
// 56 and 60 (four bytes each); the other spare bytes are left alone.
void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare);

// ---- 32-bit ECC word of the reserved-block-area sectors --------------------
// The 512-byte sector with the bytes of every 4-byte group reversed (input
// byte 4k + i = sector byte 4k + 3 - i): bits 0..11 Odd(0..11), bits 16..27
// Even(0..11) of the input, the rest 0. `sector` is as stored; only input
// byte 0 bit 0 (sector byte 3) set gives 0x0FFF0000.
uint32_t LexmarkSectorEcc(const uint8_t* sector);
// The ECC word above into *e and the sector check byte into *q: the low
// byte of kCrc16LexmarkQ (Crc.h) over the same 512 reversed-group input
// bytes. A zero sector gives q = 0x68.
void GenerateECCandCRC_512(const uint8_t* sector, uint32_t* e, uint8_t* q);

// ---- The 3-byte sector code, complemented --------------------------------
// The code of EccGen3 stored complemented: byte 0 NOT(LP7..LP0), byte 1
// NOT(LP15..LP8), byte 2 NOT(CP5..CP0 LP17 LP16). Zero and 0xFF sectors give
// FF FF FF; only bit 0 of byte 0 AA AA AA, only bit 1 of byte 0 AA AA A6.
void Calculate_ECC(const uint8_t* data, uint8_t* out);

// ---- The word-parallel 3-byte sector code ----------------------------------
// The same parities, complemented, in the bit order of word_size: with
// S = LP00..LP17, CP0..CP5 (24 bits), code bit j is S[(j + 4) mod 24] when
// word_size is 1 and S[(j + 6) mod 24] otherwise, stored low byte first.
void WordParallelEcc512(const uint8_t* sector, uint8_t* out, unsigned word_size);
// Three bytes over six spare bytes s[0..5]: V = 0xFFFF XOR the masks of the
// set bits of s[0..3] (s[4], s[5] do not enter V), out[0] = V high byte,
// out[1] = V low byte, out[2] = the number of zero bits of s[0..5].
void ECC_SpareGen(const uint8_t* s, uint8_t* out);

// ---- FlashFX codes ------------------------------------------------------
// The pairs (NOT Even(i), NOT Odd(i)) of address bits 0..15 in bits
// (2i, 2i + 1): 512 bytes use bits 0..23 (the rest are then 1). Zero and
// 0xFF data give 0xFFFFFFFF; only bit 0 of byte 0 set gives 0xAAAAAAAA.
uint32_t DclEccGenerate(const uint8_t* data, size_t length);
// Odd(0..11) in bits 0..11 and Even(0..11) in bits 12..23, not
// complemented; 512 bytes of 0xFF give 0.
uint32_t NANDCalcSwEcc(const uint8_t* data, size_t length);

// ---- ICERA fragments --------------------------------------------------------
// B = XOR of the indices of the bytes of odd parity, x = XOR of all bytes;
// c0 = x0^x1^x5^x6^x7, c1 = x1^x3^x4^x7, c2 = x0^x1^x2^x4^x6,
// c3 = x0^x2^x3^x5; the result is c0 | c1 << 1 | c2 << 2 | c3 << 3 | B << 4
// (low 16 bits). Zero and 0xFF fragments give 0; only bit 0 of byte 0 set
// gives 0x000D, of byte 5 0x005D.
uint16_t mphalnand_ECCCalculate(const uint8_t* bytes, size_t n);
// The header checksum: for each whole group p0 p1 p2 p3 of the n bytes,
// sum += p0 * 256 + p1 * 65536 + p2 (p3 does not count; modulo 2^32); while
// sum >= 65536, sum = (sum mod 65536) OR (sum / 65536); the result is NOT
// sum. 56 zero bytes give 0xFFFFFFFF; 01 02 03 04 then zeros 0xFFFFFEFC.
uint32_t CalculateChecksumI4(const uint8_t* bytes, size_t n);

// ---- Voicemate2 table code ---------------------------------------------
// 24 bits, not complemented: bits 0..13 the pairs (Even, Odd) of the byte-
// index bits k = 0..6 (address bits 3..9), bits 16..21 the pairs of the
// column parities (address bits 0..2); bits 14, 15, 22.. are 0. When n <= 4
// only k = 0, 1 are counted (bits 4..13 are 0). Stored as 4 bytes high byte
// first, so the first byte is 0.
uint32_t tools_calculate_ecc(const uint8_t* data, size_t n);

// ---- HCC EFFS spare ECC word ------------------------------------------------
// The data as len / 4 32-bit words built low byte first (a remainder of
// len mod 4 bytes is ignored); bit k = 32 * word + bit. The result is the XOR
// over every 1 bit k of 0xFFFF * (k + 1) modulo 2^32; zero data give 0.
// The caller stores it low byte first.
uint32_t CalculateECC_SpareArea(const uint8_t* data, size_t len);

// ---- MediaTek spare ECC ---------------------------------------------------
// Version 1, 512 bytes: bits 0..11 Even(0..11), bits 16..27 Odd(0..11), not
// complemented, into ecc[0..3] low byte first. Zero and 0xFF give 00 00 00 00.
void GetECCVal(const uint8_t* sector, uint8_t* ecc);
// Version 2, 256 bytes into ecc[0..2], every parity complemented:
// byte 0 bits 0..6 NOT Even(4..10); byte 1 bits 0..2 NOT Odd(8..10), bits
// 4..6 NOT Even(0..2), bit 7 NOT Even(3); byte 2 bits 0..2 NOT Odd(0..2),
// bits 3..7 NOT Odd(3..7); bit 7 of byte 0 and bit 3 of byte 1 are 0.
// Zero and 0xFF give 7F F7 FF.
void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data);
// Version 2, 8 bytes into ecc[0..1]: byte 0 bits 0..6 NOT Even(0..6), byte
// 1 bits 0..6 NOT Odd(0..6), bit 7 of both 0. Zero and 0xFF give 7F 7F.
void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data);

#endif
