// "Skip with Partition style" (ID 120): up to 16 partitions in pages
// ("SMP Partition 1 Start" .. "SMP Partition 16 Length",
// SmpPartitionTable.h). Partition 1 is the boot partition: each of its good
// blocks but the last block's worth receives a copy of image block 0 (read
// into the host's work space at set-up, main and spare bytes of every
// page), so a socket holds image block 0 on its first Size - 1 good blocks
// of the partition; its last block is its reserve. In the later partitions
// image block Start + j lands on the partition's j-th good block; their
// reserves are deselected. Blocks outside the partitions keep the host's
// selection and get no device block (nothing is written or read there).
// Partition 1's Length is required but not used. No special mark map.
#include "bbt/SmpPartitionTable.h"

class BBMgr_SkipMPF_OMAP : public SchemeClass<BBMgr_SkipMPF_OMAP, SmpPartitionTable> {
public:
    static constexpr const char* kDtorText = "BBMgr_SkipMPF_OMAP: dtor\n";
    static constexpr Options kOptions = {16, false, false, true, false, false};
    BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kOptions) {}
};

BB_SCHEME(BBMgr_Skip_Partition_OMAP_boot, BBMgr_SkipMPF_OMAP, 120, "Skip with Partition style");
