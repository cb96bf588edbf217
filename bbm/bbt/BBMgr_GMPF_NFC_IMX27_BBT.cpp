// "Generic MPF IMX27 BBT": the same scheme as "Generic MPF NFC_IMX_ECC &
// BBT" (form B, one "Bbt0" copy completed over the image's table page),
// registered under its own name and ID.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

static const char* _BBSchemeName = "Generic MPF IMX27 BBT";
static const char* _BBFileName = "..\\BBMgr_GMPF_NFC_IMX27_BBT.cpp";
static uint32_t _BBUniqueID = 270;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct;
BB_SCHEME_REGISTRATION(BBMgr_GMPF_NFC_IMX27_BBT)
