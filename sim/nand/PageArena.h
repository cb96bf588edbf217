// Storage for the pages simulated parts hold, shared between the parts.
//
// Every part (and every state-file reader) with the same page size takes its
// pages from one store, so that parts programmed with the same data hold it
// once: a page is immutable while more than one holder references it, and a
// holder that must change it takes a private copy first (Changing, or
// Private). A page given back by its last holder is reused first.
//
// Memory grows with the pages stored, in chunks of a few MiB mapped as they
// are needed, with ordinary pages (no huge-page advice: the kernel's
// compaction of huge pages made a run's time vary several times over).
// Under AddressSanitizer every page is a heap block of its own, so that an
// access past a page is caught.
//
// Pages may also stay where another owner keeps them read-only (a page pool
// file of a state directory, mapped): a region of such pages is kept while
// any of them is referenced, and a holder that must change one gets a copy
// of its own, as with a shared page.
//
// Single-threaded, like the rest of the simulated programmer.
#ifndef SIM_NAND_PAGEARENA_H
#define SIM_NAND_PAGEARENA_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

namespace sim {

// Where a state directory's page pool holds a page's bytes: pool file `pack`
// (0: none known), page `index` of it.
struct PageOrigin {
    uint64_t pack = 0;
    uint32_t index = 0;
};

class PageArena {
public:
    // The process's store for pages of page_bytes; it lives while anyone
    // holds it.
    static std::shared_ptr<PageArena> For(uint32_t page_bytes);

    explicit PageArena(uint32_t page_bytes);
    ~PageArena();
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;

    uint32_t PageBytes() const { return m_page_bytes; }

    // A new page with one reference, contents undefined.
    uint8_t* Alloc();
    void Ref(uint8_t* page);
    // Drops a reference; the last one gives the page back.
    void Unref(uint8_t* page);
    uint32_t Refs(const uint8_t* page) const;
    // The page itself when it has one reference, else a private copy with
    // one reference (the caller's reference to the shared page is dropped).
    // Either way what it knew of the page's bytes is forgotten: the caller
    // is about to change them.
    uint8_t* Private(uint8_t* page);

    // Pages made from data sent under a tag (see NandPort::DataInShared):
    // the page remembered for `tag` with a reference added for the caller,
    // or NULL. *first_share (when given) tells whether this is the first
    // time the remembered page is handed out, i.e. it has just become
    // shared.
    uint8_t* Tagged(uint64_t tag, bool* first_share = nullptr);
    void Remember(uint64_t tag, uint8_t* page);

    // A page that a whole-page program of the data sent under `tag` left
    // as it was: the same page programmed from the same transfer on another
    // part is left as it is too.
    bool KnownUnchanged(uint64_t tag, const uint8_t* page) const
    {
        return tag != 0 && tag == m_same_tag && page == m_same_page;
    }
    void RememberUnchanged(uint64_t tag, const uint8_t* page)
    {
        m_same_tag = tag;
        m_same_page = page;
    }

    PageOrigin OriginOf(const uint8_t* page) const;
    // Bookkeeping beside the bytes: a holder of a shared page may set it.
    void SetOrigin(const uint8_t* page, const PageOrigin& o);

    // Pages in use and their bytes (every page counted once).
    uint64_t PagesInUse() const { return m_in_use; }

    // Whether this store takes regions (not when every page must be a heap
    // block of its own).
    static bool TakesRegions();
    // `count` pages of PageBytes() each from `base`, which stays readable
    // until `release` is called: once no page of the region is referenced
    // any more, or when the store goes. Returns the region's number.
    uint32_t AddRegion(const uint8_t* base, uint32_t count, std::function<void()> release);
    // Page `index` of a region with a reference added for the caller.
    uint8_t* RegionPage(uint32_t region, uint32_t index);
    // Gives a region back now when none of its pages is referenced.
    void DropRegionIfUnused(uint32_t region);

private:
    struct Header {
        uint32_t refs;
        uint32_t index;
        uint64_t pack;
    };
    struct Region {
        uint32_t id;
        const uint8_t* base;
        const uint8_t* end;
        std::vector<Header> headers;
        uint32_t live;
        std::function<void()> release;
    };
    Region* RegionOf(const uint8_t* page) const
    {
        for (const std::unique_ptr<Region>& r : m_regions)
            if (page >= r->base && page < r->end)
                return r.get();
        return nullptr;
    }
    Header* HeaderOf(const uint8_t* page) const
    {
        if (!m_regions.empty()) {
            if (Region* r = RegionOf(page))
                return &r->headers[static_cast<size_t>(page - r->base) / m_page_bytes];
        }
        return reinterpret_cast<Header*>(const_cast<uint8_t*>(page) - sizeof(Header));
    }
    void Forget(uint8_t* page);
    bool NewChunk();

    struct Chunk {
        uint8_t* base;
        size_t bytes;
        bool mapped;
    };
    uint32_t m_page_bytes;
    size_t m_slot_bytes;
    std::vector<Chunk> m_chunks;
    std::vector<uint8_t*> m_free;
    std::vector<uint8_t*> m_heap_slots;   // every slot, when each is a heap block
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    uint64_t m_in_use = 0;
    uint64_t m_tag = 0;
    uint8_t* m_tagged = nullptr;
    bool m_tagged_shared = false;
    uint64_t m_same_tag = 0;
    const uint8_t* m_same_page = nullptr;
    Region* RegionById(uint32_t id);
    void DropRegion(Region* r);
    std::vector<std::unique_ptr<Region>> m_regions;   // live regions only
    uint32_t m_region_ids = 0;
};

}  // namespace sim

#endif
