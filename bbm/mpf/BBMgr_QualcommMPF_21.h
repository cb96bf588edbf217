// "Qualcomm Multiple Partition v2.1": the partition skip over a counted
// table of partitions numbered from 0, on an image that begins with a whole
// number of blocks the device does not receive.
#ifndef BBM_MPF_BBMGR_QUALCOMMMPF_21_H
#define BBM_MPF_BBMGR_QUALCOMMMPF_21_H

#include "mpf/QmpSkip.h"

class BBMgr_QualcommMPF_21 : public QmpSkip<BBMgr_QualcommMPF_21, QmpPartitionTable::TEXT_DUT> {
public:
    static constexpr const char* kDtorText = "BBMgr_QualcommMPF_21: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    // The short-socket check counts the image blocks past the data offset.
    bool BadBlocksReadNotify() override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }

protected:
    uint32_t m_data_offset_blks = 0;   // D
};

#endif
