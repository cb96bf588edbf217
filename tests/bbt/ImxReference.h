// The i.MX NAND controller's sector code worked out from its description,
// for the table-page tests: complemented bytes as one bit stream bit 0
// first, 9-bit symbols bit 0 first, long division over GF(2^9) (BitwiseCodes.h),
// the parity p7 .. p0 cut into complemented bytes.
#ifndef TESTS_BBT_IMXREFERENCE_H
#define TESTS_BBT_IMXREFERENCE_H

#include <stdint.h>

#include <vector>

#include "BitwiseCodes.h"

namespace bbtref {

inline std::vector<uint8_t> ImxReference(const uint8_t* sector)
{

    const ref::Field gf{9, 0x211u};
    std::vector<uint8_t> bits;
    for (size_t i = 0; i < 519; i++)
        for (int k = 0; k < 8; k++)
            bits.push_back(static_cast<uint8_t>(((sector[i] ^ 0xFF) >> k) & 1u));
    std::vector<uint32_t> symbols;
    for (size_t at = 0; at < bits.size(); at += 9) {
        uint32_t v = 0;
        for (size_t k = 0; k < 9 && at + k < bits.size(); k++)
            v |= static_cast<uint32_t>(bits[at + k]) << k;
        symbols.push_back(v);
    }
    const std::vector<uint32_t> rem = ref::RsRemainder(gf, ref::RsGenerator(gf, 1, 8), symbols);
    std::vector<uint8_t> out_bits;
    for (size_t k = 8; k-- > 0;)
        for (int b = 0; b < 9; b++)
            out_bits.push_back(static_cast<uint8_t>((rem[k] >> b) & 1u));
    std::vector<uint8_t> ecc(9, 0);
    for (size_t j = 0; j < 72; j++)
        ecc[j / 8] = static_cast<uint8_t>(ecc[j / 8] | (out_bits[j] << (j % 8)));
    for (uint8_t& e : ecc)
        e = static_cast<uint8_t>(~e);
    return ecc;
}


}  // namespace bbtref

#endif
