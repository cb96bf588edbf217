// The table-driven CRC and its named codes.
#include "Crc.h"

uint32_t CrcCode::Begin() const
{
    // The right-shifting register holds the CRC mirrored in its low bits, so the normal-form init
    // is mirrored to match.
    if (m_params.refin)
        return Reflect(m_params.init, m_params.width);
    // Left-aligned as the table expects: for kCrc16Btss 0x4F4E becomes 0x4F4E0000. Width is 1 to
    // 32, so the shift stays within 0 to 31.
    return (m_params.init & Mask()) << (32u - m_params.width);
}

// reg must come from Begin or an earlier Update; a finished CRC may be shifted, reversed or XORed
// and cannot be continued here.
uint32_t CrcCode::Update(uint32_t reg, const uint8_t* data, size_t len) const
{
    if (m_params.refin) {
        for (size_t i = 0; i < len; i++)
            reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFFu];
    } else {
        for (size_t i = 0; i < len; i++)
            reg = (reg << 8) ^ m_table[(reg >> 24) ^ data[i]];
    }
    return reg;
}

uint32_t CrcCode::Finish(uint32_t reg) const
{
    // Back to the width's own bits, most significant bit of the CRC highest.
    uint32_t v = m_params.refin ? reg : reg >> (32u - m_params.width);
    // A reflected register already holds the reversed form, so only codes whose refin and refout
    // differ need turning.
    if (m_params.refin != m_params.refout)
        v = Reflect(v, m_params.width);
    return (v ^ m_params.xorout) & Mask();
}

constexpr CrcCode kCrc16Btss({16, 0x8005u, 0x4F4Eu, false, false, 0x0000u});
constexpr CrcCode kCrc16Buypass({16, 0x8005u, 0x0000u, false, false, 0x0000u});
constexpr CrcCode kCrc16LexmarkQ({16, 0x1021u, 0xFFFFu, true, true, 0x0000u});
constexpr CrcCode kCrc32({32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu});
constexpr CrcCode kCrc32FlashFx({32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu});
constexpr CrcCode kCrc32HumaxUbi({32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0x00000000u});
constexpr CrcCode kCrc32HccEffs({32, 0x00011021u, 0x80000000u, true, true, 0x00000000u});
constexpr CrcCode kCrc32PalmOne({32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu});

uint32_t PalmOneRecordCrc(const uint8_t* data, size_t n)
{
    if (n < 4)
        return 0;
    const uint8_t* tail = data + n - 4;
    const uint32_t last = (static_cast<uint32_t>(tail[0]) << 24) | (static_cast<uint32_t>(tail[1]) << 16) |
                          (static_cast<uint32_t>(tail[2]) << 8) | static_cast<uint32_t>(tail[3]);
    // With n equal to 4, Compute covers no bytes and gives 0, leaving last itself.
    return kCrc32PalmOne.Compute(data, n - 4) ^ last;
}
