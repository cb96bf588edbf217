// Images made without a file, for demonstrations, tests and benchmarks.
//
// Stamped: every page's main area repeats a 16-byte ASCII record naming the
// image block and page ("blk 0012 pg 34  "), so a dump shows at a glance
// which image page landed where; the spare area is erased (0xFF), so no page
// carries a bad-block mark.
// Random: main and spare bytes from a seeded generator, except spare word 0
// of every page, which stays 0xFFFF (no bad-block mark).
//
// Pages are 2112 bytes (1024 main then 32 spare 16-bit words), 64 a block.
#ifndef SIM_HOST_IMAGEPATTERN_H
#define SIM_HOST_IMAGEPATTERN_H

#include <stdint.h>

#include <vector>

namespace sim {

const uint32_t kImagePageBytes = 2112;
const uint32_t kImageMainBytes = 2048;
const uint32_t kImagePagesPerBlock = 64;
const uint32_t kImageBlockBytes = kImagePageBytes * kImagePagesPerBlock;

// Writes page p of image block b of the stamped image (kImagePageBytes).
void StampPage(uint32_t block, uint32_t page, uint8_t* out);
std::vector<uint8_t> StampPage(uint32_t block, uint32_t page);
// The 64 pages of stamped image block b.
std::vector<uint8_t> StampBlock(uint32_t block);
// Stamped image blocks 0 .. blocks - 1.
std::vector<uint8_t> StampedImage(uint32_t blocks);
std::vector<uint8_t> RandomImage(uint32_t blocks, uint32_t seed);

}   // namespace sim

#endif
