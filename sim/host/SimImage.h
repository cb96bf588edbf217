// The host's image of the device: block by block, pages of 2112 bytes
// (1024 main then 32 spare 16-bit words; bus word k is bytes 2k high and
// 2k + 1 low). Bytes past the end of the file are 0xFF, as on an erased
// part. The file's bytes are kept as they are; windows of whole blocks are
// built on request, the way a host pages a large image.
#ifndef SIM_HOST_SIMIMAGE_H
#define SIM_HOST_SIMIMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "FlashAlg64.h"

namespace sim {

struct ImageGeometry {
    uint32_t blocks = 4096;
    uint32_t pages_per_block = 64;
    uint32_t page_bytes = 2112;
    uint64_t BlockBytes() const { return static_cast<uint64_t>(pages_per_block) * page_bytes; }
    uint64_t DeviceBytes() const { return BlockBytes() * blocks; }
};

class SimImage {
public:
    explicit SimImage(ImageGeometry geo = ImageGeometry()) : m_geo(geo) {}

    // Loads a file; false with a message naming the file when it cannot be
    // read or is larger than the device.
    bool Load(const std::string& path, std::string* err);
    // Takes the bytes of an image directly; false when larger than the device.
    bool SetBytes(std::vector<uint8_t> bytes, std::string* err);

    const ImageGeometry& Geometry() const { return m_geo; }
    uint64_t FileSize() const { return m_bytes.size(); }
    // Image blocks the file covers (a partly filled last block counts).
    uint32_t FileBlocks() const;

    // Copies len bytes from offset; bytes past the file are 0xFF. Returns the
    // bytes copied: fewer when the range runs past the device.
    uint32_t Read(uint64_t offset, uint8_t* dst, uint32_t len) const;

    // Builds a window of image blocks [blk_start, blk_start + blk_count) in buf.
    ImagePageInfo Window(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const;
    // A window for operations that only read it (program, verify): it points
    // straight into the file's bytes when the blocks lie inside the file, and
    // is built in buf otherwise. The algorithm must not write through it.
    ImagePageInfo ReadOnlyWindow(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const;

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    ImageGeometry m_geo;
    std::vector<uint8_t> m_bytes;
};

}  // namespace sim

#endif
