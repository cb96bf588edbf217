// "Monahans with AtmelECC": the relocation table of "Monahans BBM" in page
// P - 1 of block 0. With "Spare area" set each 512-byte sector j of the
// table page's main area gets e0..e2, the inverted SmartMedia 256-byte code
// of its first half, and e3..e5 that of its second half (each half read
// with its pairs exchanged), at:
//   8-bit bus                      spare bytes 40 + 6j + k = ek
//   16-bit bus                     spare stream bytes 40 + 6j + k = ek
//                                  (buffer: e1 e0 e3 e2 e5 e4)
//   16-bit, "ECC Byte Swap Enable" spare buffer bytes 40 + 6j + k = ek
#include "remap/BBMgr_Monahans_AtmelECC.h"

static const char* _BBSchemeName = "Monahans with AtmelECC";
static const char* _BBFileName = "..\\BBMgr_Monahans_AtmelECC.cpp";
static uint32_t _BBUniqueID = 0xC9;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Monahans_AtmelECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Monahans_AtmelECC)

static const char* const kSFByteSwap = "ECC Byte Swap Enable";

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS)
    : MonahansReloc(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_AtmelECC.cpp"), m_ecc_byte_swap(0)
{
}

BadBlockMgr* BBMgr_Monahans_AtmelECC::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Monahans_AtmelECC, p);
}

void BBMgr_Monahans_AtmelECC::ReadSpareSettings()
{
    uint32_t v = 0;
    m_ecc_byte_swap = m_api_p->SFValueGet(kSFByteSwap, &v) && v != 0 ? 1 : 0;
}

bool BBMgr_Monahans_AtmelECC::TableSpareFits() const { return 40 + 6 * Sectors() <= m_spare_words * m_dev_word_size; }

// The SmartMedia 256-byte code joins the shared Hamming packings in ecc/.
bool BBMgr_Monahans_AtmelECC::TableCodeAvailable() const { return false; }

void BBMgr_Monahans_AtmelECC::TableSpareSet(uint8_t*) {}
