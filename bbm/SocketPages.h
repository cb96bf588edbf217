// Per-socket page buffers and block maps that schemes build their own pages
// and placements in.
//
// A scheme that writes a page of its own (a table page, a record, a marker
// page) keeps one buffer per socket here, never in the host's image window,
// and writes it with TablePage (TablePage.h). A scheme that computes its
// placement once per set of devices keeps one block map per socket. Both are
// members of the scheme object, which lives in pool memory that is not
// cleared, so their constructors set every pointer; they give their memory
// back when the scheme is destroyed.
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
    ~SocketPages() { Release(m_api_p); }
    SocketPages(const SocketPages&) = delete;
    SocketPages& operator=(const SocketPages&) = delete;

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
    FlashProgAPI* m_api_p;   // the host Take took the buffers from
};

// Four block maps of 32-bit entries, one per socket index, from the host.
class SocketBlockMap {
public:
    enum { UNMAPPED = 0xFFFFFFFFu };

    SocketBlockMap();
    ~SocketBlockMap() { Release(m_api_p); }
    SocketBlockMap(const SocketBlockMap&) = delete;
    SocketBlockMap& operator=(const SocketBlockMap&) = delete;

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
    // The sockets whose entry k lies below `limit` (bit s: socket index s).
    uint8_t Placed(uint32_t k, uint32_t limit) const;
    // Socket s's Entries() entries; NULL before Take or for s of 4 or more.
    const uint32_t* Row(uint32_t s) const { return s < 4 ? m_map_p[s] : 0; }

private:
    uint32_t* m_map_p[4];
    uint32_t m_entries;
    FlashProgAPI* m_api_p;
};

// The bus form of a text of `bytes` bytes at the start of a page on a 16-bit
// device: the two bytes of each pair change places (bytes 0 and 1, 2 and 3,
// ... while the pair's first index is below `bytes`). With an odd `bytes`
// the last pair reaches byte `bytes`, which the buffer must hold.
void SwapBytePairs(uint8_t* buf, uint32_t bytes);

#endif
