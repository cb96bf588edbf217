// "Datalight FlashFX Pro 3.3": the "dBBM5.00" header of DbbmHeader.h with
// the reserve R = D * 24 / 1024, on image block I - 2; the header pages'
// spare is the image's.
#include "ffs/BBMgr_Datalight_v33.h"

BB_SCHEME(BBMgr_Datalight_v33, BBMgrDatalight_v33, 206, "Datalight FlashFX Pro 3.3");
