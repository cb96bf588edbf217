// "Qualcomm Multiple Partition style": the sixteen-partition skip, the core
// of the multi-partition family.
#ifndef BBM_MPF_BBMGR_QUALCOMMMPF_H
#define BBM_MPF_BBMGR_QUALCOMMMPF_H

#include "SchemeClass.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_QualcommMPF : public SchemeClass<BBMgr_QualcommMPF, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_QualcommMPF: dtor\n";
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }

protected:
    QmpPartitionTable m_qmp;
};

#endif
