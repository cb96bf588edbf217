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

class BBMgr_MPF_IECC : public BBMgr_GMPF_NFC_IMX_ECC_BBT {
public:
    BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_ARGS, kStyle) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_MPF_IECC, p); }
};

}   // namespace

static const char* _BBSchemeName = "MPF IECC";
static const char* _BBFileName = "..\\BBMgr_MPF_IECC.cpp";
static uint32_t _BBUniqueID = 257;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_MPF_IECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_MPF_IECC)
