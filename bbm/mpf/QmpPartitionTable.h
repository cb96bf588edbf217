// The partition table of the multi-partition skip schemes: up to sixteen
// partitions (or a counted table) of device blocks, read from the settings
// "QMP Partition 1 Start", "QMP Partition 1 End", "QMP Partition 1 Length"
// and so on, with the rules every scheme of the family shares:
//
//   partition n   Start .. End          its device blocks; Start -1: not used
//   data range    Start .. Start+Length-1   the image blocks it holds
//   reserve       End - Start + 1 - Length  blocks for its bad blocks
//
// The image is laid out like the device: image block k belongs to the
// partition whose range holds k. Inside each partition the data blocks go to
// the partition's good blocks in order, on each socket separately; the maps
// are rebuilt from the bad-block lists after every power-up scan, and
// translation is then one lookup per socket.
//
// A scheme holds one table as a member, built with the scheme itself, and
// drives it in this order:
//   Initialize:   ReadSettings (or Resize and Define for settings of its own),
//                 the checks (CheckStartLength, CheckLayout), one selection
//                 rule (DeselectGaps, SelectDataRanges, SelectOffsetRanges),
//                 TakeMaps, and at most one mark-map builder;
//   power-up:     after BadBlockMgr::BadBlocksReadNotify answered false, one
//                 map builder (MapSkip, MapOneToOneThenSkip, MapStyles); its
//                 answer joins the scheme's (true: the host asked to stop);
//   jobs:         Translate in BlockNumTranslate, PageData and PageDataRead
//                 in PageDataGet and PageDataGetRead, Marks() for the
//                 scheme's SpecialBBmarkMap;
//   destructor:   Release.
// Texts print the partition index from 0 (the partition of the settings
// "QMP Partition 1 ..." is partition 0) and the host socket number.
//
// Every setting is untrusted: a table that would make a scheme place two
// image blocks on one device block, count a deselection through the whole
// 32-bit range or write a map outside its array is refused at Initialize
// with 553 and a text naming the partition. A used partition whose End is
// -1 or the device's block count passes Initialize and stops the first
// power-up with 32 "assert failed: endPart<m_dev_blocks".
#ifndef BBM_MPF_QMPPARTITIONTABLE_H
#define BBM_MPF_QMPPARTITIONTABLE_H

#include <stdint.h>

#include "BBmarkMap.h"
#include "BadBlockMgr.h"
#include "SocketPages.h"

class QmpPartitionTable {
public:
    enum { FIXED_PARTITIONS = 16 };
    static const uint32_t UNMAPPED = SocketBlockMap::UNMAPPED;

    // One partition. The values are as the settings gave them; Size is
    // End - Start + 1 in 32 bits.
    struct Partition {
        int32_t start;         // -1: not used
        uint32_t end;          // last block, inclusive
        uint32_t length;       // data blocks
        uint32_t size;         // End - Start + 1
        uint32_t attribute;    // read only where a scheme names it
        uint32_t gap;          // blocks deselected just below it (or the tail)
        uint32_t bad_cnt[4];   // per socket, listed bad blocks in Start .. End
    };

    // How a scheme names its partition settings: "<prefix> <number> Start",
    // "... End", "... Length" (and "... Attribute"), the number of partition
    // n being n + first.
    struct SettingNames {
        const char* prefix;   // "QMP Partition", "IMP Partition"
        uint32_t first;       // 1, or 0 for the counted tables
        bool attribute;       // an Attribute setting after each Length
    };
    static const SettingNames kQmpNames;      // "QMP Partition 1 Start" .. 16
    static const SettingNames kImpNames;      // "IMP Partition 1 Start" .. 16
    static const SettingNames kQmpFromZero;   // "QMP Partition 0 Start" ..

    // How the short-partition line names the socket.
    enum SOCKET_TEXT_E {
        TEXT_SKT = 0,   // "Not enough blocks in partition %d on SKT %d \n"
        TEXT_DUT = 1    // "Not enough blocks in partition %d on DUT%d \n"
    };

    // One entry of a fixed mark map: entry `index` gets `code`.
    struct MarkAt {
        uint16_t index;
        uint16_t code;
    };
    // A mark map fixed by the scheme for one bus width: `entries` entries
    // (the last the end code), then up to four positions.
    struct FixedMarks {
        uint32_t entries;
        uint32_t count;
        MarkAt at[4];
    };

    // The table of `owner`, which it serves for the owner's life. It only
    // keeps the reference: nothing is read or allocated here.
    explicit QmpPartitionTable(BadBlockMgr& owner);
    // Gives everything back (Release), while the owner's base is still whole.
    ~QmpPartitionTable() { Release(); }
    // Gives the maps, the mark map and the table back.
    void Release();

    // ---- The table -------------------------------------------------------

    // Reads the required settings of `count` partitions, per partition Start,
    // End, Length (and Attribute) in that order; a missing one ends with 553
    // "Missing parameter: %s". Right after a partition's settings, an End
    // other than -1 above the device's block count ends with 553 "Partition
    // End Address exceeds device size.". A table read before is replaced.
    void ReadSettings(const SettingNames& names, uint32_t count);
    // The counted table with a data offset: "QMP Max Partitions" (0 ends
    // with 553 "Image Error: Number of Partitions set to 0.", more than the
    // device's blocks with 553), "QMP Data Offset" in image words (not a
    // whole number of blocks: 553 "This algorithm only supports data
    // beginning at a block offset.", the device's block count or more: 553),
    // then ReadSettings of partitions "QMP Partition 0 ..". Answers the
    // offset in blocks, D: image block i carries device block i - D.
    uint32_t ReadCountedSettings();
    // A table of `count` unused partitions, for schemes that read their own
    // settings and fill it with Define. A table made before is replaced.
    void Resize(uint32_t count);
    void Define(uint32_t n, int32_t start, uint32_t end, uint32_t length);
    // A table of sixteen from "ALG_MBBS: Partition n Start", "... Length" and
    // "... Size" (n = 0..15; a partition lacking one of them is unused),
    // partition n taking blocks Start .. Start + Size - 1. Answers NULL, or
    // the refusal text (written into `text`, `size` bytes) for a Length above
    // its Size, a partition reaching into the next one, or, with `on_device`,
    // one that does not lie on the device. With `trace` each partition is
    // printed on the debug console.
    const char* ReadMbbsSettings(bool on_device, bool trace, char* text, size_t size);

    uint32_t Count() const { return m_count; }
    bool IsPartitionUsed(uint32_t n) const { return n < m_count && m_part[n].start != -1; }
    // Partition n; the caller keeps n below Count().
    const Partition& At(uint32_t n) const { return m_part[n]; }

    // ---- Checks at Initialize, each 553 naming the partition -------------

    // The checks of the schemes that select the data ranges themselves: a
    // used partition whose Start is negative or above the device's block
    // count ends with 553 "Partition Start Address is invalid value.", one
    // whose Start + Length is negative or above it with 553 "Partition
    // Length is invalid value.".
    void CheckStartLength();
    // What every layout must hold, used partitions in index order, with
    // image block Start + D + j carrying the partition's j-th data block:
    //   Start below -1                      "Partition %d Start Address is below -1."
    //   Length above Size - D (End inside)  "Partition %d data does not fit the partition."
    //   Start + Length above the device     "Partition %d data exceeds device size."
    //   beginning inside or below an earlier
    //   used partition's range or data      "Partition %d overlaps or precedes partition %d."
    //   consecutive: used after an unused   "Partition %d is used after an unused partition."
    // `consecutive` is for the schemes that deselect by gaps, whose
    // arithmetic needs the used partitions to be 0 .. k - 1.
    void CheckLayout(uint32_t data_offset_blocks, bool consecutive);

    // ---- Selection of the programmed blocks -------------------------------

    // Deselects every block outside the data ranges, partition by partition
    // from the last index down: the gap below each used partition (from the
    // data end of the used partition before it, or from block 0), the tail
    // after the last used partition's data, and, when the last index is
    // used and `last_index_tail` is set, the tail after its data. Each run
    // goes from its highest block down, and each partition's deselections
    // are committed (one commit per partition, also when nothing changed).
    // Blocks the host had deselected inside the data ranges stay deselected.
    void DeselectGaps(bool last_index_tail);
    // Deselects every block, selects block 0 when `block0` is set, selects
    // the data range of every used partition and commits: exactly these
    // blocks are programmed, whatever the host had selected.
    void SelectDataRanges(bool block0);
    // The selection of the tables with a data offset of D blocks: image
    // blocks 0 .. D - 1 are deselected, and every other block that lies in
    // no [Start + D, Start + Length + D - 1] of any partition, used or not;
    // one commit.
    void SelectOffsetRanges(uint32_t data_offset_blocks);

    // ---- Block maps --------------------------------------------------------

    // One map of the device's block count per socket from the host, taken
    // on the first call and kept; no memory: 553 naming the block map.
    void TakeMaps();
    // The set-up of the skips over the sixteen "QMP Partition" settings that
    // deselect by gaps, in order: ReadSettings, CheckLayout(0, consecutive),
    // DeselectGaps(last_index_tail), TakeMaps. The scheme builds its mark map
    // after.
    void SetUpGapSkip(bool last_index_tail);
    // Device blocks and block numbers the scheme's settings count in are
    // related by an XOR of the block's byte address with 0x1FC00000 and a
    // window start offset: window block w(d) = ((d * B) XOR 0x1FC00000 - O)
    // / B for block bytes B. From this call on the table and the selection
    // count in window blocks, the maps hold device blocks.
    void UseWindow(uint32_t block_bytes, uint32_t start_offset);
    uint32_t WindowOf(uint32_t dev_block) const;
    uint32_t DeviceOf(uint32_t window_block) const;

    // The map builders. Each rebuilds every socket's map from the owner's
    // bad-block lists, reports each socket that cannot hold a partition's
    // data (its event-log line, then SocketFailReport with operation code 6)
    // and goes on building; it answers true when the host answered one of
    // these reports with "stop".
    //
    // Skip: logical block Start + D + j of each used partition maps to the
    // j-th good block at or above Start; a socket whose listed bad blocks in
    // Start .. End exceed Size - Length is short. A used partition with End
    // at or past the device ends with 32 "assert failed: endPart<m_dev_blocks".
    bool MapSkip(SOCKET_TEXT_E text, uint32_t data_offset_blocks);
    // Partition 0 one to one, block k on device block k - D (UNMAPPED where
    // that block is listed bad; End itself not mapped), the later partitions
    // by the skip from candidate Start - D, each candidate looked up in the
    // whole list; a socket with block 7 listed bad is reported with
    // "Block#7 is bad on DUT%d \n" once for every used partition after the
    // first.
    bool MapOneToOneThenSkip(uint32_t data_offset_blocks);
    // Three bad-block styles by partition index: 0 .. bbs0 in place (a bad
    // block is left out on its socket), bbs0 + 1 .. bbs1 in place by pairs
    // from Start (a pair with a bad block is left out), the rest by the skip.
    // A socket with no good block (pair) in a partition of the first two
    // styles is short and those styles end for it. The caller has checked
    // that in-place partitions lie inside the device and pair partitions are
    // of even size.
    bool MapStyles(uint32_t bbs0, uint32_t bbs1);

    // dev_block[s] = the map of socket s at img_block, UNMAPPED where none.
    void Translate(uint32_t img_block, uint32_t* dev_block) const;
    // Bit s set when socket s has a device block for img_block (mapped and
    // inside the device).
    uint8_t SocketsPlaced(uint32_t img_block) const;
    // Socket s's bad blocks of the last map build, ascending, in the
    // numbering of the table.
    bool IsListed(uint32_t s, uint32_t block) const;
    uint32_t ListedCount(uint32_t s) const { return s < 4 ? m_bad_n[s] : 0; }
    const uint32_t* Listed(uint32_t s) const { return s < 4 ? m_bad[s] : 0; }

    // The owner's page for a job: the image page (BadBlockMgr::PageDataGet)
    // for every socket that has a device block for `block`; the others get
    // none (per-socket mode). With no such socket no page is fetched: every
    // pointer is NULL.
    void PageData(uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t** data,
                  ImagePageInfo& win) const;
    // The buffer a read fills for the page: the image page when every active
    // socket has a device block for `block`, else NULL (the block is not read).
    void PageDataRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) const;

    // ---- The special bad-block-mark map ------------------------------------
    // Each builder builds once, on the first Initialize, from host memory
    // (none: 553 naming the map); another bus width than 8 or 16 bits ends
    // with 553 "device data width specified niether 16 nor 8!?".

    SpecialBBmarkMap& Marks() { return m_marks; }
    // One entry per spare byte, then the settings rule ("Special BB Mark
    // Valid", "Bad Block Marker Offset", "Bad Block Mark Masks").
    void BuildSpareMarkMap();
    // `entries` entries, then the settings rule.
    void BuildMarkMap(uint32_t entries);
    // A map the scheme fixes itself, one form per bus width.
    void BuildFixedMarkMap(const FixedMarks& x8, const FixedMarks& x16);
    // The same into a map of the scheme's own.
    static void BuildFixedMarks(SpecialBBmarkMap& map, FlashProgAPI* api, uint32_t dev_word_size, const FixedMarks& x8,
                                const FixedMarks& x16);
    // 64 entries by "BB Mark position": p0 = 5 on an 8-bit part of 512 main
    // words, else 0; the position (default p0) counts bytes, or words when
    // `position_in_words`. 8 bits: entries p0 and the position = 3; 16 bits:
    // entry p0 = 1 and the position's word = 1. A position at or past the
    // end entry: 553.
    void BuildPositionMarkMap(bool position_in_words);

private:
    QmpPartitionTable(const QmpPartitionTable&);
    QmpPartitionTable& operator=(const QmpPartitionTable&);

    void Fail(uint32_t code, uint16_t line, const char* text) const;
    void FailPartition(uint16_t line, const char* format, uint32_t n, uint32_t other) const;
    void TakeLists();
    void LoadLists();
    void ClearCounts(uint32_t s);
    uint32_t CountBad(uint32_t s, uint32_t lo, uint32_t hi) const;
    bool ReportShort(uint32_t s, uint32_t n, SOCKET_TEXT_E text);
    bool AssertInDevice(const Partition& p) const;
    void SkipPartition(uint32_t s, const Partition& p, int64_t first);
    void Deselect(uint64_t lo, uint64_t hi);
    uint32_t StoreOf(uint64_t dev) const;

    BadBlockMgr& m_owner;
    Partition* m_part;
    uint32_t m_count;
    SocketBlockMap m_map;
    SpecialBBmarkMap m_marks;
    uint32_t* m_bad[4];   // per socket, its bad blocks, ascending
    uint32_t m_bad_n[4];
    uint32_t m_bad_cap;
    bool m_window;
    uint32_t m_window_bytes;    // B
    uint32_t m_window_offset;   // O
};

#endif
