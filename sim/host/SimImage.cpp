#include "SimImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace sim {

bool SimImage::ReadFile(const std::string& path, uint64_t room, std::vector<uint8_t>* bytes, std::string* err) const
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (err)
            *err = path + ": cannot open the image file";
        return false;
    }
    std::streamoff n = in.tellg();
    if (n < 0) {
        if (err)
            *err = path + ": cannot read the image file";
        return false;
    }
    if (static_cast<uint64_t>(n) > room) {
        if (err)
            *err = path + ": the image runs past the device (" + std::to_string(room) + " bytes from its block)";
        return false;
    }
    bytes->assign(static_cast<size_t>(n), 0);
    in.seekg(0);
    if (n > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), n)) {
        if (err)
            *err = path + ": cannot read the image file";
        return false;
    }
    return true;
}

bool SimImage::Load(const std::string& path, std::string* err)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, m_geo.DeviceBytes(), &bytes, err))
        return false;
    return SetBytes(std::move(bytes), err);
}

bool SimImage::SetBytes(std::vector<uint8_t> bytes, std::string* err)
{
    if (bytes.size() > m_geo.DeviceBytes()) {
        if (err)
            *err = "the image is larger than the device";
        return false;
    }
    m_parts.clear();
    if (!bytes.empty())
        m_parts.push_back(Part{0, std::move(bytes)});
    return true;
}

bool SimImage::AddPart(uint32_t block, std::vector<uint8_t> bytes, std::string* err)
{
    const uint64_t bb = m_geo.BlockBytes();
    if (block >= m_geo.blocks || bytes.size() > m_geo.DeviceBytes() - bb * block) {
        if (err)
            *err = "the part at image block " + std::to_string(block) + " runs past the device";
        return false;
    }
    if (bytes.empty())
        return true;
    // Whole blocks: two parts never share a block.
    const uint64_t first = block;
    const uint64_t last = block + (bytes.size() - 1) / bb;
    for (const Part& p : m_parts) {
        uint64_t pf = p.offset / bb;
        uint64_t pl = (p.End() - 1) / bb;
        if (first <= pl && pf <= last) {
            if (err)
                *err = "the part at image block " + std::to_string(block) + " overlaps the part at image block " +
                       std::to_string(pf) + " (blocks " + std::to_string(pf) + ".." + std::to_string(pl) + ")";
            return false;
        }
    }
    Part part{bb * block, std::move(bytes)};
    auto at = std::upper_bound(m_parts.begin(), m_parts.end(), part.offset,
                               [](uint64_t off, const Part& p) { return off < p.offset; });
    m_parts.insert(at, std::move(part));
    return true;
}

bool SimImage::LoadPart(uint32_t block, const std::string& path, std::string* err)
{
    if (block >= m_geo.blocks) {
        if (err)
            *err = path + ": image block " + std::to_string(block) + " is past the device";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, m_geo.DeviceBytes() - m_geo.BlockBytes() * block, &bytes, err))
        return false;
    std::string why;
    if (!AddPart(block, std::move(bytes), &why)) {
        if (err)
            *err = path + ": " + why;
        return false;
    }
    return true;
}

uint64_t SimImage::Size() const { return m_parts.empty() ? 0 : m_parts.back().End(); }

size_t SimImage::FirstPartAfter(uint64_t offset) const
{
    auto it = std::upper_bound(m_parts.begin(), m_parts.end(), offset,
                               [](uint64_t off, const Part& p) { return off < p.End(); });
    return static_cast<size_t>(it - m_parts.begin());
}

bool SimImage::BlockHasData(uint32_t block) const
{
    const uint64_t bb = m_geo.BlockBytes();
    const uint64_t off = bb * block;
    size_t i = FirstPartAfter(off);
    return i < m_parts.size() && m_parts[i].offset < off + bb;
}

const uint8_t* SimImage::PageBytes(uint32_t block, uint32_t page, std::vector<uint8_t>* scratch) const
{
    const uint64_t off = m_geo.BlockBytes() * block + static_cast<uint64_t>(m_geo.page_bytes) * page;
    size_t i = FirstPartAfter(off);
    if (i >= m_parts.size() || m_parts[i].offset >= off + m_geo.page_bytes)
        return nullptr;
    const Part& p = m_parts[i];
    if (p.offset <= off && p.End() >= off + m_geo.page_bytes)
        return p.bytes.data() + (off - p.offset);
    scratch->resize(m_geo.page_bytes);
    Read(off, scratch->data(), m_geo.page_bytes);
    return scratch->data();
}

uint32_t SimImage::Read(uint64_t offset, uint8_t* dst, uint32_t len) const
{
    const uint64_t dev = m_geo.DeviceBytes();
    if (offset >= dev)
        return 0;
    uint64_t n = len;
    if (offset + n > dev)
        n = dev - offset;
    const uint64_t end = offset + n;
    uint64_t at = offset;
    for (size_t i = FirstPartAfter(offset); i < m_parts.size() && m_parts[i].offset < end; i++) {
        const Part& p = m_parts[i];
        if (p.offset > at) {
            std::memset(dst + (at - offset), 0xFF, static_cast<size_t>(p.offset - at));
            at = p.offset;
        }
        uint64_t stop = std::min(end, p.End());
        std::memcpy(dst + (at - offset), p.bytes.data() + (at - p.offset), static_cast<size_t>(stop - at));
        at = stop;
    }
    if (at < end)
        std::memset(dst + (at - offset), 0xFF, static_cast<size_t>(end - at));
    return static_cast<uint32_t>(n);
}

ImagePageInfo SimImage::WindowOver(uint8_t* data, uint32_t blk_start, uint32_t blk_count) const
{
    const uint64_t off = m_geo.BlockBytes() * blk_start;
    const uint64_t len = m_geo.BlockBytes() * blk_count;
    ImagePageInfo w;
    std::memset(&w, 0, sizeof(w));
    w.beg_data_p = data;
    w.end_data_p = len == 0 ? data : data + len - 1;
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

ImagePageInfo SimImage::Window(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const
{
    if (blk_start > m_geo.blocks)
        blk_start = m_geo.blocks;
    if (blk_count > m_geo.blocks - blk_start)
        blk_count = m_geo.blocks - blk_start;
    buf.resize(static_cast<size_t>(m_geo.BlockBytes() * blk_count));
    if (!buf.empty())
        Read(m_geo.BlockBytes() * blk_start, buf.data(), static_cast<uint32_t>(buf.size()));
    return WindowOver(buf.data(), blk_start, blk_count);
}

ImagePageInfo SimImage::ReadOnlyWindow(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const
{
    const uint64_t off = m_geo.BlockBytes() * blk_start;
    const uint64_t len = m_geo.BlockBytes() * blk_count;
    if (blk_count == 0 || static_cast<uint64_t>(blk_start) + blk_count > m_geo.blocks)
        return Window(blk_start, blk_count, buf);
    size_t i = FirstPartAfter(off);
    if (i >= m_parts.size() || m_parts[i].offset >= off + len) {
        // No part holds any of it: the same erased bytes serve every such
        // window.
        if (m_erased.size() < len)
            m_erased.assign(static_cast<size_t>(len), 0xFF);
        return WindowOver(m_erased.data(), blk_start, blk_count);
    }
    const Part& p = m_parts[i];
    if (p.offset <= off && p.End() >= off + len)
        return WindowOver(const_cast<uint8_t*>(p.bytes.data() + (off - p.offset)), blk_start, blk_count);
    return Window(blk_start, blk_count, buf);
}

}   // namespace sim
