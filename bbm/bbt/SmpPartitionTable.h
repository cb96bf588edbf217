// The page-addressed partition skip: up to 28 (or 16) partitions that the
// job gives in pages,
//   "SMP Partition Number"            partitions in use, 1 .. n
//   "SMP Partition <n> Start"         first page of partition n
//   "SMP Partition <n> End"           last page of partition n
//   "SMP Partition <n> Length"        pages of image data in partition n
// turned into blocks: Start and End rounded down, Length rounded up. The
// image is laid out like the device: image block k belongs to the partition
// whose blocks hold k. Inside each partition its image blocks go to the
// partition's good blocks in order, on each socket separately; the blocks
// after the data (the reserve) take the partition's bad blocks and are not
// programmed. A socket with more bad blocks in a partition than its reserve
// is reported ("Not enough blocks in partition %d on DUT%d \n", the
// partition index from 0 and the host socket number) and its map is still
// built.
//
// The maps are rebuilt from the bad-block lists after every power-up scan;
// translation is one lookup per socket. An image block in no partition has
// no device block on any socket, nor has one that the skip would push onto
// another partition's blocks: no page is fetched, read or blank-checked for
// it.
//
// The settings are untrusted: a Number above the partitions the scheme
// holds, a Start after its End, a Length above its partition, partitions out
// of order or overlapping, or an End past the device are refused at
// Initialize with 553. An End on the block just past the device passes and
// stops the first power-up with 32 "assert failed: endPart<m_dev_blocks".
//
// The schemes of the family are this class with a set of options: the
// partition count, which blocks Initialize deselects, the copies of image
// block 0 over a boot partition, a range placed in pairs of good blocks, and
// the special bad-block-mark map.
#ifndef BBM_BBT_SMPPARTITIONTABLE_H
#define BBM_BBT_SMPPARTITIONTABLE_H

#include <stdint.h>

#include "BBmarkMap.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class SmpPartitionTable : public BBMgr_Skip {
public:
    enum { MAX_PARTITIONS = 28 };
    static const uint32_t UNMAPPED = SocketBlockMap::UNMAPPED;

    struct Options {
        uint32_t partitions;     // 28 or 16 setting triples
        bool deselect_gaps;      // blocks outside every partition deselected
        bool first_reserve;      // partition 1's reserve deselected too
        bool boot_copies;        // partition 1 but its last block: copies of image block 0
        bool pair_range;         // "SWP: Special Range" placed in pairs
        bool mark_map;           // the 64-entry special bad-block-mark map
    };

    SmpPartitionTable(BB_SCHEME_CTOR_PARAMS, const Options& options);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    // A block may have no device block on some sockets (a block in no
    // partition, the tail of a reserve pushed onto the next partition): the
    // blank check asks per block which sockets take part, as program and
    // verify do through PageDataGet, instead of addressing the part there.
    int BBMDisturbBlankCheck() override { return 1; }
    int HasSpecialBBmark() override { return m_opt.mark_map ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_opt.mark_map ? m_marks.Codes() : 0; }

protected:
    // Rebuilds every socket's map; true when the host answered a short
    // socket's report with "stop".
    bool MapBlocks();

private:
    bool ReadTable();
    void Select();
    void MapPartition(uint32_t s, uint32_t n);
    void LeaveOtherPartitions(uint32_t s, uint32_t n);
    bool HoldsPairRange(uint32_t n) const;
    uint8_t SocketsPlaced(uint32_t img_block) const;

    Options m_opt;
    uint32_t m_part_number;
    uint32_t m_part_start[MAX_PARTITIONS];
    uint32_t m_part_end[MAX_PARTITIONS];
    uint32_t m_part_length[MAX_PARTITIONS];
    uint32_t m_part_size[MAX_PARTITIONS];
    uint32_t m_part_reserve[MAX_PARTITIONS];
    uint32_t m_part_bad_cnt[4][MAX_PARTITIONS];
    uint32_t m_special_start;
    uint32_t m_special_end;
    uint8_t* m_work_p;   // the copy of image block 0 (boot copies)
    SocketBlockMap m_map;
    SpecialBBmarkMap m_marks;
};

#endif
