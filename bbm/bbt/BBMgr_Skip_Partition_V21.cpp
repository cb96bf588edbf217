// "Skip with Partition V21 style": "Skip with Partition style" (28
// partitions in pages, SmpPartitionTable.h, reserves and gaps deselected,
// 64-entry mark map) with a special range of blocks, "SWP: Special Range
// Start Block" .. "SWP: Special Range End Block" (509 .. 3708 when not set;
// an odd number of blocks is refused), placed in pairs: in a partition that
// holds the whole range, each pair of image blocks in it goes to the next
// two consecutive good blocks, a pair with a bad block passed over as a
// whole (the pairs follow on from wherever the blocks before the range
// left off). Since a passed-over pair loses two blocks, a socket whose last
// data block lands past its partition's End is reported short as well.
#include "bbt/SmpPartitionTable.h"

class BBMgr_SkipMPF_V21 : public SchemeClass<BBMgr_SkipMPF_V21, SmpPartitionTable> {
public:
    static constexpr const char* kDtorText = "BBMgr_SkipMPF_V21: dtor\n";
    static constexpr Options kOptions = {28, true, true, false, true, true};
    BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kOptions) {}
};

BB_SCHEME(BBMgr_Skip_Partition_V21, BBMgr_SkipMPF_V21, 215, "Skip with Partition V21 style");
