// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" under another
// name and ID; it places, selects, reports and marks exactly as that scheme.
#include "BBMgr_QualcommMPF.h"

#include "dbgcon.h"

class BBMgr_QMP_BRCM_ECC : public SchemeClass<BBMgr_QMP_BRCM_ECC, BBMgr_QualcommMPF> {
public:
    static constexpr const char* kDtorText = "BBMgr_QMP_BRCM_ECC Destruct()\n";
    BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }

    void Initialize() override
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
};

BB_SCHEME(BBMgr_QMPBRCMECC, BBMgr_QMP_BRCM_ECC, 231, "QMP with BRCM ECC");
