// "Thales Navigation Skip": writes nothing of its own; image block n lands on the good
// block with n good blocks before it, as in "Skip Bad Blocks".
#include "BBMgr_Thales_Nav_Skip.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Thales Navigation Skip";
static const char* _BBFileName = "..\\BBMgr_Thales_Nav_Skip.cpp";
static uint32_t _BBUniqueID = 23;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Thales_Nav_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Thales_Nav_Skip)

BBMgr_Thales_Nav_Skip::BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Thales_Nav_Skip::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Thales_Nav_Skip, p); }
