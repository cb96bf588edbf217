// "Monahans BBM": the relocation table (MonahansReloc.h) in page P - 1 of
// block 0 of each socket, the pool the R blocks below "MON: Next Block of
// Reserved Area" (default the device's end), used from the top down. With
// "Spare area" set, every 512-byte sector j of the table page's main area
// gets the 6-byte two-lane Hamming code of its 256 words at spare stream
// bytes 40 + 6j .. 45 + 6j (on a 16-bit bus the pairs exchanged in the
// buffer: out[1], out[0], out[3], out[2], out[5], out[4]).
#include "remap/BBMgr_Monahans.h"

static const char* _BBSchemeName = "Monahans BBM";
static const char* _BBFileName = "..\\BBMgr_Monahans.cpp";
static uint32_t _BBUniqueID = 0x6C;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Monahans::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Monahans)

BBMgr_Monahans::BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS)
    : MonahansReloc(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans.cpp")
{
}

BadBlockMgr* BBMgr_Monahans::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Monahans, p); }

// Six bytes per sector from spare byte 40 on.
bool BBMgr_Monahans::TableSpareFits() const { return 40 + 6 * Sectors() <= m_spare_words * m_dev_word_size; }

// The 6-byte code joins the shared Hamming packings in ecc/.
bool BBMgr_Monahans::TableCodeAvailable() const { return false; }

void BBMgr_Monahans::TableSpareSet(uint8_t*) {}
