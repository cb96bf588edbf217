// "Generic Multiple Partition": the sixteen-partition skip programming
// exactly the data range of each used partition, with a fixed mark map for
// small-page parts; the base of "X-Loader Skip" and "NFC MPF".
#ifndef BBM_MPF_BBMGR_GENERICMPF_H
#define BBM_MPF_BBMGR_GENERICMPF_H

#include "mpf/QmpSkip.h"

class BBMgr_GenericMPF : public QmpSkip<BBMgr_GenericMPF, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_GenericMPF: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    // The fixed map only for pages of at most 512 main words.
    int HasSpecialBBmark() override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }
};

#endif
