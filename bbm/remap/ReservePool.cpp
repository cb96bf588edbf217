#include "remap/ReservePool.h"

int BadListView::IndexOf(uint32_t block) const
{
    for (uint32_t i = 0; i < m_count; i++)
        if (m_entries_p[i].block == block)
            return static_cast<int>(i);
    return -1;
}

uint32_t BadListView::CountIn(uint32_t lo, uint32_t hi) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_count; i++)
        if (m_entries_p[i].block >= lo && m_entries_p[i].block < hi)
            n++;
    return n;
}

uint32_t BadListView::Rank(uint32_t block) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_count; i++)
        if (m_entries_p[i].block <= block)
            n++;
    return n;
}

bool BadListView::NthGoodDown(uint32_t top, uint32_t n, uint32_t floor, uint32_t* out) const
{
    if (n == 0)
        return false;
    uint32_t seen = 0;
    for (uint32_t b = top; b > floor;) {
        b--;
        if (Has(b))
            continue;
        if (++seen == n) {
            *out = b;
            return true;
        }
    }
    return false;
}

bool BadListView::NthGoodUp(uint32_t start, uint32_t n, uint32_t end, uint32_t* out) const
{
    if (n == 0)
        return false;
    uint32_t seen = 0;
    for (uint32_t b = start; b < end; b++) {
        if (Has(b))
            continue;
        if (++seen == n) {
            *out = b;
            return true;
        }
    }
    return false;
}
