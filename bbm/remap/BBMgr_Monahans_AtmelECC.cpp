// "Monahans with AtmelECC": the relocation table of "Monahans BBM" in page
// P - 1 of block 0. With "Spare area" set each 512-byte sector j of the
// table page's main area gets e0..e2, the inverted SmartMedia 256-byte code
// of its first half, and e3..e5 that of its second half (each half read
// with its pairs exchanged), at:
//   8-bit bus                      spare bytes 40 + 6j + k = ek
//   16-bit bus                     spare stream bytes 40 + 6j + k = ek
//                                  (buffer: e1 e0 e3 e2 e5 e4)
//   16-bit, "ECC Byte Swap Enable" spare buffer bytes 40 + 6j + k = ek
#include "remap/MonahansReloc.h"

class BBMgr_Monahans_AtmelECC : public SchemeClass<BBMgr_Monahans_AtmelECC, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS);

protected:
    void ReadSpareSettings() override;
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
    bool TableCodeAvailable() const override;

private:
    uint8_t m_ecc_byte_swap;   // "ECC Byte Swap Enable": 16-bit bus, codes in buffer order
};

static const char* const kSFByteSwap = "ECC Byte Swap Enable";

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_AtmelECC.cpp"),
      m_ecc_byte_swap(0)
{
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

BB_SCHEME(BBMgr_Monahans_AtmelECC, BBMgr_Monahans_AtmelECC, 0xC9, "Monahans with AtmelECC");
