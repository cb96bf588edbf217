// "Monahans with BCH ECC": the relocation table of "Monahans BBM" in page
// P - 1 of block 0. With "Spare area" set the table page carries the boot
// ROM's BCH parity (GF(2^15), t = 16, 30 bytes e0..e29) of its first 2080
// bytes in device byte order: the 2048-byte main area and spare bytes 0..31.
// The parity goes to spare stream bytes 32..61 last byte first:
//   stream byte 32 + k = e(29 - k), k = 0..29
// On a 16-bit bus the code is taken over a copy of the page with every pair
// exchanged back into the device's order, and the stream bytes land in the
// buffer pair-exchanged (buffer 32 + 2i = e(28 - 2i), 33 + 2i = e(29 - 2i)).
#include "remap/MonahansReloc.h"

#include "Bch.h"

class BBMgr_Monahans_with_BCH_ECC : public SchemeClass<BBMgr_Monahans_with_BCH_ECC, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Monahans_with_BCH_ECC() override;

    void Initialize() override;

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;

private:
    uint8_t* m_scratch_p;   // 16-bit bus: the page's first bytes in device order
};

enum { BOOT_ROM_DATA = 2080, BOOT_ROM_PARITY = 30, PARITY_AT = 32 };

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans_with_BCH_ECC.cpp"),
      m_scratch_p(0)
{
}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC()
{
    if (m_scratch_p)
        m_api_p->MemFree(m_scratch_p);
    m_scratch_p = 0;
}

void BBMgr_Monahans_with_BCH_ECC::Initialize()
{
    MonahansReloc::Initialize();
    // The scratch copy is taken once here rather than per table page, so a
    // refused allocation stops the set-up, not a page in the middle of a job.
    if (m_update_ecc && m_dev_word_size == 2 && m_scratch_p == 0) {
        m_scratch_p = static_cast<uint8_t*>(m_api_p->MemAlloc(BOOT_ROM_DATA));
        if (m_scratch_p == 0)
            Fail(EXC_SETUP, __LINE__, m_file_p, "No Enough memory allocated for the BCH scratch page\n");
    }
}

// The code covers exactly a 2048-byte main area and the first 32 spare bytes.
bool BBMgr_Monahans_with_BCH_ECC::TableSpareFits() const { return MainBytes() == 2048; }

void BBMgr_Monahans_with_BCH_ECC::TableSpareSet(uint8_t* page)
{
    if (!m_update_ecc)
        return;
    const uint8_t* data = page;
    if (m_dev_word_size == 2) {
        if (m_scratch_p == 0)
            return;
        BBMgr_SwapEndian(page, BOOT_ROM_DATA, m_scratch_p, 16);
        data = m_scratch_p;
    }
    uint8_t e[BOOT_ROM_PARITY];
    CalBootRomEcc(data, e);
    for (uint32_t k = 0; k < BOOT_ROM_PARITY; k++)
        PutSpareStream(page, PARITY_AT + k, e[BOOT_ROM_PARITY - 1 - k]);
}

BB_SCHEME(BBMgr_Monahans_with_BCH_ECC, BBMgr_Monahans_with_BCH_ECC, 0xF8, "Monahans with BCH ECC");
