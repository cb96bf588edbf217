// "BroadCom XOR Remapping": writes nothing of its own. The processor sees the
// flash through its boot window: the image and the partition settings ("QMP
// Partition 1 Start" .. "QMP Partition 16 Length") count window blocks, and
// window block w(d) = ((d * B) XOR 0x1FC00000 - O) / B of device block d,
// for block bytes B (main area) and a window start O of 0x18000000 on parts
// of up to 128 MiB, 0x10000000 up to 256 MiB, else 0. Inside each partition
// window block Start + j lands on the device block of the j-th good window
// block at or above Start, on each socket; only the data ranges are
// programmed. Short sockets: "... on DUT%d". No mark map.
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

static const char* const kFile = "BBMgr_BH200_Broadcom.cpp";

class BBMgr_BH200_Broadcom : public QmpSkip<BBMgr_BH200_Broadcom, QmpPartitionTable::TEXT_DUT, false> {
public:
    static constexpr const char* kDtorText = "BBMgr_BH200_Broadcom: dtor\n";
    BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : QmpSkip(BB_SCHEME_CTOR_ARGS), m_dwStartOffset(0) {}

    void Initialize() override;

private:
    uint32_t m_dwStartOffset;   // O
};

void BBMgr_BH200_Broadcom::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    // The XOR only pairs blocks one to one when a block is a power of two of
    // at most 4 MiB, the lowest address bit the window flips.
    const uint64_t block_bytes = static_cast<uint64_t>(m_main_words) * m_dev_word_size * m_pages_per_blk;
    if (block_bytes == 0 || block_bytes > 0x400000u || (block_bytes & (block_bytes - 1)) != 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "Block size does not fit the boot window.");
        return;
    }
    const uint64_t main_bytes = block_bytes * m_dev_blocks;
    m_dwStartOffset = 0;
    if (main_bytes <= 0x8000000u)
        m_dwStartOffset = 0x18000000u;
    else if (main_bytes <= 0x10000000u)
        m_dwStartOffset = 0x10000000u;
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks), m_dwStartOffset);
    m_qmp.UseWindow(static_cast<uint32_t>(block_bytes), m_dwStartOffset);
    m_qmp.CheckLayout(0, true);
    m_qmp.DeselectGaps(true);
    m_qmp.TakeMaps();
}

BB_SCHEME(BBMgr_BH200_Broadcom, BBMgr_BH200_Broadcom, 86, "BroadCom XOR Remapping");
