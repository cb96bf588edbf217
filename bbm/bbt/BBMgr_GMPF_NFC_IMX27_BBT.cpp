// "Generic MPF IMX27 BBT": the same scheme as "Generic MPF NFC_IMX_ECC &
// BBT" (form B, one "Bbt0" copy completed over the image's table page),
// registered under its own name and ID.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

BB_SCHEME(BBMgr_GMPF_NFC_IMX27_BBT, BBMgr_GMPF_NFC_IMX_ECC_BBT, 270, "Generic MPF IMX27 BBT");
