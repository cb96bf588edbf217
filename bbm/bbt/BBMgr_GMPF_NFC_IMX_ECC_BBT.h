// The frame of the i.MX NAND-controller table schemes: the sixteen-partition
// skip ("QMP Partition 1 Start" .. "QMP Partition 16 Length") whose last used
// partition is the table area at the device end, a "Bbt0" flash bad-block
// table (Bbt0Table.h) per socket in page 0 of the table blocks, and the
// read-back of the tables already on the parts at each power-up.
//
// What varies between the schemes is a TableStyle: the page form (A, the
// controller's sectors, or B, over the image's page), its sector code, one
// copy or two (main "Bbt0" in image block D - 1, mirror "1tbB" in D - 2),
// whether "BBT Enabled" lets the image supply the table blocks, and the texts.
//
// Placement, per socket: every partition but the last is the skip (image
// block Start + j on the j-th good block at or above Start; a socket whose
// bad blocks exceed the reserve is reported with "Not enough blocks in
// partition %d on DUT%d \n"). In the table area the main copy goes to the
// highest good block, the mirror to the next good one below it, both inside
// the last four blocks, which the reader searches; a copy that would leave
// them refuses the socket ("Too many bad (%d) blocks in partition %d on
// DUT%d", operation 6, the count, 0x4444). Other image blocks of the table
// area stay on their own block unless it is bad or carries a copy.
//
// Read-back: the last four blocks, page 0, are read on every socket; a page
// whose code and main signature hold is that socket's table and its bad
// blocks join the socket's list. No table anywhere: the parts' marks are
// scanned instead. Tables on some sockets only: each active socket without
// one is reported with "Fresh and Reprogram devices are mixed %x" (operation
// 6, 0x4242); a "stop" answer ends the power-up with 553.
#ifndef BBM_BBT_BBMGR_GMPF_NFC_IMX_ECC_BBT_H
#define BBM_BBT_BBMGR_GMPF_NFC_IMX_ECC_BBT_H

#include "SchemeClass.h"
#include "SocketPages.h"
#include "bbt/Bbt0Table.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public SchemeClass<BBMgr_GMPF_NFC_IMX_ECC_BBT, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n";
    struct TableStyle {
        Bbt0Table::FORM_E form;
        Bbt0Table::CODE_E code;
        bool mirror;            // a "1tbB" copy in image block D - 2
        bool enable_setting;    // "BBT Enabled" read (0 writes the table)
        bool table;             // false: no table at all, every partition skipped
        // The four-block table area: image blocks D - 1 .. D - 4 walked down
        // into the area's good blocks, table pages 1 and up erased, the
        // diagnostics on the debug console, its own mark map.
        bool four_blocks;
        const char* name;       // the start-up line's scheme name
        const char* prefix;     // the table-search lines' prefix
    };
    static const TableStyle kImxEcc;    // form B, one copy, from the image

    BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS, const TableStyle& style);
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;


    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    int GetNumBlocksPreProg() override;
    int GetPreProgBlock(uint32_t index, uint32_t* dev_block) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(uint8_t* info) override;
    int QueryExpOnChipECCState(int block) override;

    bool IsPartitionUsed(uint32_t n) const { return m_qmp.IsPartitionUsed(n); }

protected:
    // Table bytes of form B: main words / 4.
    uint32_t FormBBytes() const { return m_main_words / 4; }
    bool TableWritten() const { return m_style.table && m_bbt_enabled == 0; }
    // The partition index from which on the table area begins (past the
    // last partition when there is none).
    uint32_t TablePartition() const { return m_style.table ? m_max_partitions - 1 + m_bbt_enabled : m_max_partitions; }
    // Per socket, the table page of image block `block` (D - 1 or D - 2).
    void BuildTablePages(uint32_t block, uint8_t** data);
    bool MapBlocks();
    bool MapTableArea(uint32_t s, uint32_t n);
    bool MapFourBlockArea(uint32_t s, uint32_t n);
    bool RefuseTableArea(uint32_t s, uint32_t n, uint32_t bad);
    void BuildFourBlockMarks();
    void IdentityMaps();
    bool Listed(uint32_t s, uint32_t block) const;
    void Post(const char* format, ...);
    void PrintPartitionTable(uint32_t s, uint32_t n);
    void PrintMappedBlocks(uint32_t s);

    TableStyle m_style;
    QmpPartitionTable m_qmp;
    Bbt0Table m_bbt;
    SocketBlockMap m_map;
    uint32_t m_max_partitions;
    uint32_t m_bbt_enabled;
    uint32_t m_debug_level;
    // "Internal ECC Starting Block #" of the schemes without a table: blocks
    // from it on are written with the part's on-die ECC. Past the device
    // for the others.
    uint32_t m_ecc_start_block;
    uint8_t* m_erased;        // one erased page (four-block area, pages 1 and up)
    SpecialBBmarkMap m_marks4;
    // The form-B scheme at debug level 1 left its table block out this
    // power-up (its own table marks it bad).
    bool m_table_block_out;
    // The socket's list of the last power-up, for the map build.
    const uint32_t* m_list;
    uint32_t m_list_n;
};

#endif
