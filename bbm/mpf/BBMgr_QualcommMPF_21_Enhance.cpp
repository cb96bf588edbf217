// "QMP v2.1 Enhance": "Qualcomm Multiple Partition v2.1" under another name
// and ID; it builds that scheme.
#include "BBMgr_QualcommMPF_21.h"

BB_SCHEME(BBMgr_QualcommMPF_21_Enhance, BBMgr_QualcommMPF_21, 266, "QMP v2.1 Enhance");
