// "Qualcomm MSM6100 style": places and refuses exactly as "Skip Bad Blocks".
#include "BBMgr_Qualcomm.h"

BB_SCHEME(BBMgr_Qualcomm, BBMgr_Qualcomm, 6, "Qualcomm MSM6100 style");
