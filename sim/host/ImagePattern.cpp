/*
 * Builds page images in memory, stamped with their own numbers or filled from a seeded generator.
 * The StampPage that writes through a pointer lays out one page, and the other stamped builders
 * call it on buffers they size themselves, so they agree byte for byte.
 */
#include "ImagePattern.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace sim {

void StampPage(uint32_t block, uint32_t page, uint8_t* out)
{
    // Sixteen characters and the terminator. The modulo keeps the width fixed, so block 10012 is
    // stamped as 0012.
    char rec[17];
    std::snprintf(rec, sizeof(rec), "blk %04u pg %02u  ", static_cast<unsigned>(block % 10000),
                  static_cast<unsigned>(page % 100));
    for (uint32_t off = 0; off < kImageMainBytes; off += 16)
        std::memcpy(out + off, rec, 16);
    std::memset(out + kImageMainBytes, 0xFF, kImagePageBytes - kImageMainBytes);
}

std::vector<uint8_t> StampPage(uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(kImagePageBytes);
    StampPage(block, page, out.data());
    return out;
}

std::vector<uint8_t> StampBlock(uint32_t block)
{
    std::vector<uint8_t> out(kImageBlockBytes);
    for (uint32_t p = 0; p < kImagePagesPerBlock; p++)
        StampPage(block, p, &out[static_cast<size_t>(p) * kImagePageBytes]);
    return out;
}

std::vector<uint8_t> StampedImage(uint32_t blocks)
{
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * kImageBlockBytes);
    // Block 1, page 2 starts at (64 + 2) * 2112 = byte 139392.
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t p = 0; p < kImagePagesPerBlock; p++)
            StampPage(b, p, &img[(static_cast<size_t>(b) * kImagePagesPerBlock + p) * kImagePageBytes]);
    return img;
}

std::vector<uint8_t> RandomImage(uint32_t blocks, uint32_t seed)
{
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * kImageBlockBytes);
    // The standard fixes this generator's output, and the shifts below fix the byte order, so a
    // seed gives the same image on every host.
    std::mt19937 gen(seed);
    for (size_t i = 0; i + 4 <= img.size(); i += 4) {
        uint32_t v = gen();
        img[i] = static_cast<uint8_t>(v >> 24);
        img[i + 1] = static_cast<uint8_t>(v >> 16);
        img[i + 2] = static_cast<uint8_t>(v >> 8);
        img[i + 3] = static_cast<uint8_t>(v);
    }
    for (size_t page = 0; page < img.size() / kImagePageBytes; page++) {
        img[page * kImagePageBytes + kImageMainBytes] = 0xFF;
        img[page * kImagePageBytes + kImageMainBytes + 1] = 0xFF;
    }
    return img;
}

}   // namespace sim
