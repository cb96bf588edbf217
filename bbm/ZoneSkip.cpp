#include "ZoneSkip.h"

#include <stdio.h>

static const char* const kFile = "ZoneSkip.cpp";

ZoneSkip::ZoneSkip(BB_SCHEME_CTOR_PARAMS, uint32_t zone0_extra)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_zone_count(static_cast<uint16_t>(dev_blocks / ZONE_BLOCKS)),
      m_zone0_extra(zone0_extra)
{
}

void ZoneSkip::Initialize()
{
    m_zone_count = static_cast<uint16_t>(m_dev_blocks / ZONE_BLOCKS);
    if (m_zone_count == 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "Device does not contain the correct number of blocks for this method");
        return;
    }
    BadBlockMgr::Initialize();
}

void ZoneSkip::ZoneOf(uint32_t img_block, uint32_t* zone, uint32_t* pos) const
{
    if (img_block < ZONE_IMAGE_BLOCKS + m_zone0_extra) {
        *zone = 0;
        *pos = img_block;
        return;
    }
    uint32_t k = img_block - m_zone0_extra;
    *zone = k / ZONE_IMAGE_BLOCKS;
    *pos = k - *zone * ZONE_IMAGE_BLOCKS;
}

uint32_t ZoneSkip::NumBlocksProgGet()
{
    uint32_t usable = m_dev_blocks - (ZONE_RESERVE * static_cast<uint32_t>(m_zone_count) - m_zone0_extra);
    return m_img_blocks < usable ? m_img_blocks : usable;
}

uint32_t ZoneSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void ZoneSkip::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    uint32_t z = 0;
    uint32_t o = 0;
    ZoneOf(img_block, &z, &o);
    uint64_t first = static_cast<uint64_t>(z) * ZONE_BLOCKS;
    if (first + o > 0xFFFFFFFFu) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    SkipTranslate(static_cast<uint32_t>(first + o), dev_block, static_cast<uint32_t>(first), false);
}

uint32_t ZoneSkip::ZoneBadCount(uint32_t s, uint32_t z) const
{
    uint64_t lo = static_cast<uint64_t>(z) * ZONE_BLOCKS;
    return BadCountIn(s, lo, lo + ZONE_BLOCKS);
}

bool ZoneSkip::RefuseZone(uint32_t s, uint32_t z)
{
    char text[80];
    snprintf(text, sizeof(text), "Too many bad blocks in DUT%u (Zone %u: %u blks)", s + 1, z, ZoneBadCount(s, z));
    return RefuseSocket(s, text);
}

bool ZoneSkip::RefuseZoneOverflow()
{
    bool stop = false;
    uint32_t n = NumBlocksProgGet();
    uint16_t active = ActiveSockets();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if ((active & (1u << s)) == 0 || IsRefused(s))
            continue;
        for (uint32_t z = 0;; z++) {
            uint64_t first_img = z == 0 ? 0 : static_cast<uint64_t>(z) * ZONE_IMAGE_BLOCKS + m_zone0_extra;
            if (first_img >= n)
                break;
            uint64_t last_img = static_cast<uint64_t>(z) * ZONE_IMAGE_BLOCKS + ZONE_IMAGE_BLOCKS - 1 + m_zone0_extra;
            if (last_img > n - 1)
                last_img = n - 1;
            uint32_t zz = 0;
            uint32_t o = 0;
            ZoneOf(static_cast<uint32_t>(last_img), &zz, &o);
            uint64_t lo = static_cast<uint64_t>(z) * ZONE_BLOCKS;
            uint64_t limit = z < m_zone_count ? lo + ZONE_BLOCKS : m_dev_blocks;
            if (limit > m_dev_blocks)
                limit = m_dev_blocks;
            if (SkipPlace(s, lo + o, static_cast<uint32_t>(lo)) < limit)
                continue;
            if (RefuseZone(s, z))
                stop = true;
            break;
        }
    }
    return stop;
}
