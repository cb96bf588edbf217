// "Skip with Partition style": writes nothing of its own. Up to 28
// partitions in pages ("SMP Partition 1 Start" .. "SMP Partition 28
// Length", SmpPartitionTable.h); inside each, image block Start + j lands on
// the partition's j-th good block of each socket. Only the data blocks are
// programmed: each reserve and every block outside the partitions is
// deselected. Mark map: 64 entries by the mark settings.
#include "bbt/SmpPartitionTable.h"

class BBMgr_SkipMPF : public SchemeClass<BBMgr_SkipMPF, SmpPartitionTable> {
public:
    static constexpr const char* kDtorText = "BBMgr_SkipMPF: dtor\n";
    static constexpr Options kOptions = {28, true, true, false, false, true};
    BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kOptions) {}
};

BB_SCHEME(BBMgr_Skip_Partition, BBMgr_SkipMPF, 66, "Skip with Partition style");
