// Cyclic redundancy checks: one table-driven code for every CRC the layouts
// store, described by its parameters the way CRC catalogues describe them.
//
// Parameters (CrcParams):
//   width   bits of the CRC, 1..32
//   poly    generator polynomial in normal form, without its x^width term,
//           bit i = coefficient of x^i (0x04C11DB7 for CRC-32)
//   init    register at the start, in normal form (the unreflected value,
//           as catalogues give it)
//   refin   true: each data byte enters least significant bit first (the
//           reflected, "right-shifting" CRC); false: most significant first
//   refout  true: the register is bit-reversed over `width` bits before the
//           final XOR
//   xorout  XORed into the result at the end
// The result is `width` bits in the low bits of a uint32_t; how its bytes
// are stored is the layout's business (putLe16, putBe32, ...).
//
// Data are bytes in the order given; nothing is appended. A CRC over several
// pieces is Begin, Update per piece in order, Finish; Compute is the three at
// once.
//
// Each CrcCode holds its 256-entry table. The codes below are built at
// compile time and live in read-only memory: a scheme names the one it
// stores and never builds a table of its own.
#ifndef ECC_CRC_H
#define ECC_CRC_H

#include <stddef.h>
#include <stdint.h>

struct CrcParams {
    uint8_t width;
    uint32_t poly;
    uint32_t init;
    bool refin;
    bool refout;
    uint32_t xorout;
};

class CrcCode {
public:
    constexpr explicit CrcCode(const CrcParams& params) : m_params(params), m_table()
    {
        if (params.width < 1 || params.width > 32)
            throw "CRC: width out of range";
        const uint32_t shift = 32u - params.width;
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = 0;
            if (params.refin) {
                const uint32_t rpoly = Reflect(params.poly, params.width);
                c = i;
                for (int k = 0; k < 8; k++)
                    c = (c & 1u) ? (c >> 1) ^ rpoly : c >> 1;
            } else {
                // Register left-aligned in 32 bits, so one table serves every
                // width.
                const uint32_t apoly = params.poly << shift;
                c = i << 24;
                for (int k = 0; k < 8; k++)
                    c = (c & 0x80000000u) ? (c << 1) ^ apoly : c << 1;
            }
            m_table[i] = c;
        }
    }

    const CrcParams& Params() const { return m_params; }

    // The register before the first byte.
    uint32_t Begin() const;
    // The register after `len` more bytes; data may be NULL when len is 0.
    uint32_t Update(uint32_t reg, const uint8_t* data, size_t len) const;
    // The CRC of everything fed since Begin.
    uint32_t Finish(uint32_t reg) const;
    // The CRC of len bytes.
    uint32_t Compute(const uint8_t* data, size_t len) const { return Finish(Update(Begin(), data, len)); }

    // v with its low `width` bits in reverse order (higher bits dropped).
    static constexpr uint32_t Reflect(uint32_t v, uint32_t width)
    {
        uint32_t r = 0;
        for (uint32_t i = 0; i < width; i++)
            if (v & (1u << i))
                r |= 1u << (width - 1 - i);
        return r;
    }

private:
    uint32_t Mask() const { return m_params.width == 32 ? 0xFFFFFFFFu : (1u << m_params.width) - 1u; }

    CrcParams m_params;
    uint32_t m_table[256];
};

// The named codes, with the check value each gives over the nine ASCII
// digits "123456789".

// The bad-block list and status records of the BTSS partition layout:
// poly 0x8005, init 0x4F4E, not reflected, no final XOR. Check 0x2771; the
// list page of a socket without bad blocks (BA DD B1 0C 00 00) gives 0xF734,
// stored low byte first.
extern const CrcCode kCrc16Btss;
// The catalogue's CRC-16/BUYPASS (poly 0x8005, init 0, not reflected, no
// final XOR): check 0xFEE8. BTSS is this code with another start.
extern const CrcCode kCrc16Buypass;
// The sector check byte Q of the Lexmark RBA pages (its low byte is stored):
// CRC-16/MCRF4XX, poly 0x1021 reflected, init 0xFFFF, no final XOR. Check
// 0x6F91; a 512-byte zero sector gives a CRC whose low byte is 0x68.
extern const CrcCode kCrc16LexmarkQ;
// The catalogue's CRC-32 (ISO-HDLC): poly 0x04C11DB7 reflected (0xEDB88320),
// init 0xFFFFFFFF, final XOR 0xFFFFFFFF. Check 0xCBF43926.
extern const CrcCode kCrc32;
// The FlashFX 3.3 "dBBM5.00" header check: the catalogue's CRC-32 itself.
extern const CrcCode kCrc32FlashFx;
// The UBI erase-counter header check as the HUMAX UBI layout computes it:
// CRC-32 without the final inversion (CRC-32/JAMCRC). Check 0x340BC6D9.
extern const CrcCode kCrc32HumaxUbi;
// The HCC EFFS bad-block page check: reflected poly 0x84088000 (normal form
// 0x00011021), the reflected register starting at 1 (init 0x80000000 in
// normal form), no final XOR. No catalogued CRC. Check 0x04FC6C0A; 2040
// bytes of 0xFF give 0xC84FE713.
extern const CrcCode kCrc32HccEffs;
// PalmOne's record CRC runs this code (CRC-32/BZIP2: poly 0x04C11DB7 not
// reflected, init 0xFFFFFFFF, final XOR 0xFFFFFFFF; check 0xFC891918) in its
// own way: see PalmOneRecordCrc.
extern const CrcCode kCrc32PalmOne;

// The CRC of the PalmOne bad-block record over its first n bytes (n >= 4):
// the CRC-32/BZIP2 of bytes 0 .. n - 5 XORed with bytes n - 4 .. n - 1 read
// most significant first. The record's writer runs the most-significant-
// first CRC-32 with the first four bytes complemented as the start and
// without the four zero bytes appended, which comes to the same value; when
// the last four bytes are 0xFF the result is the CRC-32/MPEG-2 of bytes
// 0 .. n - 5. n below 4 gives 0: there is nothing to check.
uint32_t PalmOneRecordCrc(const uint8_t* data, size_t n);

#endif
