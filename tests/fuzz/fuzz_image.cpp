// The image loader: an image file and image_parts files at any blocks, of
// any sizes, loaded the way a job loads them, then read back page by page
// and window by window.
//
// Input: up to 6 steps, each a kind byte (even: the whole image from a file,
// odd: an image part from a file), a block byte, a 16-bit length (a part
// can run past the device) and the file's bytes (the
// input's, then a counting pattern). The target keeps its own model of what
// the image holds: a refused file leaves the image as it was, parts never
// share a block, and every read matches the model.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "SimImage.h"

namespace {

// Whole ranges are compared with memcmp: a byte-by-byte loop of checks
// would be traced compare by compare and slow the target down.
struct Model {
    std::vector<uint8_t> bytes;    // what a read gives: 0xFF where no part holds the byte
    std::vector<uint8_t> held;     // 1 where a part holds the byte
    std::vector<int> block_owner;  // -1: no part covers the block
    uint64_t size = 0;
    int parts = 0;
};

void Clear(Model& m, const sim::ImageGeometry& g)
{
    m.bytes.assign(static_cast<size_t>(g.DeviceBytes()), 0xFF);
    m.held.assign(static_cast<size_t>(g.DeviceBytes()), 0);
    m.block_owner.assign(g.blocks, -1);
    m.size = 0;
    m.parts = 0;
}

// Applies a part to the model as the loader's rules say; false: refused.
bool Place(Model& m, const sim::ImageGeometry& g, uint32_t block, const std::vector<uint8_t>& bytes)
{
    const uint64_t bb = g.BlockBytes();
    if (block >= g.blocks || bytes.size() > g.DeviceBytes() - bb * block)
        return false;
    if (bytes.empty())
        return true;
    uint64_t last = block + (bytes.size() - 1) / bb;
    for (uint64_t b = block; b <= last; b++)
        if (m.block_owner[b] >= 0)
            return false;
    for (uint64_t b = block; b <= last; b++)
        m.block_owner[b] = m.parts;
    m.parts++;
    memcpy(&m.bytes[bb * block], bytes.data(), bytes.size());
    memset(&m.held[bb * block], 1, bytes.size());
    if (bb * block + bytes.size() > m.size)
        m.size = bb * block + bytes.size();
    return true;
}

void CheckAgainst(const sim::SimImage& image, const Model& m, fuzz::FuzzInput& in)
{
    const sim::ImageGeometry& g = image.Geometry();
    FUZZ_CHECK(image.Size() == m.size, "the image's size is the end of its last part");
    std::vector<uint8_t> all(static_cast<size_t>(g.DeviceBytes()));
    FUZZ_CHECK(image.Read(0, all.data(), static_cast<uint32_t>(all.size())) == all.size(), "the device reads whole");
    FUZZ_CHECK(all == m.bytes, "Read gives the parts' bytes, 0xFF elsewhere");
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> erased(g.page_bytes, 0xFF);
    for (uint32_t b = 0; b < g.blocks; b++) {
        const uint8_t* h = &m.held[b * g.BlockBytes()];
        bool held = memchr(h, 1, static_cast<size_t>(g.BlockBytes())) != nullptr;
        FUZZ_CHECK(image.BlockHasData(b) == held, "BlockHasData names the blocks parts hold");
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* page = image.PageBytes(b, p, &scratch);
            uint64_t off = b * g.BlockBytes() + static_cast<uint64_t>(p) * g.page_bytes;
            FUZZ_CHECK(memcmp(page ? page : erased.data(), &m.bytes[off], g.page_bytes) == 0,
                       "PageBytes gives the page");
        }
    }
    // A few windows, some running past the device.
    for (int k = 0; k < 3; k++) {
        uint32_t start = in.Byte(0) % (g.blocks + 2);
        uint32_t count = in.Byte(0) % (g.blocks + 2);
        std::vector<uint8_t> buf;
        for (int ro = 0; ro < 2; ro++) {
            ImagePageInfo w = ro ? image.ReadOnlyWindow(start, count, buf) : image.Window(start, count, buf);
            uint64_t off = static_cast<uint64_t>(w.img_offset_hi) << 32 | w.img_offset_lo;
            uint64_t len = static_cast<uint64_t>(w.blk_count) * g.BlockBytes();
            if (len == 0)
                continue;
            FUZZ_CHECK(off + len <= g.DeviceBytes(), "a window's bytes lie inside the device");
            FUZZ_CHECK(w.end_data_p - w.beg_data_p + 1 == static_cast<long>(len), "a window spans its blocks");
            FUZZ_CHECK(memcmp(w.beg_data_p, &m.bytes[off], static_cast<size_t>(len)) == 0,
                       "a window holds the image's bytes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    sim::ImageGeometry g;
    g.blocks = 8;
    g.pages_per_block = 2;
    sim::SimImage image(g);
    Model m;
    Clear(m, g);
    int steps = in.Byte(0) % 7;
    for (int k = 0; k < steps; k++) {
        uint8_t kind = in.Byte(0);
        uint32_t block = in.Byte(0);
        size_t len = in.Be16();
        std::vector<uint8_t> bytes(len);
        size_t take = len < in.Left() ? len : in.Left();
        in.Fill(bytes.data(), take);
        for (size_t i = take; i < len; i++)
            bytes[i] = static_cast<uint8_t>(i * 7 + k);
        std::string path = fuzz::WriteScratch("part" + std::to_string(k) + ".bin", bytes);
        std::string why;
        if ((kind & 1) == 0) {
            bool ok = image.Load(path, &why);
            FUZZ_CHECK(ok == (bytes.size() <= g.DeviceBytes()), "an image file loads when it fits the device");
            if (ok) {
                Clear(m, g);
                Place(m, g, 0, bytes);
            }
        } else {
            bool ok = image.LoadPart(block, path, &why);
            bool model_ok = Place(m, g, block, bytes);
            FUZZ_CHECK(ok == model_ok, "a part is taken exactly when it fits and overlaps no other");
        }
        FUZZ_CHECK(image.Size() <= g.DeviceBytes(), "the image never runs past the device");
    }
    CheckAgainst(image, m, in);
    return 0;
}
