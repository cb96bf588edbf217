#include "PageArena.h"

#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define NP_PAGE_ARENA_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NP_PAGE_ARENA_HEAP 1
#endif
#endif

namespace sim {

namespace {
const size_t kChunkBytes = 4u << 20;
}

std::shared_ptr<PageArena> PageArena::For(uint32_t page_bytes)
{
    static std::map<uint32_t, std::weak_ptr<PageArena>> stores;
    std::weak_ptr<PageArena>& w = stores[page_bytes];
    std::shared_ptr<PageArena> s = w.lock();
    if (!s) {
        s = std::make_shared<PageArena>(page_bytes);
        w = s;
    }
    return s;
}

PageArena::PageArena(uint32_t page_bytes) : m_page_bytes(page_bytes ? page_bytes : 1)
{
    // The header keeps the bytes 16-byte aligned; slots stay 16-byte multiples.
    m_slot_bytes = (sizeof(Header) + m_page_bytes + 15) & ~static_cast<size_t>(15);
}

PageArena::~PageArena()
{
    for (const std::unique_ptr<Region>& r : m_regions)
        if (r->release)
            r->release();
#ifdef NP_PAGE_ARENA_HEAP
    for (uint8_t* p : m_heap_slots)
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
    size_t bytes = kChunkBytes < m_slot_bytes ? m_slot_bytes : kChunkBytes;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Chunk c;
    if (p == MAP_FAILED) {
        c.base = new (std::nothrow) uint8_t[bytes];
        if (!c.base)
            return false;
        c.mapped = false;
    } else {
#ifdef MADV_NOHUGEPAGE
        madvise(p, bytes, MADV_NOHUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        // The chunk is about to be filled page after page: one call maps it
        // all, instead of a fault for every 4 KiB (older kernels refuse the
        // advice and fault as before).
        madvise(p, bytes, MADV_POPULATE_WRITE);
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
    uint8_t* slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
#ifdef NP_PAGE_ARENA_HEAP
        m_heap_slots.push_back(new uint8_t[m_slot_bytes]);
        slot = m_heap_slots.back();
#else
        if (m_next == nullptr || static_cast<size_t>(m_end - m_next) < m_slot_bytes) {
            if (!NewChunk())
                throw std::bad_alloc();
        }
        slot = m_next;
        m_next += m_slot_bytes;
#endif
    }
    uint8_t* page = slot + sizeof(Header);
    Header* h = HeaderOf(page);
    h->refs = 1;
    h->index = 0;
    h->pack = 0;
    m_in_use++;
    return page;
}

void PageArena::Ref(uint8_t* page)
{
    HeaderOf(page)->refs++;
}

void PageArena::Unref(uint8_t* page)
{
    if (!page)
        return;
    Region* r = m_regions.empty() ? nullptr : RegionOf(page);
    Header* h = r ? &r->headers[static_cast<size_t>(page - r->base) / m_page_bytes] : HeaderOf(page);
    if (--h->refs != 0)
        return;
    if (m_tagged == page)
        m_tagged = nullptr;
    if (m_same_page == page)
        m_same_page = nullptr;
    m_in_use--;
    if (!r) {
        m_free.push_back(page - sizeof(Header));
        return;
    }
    // The last page of the region is given back: so is the region.
    if (--r->live == 0)
        DropRegion(r);
}

void PageArena::DropRegion(Region* r)
{
    std::function<void()> release = std::move(r->release);
    m_regions.erase(std::find_if(m_regions.begin(), m_regions.end(),
                                 [r](const std::unique_ptr<Region>& e) { return e.get() == r; }));
    if (release)
        release();
}

PageArena::Region* PageArena::RegionById(uint32_t id)
{
    for (const std::unique_ptr<Region>& r : m_regions)
        if (r->id == id)
            return r.get();
    return nullptr;
}

void PageArena::DropRegionIfUnused(uint32_t region)
{
    Region* r = RegionById(region);
    if (r && r->live == 0)
        DropRegion(r);
}

bool PageArena::TakesRegions()
{
#ifdef NP_PAGE_ARENA_HEAP
    return false;
#else
    return true;
#endif
}

uint32_t PageArena::AddRegion(const uint8_t* base, uint32_t count, std::function<void()> release)
{
    std::unique_ptr<Region> r(new Region);
    r->id = ++m_region_ids;
    r->base = base;
    r->end = base + static_cast<size_t>(count) * m_page_bytes;
    r->headers.assign(count, Header{0, 0, 0});
    r->live = 0;
    r->release = std::move(release);
    const uint32_t id = r->id;
    m_regions.push_back(std::move(r));
    return id;
}

uint8_t* PageArena::RegionPage(uint32_t region, uint32_t index)
{
    Region* found = RegionById(region);
    if (!found)
        throw std::out_of_range("page region " + std::to_string(region) + " is gone");
    Region& r = *found;
    uint8_t* page = const_cast<uint8_t*>(r.base) + static_cast<size_t>(index) * m_page_bytes;
    Header& h = r.headers.at(index);
    if (h.refs++ == 0) {
        r.live++;
        m_in_use++;
    }
    return page;
}

uint32_t PageArena::Refs(const uint8_t* page) const
{
    return HeaderOf(page)->refs;
}

void PageArena::Forget(uint8_t* page)
{
    if (m_tagged == page)
        m_tagged = nullptr;
    if (m_same_page == page)
        m_same_page = nullptr;
    HeaderOf(page)->pack = 0;
    HeaderOf(page)->index = 0;
}

uint8_t* PageArena::Private(uint8_t* page)
{
    if (HeaderOf(page)->refs == 1 && (m_regions.empty() || !RegionOf(page))) {
        Forget(page);
        return page;
    }
    uint8_t* own = Alloc();
    memcpy(own, page, m_page_bytes);
    Unref(page);
    return own;
}

uint8_t* PageArena::Tagged(uint64_t tag, bool* first_share)
{
    if (tag == 0 || tag != m_tag || !m_tagged)
        return nullptr;
    Ref(m_tagged);
    if (first_share)
        *first_share = !m_tagged_shared;
    m_tagged_shared = true;
    return m_tagged;
}

void PageArena::Remember(uint64_t tag, uint8_t* page)
{
    m_tag = tag;
    m_tagged = page;
    m_tagged_shared = false;
}

PageOrigin PageArena::OriginOf(const uint8_t* page) const
{
    PageOrigin o;
    o.pack = HeaderOf(page)->pack;
    o.index = HeaderOf(page)->index;
    return o;
}

void PageArena::SetOrigin(const uint8_t* page, const PageOrigin& o)
{
    Header* h = HeaderOf(const_cast<uint8_t*>(page));
    h->pack = o.pack;
    h->index = o.index;
}

}  // namespace sim
