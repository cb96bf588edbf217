// "Skip with Atmel BBM Largepage": a registration of its own that builds a
// "Skip Bad Blocks" object; only the name and the ID differ.
#include "skip/BBMgr_Skip.h"

BB_SCHEME(BBMgr_Skip_Atmel_Largepage, BBMgr_Skip, 181, "Skip with Atmel BBM Largepage");
