// The zoned skip that the 1000-logical-block schemes share: the device is
// zones of 1024 blocks, each zone holds a fixed run of 1000 image blocks
// (zone 0 one more when the layout says so), and inside a zone the image
// blocks skip that zone's bad blocks on each socket. The blocks a zone has
// beyond its data are its reserve; bad blocks of one zone never move the
// image blocks of another.
#ifndef BBM_ZONESKIP_H
#define BBM_ZONESKIP_H

#include "SchemeClass.h"

class ZoneSkip : public BadBlockMgr {
public:
    enum { ZONE_BLOCKS = 1024, ZONE_IMAGE_BLOCKS = 1000, ZONE_RESERVE = 24 };

    // zone0_extra: image blocks zone 0 holds beyond the 1000 (0 or 1).
    ZoneSkip(BB_SCHEME_CTOR_PARAMS, uint32_t zone0_extra);

    // Image block n lands on the good block of its zone with n's position
    // in the zone good blocks of that zone before it. A result past the
    // device on an active socket not refused ends the operation with 40.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // Counts the whole zones; a device without one is refused with 553
    // "Device does not contain the correct number of blocks for this
    // method". Then the base start-up.
    void Initialize() override;
    // min(image blocks, device blocks - 24 per whole zone + zone 0's extra).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

protected:
    // The zone and the position in it of an image block.
    void ZoneOf(uint32_t img_block, uint32_t* zone, uint32_t* pos) const;
    // Socket s's listed bad blocks in zone z.
    uint32_t ZoneBadCount(uint32_t s, uint32_t z) const;
    // Refuses socket s for zone z: "Too many bad blocks in DUT%d (Zone %d:
    // %d blks)" and the report; true when the host asks to stop.
    bool RefuseZone(uint32_t s, uint32_t z);
    // Refuses every active socket whose last image block of some zone would
    // leave the zone (or, past the whole zones, the device). True when the
    // host asks to stop.
    bool RefuseZoneOverflow();

    uint16_t m_zone_count;
    uint32_t m_zone0_extra;
};

#endif
