// "Generic MPF NFC IMX25 BBT": both table copies in the controller's sector
// form with its Reed-Solomon code, over a four-block table area: image
// blocks D - 1 .. D - 4 are walked down into the last partition's good
// blocks (main "Bbt0" on the first, mirror "1tbB" on the second, both inside
// the last four blocks), pages 1 and up of the two table blocks are written
// erased, the second sector is coded only on parts of more than 2048 blocks,
// and a table that marks its own block bad gets that block erased and
// programmed. No "BBT Enabled"; the diagnostics go to the debug console.
// Mark map: 64 entries; D = 5 on an 8-bit part of 512 main words, else 0;
// "Bad Block Marker Offset" O (default D): 8-bit entries D and O = 3,
// 16-bit entries D and O / 2 = 1.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

namespace {

const BBMgr_GMPF_NFC_IMX_ECC_BBT::TableStyle kStyle = {Bbt0Table::FORM_A, Bbt0Table::CODE_RS_IMX, true, false, true,
                                                      true, "BBMgr_GMPF_NFC_IMX25_BBT", "GMPF_NFC_BBT_ECC"};

class BBMgr_GMPF_NFC_IMX25_BBT : public SchemeClass<BBMgr_GMPF_NFC_IMX25_BBT, BBMgr_GMPF_NFC_IMX_ECC_BBT> {
public:
    static constexpr const char* kDtorText = "BBMgr_GMPF_NFC_IMX25_BBT: dtor\n";
    BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kStyle) {}
};

}   // namespace

BB_SCHEME(BBMgr_GMPF_NFC_IMX25_BBT, BBMgr_GMPF_NFC_IMX25_BBT, 252, "Generic MPF NFC IMX25 BBT");
