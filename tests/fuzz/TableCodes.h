// Fix-ups of the codes that guard the table pages some schemes read back:
// random bytes almost never carry a right CRC or ECC, so without help the
// fuzzer stops at the check and never reaches the parser behind it. A
// fix-up lays the right code (computed with ecc/'s encoders) over the fuzzed
// payload of a page as the table scan hands it to the scheme, and may first
// lay the table's signature in its place.
//
// Each scheme that checks a code has one fix-up; the fix byte of a page
// (fuzz_schemes.cpp) chooses per socket whether it is applied (bits 0-3),
// the form or code where the scheme family has several (bits 4-5), whether
// the signature is laid in (bit 6) and which copy's signature (bit 7: the
// mirror "1tbB").
#ifndef TESTS_FUZZ_TABLECODES_H
#define TESTS_FUZZ_TABLECODES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "Bch.h"
#include "Hamming.h"
#include "ReedSolomon.h"

namespace fuzz {

// The page a scheme gets from a table-scan buffer (16-bit words held as
// bus-order bytes): on a 16-bit part the buffer's bytes as they stand, on an
// 8-bit part the low byte of each word.
struct DevicePage {
    std::vector<uint8_t> bytes;
    uint32_t word_size;   // 1 or 2

    DevicePage(const uint8_t* buf, uint32_t words, uint32_t width) : bytes(), word_size(width == 16 ? 2 : 1)
    {
        bytes.resize(static_cast<size_t>(words) * word_size);
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = word_size == 2 ? buf[i] : buf[2 * i + 1];
    }
    void Store(uint8_t* buf) const
    {
        for (size_t i = 0; i < bytes.size(); i++)
            buf[word_size == 2 ? i : 2 * i + 1] = bytes[i];
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
    uint8_t* Data() { return bytes.data(); }
    // A 16-bit part's pairs exchanged (the schemes' logical byte order).
    void SwapIfWide()
    {
        if (word_size == 2)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                uint8_t t = bytes[i];
                bytes[i] = bytes[i + 1];
                bytes[i + 1] = t;
            }
    }
};

enum TABLE_CODE_E { CODE_NONE, CODE_BBT0, CODE_ICERA, CODE_MIXED_STYLE, CODE_MBBS_BCH4 };

// The code that guards the table pages of scheme `id`.
inline TABLE_CODE_E TableCodeOf(uint32_t id)
{
    switch (id) {
    case 173: case 220: case 234: case 252: case 257: case 270:
        return CODE_BBT0;      // the "Bbt0" table schemes
    case 152:
        return CODE_ICERA;     // the header copies' bad-block bitmaps
    case 156:
        return CODE_MIXED_STYLE;
    case 249:
        return CODE_MBBS_BCH4;
    default:
        return CODE_NONE;
    }
}

inline void PutSig(uint8_t* at, bool mirror)
{
    static const uint8_t kMain[4] = {'B', 'b', 't', '0'};
    static const uint8_t kMirror[4] = {'1', 't', 'b', 'B'};
    memcpy(at, mirror ? kMirror : kMain, 4);
}

// "Bbt0": form A (two 528-byte sectors, signature and version at 512, the
// sector code at 519: variant 0 the Reed-Solomon code, 1 the 4-byte
// Hamming code) or form B (variant 2 and 3: table bytes 0 .. S-1, signature
// at S = main words / 4, the 512-byte Hamming code at S+6, the 3-byte one
// of S..S+2 at S+9). The codes are taken over the device's bytes as they
// stand; the signature goes in logical order.
inline void FixBbt0(DevicePage& pg, uint32_t main_words, uint8_t how)
{
    const uint32_t variant = (how >> 4) & 3;
    const bool sig = (how & 0x40) != 0, mirror = (how & 0x80) != 0;
    uint8_t* p = pg.Data();
    if (variant < 2) {
        if (pg.Size() < 1056)
            return;
        if (sig) {
            pg.SwapIfWide();
            PutSig(p + 512, mirror);
            p[516] = 0x01;
            p[517] = 0xFF;
            pg.SwapIfWide();
        }
        for (uint32_t offset = 0; offset <= 528; offset += 528) {
            uint8_t ecc[9];
            memset(ecc, 0xFF, sizeof ecc);
            if (variant == 0)
                ComputeNFC_ECC_IMX35(p, ecc, offset);
            else
                ComputeECC_V1(p + offset, ecc);
            memcpy(p + offset + 519, ecc, sizeof ecc);
        }
        return;
    }
    const uint32_t s = main_words / 4;
    if (pg.Size() < s + 11 || pg.Size() < 512)
        return;
    if (sig) {
        pg.SwapIfWide();
        PutSig(p + s, mirror);
        p[s + 4] = 0x01;
        p[s + 5] = 0xFF;
        pg.SwapIfWide();
    }
    uint32_t e = make_ecc_512byte(p);
    p[s + 6] = static_cast<uint8_t>(e);
    p[s + 7] = static_cast<uint8_t>(e >> 8);
    p[s + 8] = static_cast<uint8_t>(e >> 16);
    uint16_t e3 = make_ecc_3byte(p + s);
    p[s + 9] = static_cast<uint8_t>(e3);
    p[s + 10] = static_cast<uint8_t>(e3 >> 8);
}

// The header copies' bitmap pages: per 528-byte fragment j the 16-bit
// fragment code at spare bytes 16j + 8, 9 (low byte first), taken with
// those two bytes 0, in logical order; a later fragment covers the codes
// of the earlier ones, so they go in order.
inline void FixIcera(DevicePage& pg, uint32_t main_bytes)
{
    pg.SwapIfWide();
    uint8_t* p = pg.Data();
    for (uint32_t j = 0; j < pg.Size() / 528; j++) {
        uint32_t at = main_bytes + 16 * j + 8;
        if (at + 1 >= pg.Size())
            break;
        p[at] = 0;
        p[at + 1] = 0;
        uint16_t ecc = mphalnand_ECCCalculate(p + 528 * j, 528);
        p[at] = static_cast<uint8_t>(ecc);
        p[at + 1] = static_cast<uint8_t>(ecc >> 8);
    }
    pg.SwapIfWide();
}

// The mixed-style table: per 528-byte sector its Reed-Solomon parity at
// 518..527, the signature at 514 of sector 0 and the version at 512 of
// sector 1, in logical order.
inline void FixMixedStyle(DevicePage& pg, uint8_t how)
{
    pg.SwapIfWide();
    uint8_t* p = pg.Data();
    if ((how & 0x40) && pg.Size() >= 528) {
        PutSig(p + 514, (how & 0x80) != 0);
        if (pg.Size() >= 2 * 528)
            p[528 + 512] = 0x01;
    }
    for (uint32_t j = 0; 528 * (j + 1) <= pg.Size(); j++)
        RsMixedStyleParity(p + 528 * j, p + 528 * j + 518);
    pg.SwapIfWide();
}

// The BCH4 multi-partition table (2112-byte pages): sector i's 512 bytes at
// 520i, its BCH parity (7 bytes and 0x00) at 520i + 512, the signature at
// 2104, in logical order.
inline void FixMbbsBch4(DevicePage& pg, uint8_t how)
{
    if (pg.Size() < 2112)
        return;
    pg.SwapIfWide();
    uint8_t* p = pg.Data();
    if (how & 0x40)
        PutSig(p + 2104, (how & 0x80) != 0);
    for (uint32_t i = 0; i < 4; i++)
        BCH_4bits_m13(p + 520 * i, p + 520 * i + 512, 512, 8);
    pg.SwapIfWide();
}

// Lays the code of table `code` over socket page `buf` (a table-scan
// buffer of `words` words).
inline void FixTableCode(TABLE_CODE_E code, uint8_t how, uint8_t* buf, uint32_t main_words, uint32_t words,
                         uint32_t width)
{
    DevicePage pg(buf, words, width);
    switch (code) {
    case CODE_BBT0: FixBbt0(pg, main_words, how); break;
    case CODE_ICERA: FixIcera(pg, main_words * pg.word_size); break;
    case CODE_MIXED_STYLE: FixMixedStyle(pg, how); break;
    case CODE_MBBS_BCH4: FixMbbsBch4(pg, how); break;
    default: return;
    }
    pg.Store(buf);
}

}  // namespace fuzz

#endif
