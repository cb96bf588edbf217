// "MPF MECC": "Generic MPF NFC BBT ECC" with the 4-byte Hamming code
// ComputeECC_V1 in place of the Reed-Solomon code: its 4 bytes head each
// sector's code field (519 - 522 over bytes 0 - 511, 1047 - 1050 over bytes
// 528 - 1039), the other 5 bytes of the field 0xFF; the self-test expects
// FF FF FF FF for an erased sector.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

namespace {

const BBMgr_GMPF_NFC_IMX_ECC_BBT::TableStyle kStyle = {Bbt0Table::FORM_A, Bbt0Table::CODE_HAMMING_V1, true, true, true, false,
                                                      "BBMgr_MPF_MECC", "BBMgr_MPF_MECC"};

class BBMgr_MPF_MECC : public SchemeClass<BBMgr_MPF_MECC, BBMgr_GMPF_NFC_IMX_ECC_BBT> {
public:
    static constexpr const char* kDtorText = "BBMgr_MPF_MECC: dtor\n";
    BBMgr_MPF_MECC(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kStyle) {}
};

}   // namespace

BB_SCHEME(BBMgr_MPF_MECC, BBMgr_MPF_MECC, 234, "MPF MECC");
