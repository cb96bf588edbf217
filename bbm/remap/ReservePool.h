// Walks over a socket's bad-block list that the reserved-area schemes share:
// where a block stands in the list, and the n-th good block counted down
// from the top of a pool or up from its start.
//
// List is the framework's list type (BadBlockMgr::BadBlockList, which a
// scheme names as BadBlockList): Count() entries, entry i by [i], ascending,
// each block once. Nothing here relies on that order, so a list that
// arrives out of order still gives the right answers.
//   BadListView<BadBlockList> list(BadBlocks(s));
#ifndef BBM_REMAP_RESERVEPOOL_H
#define BBM_REMAP_RESERVEPOOL_H

#include <stdint.h>

template <class List> class BadListView {
public:
    explicit BadListView(const List& list)
        : m_list(list)
    {
    }

    uint32_t Count() const { return m_list.Count(); }
    uint32_t Block(uint32_t i) const { return i < m_list.Count() ? m_list[i] : 0xFFFFFFFFu; }
    // Index of the first entry holding `block`; -1 when it is not listed.
    int IndexOf(uint32_t block) const
    {
        for (uint32_t i = 0; i < m_list.Count(); i++)
            if (m_list[i] == block)
                return static_cast<int>(i);
        return -1;
    }
    bool Has(uint32_t block) const { return IndexOf(block) >= 0; }
    // Entries whose block lies in lo .. hi - 1.
    uint32_t CountIn(uint32_t lo, uint32_t hi) const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_list.Count(); i++)
            if (m_list[i] >= lo && m_list[i] < hi)
                n++;
        return n;
    }
    // Entries whose block is at most `block`: the rank of a listed block.
    uint32_t Rank(uint32_t block) const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_list.Count(); i++)
            if (m_list[i] <= block)
                n++;
        return n;
    }

    // The n-th (n from 1) unlisted block counted down from top - 1, not
    // below `floor`. False when fewer than n good blocks lie in floor .. top - 1.
    bool NthGoodDown(uint32_t top, uint32_t n, uint32_t floor, uint32_t* out) const
    {
        uint32_t seen = 0;
        for (uint32_t b = top; n != 0 && b > floor;) {
            b--;
            if (!Has(b) && ++seen == n) {
                *out = b;
                return true;
            }
        }
        return false;
    }
    // The n-th (n from 1) unlisted block counted up from `start`, below
    // `end`. False when fewer than n good blocks lie in start .. end - 1.
    bool NthGoodUp(uint32_t start, uint32_t n, uint32_t end, uint32_t* out) const
    {
        uint32_t seen = 0;
        for (uint32_t b = start; n != 0 && b < end; b++) {
            if (!Has(b) && ++seen == n) {
                *out = b;
                return true;
            }
        }
        return false;
    }

private:
    List m_list;
};

#endif
