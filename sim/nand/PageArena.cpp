#include "PageArena.h"

#include <sys/mman.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NP_PAGE_ARENA_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NP_PAGE_ARENA_HEAP 1
#endif
#endif

namespace sim {

namespace {
const size_t kChunkBytes = 32u << 20;
}

PageArena::PageArena(uint32_t page_bytes) : m_page_bytes(page_bytes ? page_bytes : 1) {}

PageArena::~PageArena()
{
#ifdef NP_PAGE_ARENA_HEAP
    for (uint8_t* p : m_heap_pages)
        delete[] p;
#endif
    for (const Chunk& c : m_chunks) {
        if (c.mapped)
            munmap(c.base, c.bytes);
        else
            delete[] c.base;
    }
}

bool PageArena::NewChunk()
{
    size_t bytes = kChunkBytes < m_page_bytes ? m_page_bytes : kChunkBytes;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Chunk c;
    if (p == MAP_FAILED) {
        c.base = new (std::nothrow) uint8_t[bytes];
        if (!c.base)
            return false;
        c.mapped = false;
    } else {
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        c.base = static_cast<uint8_t*>(p);
        c.mapped = true;
    }
    c.bytes = bytes;
    m_chunks.push_back(c);
    m_next = c.base;
    m_end = c.base + bytes;
    return true;
}

uint8_t* PageArena::Alloc()
{
#ifdef NP_PAGE_ARENA_HEAP
    if (!m_free.empty()) {
        uint8_t* p = m_free.back();
        m_free.pop_back();
        return p;
    }
    m_heap_pages.push_back(new uint8_t[m_page_bytes]);
    return m_heap_pages.back();
#else
    if (!m_free.empty()) {
        uint8_t* p = m_free.back();
        m_free.pop_back();
        return p;
    }
    if (m_next == nullptr || static_cast<size_t>(m_end - m_next) < m_page_bytes) {
        if (!NewChunk())
            throw std::bad_alloc();
    }
    uint8_t* p = m_next;
    m_next += m_page_bytes;
    return p;
#endif
}

void PageArena::Free(uint8_t* page)
{
    if (page)
        m_free.push_back(page);
}

}  // namespace sim
