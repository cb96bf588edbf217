// "Skip bad blocks MLC2": writes nothing of its own. Image block n lands on
// the good block with n good blocks before it; pages 4 to 9, 126 and 127 of
// image block 0 are left out on every socket.
#include "BBMgr_Skip_MLC2.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip bad blocks MLC2";
static const char* _BBFileName = "..\\BBMgr_Skip_MLC2.cpp";
static uint32_t _BBUniqueID = 138;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_MLC2::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_MLC2)

static const uint32_t kKeptPages[] = {4, 5, 6, 7, 8, 9, 126, 127, 0xFFFFFFFFu};

BBMgr_Skip_MLC2::BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_MLC(BB_SCHEME_CTOR_ARGS, kKeptPages) {}

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

BadBlockMgr* BBMgr_Skip_MLC2::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC2, p); }
