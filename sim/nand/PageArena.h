// Storage for the pages a simulated part holds.
//
// Pages come from large chunks that the kernel may back with huge pages, so
// that programming a whole device costs one page fault per 2 MiB instead of
// one per 4 KiB; pages given back by an erase are reused first. Memory grows
// with the pages stored: a chunk is only reserved, and becomes resident as
// its pages are written. Under AddressSanitizer every page is a heap block
// of its own, so that an access past a page is caught.
#ifndef SIM_NAND_PAGEARENA_H
#define SIM_NAND_PAGEARENA_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace sim {

class PageArena {
public:
    explicit PageArena(uint32_t page_bytes);
    ~PageArena();
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;

    // A page of page_bytes, contents undefined.
    uint8_t* Alloc();
    void Free(uint8_t* page);

private:
    struct Chunk {
        uint8_t* base;
        size_t bytes;
        bool mapped;
    };
    bool NewChunk();

    uint32_t m_page_bytes;
    std::vector<Chunk> m_chunks;
    std::vector<uint8_t*> m_free;
    std::vector<uint8_t*> m_heap_pages;   // every page, when each is a heap block
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
};

}  // namespace sim

#endif
