// "Generic Multiple Partition": the sixteen-partition skip programming
// exactly the data range of each used partition, with a fixed mark map for
// small-page parts; the base of "X-Loader Skip" and "NFC MPF".
#ifndef BBM_MPF_BBMGR_GENERICMPF_H
#define BBM_MPF_BBMGR_GENERICMPF_H

#include "SchemeClass.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_GenericMPF : public SchemeClass<BBMgr_GenericMPF, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_GenericMPF: dtor\n";
    BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    // The fixed map only for pages of at most 512 main words.
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }

protected:
    QmpPartitionTable m_qmp;
};

#endif
