// A scheme for the tests: the "Skip Bad Blocks" translation, with page data
// per socket from the scheme's own buffers. Socket index s gets the image
// page with the fourth byte of every four-byte stamp set to 0x50 + s; the
// socket `left_out` gets no data in image block `left_out_block`. The
// page allowance and the block budget are the scheme's answers
// (-1: no limit).
//
// Register it after the module is loaded (the registry is rebuilt at load)
// and choose it with "Bad block handling type" = kPerSocketSchemeId.
#ifndef TESTS_JOBS_PERSOCKETSCHEME_H
#define TESTS_JOBS_PERSOCKETSCHEME_H

#include <stdint.h>

#include <vector>

namespace jobs {

const uint32_t kPerSocketSchemeId = 9001;

struct PerSocketSettings {
    int left_out = -1;
    uint32_t left_out_block = 0;
    int page_allowance = -1;
    int block_budget = -1;
};

// The knobs of the scheme the next Initialize builds.
PerSocketSettings& PerSocket();
void RegisterPerSocketScheme();

// What socket index s holds of image page (b, p).
std::vector<uint8_t> PerSocketPage(uint32_t b, uint32_t p, unsigned s);

}  // namespace jobs

#endif
