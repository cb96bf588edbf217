// "1000 Logical Block Skip 2.0": writes nothing of its own.
//   zone z (device blocks 1024z .. 1024z + 1023)   image blocks 1000z .. 1000z + 999
// An image block lands on the good block of its zone with its position in
// the zone good blocks of the zone before it; a zone whose data would spill
// into the next zone refuses the socket.
#include "ZoneSkip.h"

class BBMgr_2_1000_LogBlock_Skip : public SchemeClass<BBMgr_2_1000_LogBlock_Skip, ZoneSkip> {
public:
    static constexpr const char* kDtorText = "BBMgr_2_1000_LogBlock_Skip: dtor\n";
    // Zone 0 holds 1000 image blocks, as every zone.
    BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, 0) {}

    // The base checks; then a socket whose image blocks would leave a zone
    // (more than 24 bad blocks in it) is refused.
    bool BadBlocksReadNotify() override;
};

bool BBMgr_2_1000_LogBlock_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return RefuseZoneOverflow();
}

BB_SCHEME(BBMgr_1000_Logical_Block_Skip_2, BBMgr_2_1000_LogBlock_Skip, 54, "1000 Logical Block Skip 2.0");
