// Byte-wise access to fields of pages and tables that go to the device.
//
// Every multi-byte field a scheme writes or reads on flash goes through these
// helpers, so that the same bytes come out on the big-endian controller and
// on a little-endian PC. The caller guarantees that off .. off + width - 1
// lies inside buf.
#ifndef BBM_ONFLASHFIELDS_H
#define BBM_ONFLASHFIELDS_H

#include <stdint.h>

inline void putLe16(uint8_t* buf, uint32_t off, uint16_t v)
{
    buf[off] = static_cast<uint8_t>(v);
    buf[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void putBe16(uint8_t* buf, uint32_t off, uint16_t v)
{
    buf[off] = static_cast<uint8_t>(v >> 8);
    buf[off + 1] = static_cast<uint8_t>(v);
}

inline void putLe32(uint8_t* buf, uint32_t off, uint32_t v)
{
    buf[off] = static_cast<uint8_t>(v);
    buf[off + 1] = static_cast<uint8_t>(v >> 8);
    buf[off + 2] = static_cast<uint8_t>(v >> 16);
    buf[off + 3] = static_cast<uint8_t>(v >> 24);
}

inline void putBe32(uint8_t* buf, uint32_t off, uint32_t v)
{
    buf[off] = static_cast<uint8_t>(v >> 24);
    buf[off + 1] = static_cast<uint8_t>(v >> 16);
    buf[off + 2] = static_cast<uint8_t>(v >> 8);
    buf[off + 3] = static_cast<uint8_t>(v);
}

inline uint16_t getLe16(const uint8_t* buf, uint32_t off)
{
    return static_cast<uint16_t>(buf[off] | (buf[off + 1] << 8));
}

inline uint16_t getBe16(const uint8_t* buf, uint32_t off)
{
    return static_cast<uint16_t>((buf[off] << 8) | buf[off + 1]);
}

inline uint32_t getLe32(const uint8_t* buf, uint32_t off)
{
    return static_cast<uint32_t>(buf[off]) | (static_cast<uint32_t>(buf[off + 1]) << 8) |
           (static_cast<uint32_t>(buf[off + 2]) << 16) | (static_cast<uint32_t>(buf[off + 3]) << 24);
}

inline uint32_t getBe32(const uint8_t* buf, uint32_t off)
{
    return (static_cast<uint32_t>(buf[off]) << 24) | (static_cast<uint32_t>(buf[off + 1]) << 16) |
           (static_cast<uint32_t>(buf[off + 2]) << 8) | static_cast<uint32_t>(buf[off + 3]);
}

// Bus word k of a page buffer on the 16-bit bus: byte 2k is its high byte,
// byte 2k + 1 its low byte.
inline uint16_t getBusWord(const uint8_t* buf, uint32_t k) { return getBe16(buf, 2 * k); }
inline void putBusWord(uint8_t* buf, uint32_t k, uint16_t v) { putBe16(buf, 2 * k, v); }

#endif
