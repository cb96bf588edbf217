// "Multi-Partition w NFC an BBT": the sixteen-partition skip ("QMP
// Partition 1 Start" .. "QMP Partition 16 Length", each partition's data
// range programmed, exactly) with a "Bbt0" table per socket, rebuilt after
// every power-up scan from the socket's bad blocks and written into page 0 of
// every programmed block from the last used partition's Start on (none when
// only one partition is used). Bad blocks are filled with zeros.
//
// Table page, linear form (Bbt0Table::WriteLinear):
//   0 - 511      table bytes of blocks 0 - 2047 (11 good, 00 bad)
//   512 - 518    "Bbt0" 01 FF FF; on a 16-bit part 62 42 30 74 FF 01 FF
//   519 - 527    the i.MX controller's Reed-Solomon code of bytes 0 - 518
//   528 - 1039   blocks 2048 - 4095 (page byte b / 4 + 16), on parts of more
//   1047 - 1055  than 2048 blocks, with their code over 528 - 1046
//   the rest     0xFF
// Parts of more than 4096 blocks are refused. Mark map, fixed: 8-bit
// entries 0 and 53 = 3 (55 entries), 16-bit entries 0 and 5 = 1 (7 entries).
// Blocks in no partition are neither programmed nor read.
#include "SchemeClass.h"
#include "bbt/Bbt0Table.h"
#include "dbgcon.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

#include <stdio.h>
#include <string.h>

namespace {

const char* const kFile = "BBMgr_NFC_GMPF_LinBBT.cpp";

const QmpPartitionTable::FixedMarks kMarks8 = {55, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {53, BBMARK_CODE_LOBYTE_AND}}};
const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

class BBMgr_NFC_GMPF_LinBBT : public SchemeClass<BBMgr_NFC_GMPF_LinBBT, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_NFC_GMPF_LinBBT: dtor\n";
    BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS), m_qmp(*this), m_bbt(*this), m_bbt_block(0), m_table_ok(0)
    {
    }
    ~BBMgr_NFC_GMPF_LinBBT() override { m_bbt.Release(m_api_p); }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
        m_qmp.CheckStartLength();
        m_qmp.CheckLayout(0, false);
        if (m_dev_blocks > Bbt0Table::FORM_A_MAX_BLOCKS || m_page_sz_bytes < Bbt0Table::FORM_A_PAGE_BYTES) {
            Fail(EXC_SETUP, __LINE__, kFile, "Bbt0 table does not fit this device.");
            return;
        }
        uint32_t used = 0;
        m_bbt_block = m_dev_blocks;
        for (uint32_t n = 0; n < m_qmp.Count(); n++) {
            if (m_qmp.IsPartitionUsed(n)) {
                used++;
                m_bbt_block = static_cast<uint32_t>(m_qmp.At(n).start);
            }
        }
        if (used < 2)
            m_bbt_block = m_dev_blocks;   // no block carries the table
        m_qmp.SelectDataRanges(false);
        m_qmp.TakeMaps();
        if (!m_bbt.Take(m_api_p, m_main_words + m_spare_words, m_dev_word_size, m_dev_blocks)) {
            Fail(EXC_SETUP, __LINE__, kFile, "No Enough memory allocated\n");
            return;
        }
        m_qmp.BuildFixedMarkMap(kMarks8, kMarks16);
    }

    bool InPartition(uint32_t block) const
    {
        for (uint32_t n = 0; n < m_qmp.Count(); n++) {
            const QmpPartitionTable::Partition& p = m_qmp.At(n);
            if (p.start != -1 && block >= static_cast<uint32_t>(p.start) && block <= p.end)
                return true;
        }
        return false;
    }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        if (img_block >= m_dev_blocks) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
        if (!InPartition(img_block)) {
            for (uint32_t s = 0; s < 4; s++)
                dev_block[s] = QmpPartitionTable::UNMAPPED;
            return;
        }
        m_qmp.Translate(img_block, dev_block);
    }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
        if (!InPartition(block)) {
            mode = DATA_MODE_PER_SOCKET;
            for (uint32_t s = 0; s < 4; s++)
                data[s] = 0;
            return;
        }
        m_qmp.PageData(block, page, mode, data, win);
        if (block < m_bbt_block || page != 0)
            return;
        uint8_t placed = m_qmp.SocketsPlaced(block);
        dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = (placed & (1u << s)) && (m_table_ok & (1u << s)) ? m_bbt.Page(s) : 0;
    }

    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        if (block >= m_dev_blocks || !InPartition(block)) {
            data = 0;
            return;
        }
        m_qmp.PageDataRead(block, page, data, win);
    }

    bool BadBlocksReadNotify() override
    {
        dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = false;
        m_table_ok = 0;
        for (uint32_t s = 0; s < 4; s++) {
            if (m_BBFound[s] > m_blk_bad_max) {
                char line[96];
                snprintf(line, sizeof(line), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                         static_cast<int>(m_BBFound[s]), static_cast<int>(SocketNumChange(s + 1)),
                         static_cast<int>(m_blk_bad_max));
                if (RefuseSocket(s, line))
                    stop = true;
                continue;   // no table for this socket
            }
            uint32_t* list = 0;
            uint32_t n = GetBadBlockTable(s, &list);
            Bbt0Table::WriteLinear(m_bbt.Page(s), m_page_sz_bytes, list, n, m_dev_word_size, m_dev_blocks);
            m_table_ok = static_cast<uint8_t>(m_table_ok | (1u << s));
        }
        if (m_qmp.MapSkip(QmpPartitionTable::TEXT_DUT, 0))
            stop = true;
        return stop;
    }

    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_qmp.Marks().Codes(); }

private:
    QmpPartitionTable m_qmp;
    Bbt0Table m_bbt;
    uint32_t m_bbt_block;
    uint8_t m_table_ok;
};

}   // namespace

BB_SCHEME(BBMgr_NFC_GMPF_LinBBT, BBMgr_NFC_GMPF_LinBBT, 160, "Multi-Partition w NFC an BBT");
