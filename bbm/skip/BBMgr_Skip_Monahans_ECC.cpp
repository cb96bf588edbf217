// "Skip With Monahans ECC": writes nothing of its own; image block n lands on the good
// block with n good blocks before it, as in "Skip Bad Blocks".
#include "BBMgr_Skip_Monahans_ECC.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip With Monahans ECC";
static const char* _BBFileName = "..\\BBMgr_Skip_Monahans_ECC.cpp";
static uint32_t _BBUniqueID = 192;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_Monahans_ECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_Monahans_ECC)

BBMgr_Skip_Monahans_ECC::BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_Monahans_ECC::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_Monahans_ECC, p); }
