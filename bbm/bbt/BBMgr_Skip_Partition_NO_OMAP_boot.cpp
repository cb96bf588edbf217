// "Skip with Partition style" (ID 149): up to 16 partitions in pages
// ("SMP Partition 1 Start" .. "SMP Partition 16 Length",
// SmpPartitionTable.h); inside each, image block Start + j lands on the
// partition's j-th good block of each socket. The reserves of partitions 2
// and on are deselected; partition 1 keeps every block selected, its
// reserve too, which takes the image blocks after its data in the same
// skip. Blocks outside the partitions keep the host's selection and get no
// device block. No special mark map; pages straight from the image.
#include "bbt/SmpPartitionTable.h"

class BBMgr_SkipMPF_No_OMAP : public SchemeClass<BBMgr_SkipMPF_No_OMAP, SmpPartitionTable> {
public:
    static constexpr const char* kDtorText = "BBMgr_SkipMPF_No_OMAP: dtor\n";
    static constexpr Options kOptions = {16, false, false, false, false, false};
    BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kOptions) {}
};

BB_SCHEME(BBMgr_Skip_Partition_NO_OMAP_boot, BBMgr_SkipMPF_No_OMAP, 149, "Skip with Partition style");
