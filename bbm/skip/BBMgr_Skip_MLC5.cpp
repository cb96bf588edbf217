// "Skip bad blocks MLC5": a registration of its own that builds a "Skip bad
// blocks MLC2" object; only the name and the ID differ.
#include "skip/BBMgr_Skip_MLC2.h"

static const char* _BBSchemeName = "Skip bad blocks MLC5";
static const char* _BBFileName = "..\\BBMgr_Skip_MLC5.cpp";
static uint32_t _BBUniqueID = 186;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_MLC2::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_MLC5)
