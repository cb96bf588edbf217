// The i.MX table-scheme frame (see the header). This file registers it as
// "Generic MPF NFC_IMX_ECC & BBT": form B, one copy "Bbt0" that the image's
// page 0 of block D - 1 must already begin with ("Bbt0" 01 FF), completed
// per socket with its bad blocks and the two Hamming codes.
#include "BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "dbgcon.h"

static const char* const kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp";

const BBMgr_GMPF_NFC_IMX_ECC_BBT::TableStyle BBMgr_GMPF_NFC_IMX_ECC_BBT::kImxEcc = {
    Bbt0Table::FORM_B, Bbt0Table::CODE_RS_IMX, false, false, true, false, "BBMgr_GMPF_NFC_IMX_ECC_BBT", "GMPF_NFC_IMX_ECC"};

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_ARGS, kImxEcc)
{
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS, const TableStyle& style)
    : SchemeClass(BB_SCHEME_CTOR_ARGS), m_style(style), m_qmp(*this), m_bbt(*this), m_map(),
      m_max_partitions(0), m_bbt_enabled(0), m_debug_level(1), m_ecc_start_block(0xFFFFFFFFu), m_erased(0), m_table_block_out(false), m_list(0), m_list_n(0)
{
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT()
{
    if (m_erased)
        m_api_p->MemFree(m_erased);
    m_erased = 0;
    m_marks4.Release(m_api_p);
    m_bbt.Release(m_api_p);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Post(const char* format, ...)
{
    char line[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    m_api_p->EvtLogPost(line);
}

// ---- Set-up ------------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize()
{
    m_bbt_enabled = 0;
    if (m_style.enable_setting) {
        uint32_t v = 0;
        if (m_api_p->SFValueGet("BBT Enabled", &v)) {
            if (v > 1) {
                Fail(EXC_SETUP, __LINE__, kFile, "BBT Enabled must be 0 or 1.");
                return;
            }
            m_bbt_enabled = v;
        }
    }
    // The form-B scheme is quiet unless asked; the others summarise.
    m_debug_level = m_style.form == Bbt0Table::FORM_B ? 0 : 1;
    uint32_t dbg = m_debug_level;
    if (m_style.four_blocks)
        m_debug_level = 0;   // its diagnostics go to the debug console
    else if (m_api_p->SFValueGet("Debug Messages in Eventlog", &dbg))
        m_debug_level = dbg;
    if (!m_style.table) {
        m_ecc_start_block = 0;
        uint32_t v = 0;
        if (m_api_p->SFValueGet("Internal ECC Starting Block #", &v))
            m_ecc_start_block = v;
        Post("%s was built on %s %s  Int. ECC Block# :%d dbg:%d", m_style.name, __DATE__, __TIME__,
             static_cast<int>(m_ecc_start_block), static_cast<int>(m_debug_level));
    } else if (m_style.four_blocks) {
        dbgprintf("%s was built on %s %s\n", m_style.name, __DATE__, __TIME__);
    } else if (m_style.enable_setting)
        Post("%s was built on %s %s    Bbt-P?:%d dbg:%d", m_style.name, __DATE__, __TIME__,
             static_cast<int>(m_bbt_enabled), static_cast<int>(m_debug_level));
    else
        Post("%s was built on %s %s", m_style.name, __DATE__, __TIME__);

    BadBlockMgr::Initialize();
    if (m_style.four_blocks && m_erased == 0) {
        // The erased page of the four-block area's pages 1 and up; nothing
        // writes into it.
        m_erased = static_cast<uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (m_erased)
            memset(m_erased, 0xFF, m_page_sz_bytes);
    }
    if ((m_style.four_blocks && m_erased == 0) ||
        !m_bbt.Take(m_api_p, m_main_words + m_spare_words, m_dev_word_size, m_dev_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Malloc is not successful.");
        return;
    }

    m_qmp.ReadSettings(QmpPartitionTable::kQmpNames, QmpPartitionTable::FIXED_PARTITIONS);
    m_max_partitions = 0;
    for (uint32_t n = 0; n < m_qmp.Count(); n++) {
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        if (p.start != -1)
            m_max_partitions = n + 1;
        if (p.end == 0xFFFFFFFFu)
            continue;
        if (p.end < static_cast<uint32_t>(p.start)) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition Start address exceeds end address.");
            return;
        }
        if (p.size < p.length) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition length exceeds partition size.");
            return;
        }
        if (n > 0 && static_cast<uint32_t>(p.start) <= m_qmp.At(n - 1).end) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition overlap.");
            return;
        }
    }
    if (m_max_partitions == 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "No partition is used.");
        return;
    }
    for (uint32_t n = 0; n < m_max_partitions; n++) {
        if (m_qmp.IsPartitionUsed(n) && m_qmp.At(n).end >= m_dev_blocks) {
            Fail(EXC_SETUP, __LINE__, kFile, "Partition End Address exceeds device size.");
            return;
        }
    }
    const QmpPartitionTable::Partition& last = m_qmp.At(m_max_partitions - 1);
    if (TableWritten() || (m_style.table && m_style.form == Bbt0Table::FORM_B)) {
        // The table blocks are the device's last; the reader looks nowhere else.
        if (last.end != m_dev_blocks - 1 || m_dev_blocks < Bbt0Table::TABLE_PAGES) {
            Fail(EXC_SETUP, __LINE__, kFile, "The table partition must end at the device's last block.");
            return;
        }
        if (m_style.form == Bbt0Table::FORM_A &&
            (m_dev_blocks > Bbt0Table::FORM_A_MAX_BLOCKS || m_page_sz_bytes < Bbt0Table::FORM_A_PAGE_BYTES)) {
            Fail(EXC_SETUP, __LINE__, kFile, "Bbt0 table does not fit this device.");
            return;
        }
        // Form B's code of bytes 0 - 511 lies at S + 6: below S = 506 it
        // would lie inside the bytes it covers, and no copy would ever
        // read back.
        if (m_style.form == Bbt0Table::FORM_B &&
            (4ull * FormBBytes() < m_dev_blocks || FormBBytes() + 6 < 512 || m_page_sz_bytes < FormBBytes() + 11 ||
             m_page_sz_bytes < 512)) {
            Fail(EXC_SETUP, __LINE__, kFile, "Bbt0 table does not fit this device.");
            return;
        }
    }

    // Exactly the data ranges are programmed; in the table area the top
    // Length blocks, which hold the copies.
    for (uint32_t b = 0; b < m_dev_blocks; b++)
        m_api_p->BlockSelectSet(1, b, false);
    uint32_t skip_parts = TablePartition();
    for (uint32_t n = 0; n < m_max_partitions; n++) {
        const QmpPartitionTable::Partition& p = m_qmp.At(n);
        if (p.start == -1)
            continue;
        if (n < skip_parts) {
            for (uint32_t j = 0; j < p.length; j++)
                m_api_p->BlockSelectSet(1, static_cast<uint32_t>(p.start) + j, true);
        } else {
            uint32_t len = m_style.four_blocks ? 4u : std::max<uint32_t>(p.length, m_style.mirror ? 2u : 1u);
            for (uint32_t j = 0; j < len && j < p.size; j++)
                m_api_p->BlockSelectSet(1, p.end - j, true);
        }
    }
    m_api_p->BlockSelectCommit();

    m_map.Take(m_api_p, m_dev_blocks, "Malloc is not successful.");
    for (uint32_t s = 0; s < 4; s++)
        if (m_map.Row(s) == 0)
            return;
    IdentityMaps();
    if (m_style.four_blocks)
        BuildFourBlockMarks();
    else
        m_qmp.BuildMarkMap(64);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildFourBlockMarks()
{
    if (m_marks4.Exists())
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Fail(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
    }
    const uint32_t entries = 64;
    uint32_t d = m_main_words == 512 && m_dev_word_size == 1 ? 5 : 0;
    uint32_t offset = d;
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &offset))
        offset = d;
    uint32_t at = m_dev_word_size == 1 ? offset : offset / 2;
    if (at >= entries - 1) {
        Fail(EXC_SETUP, __LINE__, kFile, "Bad Block Marker Offset is past the mark map.");
        return;
    }
    m_marks4.Create(m_api_p, entries);
    uint16_t code = m_dev_word_size == 1 ? BBMARK_CODE_LOBYTE_AND : BBMARK_CODE_WORD_AND;
    m_marks4.SetFixed(m_api_p, d, code);
    m_marks4.SetFixed(m_api_p, at, code);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::IdentityMaps()
{
    for (uint32_t s = 0; s < 4; s++)
        for (uint32_t b = 0; b < m_dev_blocks; b++)
            m_map.Set(s, b, b);
}

// ---- Placement -----------------------------------------------------------------

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::Listed(uint32_t, uint32_t block) const
{
    return std::binary_search(m_list, m_list + m_list_n, block);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = MapBlocks();
    // The table blocks are written at every job, also when an earlier job's
    // pre-programming left the main copy's block deselected.
    if ((TableWritten() || (m_style.table && m_style.form == Bbt0Table::FORM_B)) && !m_table_block_out) {
        m_api_p->BlockSelectSet(1, m_dev_blocks - 1, true);
        if (m_style.mirror)
            m_api_p->BlockSelectSet(1, m_dev_blocks - 2, true);
        m_api_p->BlockSelectCommit();
    }
    if (m_debug_level != 0 && !m_style.four_blocks) {
        uint16_t active = ActiveDUTMaskGet();
        for (int s = 3; s >= 0; s--) {
            if ((active & (1u << s)) == 0)
                continue;
            for (uint32_t n = 0; n < m_max_partitions; n++)
                PrintPartitionTable(static_cast<uint32_t>(s), n);
        }
        for (int s = 3; s >= 0; s--)
            PrintMappedBlocks(static_cast<uint32_t>(s));
    }
    return stop;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks()
{
    bool stop = false;
    uint32_t table_part = TablePartition();
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t* list = 0;
        m_list_n = GetBadBlockTable(s, &list);
        m_list = list;
        for (uint32_t b = 0; b < m_dev_blocks; b++)
            m_map.Set(s, b, b);
        for (uint32_t n = 0; n < m_max_partitions; n++) {
            const QmpPartitionTable::Partition& p = m_qmp.At(n);
            if (p.start == -1)
                continue;
            uint32_t start = static_cast<uint32_t>(p.start);
            uint32_t bad = 0;
            for (uint32_t i = 0; i < m_list_n; i++)
                bad += m_list[i] >= start && m_list[i] <= p.end;
            if (n == table_part) {
                if (m_style.four_blocks ? MapFourBlockArea(s, n) : MapTableArea(s, n))
                    stop = true;
                continue;
            }
            if (bad > p.size - p.length) {
                char line[64];
                snprintf(line, sizeof(line),
                         m_style.four_blocks ? "Not enough blocks in part %d on DUT%d \n"
                                             : "Not enough blocks in partition %d on DUT%d \n",
                         static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)));
                if (RefuseSocket(s, line))
                    stop = true;
            }
            // Logical block Start + j on the j-th good block at or above Start.
            uint32_t dev = start;
            for (uint32_t img = start; img <= p.end; img++) {
                while (dev <= p.end && Listed(s, dev))
                    dev++;
                m_map.Set(s, img, dev <= p.end ? dev : QmpPartitionTable::UNMAPPED);
                dev++;
            }
        }
    }
    m_list = 0;
    m_list_n = 0;
    return stop;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::MapTableArea(uint32_t s, uint32_t n)
{
    const QmpPartitionTable::Partition& p = m_qmp.At(n);
    const uint32_t d = m_dev_blocks;
    uint32_t start = static_cast<uint32_t>(p.start);
    uint32_t lo = std::max(start, d - Bbt0Table::TABLE_PAGES);
    uint32_t bad = 0;
    for (uint32_t i = 0; i < m_list_n; i++)
        bad += m_list[i] >= start && m_list[i] <= p.end;
    const uint32_t copies = m_style.mirror ? 2 : 1;
    uint32_t at[2] = {QmpPartitionTable::UNMAPPED, QmpPartitionTable::UNMAPPED};
    bool fits = p.end > start;
    int64_t c = static_cast<int64_t>(d) - 1;
    for (uint32_t k = 0; k < copies && fits; k++) {
        while (c >= static_cast<int64_t>(lo) && Listed(s, static_cast<uint32_t>(c)))
            c--;
        if (c < static_cast<int64_t>(lo)) {
            fits = false;
            break;
        }
        at[k] = static_cast<uint32_t>(c);
        c--;
    }
    // The other image blocks of the area on their own good block, unless a
    // copy is there.
    for (uint32_t b = start; b <= p.end; b++) {
        bool taken = Listed(s, b) || b == at[0] || b == at[1];
        m_map.Set(s, b, taken ? QmpPartitionTable::UNMAPPED : b);
    }
    if (!fits) {
        m_map.Set(s, d - 1, QmpPartitionTable::UNMAPPED);
        if (copies > 1)
            m_map.Set(s, d - 2, QmpPartitionTable::UNMAPPED);
        return RefuseTableArea(s, n, bad);
    }
    m_map.Set(s, d - 1, at[0]);
    if (copies > 1)
        m_map.Set(s, d - 2, at[1]);
    if (at[0] != d - 1)
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", static_cast<int>(SocketNumChange(s + 1)),
             static_cast<int>(at[0]));
    return false;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::RefuseTableArea(uint32_t s, uint32_t n, uint32_t bad)
{
    char line[80];
    snprintf(line, sizeof(line),
             m_style.four_blocks ? "Too many bad (%d) blocks in part %d on DUT%d"
                                 : "Too many bad (%d) blocks in partition %d on DUT%d",
             static_cast<int>(bad), static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)));
    return RefuseSocket(s, line, 0x4444, bad);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::MapFourBlockArea(uint32_t s, uint32_t n)
{
    // Image blocks D - 1 .. D - 4 walk down over the socket's bad blocks. A
    // block may land below the area's Start, but never inside an earlier
    // partition, and the two copies stay in the last four blocks, where the
    // reader looks.
    const QmpPartitionTable::Partition& p = m_qmp.At(n);
    const uint32_t d = m_dev_blocks;
    const int64_t start = p.start;
    int64_t floor = 0;
    for (uint32_t m = 0; m < n; m++)
        if (m_qmp.IsPartitionUsed(m))
            floor = std::max<int64_t>(floor, static_cast<int64_t>(m_qmp.At(m).end) + 1);
    uint32_t bad = 0;
    for (uint32_t i = 0; i < m_list_n; i++)
        bad += m_list[i] >= static_cast<uint32_t>(p.start) && m_list[i] <= p.end;
    bool refuse = p.size < Bbt0Table::TABLE_PAGES;
    int64_t c = static_cast<int64_t>(d) - 1;
    uint32_t mapped = 0;
    for (int64_t k = static_cast<int64_t>(d) - 1; k >= start && mapped < Bbt0Table::TABLE_PAGES && !refuse;
         k--, c--) {
        while (c >= floor && Listed(s, static_cast<uint32_t>(c)))
            c--;
        bool copy = k >= static_cast<int64_t>(d) - 2;
        if (c < floor || k - c > Bbt0Table::TABLE_PAGES ||
            (copy && c < static_cast<int64_t>(d) - Bbt0Table::TABLE_PAGES)) {
            refuse = true;
            break;
        }
        m_map.Set(s, k, static_cast<uint32_t>(c));
        mapped++;
        if (c != k)
            dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", static_cast<int>(SocketNumChange(s + 1)),
                      static_cast<int>(k), static_cast<int>(c));
    }
    // The area's other blocks stay on their own block where it is good and
    // no walked block took it.
    for (uint32_t b = static_cast<uint32_t>(p.start); b + Bbt0Table::TABLE_PAGES < d && b <= p.end; b++) {
        bool taken = Listed(s, b);
        for (uint32_t k = d - Bbt0Table::TABLE_PAGES; k < d; k++)
            taken = taken || m_map.Get(s, k) == b;
        m_map.Set(s, b, taken ? QmpPartitionTable::UNMAPPED : b);
    }
    if (!refuse)
        return false;
    for (uint32_t k = std::max<uint32_t>(p.start, d - Bbt0Table::TABLE_PAGES); k < d; k++)
        m_map.Set(s, k, QmpPartitionTable::UNMAPPED);
    return RefuseTableArea(s, n, bad);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintPartitionTable(uint32_t s, uint32_t n)
{
    if (n == 0)
        Post("Skt P StartB EndB Size BB");
    if (!m_qmp.IsPartitionUsed(n))
        return;
    const QmpPartitionTable::Partition& p = m_qmp.At(n);
    Post("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(n),
         static_cast<int>(p.start), static_cast<int>(p.end), static_cast<int>(p.length),
         static_cast<int>(p.bad_cnt[s]));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintMappedBlocks(uint32_t s)
{
    for (uint32_t i = 0; i < m_BBListed[s]; i++) {
        uint32_t b = m_BBList[s][i].block;
        if (b < m_dev_blocks)
            Post("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(b),
                 static_cast<int>(m_map.Get(s, b)));
    }
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block >= m_dev_blocks || !m_map.Exists()) {
        Fail(EXC_INTERNAL, __LINE__, kFile, "Wrong Block # Passed In");
        return;
    }
    for (uint32_t s = 0; s < 4; s++)
        dev_block[s] = m_map.Get(s, img_block);
}

uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::NumBlocksProgGet() { return m_dev_blocks; }

uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::NumBlocksReadGet() { return m_dev_blocks; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::HasSpecialBBmark()
{
    return (m_style.four_blocks ? m_marks4.Exists() : m_qmp.Marks().Exists()) ? 1 : 0;
}

uint16_t* BBMgr_GMPF_NFC_IMX_ECC_BBT::GetSpecialBBmark()
{
    return m_style.four_blocks ? m_marks4.Codes() : m_qmp.Marks().Codes();
}

// ---- Pages ---------------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                             ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    const uint8_t placed = m_map.Placed(block, m_dev_blocks);
    bool table_block = block == m_dev_blocks - 1 || (m_style.mirror && block == m_dev_blocks - 2);
    if (!m_style.table)
        table_block = false;
    if (table_block && m_style.four_blocks) {
        if (page != 0) {
            // Pages 1 and up of both table blocks are written erased.
            mode = DATA_MODE_PER_SOCKET;
            for (uint32_t s = 0; s < 4; s++)
                data[s] = (placed & (1u << s)) ? m_erased : 0;
            return;
        }
        dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
                  static_cast<int>(m_page_sz_bytes));
    } else if (table_block && page == 0 && m_style.form == Bbt0Table::FORM_A) {
        Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
             static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled));
    }
    if (table_block && page == 0 && (TableWritten() || m_style.form == Bbt0Table::FORM_B) && data[0]) {
        BuildTablePages(block, data);
        mode = DATA_MODE_PER_SOCKET;
    }
    LeaveOutSockets(placed, mode, data);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildTablePages(uint32_t block, uint8_t** data)
{
    const bool mirror = block != m_dev_blocks - 1;
    const uint16_t active = ActiveDUTMaskGet();
    if (m_style.form == Bbt0Table::FORM_B) {
        const uint8_t* img = data[0];
        static const uint8_t kHead[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
        if (memcmp(img, kHead, sizeof(kHead)) != 0) {
            Post("BB-TABLE not found in image.bin - %d", 0);
            Fail(EXC_INTERNAL, __LINE__, kFile, "Bbt0 Signature not found in image.bin");
            return;
        }
        for (uint32_t s = 0; s < 4; s++) {
            uint8_t* page = m_bbt.Page(s);
            memcpy(page, img, m_page_sz_bytes);
            uint32_t* list = 0;
            uint32_t n = GetBadBlockTable(s, &list);
            Bbt0Table::WriteFormB(page, m_page_sz_bytes, FormBBytes(), list, n, m_dev_word_size);
            data[s] = page;
        }
        return;
    }
    uint32_t index = 0;
    uint8_t expected = 0, computed = 0;
    // The table code is checked against its known answer once, when some
    // socket takes a table.
    if ((active & 0xF) != 0 && !Bbt0Table::SelfTest(m_style.code, mirror, &index, &expected, &computed)) {
        Post("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(index),
             static_cast<unsigned>(expected), static_cast<unsigned>(computed));
        Fail(EXC_INTERNAL, __LINE__, kFile, "Bbt0 Signature has wrong ECC value.");
        return;
    }
    for (uint32_t s = 0; s < 4; s++) {
        uint8_t* page = m_bbt.Page(s);
        memset(page, 0xFF, m_page_sz_bytes);
        // An inactive socket gets an erased page (four-block area) or none.
        data[s] = m_style.four_blocks ? page : 0;
        if ((active & (1u << s)) == 0)
            continue;
        uint32_t* list = 0;
        uint32_t n = GetBadBlockTable(s, &list);
        // The four-block area's tables code their second sector only where
        // it holds blocks.
        bool second = !m_style.four_blocks || m_dev_blocks / 4 > 512;
        Bbt0Table::WriteFormA(page, m_page_sz_bytes, list, n, mirror, m_dev_word_size, m_style.code, second, true);
        data[s] = page;
    }
    if (m_style.four_blocks && data[0])
        dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), 0,
                  static_cast<unsigned>(data[0][512]), static_cast<unsigned>(data[0][513]));
    else if (m_debug_level != 0 && data[0])
        Post("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), 0,
             static_cast<unsigned>(data[0][512]), static_cast<unsigned>(data[0][513]));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data,
                                                 ImagePageInfo& win)
{
    uint16_t active = ActiveDUTMaskGet();
    if (block < m_dev_blocks && m_map.Exists()) {
        for (uint32_t s = 0; s < 4; s++) {
            if ((active & (1u << s)) && m_map.Get(s, block) >= m_dev_blocks) {
                data = 0;
                return;
            }
        }
    }
    BadBlockMgr::PageDataGetRead(block, page, data, win);
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg() { return m_style.table ? 1 : 0; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(uint32_t index, uint32_t* dev_block)
{
    if (index != 0 || !m_style.table)
        return -1;
    BlockNumTranslate(m_dev_blocks - 1, dev_block);
    if (m_style.four_blocks)
        dbgprintf("PreProgram (BB-table) Block # %d \n", static_cast<int>(m_dev_blocks - 1));
    else if (m_style.form == Bbt0Table::FORM_B)
        Post("%s- PreProgram (BB-table) Block # %d ", m_style.prefix, static_cast<int>(m_dev_blocks - 1));
    else
        Post("PreProgram (BB-table) Block # %d ", static_cast<int>(m_dev_blocks - 1));
    return static_cast<int>(m_dev_blocks - 1);
}

// ---- Read-back -----------------------------------------------------------------

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_InitialHandleBBMark()
{
    // Each power-up starts afresh: the parts may have been swapped, and the
    // table pages are read on the blocks themselves.
    m_bbt.Begin();
    IdentityMaps();
    m_table_block_out = false;
    return 1;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableGetNumPages() { return m_style.table ? Bbt0Table::TABLE_PAGES : 0; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::QueryExpOnChipECCState(int block)
{
    return block >= 0 && static_cast<uint32_t>(block) >= m_ecc_start_block ? 15 : 0;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= Bbt0Table::TABLE_PAGES || m_dev_blocks < Bbt0Table::TABLE_PAGES)
        return 0;
    block = static_cast<int>(m_dev_blocks - Bbt0Table::TABLE_PAGES + static_cast<uint32_t>(index));
    page = 0;
    return 1;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index < 0 || index >= Bbt0Table::TABLE_PAGES)
        return 0;
    const uint32_t block = m_dev_blocks - Bbt0Table::TABLE_PAGES + static_cast<uint32_t>(index);
    if (m_style.form == Bbt0Table::FORM_B) {
        uint32_t dbg = 0;
        if (m_api_p->SFValueGet("Debug Messages in Eventlog", &dbg))
            m_debug_level = dbg;
        if (index == 0)
            Post("%s- Searching BBTABLE pageindex:#%d %x", m_style.prefix, index, static_cast<unsigned>(m_main_words));
    } else if (m_debug_level != 0 && index == 0 && !m_style.four_blocks)
        Post("%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", m_style.prefix, index,
             static_cast<unsigned>(block), static_cast<unsigned>(m_main_words));
    const uint16_t active = ActiveDUTMaskGet();
    int32_t before[4];
    for (uint32_t s = 0; s < 4; s++)
        before[s] = static_cast<int32_t>(m_bbt.FoundBlock(s));
    uint8_t own = m_bbt.Analyze(static_cast<uint32_t>(index), data, active, m_style.form, m_style.code,
                                FormBBytes());
    for (uint32_t s = 0; s < 4; s++) {
        bool found = m_bbt.FoundBlock(s) == block && before[s] != static_cast<int32_t>(block);
        if (found && m_style.four_blocks)
            dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n",
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), index);
        else if (found && m_debug_level > (m_style.form == Bbt0Table::FORM_B ? 1u : 0u))
            Post("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(SocketNumChange(s + 1)),
                 static_cast<int>(block), index);
        if ((own & (1u << s)) && m_style.four_blocks) {
            // The block the table was read from is erased and programmed.
            dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n",
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), index);
            m_api_p->BlockSelectSet(0, block, true);
            m_api_p->BlockSelectSet(1, block, true);
            m_api_p->BlockSelectCommit();
        } else if ((own & (1u << s)) && m_style.form == Bbt0Table::FORM_B && m_debug_level == 1) {
            // The form-B scheme at level 1 leaves its table block alone.
            Post("BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                 static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), index);
            m_api_p->BlockSelectSet(0, m_dev_blocks - 1, false);
            m_api_p->BlockSelectSet(1, m_dev_blocks - 1, false);
            m_api_p->BlockSelectCommit();
            m_table_block_out = true;
        } else if ((own & (1u << s)) && m_debug_level != 0) {
            Post("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                 static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), index);
            m_api_p->BlockSelectSet(0, m_dev_blocks - 1, true);
            m_api_p->BlockSelectSet(1, m_dev_blocks - 1, true);
            m_api_p->BlockSelectCommit();
        }
    }
    return 1;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_GetBadBlockInfo(uint8_t* info)
{
    uint8_t missing = 0;
    const uint16_t active = ActiveDUTMaskGet();
    if (!m_bbt.Result(info, active, &missing))
        return 0;
    for (uint32_t s = 0; s < 4; s++) {
        if ((missing & (1u << s)) == 0)
            continue;
        char line[64];
        snprintf(line, sizeof(line), "Fresh and Reprogram devices are mixed %x",
                 static_cast<unsigned>(m_bbt.FoundIndex()));
        if (RefuseSocket(s, line, 1, 0x4242)) {
            Fail(EXC_SETUP, __LINE__, kFile, line);
            return 0;
        }
    }
    return 1;
}

BB_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, BBMgr_GMPF_NFC_IMX_ECC_BBT, 173, "Generic MPF NFC_IMX_ECC & BBT");
