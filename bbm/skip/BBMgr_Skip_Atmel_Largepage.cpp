// "Skip with Atmel BBM Largepage": a registration of its own that builds a
// "Skip Bad Blocks" object; only the name and the ID differ.
#include "skip/BBMgr_Skip.h"

static const char* _BBSchemeName = "Skip with Atmel BBM Largepage";
static const char* _BBFileName = "..\\BBMgr_Skip_Atmel_Largepage.cpp";
static uint32_t _BBUniqueID = 181;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_Atmel_Largepage)
