// "GBBM v2.2 for SMD Image Format": the GBBM v2.2 set as Gbbm22Set.h draws
// it, its pages built after every bad-block scan:
//   settings  "NumOfPartEntry" (at most 31), "Partition n ID", "Partition n
//             Attribute", "Partition n Start", "Partition n Length" for n = 1
//             .. the count, all required; the XSRPARTI page carries them as
//             they stand
//   records   "EPIAID", "EPIASize" required; "EPIAInf1", "EPIAInf2" optional
//   pages     the 28 page images in the host's work space
#include "BBMgr_GBBM22_SMDImageFormat.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "GBBM v2.2 for SMD Image Format";
static const char* _BBFileName = "..\\BBMgr_GBBM22_SMDImageFormat.cpp";
static uint32_t _BBUniqueID = 0x5F;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_GBBM22_SMDImageFormat::Construct;
BB_SCHEME_REGISTRATION(BBMgr_GBBM22_SMDImageFormat)

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS) : Gbbm22Set(BB_SCHEME_CTOR_ARGS) {}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() { dbgprintf("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }

BadBlockMgr* BBMgr_GBBM22_SMDImageFormat::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_SMDImageFormat, p);
}
