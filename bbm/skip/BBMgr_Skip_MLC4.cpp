// "Skip bad blocks MLC4": a registration of its own that builds a "Skip bad
// blocks MLC2" object; only the name and the ID differ.
#include "skip/BBMgr_Skip_MLC2.h"

BB_SCHEME(BBMgr_Skip_MLC4, BBMgr_Skip_MLC2, 176, "Skip bad blocks MLC4");
