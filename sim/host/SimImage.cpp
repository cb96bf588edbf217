#include "SimImage.h"

#include <cstring>
#include <fstream>

namespace sim {

bool SimImage::Load(const std::string& path, std::string* err)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (err)
            *err = path + ": cannot open the image file";
        return false;
    }
    std::streamoff n = in.tellg();
    if (n < 0 || static_cast<uint64_t>(n) > m_geo.DeviceBytes()) {
        if (err)
            *err = path + ": the image is larger than the device (" + std::to_string(m_geo.DeviceBytes()) +
                   " bytes)";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    in.seekg(0);
    if (n > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), n)) {
        if (err)
            *err = path + ": cannot read the image file";
        return false;
    }
    m_bytes.swap(bytes);
    return true;
}

bool SimImage::SetBytes(std::vector<uint8_t> bytes, std::string* err)
{
    if (bytes.size() > m_geo.DeviceBytes()) {
        if (err)
            *err = "the image is larger than the device";
        return false;
    }
    m_bytes = std::move(bytes);
    return true;
}

uint32_t SimImage::FileBlocks() const
{
    uint64_t bb = m_geo.BlockBytes();
    return static_cast<uint32_t>((m_bytes.size() + bb - 1) / bb);
}

uint32_t SimImage::Read(uint64_t offset, uint8_t* dst, uint32_t len) const
{
    uint64_t dev = m_geo.DeviceBytes();
    if (offset >= dev)
        return 0;
    uint64_t n = len;
    if (offset + n > dev)
        n = dev - offset;
    uint64_t from_file = 0;
    if (offset < m_bytes.size()) {
        from_file = m_bytes.size() - offset;
        if (from_file > n)
            from_file = n;
        std::memcpy(dst, m_bytes.data() + offset, static_cast<size_t>(from_file));
    }
    std::memset(dst + from_file, 0xFF, static_cast<size_t>(n - from_file));
    return static_cast<uint32_t>(n);
}

ImagePageInfo SimImage::Window(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const
{
    uint64_t bb = m_geo.BlockBytes();
    if (blk_start > m_geo.blocks)
        blk_start = m_geo.blocks;
    if (blk_count > m_geo.blocks - blk_start)
        blk_count = m_geo.blocks - blk_start;
    buf.resize(static_cast<size_t>(bb * blk_count));
    uint64_t off = bb * blk_start;
    if (!buf.empty())
        Read(off, buf.data(), static_cast<uint32_t>(buf.size()));
    ImagePageInfo w;
    std::memset(&w, 0, sizeof(w));
    w.beg_data_p = buf.data();
    w.end_data_p = buf.empty() ? buf.data() : buf.data() + buf.size() - 1;
    w.img_offset_lo = static_cast<uint32_t>(off);
    w.img_offset_hi = static_cast<uint32_t>(off >> 32);
    w.blk_start = blk_start;
    w.blk_count = blk_count;
    w.host_f2 = 1;
    w.host_f3 = 1;
    w.host_f4 = 1;
    w.src_type = 0;
    w.seek_pos = IMG_SEEK_USE_OFFSET;
    return w;
}

ImagePageInfo SimImage::ReadOnlyWindow(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const
{
    uint64_t bb = m_geo.BlockBytes();
    uint64_t off = bb * blk_start;
    uint64_t len = bb * blk_count;
    if (blk_count == 0 || static_cast<uint64_t>(blk_start) + blk_count > m_geo.blocks || off + len > m_bytes.size())
        return Window(blk_start, blk_count, buf);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof(w));
    w.beg_data_p = const_cast<uint8_t*>(m_bytes.data() + off);
    w.end_data_p = w.beg_data_p + len - 1;
    w.img_offset_lo = static_cast<uint32_t>(off);
    w.img_offset_hi = static_cast<uint32_t>(off >> 32);
    w.blk_start = blk_start;
    w.blk_count = blk_count;
    w.host_f2 = 1;
    w.host_f3 = 1;
    w.host_f4 = 1;
    w.seek_pos = IMG_SEEK_USE_OFFSET;
    return w;
}

}  // namespace sim
