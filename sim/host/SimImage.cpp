#include "SimImage.h"

#include <algorithm>
#include <cstring>

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

SimImage::File::~File()
{
    if (map)
        munmap(const_cast<uint8_t*>(map), map_bytes);
    if (fd >= 0)
        close(fd);
}

bool SimImage::File::Holds(uint64_t end) const
{
    struct stat st;
    return map && end <= map_bytes && fstat(fd, &st) == 0 && st.st_size >= 0 &&
           static_cast<uint64_t>(st.st_size) >= end;
}

void SimImage::File::Release(uint64_t from, uint64_t to) const
{
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (map && from < to && to <= map_bytes)
        madvise(const_cast<uint8_t*>(map + from), static_cast<size_t>(to - from), MADV_DONTNEED);
}

bool SimImage::OpenFile(const std::string& path, uint64_t room, Part* part, std::string* err) const
{
    auto file = std::make_shared<File>();
    file->path = path;
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
        if (err)
            *err = path + ": cannot open the image file";
        return false;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0 || st.st_size < 0) {
        if (err)
            *err = path + ": cannot read the image file";
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > room) {
            if (err)
                *err = path + ": the image runs past the device (" + std::to_string(room) + " bytes from its block)";
            return false;
        }
        part->size = static_cast<uint64_t>(st.st_size);
        if (part->size == 0)
            return true;
        void* m = mmap(nullptr, static_cast<size_t>(part->size), PROT_READ, MAP_PRIVATE, file->fd, 0);
        if (m != MAP_FAILED) {
            // Read front to back, program then verify.
            madvise(m, static_cast<size_t>(part->size), MADV_SEQUENTIAL);
            file->map = static_cast<const uint8_t*>(m);
            file->map_bytes = static_cast<size_t>(part->size);
        }
        part->file = std::move(file);
        return true;
    }
    // Not a regular file (a pipe, a device): its bytes are read here, as
    // far as the device's room and one byte more to tell that it runs past.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = read(file->fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (err)
                *err = path + ": cannot read the image file";
            return false;
        }
        if (got == 0)
            break;
        if (bytes.size() + static_cast<size_t>(got) > room) {
            if (err)
                *err = path + ": the image runs past the device (" + std::to_string(room) + " bytes from its block)";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    part->size = bytes.size();
    part->bytes = std::move(bytes);
    return true;
}

void SimImage::Fetch(const Part& p, uint64_t at, uint8_t* dst, size_t n) const
{
    if (!p.file) {
        std::memcpy(dst, p.bytes.data() + at, n);
        return;
    }
    if (p.file->Holds(at + n)) {
        std::memcpy(dst, p.file->map + at, n);
        p.file->Release(at, at + n);
        return;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(p.file->fd, dst + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done < n) {
        std::memset(dst + done, 0xFF, n - done);
        if (m_read_fault.empty())
            m_read_fault = p.file->path + ": the image file could not be read at byte " + std::to_string(at + done) +
                           " (it changed while the job ran)";
    }
}

bool SimImage::Load(const std::string& path, std::string* err)
{
    Part part;
    if (!OpenFile(path, m_geo.DeviceBytes(), &part, err))
        return false;
    m_parts.clear();
    m_read_fault.clear();
    if (part.size > 0)
        m_parts.push_back(std::move(part));
    return true;
}

bool SimImage::SetBytes(std::vector<uint8_t> bytes, std::string* err)
{
    if (bytes.size() > m_geo.DeviceBytes()) {
        if (err)
            *err = "the image is larger than the device";
        return false;
    }
    m_parts.clear();
    m_read_fault.clear();
    if (!bytes.empty()) {
        Part part;
        part.size = bytes.size();
        part.bytes = std::move(bytes);
        m_parts.push_back(std::move(part));
    }
    return true;
}

bool SimImage::AddPart(uint32_t block, std::vector<uint8_t> bytes, std::string* err)
{
    Part part;
    part.size = bytes.size();
    part.bytes = std::move(bytes);
    return Insert(block, std::move(part), err);
}

bool SimImage::Insert(uint32_t block, Part part, std::string* err)
{
    const uint64_t bb = m_geo.BlockBytes();
    if (block >= m_geo.blocks || part.size > m_geo.DeviceBytes() - bb * block) {
        if (err)
            *err = "the part at image block " + std::to_string(block) + " runs past the device";
        return false;
    }
    if (part.size == 0)
        return true;
    // Whole blocks: two parts never share a block.
    const uint64_t first = block;
    const uint64_t last = block + (part.size - 1) / bb;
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
    part.offset = bb * block;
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
    Part part;
    if (!OpenFile(path, m_geo.DeviceBytes() - m_geo.BlockBytes() * block, &part, err))
        return false;
    std::string why;
    if (!Insert(block, std::move(part), &why)) {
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
    if (!p.file && p.offset <= off && p.End() >= off + m_geo.page_bytes)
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
        Fetch(p, at - p.offset, dst + (at - offset), static_cast<size_t>(stop - at));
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
    if (p.offset <= off && p.End() >= off + len) {
        if (!p.file)
            return WindowOver(const_cast<uint8_t*>(p.bytes.data() + (off - p.offset)), blk_start, blk_count);
        const uint64_t from = off - p.offset;
        if (p.file->Holds(from + len)) {
            if (m_window_file && (m_window_file != p.file || m_window_to <= from || m_window_from >= from + len))
                m_window_file->Release(m_window_from, m_window_to);
            m_window_file = p.file;
            m_window_from = from;
            m_window_to = from + len;
            return WindowOver(const_cast<uint8_t*>(p.file->map + from), blk_start, blk_count);
        }
    }
    return Window(blk_start, blk_count, buf);
}

}   // namespace sim
