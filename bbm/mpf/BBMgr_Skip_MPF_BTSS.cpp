// "Skip MPF BTSS": the sixteen-partition skip of "QMP Partition 1 Start" ..
// "QMP Partition 16 Attribute" (image block Start + j on the partition's j-th
// good block; only block 0 and the data ranges programmed; short sockets
// "... on DUT%d"), with two records of its own in block 0 of every device,
// rebuilt from each power-up's bad-block lists. Per socket, pages 0, 1 and 2
// hold the list page, page 3 the status page, pages 4 on the image's block 0
// (M main bytes; bytes not named are 0xFF; words big-endian):
//
//   list page    0  BA DD B1 0C          status page   0  53 54 41 54 ("STAT")
//                4  c, bad blocks listed               4  c
//                6  c blocks, ascending                6  00 01 00 01, 10..15 00
//           6 + 2c  CRC-16 of 0..5 + 2c             1266  00 00 00 00
//                   (low byte first)                2020  CRC-16 of 0..2019
//
// and in both, at M + 4 + 14k (k = 0..3), the 13 BCH bytes (t = 8, GF(2^13))
// of main bytes 512k .. 512k + 511. The CRC is poly 0x8005, start 0x4F4E.
// The records need pages of four 512-byte sectors and 60 spare bytes, and a
// partition that holds block 0; a socket whose list does not fit its page is
// refused.
#include <stdio.h>
#include <string.h>

#include "Bch.h"
#include "Crc.h"
#include "OnFlashFields.h"
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

static const char* const kFile = "BBMgr_Skip_MPF_BTSS.cpp";

class BBMgr_MPF_BTTS : public QmpSkip<BBMgr_MPF_BTTS, QmpPartitionTable::TEXT_DUT, false> {
public:
    static constexpr const char* kDtorText = "BBMgr_MPF_BTTS: dtor\n";
    BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
        : QmpSkip(BB_SCHEME_CTOR_ARGS), m_ws_size(0), m_ws(0), m_records(0)
    {
        m_main_bytes = m_main_words * m_dev_word_size;
        m_spare_bytes = m_spare_words * m_dev_word_size;
        m_page_bytes = m_main_bytes + m_spare_bytes;
        m_block_bytes = m_page_bytes * m_pages_per_blk;
    }

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    enum {
        SECTOR = 512,
        SECTORS = 4,
        PARITY_AT = 4,      // spare offset of the first parity field
        PARITY_STEP = 14,   // 13 parity bytes and one 0xFF
        LIST_PAGES = 3,     // pages 0..2 hold the list, page 3 the status
        STATUS_CRC_AT = 2020,
        WORK_SPACE_MIN = 0x4200
    };
    uint8_t* ListPage(uint32_t s) const { return m_ws + 2u * s * m_page_bytes; }
    uint8_t* StatusPage(uint32_t s) const { return ListPage(s) + m_page_bytes; }
    bool WriteRecords(uint32_t s);
    void WriteParity(uint8_t* page) const;

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;
    uint32_t m_block_bytes;
    uint32_t m_ws_size;
    uint8_t* m_ws;
    uint8_t m_records;   // bit s: socket s's records are built
};

static const QmpPartitionTable::SettingNames kBtssNames = {"QMP Partition", 1, true};

void BBMgr_MPF_BTTS::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.ReadSettings(kBtssNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_qmp.CheckStartLength();
    m_qmp.CheckLayout(0, false);
    if (m_main_bytes != SECTORS * SECTOR || m_spare_bytes < PARITY_AT + SECTORS * PARITY_STEP) {
        Fail(EXC_SETUP, __LINE__, kFile, "The records need pages of 2048 main and 60 spare bytes.");
        return;
    }
    // The list holds 16-bit block numbers.
    if (m_dev_blocks > 0x10000u) {
        Fail(EXC_SETUP, __LINE__, kFile, "The records hold block numbers of 16 bits.");
        return;
    }
    bool block0 = false;
    for (uint32_t n = 0; n < m_qmp.Count(); n++)
        block0 = block0 || (m_qmp.IsPartitionUsed(n) && m_qmp.At(n).start == 0);
    if (!block0) {
        Fail(EXC_SETUP, __LINE__, kFile, "No partition holds block 0 for the records.");
        return;
    }
    m_qmp.SelectDataRanges(true);
    void* ws = 0;
    m_ws_size = m_api_p->WorkSpaceGet(&ws);
    m_ws = static_cast<uint8_t*>(ws);
    if (m_ws == 0 || m_ws_size < WORK_SPACE_MIN) {
        Fail(EXC_DATABASE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
        return;
    }
    m_records = 0;
    m_qmp.TakeMaps();
}

void BBMgr_MPF_BTTS::WriteParity(uint8_t* page) const
{
    for (uint32_t k = 0; k < SECTORS; k++)
        BchEncode(kBchBtss, page + k * SECTOR, page + m_main_bytes + PARITY_AT + k * PARITY_STEP);
}

// The record pages' fixed fields; the list page's CRC follows its list.
enum { SLOT_COUNT = 0, SLOT_CRC_COVERS = 1 };
static const TableField kListFields[] = {
    TableConst(0, 4, 0xBADDB10Cu),
    TableSlot(4, 2, SLOT_COUNT),
    TableList(6, 2, TABLE_BE),
    TableCheck(0, 2, SLOT_CRC_COVERS, TABLE_LE, TABLE_AT_LIST_END),
};
static const TableField kStatusFields[] = {
    TableConst(0, 4, 0x53544154u),   // "STAT"
    TableSlot(4, 2, SLOT_COUNT),   TableConst(6, 4, 0x00010001u), TableConst(10, 4, 0),
    TableConst(14, 2, 0),          TableConst(1266, 4, 0),        TableCheck(2020, 2, SLOT_CRC_COVERS, TABLE_LE),
};
static const TableLayout kListPage = TABLE_LAYOUT(0xFF, kListFields);
static const TableLayout kStatusPage = TABLE_LAYOUT(0xFF, kStatusFields);

static uint32_t RecordCrc(const uint8_t* data, uint32_t bytes) { return kCrc16Btss.Compute(data, bytes); }

bool BBMgr_MPF_BTTS::WriteRecords(uint32_t s)
{
    const uint32_t c = BadBlocks(s).Count();
    if (2u * c + 8u > m_main_bytes) {
        char line[80];
        snprintf(line, sizeof(line), "Bad block list does not fit block 0 on DUT%d \n",
                 static_cast<int>(SocketNumChange(s + 1)));
        return RefuseSocket(s, line);
    }
    TableValues v;
    BadBlocksAsList(s, v);
    v.list_mask = 0xFFFF;
    v.check = RecordCrc;
    v.slot[SLOT_COUNT] = c;
    v.slot[SLOT_CRC_COVERS] = 6 + 2 * c;
    TablePage::Write(ListPage(s), m_main_bytes, kListPage, v);
    WriteParity(ListPage(s));
    v.slot[SLOT_CRC_COVERS] = 2020;
    TablePage::Write(StatusPage(s), m_main_bytes, kStatusPage, v);
    WriteParity(StatusPage(s));
    m_records = static_cast<uint8_t>(m_records | (1u << s));
    return false;
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0);
    if (m_ws == 0)
        return stop;
    memset(m_ws, 0xFF, m_ws_size);
    m_records = 0;
    for (uint32_t s = 0; s < 4; s++)
        if (WriteRecords(s))
            stop = true;
    return stop;
}

void BBMgr_MPF_BTTS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block != 0 || page > LIST_PAGES) {
        m_qmp.PageData(block, page, mode, data, win);
        return;
    }
    // The records, for each socket that has block 0 and records.
    const uint8_t placed = m_qmp.SocketsPlaced(0);
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < 4; s++) {
        bool ok = (placed & m_records & (1u << s)) != 0;
        data[s] = ok ? (page < LIST_PAGES ? ListPage(s) : StatusPage(s)) : 0;
    }
}

BB_SCHEME(BBMgr_Skip_MPF_BTSS, BBMgr_MPF_BTTS, 237, "Skip MPF BTSS");
