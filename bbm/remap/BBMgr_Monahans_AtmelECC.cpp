// "Monahans with AtmelECC": the relocation table of "Monahans BBM" in page
// P - 1 of block 0. With "Spare area" set each 512-byte sector j of the
// table page's main area gets e0..e2, the inverted SmartMedia 256-byte code
// of its first half, and e3..e5 that of its second half (each half read
// with its pairs exchanged), at:
//   8-bit bus                      spare bytes 40 + 6j + k = ek
//   16-bit bus                     spare stream bytes 40 + 6j + k = ek
//                                  (buffer: e1 e0 e3 e2 e5 e4)
//   16-bit, "ECC Byte Swap Enable" spare buffer bytes 40 + 6j + k = ek
#include "Hamming.h"
#include "remap/MonahansReloc.h"

class BBMgr_Monahans_AtmelECC : public SchemeClass<BBMgr_Monahans_AtmelECC, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS);

protected:
    void ReadSpareSettings() override;
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;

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

void BBMgr_Monahans_AtmelECC::TableSpareSet(uint8_t* page)
{
    if (!m_update_ecc)
        return;
    for (uint32_t j = 0; j < Sectors(); j++) {
        uint8_t e[6];
        // Each half with its pairs exchanged, on both bus widths.
        SmartMediaEcc21(page + 512 * j, &e[0], &e[1], &e[2], 1);
        SmartMediaEcc21(page + 512 * j + 256, &e[3], &e[4], &e[5], 1);
        for (uint32_t k = 0; k < 6; k++) {
            if (m_dev_word_size == 2 && m_ecc_byte_swap)
                page[MainBytes() + 40 + 6 * j + k] = e[k];
            else
                PutSpareStream(page, 40 + 6 * j + k, e[k]);
        }
    }
}

BB_SCHEME(BBMgr_Monahans_AtmelECC, BBMgr_Monahans_AtmelECC, 0xC9, "Monahans with AtmelECC");
