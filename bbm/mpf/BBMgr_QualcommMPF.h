// "Qualcomm Multiple Partition style": the sixteen-partition skip, the core
// of the multi-partition family.
#ifndef BBM_MPF_BBMGR_QUALCOMMMPF_H
#define BBM_MPF_BBMGR_QUALCOMMMPF_H

#include "mpf/QmpSkip.h"

class BBMgr_QualcommMPF : public QmpSkip<BBMgr_QualcommMPF, QmpPartitionTable::TEXT_SKT> {
public:
    static constexpr const char* kDtorText = "BBMgr_QualcommMPF: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }
};

#endif
