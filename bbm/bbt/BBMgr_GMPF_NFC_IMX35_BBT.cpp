// "Generic MPF NFC BBT ECC": the i.MX table frame writing both copies of
// the table itself in the controller's sector form (form A): "Bbt0" in page
// 0 of image block D - 1 (the highest good block of the table area), "1tbB"
// in page 0 of image block D - 2 (the next good block below), each socket
// its own page from its bad-block list, with the controller's Reed-Solomon
// code over both sectors. "BBT Enabled" (default 0; 0 or 1): 1 makes the
// table area an ordinary partition whose blocks come from the image.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

namespace {

const BBMgr_GMPF_NFC_IMX_ECC_BBT::TableStyle kStyle = {Bbt0Table::FORM_A, Bbt0Table::CODE_RS_IMX, true, true, true, false,
                                                      "BBMgr_GMPF_NFC_BBT_ECC", "GMPF_NFC_BBT_ECC"};

class BBMgr_GMPF_NFC_IMX35_BBT : public SchemeClass<BBMgr_GMPF_NFC_IMX35_BBT, BBMgr_GMPF_NFC_IMX_ECC_BBT> {
public:
    static constexpr const char* kDtorText = "BBMgr_GMPF_NFC_IMX35_BBT: dtor\n";
    BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kStyle) {}
};

}   // namespace

BB_SCHEME(BBMgr_GMPF_NFC_IMX35_BBT, BBMgr_GMPF_NFC_IMX35_BBT, 220, "Generic MPF NFC BBT ECC");
