// Per-socket page buffers and block maps that schemes build their own pages
// and placements in, and the bounded writer of table pages.
//
// A scheme that writes a page of its own (a table page, a record, a marker
// page) keeps one buffer per socket here, never in the host's image window.
// A scheme that computes its placement once per set of devices keeps one
// block map per socket. Both are members of the scheme object, which lives in
// pool memory that is not cleared, so their constructors set every pointer.
#ifndef BBM_SOCKETPAGES_H
#define BBM_SOCKETPAGES_H

#include <stddef.h>
#include <stdint.h>

#include "BadBlockMgr.h"
#include "ProgAPI.h"

// Four page buffers, one per socket index.
class SocketPages {
public:
    // Where the buffers come from: the module's heap or the host's memory.
    enum SOURCE_E { FROM_HEAP = 0, FROM_HOST = 1 };

    SocketPages();

    // Takes `bytes` for each socket that has no buffer yet and fills each
    // new buffer with `fill`; buffers already taken are kept as they are.
    // No memory: 553 with `no_memory_text`, by default "Not enough memory
    // for the scheme's pages".
    void Take(FlashProgAPI* api, SOURCE_E source, uint32_t bytes, uint8_t fill, const char* no_memory_text = 0);
    // Gives every buffer back where it came from.
    void Release(FlashProgAPI* api);

    bool Exists() const { return m_page_p[0] != 0; }
    uint32_t Bytes() const { return m_bytes; }
    // Socket s's buffer; NULL before Take or for s of 4 or more.
    uint8_t* Page(uint32_t s) const { return s < 4 ? m_page_p[s] : 0; }
    void Fill(uint32_t s, uint8_t v);
    // PageDataGet's answer: every socket gets its own buffer.
    void Hand(BadBlockMgr::DATA_MODE_E& mode, uint8_t** data) const;

private:
    uint8_t* m_page_p[4];
    uint32_t m_bytes;
    SOURCE_E m_source;
};

// Four block maps of 32-bit entries, one per socket index, from the host.
class SocketBlockMap {
public:
    enum { UNMAPPED = 0xFFFFFFFFu };

    SocketBlockMap();

    // Takes `entries` entries for each socket that has no map yet; every
    // entry of a new map is UNMAPPED. No memory: 553 with `no_memory_text`,
    // by default "Not enough memory for the scheme's block map".
    void Take(FlashProgAPI* api, uint32_t entries, const char* no_memory_text = 0);
    void Release(FlashProgAPI* api);

    bool Exists() const { return m_map_p[0] != 0; }
    uint32_t Entries() const { return m_entries; }
    // Every entry of socket s UNMAPPED.
    void Clear(uint32_t s);
    // Entry k of socket s; a k past the map is not written.
    void Set(uint32_t s, uint32_t k, uint32_t v);
    // Entry k of socket s; UNMAPPED past the map or before Take.
    uint32_t Get(uint32_t s, uint32_t k) const;

private:
    uint32_t* m_map_p[4];
    uint32_t m_entries;
};

// Writes the fields of one page a scheme builds, refusing any field that
// would not fit the page: a field that does not fit is not written at all.
class TablePage {
public:
    TablePage(uint8_t* page, uint32_t bytes) : m_page_p(page), m_bytes(bytes) {}

    uint32_t Bytes() const { return m_bytes; }
    bool Fits(uint32_t off, uint32_t width) const
    {
        return m_page_p != 0 && off <= m_bytes && width <= m_bytes - off;
    }
    void Fill(uint8_t v);
    bool PutByte(uint32_t off, uint8_t v);
    bool PutBytes(uint32_t off, const void* src, uint32_t n);
    bool PutLe16(uint32_t off, uint16_t v);
    bool PutBe16(uint32_t off, uint16_t v);
    bool PutLe32(uint32_t off, uint32_t v);
    bool PutBe32(uint32_t off, uint32_t v);

private:
    uint8_t* m_page_p;
    uint32_t m_bytes;
};

// The bus form of a text of `bytes` bytes at the start of a page on a 16-bit
// device: the two bytes of each pair change places (bytes 0 and 1, 2 and 3,
// ... while the pair's first index is below `bytes`). With an odd `bytes`
// the last pair reaches byte `bytes`, which the buffer must hold.
void SwapBytePairs(uint8_t* buf, uint32_t bytes);

#endif
