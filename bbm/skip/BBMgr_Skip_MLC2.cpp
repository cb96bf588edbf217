// "Skip bad blocks MLC2": writes nothing of its own. Image block n lands on
// the good block with n good blocks before it; pages 4 to 9, 126 and 127 of
// image block 0 are left out on every socket.
#include "BBMgr_Skip_MLC2.h"

static const uint32_t kKeptPages[] = {4, 5, 6, 7, 8, 9, 126, 127, 0xFFFFFFFFu};

BBMgr_Skip_MLC2::BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kKeptPages) {}

BB_SCHEME(BBMgr_Skip_MLC2, BBMgr_Skip_MLC2, 138, "Skip bad blocks MLC2");
