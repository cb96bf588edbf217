// "QMP v2.1 Enhance": "Qualcomm Multiple Partition v2.1" under another name
// and ID; it builds that scheme.
#include "BBMgr_QualcommMPF_21.h"

static const char* _BBSchemeName = "QMP v2.1 Enhance";
static const char* _BBFileName = "..\\BBMgr_QualcommMPF_21_Enhance.cpp";
static uint32_t _BBUniqueID = 266;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_QualcommMPF_21::Construct;
BB_SCHEME_REGISTRATION(BBMgr_QualcommMPF_21_Enhance)
