// "Skip With 3 ByteECC": a registration of its own that builds a "Skip Bad
// Blocks" object; only the name and the ID differ.
#include "skip/BBMgr_Skip.h"

static const char* _BBSchemeName = "Skip With 3 ByteECC";
static const char* _BBFileName = "..\\BBMgr_Skip_With_3ByteECC.cpp";
static uint32_t _BBUniqueID = 278;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_With_3ByteECC)
