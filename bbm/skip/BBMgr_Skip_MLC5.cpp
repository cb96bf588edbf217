// "Skip bad blocks MLC5": a registration of its own that builds a "Skip bad
// blocks MLC2" object; only the name and the ID differ.
#include "skip/BBMgr_Skip_MLC2.h"

BB_SCHEME(BBMgr_Skip_MLC5, BBMgr_Skip_MLC2, 186, "Skip bad blocks MLC5");
