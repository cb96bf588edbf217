// "Monahans BBM": the relocation table (MonahansReloc.h) in page P - 1 of
// block 0 of each socket, the pool the R blocks below "MON: Next Block of
// Reserved Area" (default the device's end), used from the top down. With
// "Spare area" set, every 512-byte sector j of the table page's main area
// gets the 6-byte two-lane Hamming code of its 256 words at spare stream
// bytes 40 + 6j .. 45 + 6j (on a 16-bit bus the pairs exchanged in the
// buffer: out[1], out[0], out[3], out[2], out[5], out[4]).
#include "remap/MonahansReloc.h"

class BBMgr_Monahans : public SchemeClass<BBMgr_Monahans, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_Monahans: dtor\n";
    BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS);

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
};

BBMgr_Monahans::BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", "BBMgr_Monahans.cpp")
{
}

// Six bytes per sector from spare byte 40 on.
bool BBMgr_Monahans::TableSpareFits() const { return SixByteCodesFit(); }

void BBMgr_Monahans::TableSpareSet(uint8_t* page)
{
    if (m_update_ecc)
        PutSixByteCodes(page);
}

BB_SCHEME(BBMgr_Monahans, BBMgr_Monahans, 0x6C, "Monahans BBM");
