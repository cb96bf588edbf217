// "1000 Logical Block Skip": writes nothing of its own.
//   zone 0 (device blocks 0..1023)        image blocks 0..1000
//   zone z (device blocks 1024z..+1023)   image blocks 1000z+1 .. 1000z+1000
// An image block lands on the good block of its zone with its position in
// the zone good blocks of the zone before it. At most 22 bad blocks a zone.
#include "ZoneSkip.h"

class BBMgr_1000_Logical_Block_Skip : public SchemeClass<BBMgr_1000_Logical_Block_Skip, ZoneSkip> {
public:
    static constexpr const char* kDtorText = "BBMgr_1000_Logical_Block_Skip: dtor\n";
    // Reads "Bad Block Marker Offset": 1 on a page of 2048 main words moves
    // the algorithm's mark offset to 53; 1 on any other page is refused.
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS);

    // The base checks; then a zone with more than 22 bad blocks, or a zone
    // whose image blocks would leave it, refuses the socket.
    bool BadBlocksReadNotify() override;
};

enum { ZONE_BAD_MAX = 22, LARGE_PAGE_MARK_OFFSET = 53 };

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, 1)
{
    LargePageMarkOffsetSet(LARGE_PAGE_MARK_OFFSET);
}

bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        for (uint32_t z = 0; z < m_zone_count; z++) {
            if (ZoneBadCount(s, z) <= ZONE_BAD_MAX)
                continue;
            if (RefuseZone(s, z))
                stop = true;
            break;
        }
    }
    if (!stop && RefuseZoneOverflow())
        stop = true;
    return stop;
}

BB_SCHEME(BBMgr_1000_Logical_Block_Skip, BBMgr_1000_Logical_Block_Skip, 21, "1000 Logical Block Skip");
