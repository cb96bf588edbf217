// "MPF IECC": the i.MX partition frame without a flash table. Every used
// partition, the last one too, is the skip of its data range; from
// "Internal ECC Starting Block #" (default 0) on the blocks are written with
// the part's on-die ECC, so the verify leaves their spare areas out. It
// answers the table style but names no table page: the power-up then scans
// the parts' marks.
#include "bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

namespace {

const BBMgr_GMPF_NFC_IMX_ECC_BBT::TableStyle kStyle = {Bbt0Table::FORM_A, Bbt0Table::CODE_RS_IMX, false, false, false, false,
                                                      "BBMgr_MPF_IECC", "BBMgr_MPF_IECC"};

class BBMgr_MPF_IECC : public SchemeClass<BBMgr_MPF_IECC, BBMgr_GMPF_NFC_IMX_ECC_BBT> {
public:
    static constexpr const char* kDtorText = "BBMgr_MPF_IECC: dtor\n";
    BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, kStyle) {}
};

}   // namespace

BB_SCHEME(BBMgr_MPF_IECC, BBMgr_MPF_IECC, 257, "MPF IECC");
