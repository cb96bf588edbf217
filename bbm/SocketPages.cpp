#include "SocketPages.h"

#include <new>
#include <string.h>

#include "AlgorithmTypes.h"

static const char* const kFile = "SocketPages.cpp";

SocketPages::SocketPages() : m_bytes(0), m_source(FROM_HEAP), m_api_p(0)
{
    for (int s = 0; s < 4; s++)
        m_page_p[s] = 0;
}

void SocketPages::Take(FlashProgAPI* api, SOURCE_E source, uint32_t bytes, uint8_t fill, const char* no_memory_text)
{
    if (Exists() && (bytes != m_bytes || source != m_source))
        Release(api);
    m_source = source;
    m_bytes = bytes;
    m_api_p = api;
    for (int s = 0; s < 4; s++) {
        if (m_page_p[s])
            continue;
        uint8_t* p = 0;
        if (bytes != 0)
            p = source == FROM_HOST ? static_cast<uint8_t*>(api->MemAlloc(bytes)) : new (std::nothrow) uint8_t[bytes];
        if (p == 0) {
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile,
                                no_memory_text ? no_memory_text : "Not enough memory for the scheme's pages");
            return;
        }
        memset(p, fill, bytes);
        m_page_p[s] = p;
    }
}

void SocketPages::Release(FlashProgAPI* api)
{
    for (int s = 0; s < 4; s++) {
        if (m_page_p[s] == 0)
            continue;
        if (m_source == FROM_HOST) {
            if (api)
                api->MemFree(m_page_p[s]);
        } else {
            delete[] m_page_p[s];
        }
        m_page_p[s] = 0;
    }
}

void SocketPages::Fill(uint32_t s, uint8_t v)
{
    if (s < 4 && m_page_p[s])
        memset(m_page_p[s], v, m_bytes);
}

void SocketPages::Hand(BadBlockMgr::DATA_MODE_E& mode, uint8_t** data) const
{
    mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; s++)
        data[s] = m_page_p[s];
}

SocketBlockMap::SocketBlockMap() : m_entries(0), m_api_p(0)
{
    for (int s = 0; s < 4; s++)
        m_map_p[s] = 0;
}

void SocketBlockMap::Take(FlashProgAPI* api, uint32_t entries, const char* no_memory_text)
{
    const char* text = no_memory_text ? no_memory_text : "Not enough memory for the scheme's block map";
    if (Exists() && entries != m_entries)
        Release(api);
    // 4 bytes an entry in 32 bits: a count past that cannot be asked for.
    if (entries == 0 || entries > 0x3FFFFFFFu) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        return;
    }
    m_entries = entries;
    m_api_p = api;
    for (uint32_t s = 0; s < 4; s++) {
        if (m_map_p[s])
            continue;
        uint32_t* p = static_cast<uint32_t*>(api->MemAlloc(entries * 4));
        if (p == 0) {
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
            return;
        }
        m_map_p[s] = p;
        Clear(s);
    }
}

void SocketBlockMap::Release(FlashProgAPI* api)
{
    for (int s = 0; s < 4; s++) {
        if (m_map_p[s] && api)
            api->MemFree(m_map_p[s]);
        m_map_p[s] = 0;
    }
}

void SocketBlockMap::Clear(uint32_t s)
{
    if (s >= 4 || m_map_p[s] == 0)
        return;
    for (uint32_t k = 0; k < m_entries; k++)
        m_map_p[s][k] = UNMAPPED;
}

void SocketBlockMap::Set(uint32_t s, uint32_t k, uint32_t v)
{
    if (s < 4 && m_map_p[s] && k < m_entries)
        m_map_p[s][k] = v;
}

uint32_t SocketBlockMap::Get(uint32_t s, uint32_t k) const
{
    if (s < 4 && m_map_p[s] && k < m_entries)
        return m_map_p[s][k];
    return UNMAPPED;
}

uint8_t SocketBlockMap::Placed(uint32_t k, uint32_t limit) const
{
    uint8_t placed = 0;
    for (uint32_t s = 0; s < 4; s++)
        if (Get(s, k) < limit)
            placed = static_cast<uint8_t>(placed | (1u << s));
    return placed;
}

void SwapBytePairs(uint8_t* buf, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i += 2) {
        uint8_t t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}
