// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" under another
// name and ID; it places, selects, reports and marks exactly as that scheme.
#include "BBMgr_QualcommMPF.h"

#include "dbgcon.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_QMP_BRCM_ECC, p); }

    void Initialize() override
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
};

static const char* _BBSchemeName = "QMP with BRCM ECC";
static const char* _BBFileName = "..\\BBMgr_QMPBRCMECC.cpp";
static uint32_t _BBUniqueID = 231;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_QMP_BRCM_ECC::Construct;
BB_SCHEME_REGISTRATION(BBMgr_QMPBRCMECC)
