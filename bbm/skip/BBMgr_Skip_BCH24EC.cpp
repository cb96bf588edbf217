// "Skip BCH24-EC": writes nothing of its own; image block n lands on the good
// block with n good blocks before it, as in "Skip Bad Blocks".
#include "BBMgr_Skip_BCH24EC.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip BCH24-EC";
static const char* _BBFileName = "..\\BBMgr_Skip_BCH24EC.cpp";
static uint32_t _BBUniqueID = 251;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_BCH24EC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_BCH24EC)

BBMgr_Skip_BCH24EC::BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_BCH24EC::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_BCH24EC, p); }
