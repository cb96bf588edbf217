// Walks over a socket's bad-block list that the reserved-area schemes share:
// whether a block is listed, and the n-th good block counted down from the
// top of a pool or up from its start.
//
// The list is the framework's: the first `count` entries of m_BBList[s],
// reported in ascending block order. Nothing here relies on that order, so
// a list that arrives out of order still gives the right answers.
#ifndef BBM_REMAP_RESERVEPOOL_H
#define BBM_REMAP_RESERVEPOOL_H

#include <stdint.h>

#include "BadBlockMgr.h"

class BadListView {
public:
    BadListView(const BadBlockMgr::BadBlkTable* entries, uint32_t count)
        : m_entries_p(entries), m_count(entries ? count : 0)
    {
    }

    uint32_t Count() const { return m_count; }
    uint32_t Block(uint32_t i) const { return i < m_count ? m_entries_p[i].block : 0xFFFFFFFFu; }
    // Index of the first entry holding `block`; -1 when it is not listed.
    int IndexOf(uint32_t block) const;
    bool Has(uint32_t block) const { return IndexOf(block) >= 0; }
    // Entries whose block lies in lo .. hi - 1.
    uint32_t CountIn(uint32_t lo, uint32_t hi) const;
    // Entries whose block is at most `block`: the rank of a listed block.
    uint32_t Rank(uint32_t block) const;

    // The n-th (n from 1) unlisted block counted down from top - 1, not
    // below `floor`. False when fewer than n good blocks lie in floor .. top - 1.
    bool NthGoodDown(uint32_t top, uint32_t n, uint32_t floor, uint32_t* out) const;
    // The n-th (n from 1) unlisted block counted up from `start`, below
    // `end`. False when fewer than n good blocks lie in start .. end - 1.
    bool NthGoodUp(uint32_t start, uint32_t n, uint32_t end, uint32_t* out) const;

private:
    const BadBlockMgr::BadBlkTable* m_entries_p;
    uint32_t m_count;
};

#endif
