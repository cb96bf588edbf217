// The loader table's page as the tests work it out by hand: the code bit by
// bit, the pair map from block 64, each field put at its offset.
#ifndef TESTS_BBT_LOADERTABLEREF_H
#define TESTS_BBT_LOADERTABLEREF_H

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace loadertable {

// The loader code bit by bit: bytes 1, 0, 3, 2, ..., 511, 510, then 514,
// 513, 512, each bit 0 first, through a 104-bit register with g(x) =
// 0x115F914E07B0C138741C5C4FB23; out byte k bit j = register bit 8k + j.
inline std::vector<uint8_t> RefLoaderCode(const uint8_t* in)
{
    const char* g = "15F914E07B0C138741C5C4FB23";   // without x^104
    std::vector<int> gen(104, 0);
    for (int i = 0; i < 26; i++) {
        int v = g[i] <= '9' ? g[i] - '0' : g[i] - 'A' + 10;
        for (int b = 0; b < 4; b++)
            gen[103 - (4 * i + (3 - b))] = (v >> b) & 1;
    }
    std::vector<uint8_t> order;
    for (int i = 0; i < 512; i += 2) {
        order.push_back(in[i + 1]);
        order.push_back(in[i]);
    }
    order.push_back(in[514]);
    order.push_back(in[513]);
    order.push_back(in[512]);
    std::vector<int> r(104, 0);
    for (uint8_t byte : order)
        for (int b = 0; b < 8; b++) {
            int f = ((byte >> b) & 1) ^ r[103];
            for (int i = 103; i > 0; i--)
                r[i] = r[i - 1];
            r[0] = 0;
            if (f)
                for (int i = 0; i < 104; i++)
                    r[i] ^= gen[i];
        }
    std::vector<uint8_t> out(13, 0);
    for (int i = 0; i < 104; i++)
        out[i / 8] = static_cast<uint8_t>(out[i / 8] | r[i] << (i % 8));
    return out;
}

inline void Put(std::vector<uint8_t>& p, uint32_t at, uint32_t v)
{
    if (at + 4 > p.size())
        return;
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
    p[at + 2] = 0;
    p[at + 3] = 0;
}

inline void Code(std::vector<uint8_t>& p, uint32_t main, uint32_t k)
{
    std::vector<uint8_t> in(p.begin() + 512 * k, p.begin() + 512 * (k + 1));
    in.insert(in.end(), p.begin() + main + 16 * k, p.begin() + main + 16 * k + 3);
    std::vector<uint8_t> c = RefLoaderCode(in.data());
    std::copy(c.begin(), c.end(), p.begin() + main + 16 * k + 3);
}

// The test's pair map: image block k (64 or more) on the good pair that
// the pairs from block 64 reach.
inline uint32_t MapFrom64(const std::vector<uint32_t>& bad, uint32_t k)
{
    uint32_t m = 64;
    for (uint32_t j = 64;; j += 2) {
        while (std::count(bad.begin(), bad.end(), m) || std::count(bad.begin(), bad.end(), m + 1))
            m += 2;
        if (j == (k & ~1u))
            return m + (k & 1);
        m += 2;
    }
}

// Page `page` of table block `block` (its image bytes in p) with socket's
// fields patched in: `main` main bytes, `pages_per_blk` pages a block.
inline std::vector<uint8_t> Patched(std::vector<uint8_t> p, uint32_t main, uint32_t pages_per_blk, uint32_t block,
                                    uint32_t page, const std::vector<uint32_t>& bad, uint32_t good, uint32_t badc,
                                    uint32_t free_pairs, bool free_page)
{
    auto D = [&](uint32_t j) {
        return MapFrom64(bad, 112 + j + 16 * (page / 2 + ((block - 64) / 2) * (pages_per_blk / 2)));
    };
    if (page & 1) {
        for (uint32_t i = 0; i < 8; i++)
            Put(p, 16 + 4 * i, D(2 * i));
        Code(p, main, 0);
        return p;
    }
    for (uint32_t i = 0; i < 24; i++)
        Put(p, 12 + 4 * i, MapFrom64(bad, 64 + 2 * i));
    for (uint32_t i = 0; i < 8; i++)
        Put(p, 1208 + 4 * i, D(2 * i));
    Put(p, 1804, MapFrom64(bad, block & ~1u));
    Put(p, 3284, good);
    Put(p, 3288, badc);
    if (free_page) {
        Put(p, 2256, free_pairs);
        for (uint32_t j = 0; j < free_pairs; j++)
            Put(p, 2260 + 4 * j, MapFrom64(bad, 3888 + 2 * j));
        for (uint32_t k = 0; k * 512 < main; k++)
            Code(p, main, k);
    } else {
        for (uint32_t k : {0u, 2u, 3u, 6u})
            if ((k + 1) * 512 <= main)
                Code(p, main, k);
    }
    return p;
}

}   // namespace loadertable

#endif
