// "Skip With 3 ByteECC": a registration of its own that builds a "Skip Bad
// Blocks" object; only the name and the ID differ.
#include "skip/BBMgr_Skip.h"

BB_SCHEME(BBMgr_Skip_With_3ByteECC, BBMgr_Skip, 278, "Skip With 3 ByteECC");
