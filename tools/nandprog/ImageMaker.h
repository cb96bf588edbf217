// Images made without a script, for demonstrations and tests.
//
// "stamp": every page's main area repeats a 16-byte ASCII record naming the
// image block and page ("blk 0012 pg 34  "), so a dump shows at a glance
// which image page landed where; the spare area is erased (0xFF), so no
// page carries a bad-block mark.
// "random": main and spare bytes from a seeded generator, except spare word
// 0 of every page, which stays 0xFFFF (no bad-block mark).
#ifndef TOOLS_NANDPROG_IMAGEMAKER_H
#define TOOLS_NANDPROG_IMAGEMAKER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace nandprog {

enum { PAGE_BYTES = 2112, MAIN_BYTES = 2048, PAGES_PER_BLOCK = 64, DEVICE_BLOCKS = 4096 };

void StampPage(uint32_t block, uint32_t page, uint8_t* out);
std::vector<uint8_t> MakeStampImage(uint32_t blocks);
std::vector<uint8_t> MakeRandomImage(uint32_t blocks, uint32_t seed);

}  // namespace nandprog

#endif
