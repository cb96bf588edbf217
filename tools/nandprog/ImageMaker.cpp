/*
 * Builds NAND images in memory, laid out page after page with each page's main bytes followed by
 * its spare bytes. Both makers size the buffer for whole blocks and keep the first two spare bytes
 * of a page at 0xFF.
 */
#include "ImageMaker.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace nandprog {

void StampPage(uint32_t block, uint32_t page, uint8_t* out)
{
    char rec[17];
    // The modulo keeps both numbers within their field widths, so the record is exactly 16
    // characters plus the terminator: block 10012 is stamped as 0012.
    std::snprintf(rec, sizeof(rec), "blk %04u pg %02u  ", static_cast<unsigned>(block % 10000),
                  static_cast<unsigned>(page % 100));
    for (uint32_t off = 0; off < MAIN_BYTES; off += 16)
        std::memcpy(out + off, rec, 16);
    std::memset(out + MAIN_BYTES, 0xFF, PAGE_BYTES - MAIN_BYTES);
}

std::vector<uint8_t> MakeStampImage(uint32_t blocks)
{
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * PAGES_PER_BLOCK * PAGE_BYTES);
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t p = 0; p < PAGES_PER_BLOCK; p++)
            StampPage(b, p, &img[(static_cast<size_t>(b) * PAGES_PER_BLOCK + p) * PAGE_BYTES]);
    return img;
}

std::vector<uint8_t> MakeRandomImage(uint32_t blocks, uint32_t seed)
{
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * PAGES_PER_BLOCK * PAGE_BYTES);
    std::mt19937 gen(seed);
    for (size_t i = 0; i + 4 <= img.size(); i += 4) {
        // Splitting each word high byte first makes a seed give the same image whatever the host's
        // byte order.
        uint32_t v = gen();
        img[i] = static_cast<uint8_t>(v >> 24);
        img[i + 1] = static_cast<uint8_t>(v >> 16);
        img[i + 2] = static_cast<uint8_t>(v >> 8);
        img[i + 3] = static_cast<uint8_t>(v);
    }
    for (size_t page = 0; page < img.size() / PAGE_BYTES; page++) {
        img[page * PAGE_BYTES + MAIN_BYTES] = 0xFF;
        img[page * PAGE_BYTES + MAIN_BYTES + 1] = 0xFF;
    }
    return img;
}

}  // namespace nandprog
