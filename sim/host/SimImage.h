// The host's image of the device: block by block, pages of 2112 bytes
// (1024 main then 32 spare 16-bit words; bus word k is bytes 2k high and
// 2k + 1 low).
//
// An image is sparse: parts of bytes placed at image blocks (a file at
// block 0, and any others further on), the rest 0xFF, as on an erased part.
// Parts never overlap and never run past the device. Windows of whole blocks
// are built on request, the way a host pages a large image.
//
// A part loaded from a regular file is not copied into memory: the file
// stays open and mapped read-only, windows point into the mapping, and the
// pages of the window handed out before are given back to the kernel when
// the next one is asked for (they are read again from the file should they
// be touched), so that memory holds about one window of the file. A file
// that shrinks or cannot be read any more while the image holds it reads as
// 0xFF past its end, and ReadFault() names it.
#ifndef SIM_HOST_SIMIMAGE_H
#define SIM_HOST_SIMIMAGE_H

#include <stdint.h>

#include <memory>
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

    // The file, or the bytes, as the whole image from block 0 on: the parts
    // held before are dropped. False with a message naming the file when it
    // cannot be read or is larger than the device; the image is then as it
    // was.
    bool Load(const std::string& path, std::string* err);
    bool SetBytes(std::vector<uint8_t> bytes, std::string* err);
    // Adds a part from image block `block` on. False with a message when it
    // runs past the device or overlaps a part held already (a partly filled
    // last block counts as covered); the image is then as it was.
    bool AddPart(uint32_t block, std::vector<uint8_t> bytes, std::string* err);
    bool LoadPart(uint32_t block, const std::string& path, std::string* err);
    void Clear()
    {
        m_parts.clear();
        m_read_fault.clear();
    }
    // Empty, or a message naming the file whose bytes could not be read
    // when a window, page or range of it was asked for (the first such).
    const std::string& ReadFault() const { return m_read_fault; }

    const ImageGeometry& Geometry() const { return m_geo; }
    // The image's size as the host reports it: up to the end of its last part.
    uint64_t Size() const;
    // True when some part holds bytes of image block b.
    bool BlockHasData(uint32_t block) const;
    // Page p of image block b where a part holds the whole page; NULL where
    // no part holds any of it (the page is all 0xFF). A page that a part's
    // end cuts is copied into *scratch (PageBytes) and that is returned.
    const uint8_t* PageBytes(uint32_t block, uint32_t page, std::vector<uint8_t>* scratch) const;

    // Copies len bytes from offset; bytes past the parts are 0xFF. Returns the
    // bytes copied: fewer when the range runs past the device.
    uint32_t Read(uint64_t offset, uint8_t* dst, uint32_t len) const;

    // Builds a window of image blocks [blk_start, blk_start + blk_count) in buf.
    ImagePageInfo Window(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const;
    // A window for operations that only read it (program, verify): it points
    // straight into a part when the blocks lie inside one, into erased bytes
    // the image keeps when no part holds any of them, and is built in buf
    // otherwise. The algorithm must not write through it.
    ImagePageInfo ReadOnlyWindow(uint32_t blk_start, uint32_t blk_count, std::vector<uint8_t>& buf) const;
    // A window of image blocks [blk_start, blk_start + blk_count) over the
    // caller's bytes (blk_count blocks of them), as a read fills it.
    ImagePageInfo WindowOver(uint8_t* data, uint32_t blk_start, uint32_t blk_count) const;

private:
    // An image file opened for reading, closed with its last part.
    struct File {
        int fd = -1;
        std::string path;
        const uint8_t* map = nullptr;   // the file's bytes, read-only, or NULL
        size_t map_bytes = 0;
        ~File();
        // True when the file still holds [0, end): the mapping may be read
        // there.
        bool Holds(uint64_t end) const;
        // Gives back the mapping's pages wholly inside [from, to).
        void Release(uint64_t from, uint64_t to) const;
    };
    struct Part {
        uint64_t offset = 0;
        uint64_t size = 0;
        std::vector<uint8_t> bytes;   // the part's bytes, when it holds them
        std::shared_ptr<File> file;   // else the file they are read from
        uint64_t End() const { return offset + size; }
    };
    // Index of the first part that ends after offset.
    size_t FirstPartAfter(uint64_t offset) const;
    // The file at path as a part, its size checked against room.
    bool OpenFile(const std::string& path, uint64_t room, Part* part, std::string* err) const;
    bool Insert(uint32_t block, Part part, std::string* err);
    // Copies n bytes of part p from part offset at.
    void Fetch(const Part& p, uint64_t at, uint8_t* dst, size_t n) const;

    ImageGeometry m_geo;
    std::vector<Part> m_parts;               // ascending, not overlapping
    mutable std::vector<uint8_t> m_erased;   // all 0xFF, grown on demand
    mutable std::string m_read_fault;
    // The file and range of the window handed out last from a mapping.
    mutable std::shared_ptr<File> m_window_file;
    mutable uint64_t m_window_from = 0;
    mutable uint64_t m_window_to = 0;
};

}   // namespace sim

#endif
