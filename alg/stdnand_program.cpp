// StdNand: program, the engine choice and the page steps that program,
// verify and blank check share.
//
// A page program on the CPU-driven engine is: the status of the page
// before (one page late), 0x80 with the column and each socket's row
// through the lanes, the page's data cycles (common, or per socket through
// the lanes), 0x10. On the state machine the CPU fills the page buffer and
// the address set of the page while the state machine still works on the
// page before, then collects that page's result and starts this one. A
// page whose data is per socket always goes through the CPU; its status is
// then read by the CPU too, so a failed program never passes as success.
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_program.cpp";


// The status of a program or erase that passed: ready, not write-protected,
// no failure. Only these three bits are compared.
static uint16_t PassStatus(uint16_t ready_bit) { return static_cast<uint16_t>(ready_bit | 0x80); }
static uint16_t PassStatusMask(uint16_t ready_bit) { return static_cast<uint16_t>(~(ready_bit | 0x81)); }

// --- Engine choice and shared page steps ------------------------------------

bool StdNand::CpuEngineForced() const
{
    return (m_devparms.flags3 & 0x4) != 0 || !m_nand_api_p->SpeedUpInstalled();
}

StdNand::JobEngine StdNand::EngineFor(const ImagePageInfo* win)
{
    if (CpuEngineForced())
        return ENGINE_CPU;
    if (win && IsSupported(AlgorithmTypes::ALG_SUPPORT_ZIP_BURST, 0) && win->src_type == IMG_SRC_STREAM)
        return ENGINE_ZB;
    return ENGINE_SM;
}

// The first block past the window that the loops visit: the window's end,
// but never the bound of the scheme. 64 bits: a window near 2^32 blocks
// must not wrap to a small end.
uint32_t StdNand::WindowEnd(const ImagePageInfo& win, uint32_t bound)
{
    uint64_t end = static_cast<uint64_t>(win.blk_start) + win.blk_count;
    return end < bound ? static_cast<uint32_t>(end) : bound;
}

uint32_t StdNand::CheckedWords(uint32_t words)
{
    // The page buffers hold one page; more words would run past them.
    if (words > m_PageWords)
        m_flash_api_p->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
    return words;
}

void StdNand::RestoreDataCompareMask() { SetCompareMask(m_data_cmp_mask); }

// The state machine is prepared with one read of the gang port. It is made
// with CE high so that it reaches no part: a part left waiting for the
// address of a read would take it as a stray data cycle.
void StdNand::IdleGangRead()
{
    CeHigh();
    BusRead16(m_portAddr[PORT_GANG]);
    CeLow();
}

uint8_t StdNand::CheckDutlife(int mode, uint8_t* const data[4])
{
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
        return data[0] ? 0xFF : 0;
    uint8_t have = 0;
    for (int s = 0; s < 4; s++)
        if (data[s])
            have = static_cast<uint8_t>(have | (1u << s));
    if (have == 0xF)
        return 0xFF;
    if (have == 0)
        return 0;
    uint8_t active = static_cast<uint8_t>(theLM_Phapi.ActiveDUTMaskGet() & 0xF);
    uint8_t m = static_cast<uint8_t>(active & have);
    return m == active ? 0xFF : m;
}

void StdNand::PageSocketsOff(uint8_t sockets)
{
    uint8_t active = static_cast<uint8_t>(theLM_Phapi.ActiveDUTMaskGet() & 0xF);
    m_duts_off_mask = static_cast<uint8_t>(active & ~sockets & 0xF);
    SetDutsState(static_cast<uint8_t>(sockets & 0xF));
}

void StdNand::PageSocketsOn()
{
    SetDutsState(0xFF);
    m_duts_off_mask = 0;
}

uint8_t StdNand::QueryExpOnChipECCState(uint32_t b)
{
    int st = m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b));
    if (m_hw_ecc)
        st |= 0xF;
    return static_cast<uint8_t>(st & 0xFF);
}

// Word k of the five address words is address cycle k; its byte s is what
// socket s receives in that cycle.
void StdNand::GenerateDevAddr(const uint32_t dev_blocks[4], uint32_t page, uint32_t words[5])
{
    for (int k = 0; k < 5; k++)
        words[k] = 0;
    const int first_row = m_AleStyle <= 1 ? 1 : 2;
    for (int s = 0; s < 4; s++) {
        uint32_t row = dev_blocks[s] * m_PagesPerBlock + page;
        for (int i = 0; i < 3; i++)
            words[first_row + i] |= ((row >> (8 * i)) & 0xFFu) << (8 * s);
    }
}

void StdNand::PageProgramSet(uint8_t* const data[4], uint32_t words)
{
    const bool wide = m_DataWidth != 8;
    const uint16_t erased = wide ? 0xFFFF : 0xFF;
    bus_addr_t lane[4];
    for (unsigned s = 0; s < 4; s++)
        lane[s] = m_nand_api_p->LaneRegAddr(s);
    bus_addr_t strobe = m_nand_api_p->StrobeRegAddr();
    uint16_t saved = BusRead16(strobe);
    for (uint32_t w = 0; w < words; w++) {
        for (unsigned s = 0; s < 4; s++) {
            // A socket without data keeps its page register as it is: all
            // ones change nothing in a program.
            uint16_t v = erased;
            if (data[s])
                v = wide ? static_cast<uint16_t>((data[s][2 * w] << 8) | data[s][2 * w + 1]) : data[s][w];
            BusWrite16(lane[s], v);
        }
        BusWrite16(strobe, 0xFFFF);
        BusWrite16(m_portAddr[PORT_GANG], 0);
        BusWrite16(strobe, saved);
        for (unsigned s = 0; s < 4; s++)
            BusWrite16(lane[s], 0);
    }
}

// The image must not carry a bad-block mark on the pages where the device
// keeps it: programmed, it would turn a good block bad at the next scan.
void StdNand::PageMarkCheck(uint32_t b, uint32_t p, uint32_t words, uint8_t* const data[4], int mode)
{
    if (!m_check_bb_marker || m_program_done)
        return;
    int n = GetBBMarkPages(static_cast<int>(b));
    bool mark_page = false;
    for (int j = 0; j < n && !mark_page; j++)
        mark_page = GetRealBBMarkPage(static_cast<int>(b), j) == static_cast<int>(p);
    if (!mark_page)
        return;
    const uint16_t* map = 0;
    if (m_bb_mgr_p->HasSpecialBBmark())
        map = m_bb_mgr_p->GetSpecialBBmark();
    else if (m_DataWidth == 16 && m_MainWords < 1024)
        map = m_bbmark_16bit_smallpage;
    CheckImageBadBlkmark(words, data, mode, b, p, map);
}

// The scheme's data for page p of image block b, and the sockets it goes to
// (bit s set: socket s receives the page).
uint8_t StdNand::PageDataSockets(uint32_t b, uint32_t p, BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    mode = BadBlockMgr::DATA_MODE_COMMON;
    for (int s = 0; s < 4; s++)
        data[s] = 0;
    m_bb_mgr_p->PageDataGet(b, p, mode, data, win);
    return static_cast<uint8_t>(CheckDutlife(mode, data) & 0xF);
}

// --- Free pages -------------------------------------------------------------

bool StdNand::SkipPageAsFree(uint32_t b, uint32_t p)
{
    if (m_pPageFreeStatus == 0 || b >= m_ImgBlocks || p >= m_PagesPerBlock)
        return false;
    if (m_skip_free_pages) {
        uint32_t bit = b * m_PagesPerBlock + p;
        return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
    }
    if (m_skip_last_free_space)
        return p >= LastFreeBgnPage(b);
    return false;
}

int StdNand::CheckPageFree(const uint8_t* data, uint32_t b, uint32_t p, uint32_t words)
{
    if (!m_skip_free_pages && !m_skip_last_free_space)
        return 1;
    if (m_pPageFreeStatus == 0 || data == 0 || b >= m_ImgBlocks || p >= m_PagesPerBlock)
        return 1;
    uint32_t bytes = words * m_DataWidth / 8;
    for (uint32_t i = 0; i < bytes; i++)
        if (data[i] != 0xFF)
            return 1;
    uint32_t bit = b * m_PagesPerBlock + p;
    m_pPageFreeStatus[bit / 8] = static_cast<uint8_t>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
    return 1;
}

// --- Status collection --------------------------------------------------------

uint16_t StdNand::StatusPoll(int32_t polls, uint32_t spin)
{
    BusWrite16(m_portAddr[PORT_CMP], PassStatus(m_ready_bit));
    SetCompareMask(PassStatusMask(m_ready_bit));
    CommandCycle(0x70);
    if (polls < 1)
        return 0;
    uint16_t mask = 0;
    for (int32_t i = 0; i < polls; i++) {
        if (i > 0 && (m_devparms.flags3 & 0x2))
            CommandCycle(0x70);
        mask = static_cast<uint16_t>(BusRead16(m_portAddr[PORT_GANG]) & 0xF);
        if (mask == 0)
            return 0;
        IdleSpin(static_cast<int>(spin));
    }
    return mask;
}

void StdNand::NoteProgrammed(ProgPending how, uint32_t b, uint32_t p)
{
    m_prog_pending = static_cast<uint8_t>(how);
    m_prog_pending_block = b;
    m_prog_pending_page = p;
    m_have_last_prog = true;
    m_last_prog_block = b;
    m_last_prog_page = p;
}

OP_RESULT_E StdNand::GetProgResult(uint32_t, const uint32_t*, uint32_t)
{
    if (m_prog_pending == PROG_NONE)
        return OP_RESULT_OK;
    const uint32_t blk = m_prog_pending_block;
    const uint32_t pg = m_prog_pending_page;
    const uint8_t how = m_prog_pending;
    m_prog_pending = PROG_NONE;
    uint32_t mask;
    if (how == PROG_BY_SM) {
        mask = m_nand_api_p->SM_ProgData_GetResult();
        // With interleaved verify the result holds the page's compare too:
        // bit errors within the allowance are forgiven as in a verify.
        if (mask != 0 && m_verify_after_prog)
            mask = ProcessVerifyBitFail(blk, pg, static_cast<uint8_t>(mask), 0);
    } else {
        if (m_uSdelayBusyPoll != 0)
            IdleSpin(static_cast<int>(10 * m_uSdelayBusyPoll));
        mask = StatusPoll(static_cast<int32_t>(m_devparms.prog_poll_limit), 10);
    }
    mask &= 0xFF;
    if (mask == 0)
        return OP_RESULT_OK;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(pg));
    if (!MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(mask), DeviceAddrCompute(blk, pg),
                    PassStatus(m_ready_bit)))
        return OP_RESULT_PROG_FAIL;
    return OP_RESULT_OK;
}

OP_RESULT_E StdNand::ProgStatusCheck()
{
    if (m_prog_pending != PROG_NONE)
        return GetProgResult(0, 0, 0);
    // Nothing left to collect: the devices' status still tells how the last
    // program went; a failure belongs to the page programmed last.
    uint32_t addr = m_have_last_prog ? DeviceAddrCompute(m_last_prog_block, m_last_prog_page) : 0;
    uint16_t mask = StatusPoll(static_cast<int32_t>(m_devparms.prog_poll_limit), 10);
    if (mask == 0)
        return OP_RESULT_OK;
    if (!MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<uint8_t>(mask), addr, PassStatus(m_ready_bit)))
        return OP_RESULT_PROG_FAIL;
    return OP_RESULT_OK;
}

// --- Program ------------------------------------------------------------------

OP_RESULT_E StdNand::Program(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    SwitchToDie(0, 0);
    const bool first = (m_job_flags & 1) != 0;
    if (first && m_mark_bad_answer == 0)
        WriteNewBadBlocks();
    if (ResetDevice())
        return OP_RESULT_PROG_FAIL;
    CeLow();
    if (first) {
        uint32_t fill = 0;
        if (!api->SFValueGet("Fill bad block with zero", &fill))
            fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        uint32_t type = 0;
        if (api->SFValueGet("Bad block handling type", &type) && type == 88)
            MarkBadBlock();
        OP_RESULT_E pre = PreProgVeriBlocks();
        if (pre != OP_RESULT_OK)
            return pre;
    }
    OP_RESULT_E r;
    switch (EngineFor(&win)) {
    case ENGINE_CPU: r = Program_Std(win); break;
    case ENGINE_ZB: r = PV_ZB(win, AlgorithmTypes::DEV_OP_PROGRAM); break;
    default: r = Program_SM(win); break;
    }
    if (r == OP_RESULT_OK && m_otp_info_p)
        r = ProgramOTP(win);
    if (r == OP_RESULT_OK && ResetDevice())
        r = OP_RESULT_PROG_FAIL;
    m_job_flags &= ~1u;
    return r;
}

OP_RESULT_E StdNand::Program_Std(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(win.blk_start),
              static_cast<int>(win.blk_start + win.blk_count - 1));
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    m_prog_pending = PROG_NONE;
    m_have_last_prog = false;
    if (ResetDevice())
        return OP_RESULT_PROG_FAIL;
    CeLow();
    m_program_done = false;
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = win.blk_start; b < end && r == OP_RESULT_OK; b++) {
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        if (!api->BlockSelectGet(1, b + m_blk_select_offset))
            continue;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        SetChipECC(QueryExpOnChipECCState(b));
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (ProgramBlock_Std(win, b, db) != OP_RESULT_OK)
                r = OP_RESULT_PROG_FAIL;
        }
    }
    if (r == OP_RESULT_OK)
        r = ProgStatusCheck();
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_PROG_FAIL;
    if (r == OP_RESULT_OK)
        m_program_done = true;
    return r;
}

OP_RESULT_E StdNand::ProgramBlock_Std(ImagePageInfo& win, uint32_t b, const uint32_t db[4])
{
    const int32_t polls = static_cast<int32_t>(m_devparms.prog_poll_limit);
    CheckBlockFreePages(win, b);
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t p = 0; p < m_PagesPerBlock && r == OP_RESULT_OK; p++) {
        if (SkipPageAsFree(b, p))
            continue;
        uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsProgPerPageGet(b, p));
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
        const uint8_t sockets = PageDataSockets(b, p, mode, data, win);
        if (sockets == 0)
            continue;
        const bool partial = sockets != 0xF;
        if (partial) {
            // The page before is collected while every socket that took
            // part in it still answers.
            r = GetProgResult(b, db, p);
            if (r != OP_RESULT_OK)
                break;
            PageSocketsOff(sockets);
        }
        PageMarkCheck(b, p, words, data, mode);
        r = GetProgResult(b, db, p);
        if (r == OP_RESULT_OK) {
            if (BlkAddSet(0x80, false, b, db, p, polls, false)) {
                r = OP_RESULT_ADDR_FAIL;
            } else {
                if (mode == BadBlockMgr::DATA_MODE_COMMON)
                    PageProgramGang(data[0], words);
                else
                    PageProgramSet(data, words);
                CommandCycle(0x10);
                IdleSpin(10);
                NoteProgrammed(PROG_BY_CPU, b, p);
                if (m_devparms.flags1 & 0x1000)
                    r = GetProgResult(b, db, p);
            }
        }
        if (partial)
            PageSocketsOn();
    }
    return r;
}

OP_RESULT_E StdNand::Program_SM(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(win.blk_start), static_cast<int>(end));
    if (end <= win.blk_start)
        return OP_RESULT_OK;
    m_prog_pending = PROG_NONE;
    m_have_last_prog = false;
    if (ResetDevice())
        return OP_RESULT_PROG_FAIL;
    CeLow();
    if (api->SysEvtChk() != 0)
        return OP_RESULT_ABORTED;
    NANDHardwareAPI* hw = m_nand_api_p;
    IdleGangRead();
    hw->SM_Clear();
    hw->SM_SetInterleavedVerify(m_verify_after_prog);
    RestoreDataCompareMask();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = win.blk_start; b < end && r == OP_RESULT_OK; b++) {
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        // The same selection as the CPU-driven engine, block offset included.
        if (!api->BlockSelectGet(1, b + m_blk_select_offset))
            continue;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        hw->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(b));
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (ProgramBlock_SM(win, b, db) != OP_RESULT_OK)
                r = OP_RESULT_PROG_FAIL;
        }
    }
    hw->SM_ResetSwitchMask();
    if (r == OP_RESULT_OK)
        r = ProgStatusCheck();
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_PROG_FAIL;
    return r;
}

OP_RESULT_E StdNand::ProgramBlock_SM(ImagePageInfo& win, uint32_t b, const uint32_t db[4])
{
    NANDHardwareAPI* hw = m_nand_api_p;
    const int32_t polls = static_cast<int32_t>(m_devparms.prog_poll_limit);
    CheckBlockFreePages(win, b);
    if (m_verify_after_prog) {
        SetPageAllowance(b);
        uint32_t budget = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
        for (int s = 0; s < 4; s++)
            m_blk_err_left[s] = budget;
    }
    hw->SM_SetSwitchMask(2, 1);
    bool second = false;
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t p = 0; p < m_PagesPerBlock && r == OP_RESULT_OK; p++) {
        if (SkipPageAsFree(b, p))
            continue;
        uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsProgPerPageGet(b, p));
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
        const uint8_t sockets = PageDataSockets(b, p, mode, data, win);
        if (sockets == 0)
            continue;
        if (mode != BadBlockMgr::DATA_MODE_COMMON) {
            // Per-socket data goes through the lanes, by the CPU: the state
            // machine's page must be finished before the CPU takes the bus.
            r = GetProgResult(b, db, p);
            if (r != OP_RESULT_OK)
                break;
            const bool partial = sockets != 0xF;
            if (partial)
                PageSocketsOff(sockets);
            PageMarkCheck(b, p, words, data, mode);
            hw->SM_ResetSwitchMask();
            if (BlkAddSet(0x80, false, b, db, p, polls, false)) {
                // The host asked to stop on the failing address phase.
                r = OP_RESULT_ADDR_FAIL;
            } else {
                PageProgramSet(data, words);
                CommandCycle(0x10);
                IdleSpin(10);
                // Read at once, by the CPU, the way the page was programmed.
                NoteProgrammed(PROG_BY_CPU, b, p);
                r = GetProgResult(b, db, p);
            }
            hw->SM_SetSwitchMask(2, 1);
            if (partial)
                PageSocketsOn();
            second = !second;
            continue;
        }
        PageMarkCheck(b, p, words, data, mode);
        uint32_t addr[5];
        GenerateDevAddr(db, p, addr);
        hw->SM_SetNandAddr(addr, second);
        hw->CopyData2BRAM(data[0], second, words * m_DataWidth / 8);
        r = GetProgResult(b, db, p);
        if (r != OP_RESULT_OK)
            break;
        // A CPU status read set the compare mask for status bits; the
        // interleaved compare of this page needs the data mask.
        RestoreDataCompareMask();
        hw->SM_DataWriteBuff8(words, second);
        NoteProgrammed(PROG_BY_SM, b, p);
        second = !second;
    }
    if (r == OP_RESULT_OK)
        r = GetProgResult(b, db, m_PagesPerBlock);
    hw->SM_ResetSwitchMask();
    return r;
}

// --- Pre-programmed blocks ------------------------------------------------------

OP_RESULT_E StdNand::PreProgVeriBlocks()
{
    FlashProgAPI* api = m_flash_api_p;
    int n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n <= 0)
        return OP_RESULT_OK;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, 0);
    const uint32_t block_bytes = m_PageBytes * m_PagesPerBlock;
    uint8_t* buf = static_cast<uint8_t*>(api->MemAlloc(block_bytes));
    if (buf == 0) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No Enough Memory!");
        return OP_RESULT_PROG_FAIL;
    }
    ImagePageInfo w;
    memset(&w, 0, sizeof(w));
    w.beg_data_p = buf;
    w.end_data_p = buf + block_bytes - 1;
    w.blk_count = 1;
    w.img_offset_hi = 0;
    w.src_type = 0;
    w.seek_pos = IMG_SEEK_USE_OFFSET;
    m_prog_pending = PROG_NONE;
    m_have_last_prog = false;
    OP_RESULT_E r = OP_RESULT_OK;
    bool selection_changed = false;
    for (uint32_t i = 0; i < static_cast<uint32_t>(n) && r == OP_RESULT_OK; i++) {
        uint32_t dev[4] = {0, 0, 0, 0};
        int j = m_bb_mgr_p->GetPreProgBlock(i, dev);
        if (j < 0)
            continue;
        uint32_t blk;
        if (static_cast<uint32_t>(j) < m_ImgBlocks) {
            blk = static_cast<uint32_t>(j);
            if (!api->BlockSelectGet(1, blk))
                continue;
            void* dst = buf;
            uint32_t got = api->ImageRead(static_cast<uint64_t>(blk) * block_bytes, &dst, block_bytes);
            if (got < block_bytes) {
                api->MemFree(buf);
                api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, 0);
                return OP_RESULT_PROG_FAIL;
            }
            if (m_DataWidth % 8 != 0)
                dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
            // The normal pass must not program the block a second time.
            api->BlockSelectSet(1, blk, false);
            selection_changed = true;
            if (i < m_preprog_count && m_preprog_deselected)
                m_preprog_deselected[i] = 1;
        } else {
            memset(buf, 0xFF, block_bytes);
            blk = m_DevBlocks - 1;
        }
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        uint64_t off = static_cast<uint64_t>(block_bytes) * blk;
        w.img_offset_lo = static_cast<uint32_t>(off);
        w.img_offset_hi = static_cast<uint32_t>(off >> 32);
        w.blk_start = blk;
        // No image block: the scheme's device blocks stand, split by die.
        uint32_t db[4], dies[4];
        BlockNumTranslate(0xFFFFFFFFu, dev, db, dies);
        SetChipECC(QueryExpOnChipECCState(blk));
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (ProgramBlock_Std(w, blk, db) != OP_RESULT_OK) {
                r = OP_RESULT_PROG_FAIL;
                break;
            }
            // The last page's status is read before the read-back changes it.
            if (GetProgResult(blk, db, m_PagesPerBlock) != OP_RESULT_OK) {
                r = OP_RESULT_PROG_FAIL;
                break;
            }
            if (VerifyBlock_Std(w, blk, db) != OP_RESULT_OK)
                r = OP_RESULT_VERIFY_FAIL;
        }
    }
    // Selections take effect at the commit.
    if (selection_changed)
        api->BlockSelectCommit();
    api->MemFree(buf);
    if (r != OP_RESULT_OK)
        return r;
    r = ProgStatusCheck();
    SwitchToDie(0, 0);
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_PROG_FAIL;
    CeLow();
    return r;
}

// Blocks deselected by the previous job's pre-programming take part again.
void StdNand::PreProgVeriBlocksFlagRestore()
{
    if (m_preprog_deselected == 0)
        return;
    bool changed = false;
    for (uint32_t i = 0; i < m_preprog_count; i++) {
        if (m_preprog_deselected[i] != 1)
            continue;
        uint32_t dev[4] = {0, 0, 0, 0};
        int j = m_bb_mgr_p->GetPreProgBlock(i, dev);
        if (j >= 0 && static_cast<uint32_t>(j) < m_ImgBlocks) {
            m_flash_api_p->BlockSelectSet(1, static_cast<uint32_t>(j), true);
            changed = true;
            m_preprog_deselected[i] = 0;
        }
    }
    if (changed)
        m_flash_api_p->BlockSelectCommit();
}

// --- OTP ----------------------------------------------------------------------

void StdNand::OtpAddressCycles(const NAND_OTP_Entry& e, uint32_t row_block)
{
    const uint32_t col_cycles = m_AleStyle <= 1 ? 1 : 2;
    const uint32_t count = AddressCycleCount();
    const uint32_t row_cycles = count > col_cycles ? count - col_cycles : 0;
    uint32_t row = e.page + row_block * m_PagesPerBlock;
    for (uint32_t k = 0; k < col_cycles + row_cycles; k++) {
        uint32_t v = k < col_cycles ? (e.column >> (8 * k)) : (row >> (8 * (k - col_cycles)));
        uint16_t lanes[4];
        for (int s = 0; s < 4; s++)
            lanes[s] = static_cast<uint16_t>(v & 0xFF);
        LaneCycle(lanes);
    }
}

// The entry commands of the OTP area, the access command and its address
// cycles, and for a read the confirm command when the entry asks for it.
void StdNand::OtpAccessStart(const NAND_OTP_Entry& e, uint32_t row_block, uint8_t cmd, bool read)
{
    for (uint32_t k = 0; k < e.entry_cmd_count && k < 4; k++)
        CommandCycle(e.entry_cmds[k]);
    CommandCycle(cmd);
    OtpAddressCycles(e, row_block);
    if (read && (e.flags & 0x1))
        CommandCycle(e.read_confirm_cmd);
}

bool StdNand::OtpEntryInWindow(const NAND_OTP_Entry& e, const ImagePageInfo& win, uint32_t* offset)
{
    uint64_t end = static_cast<uint64_t>(win.blk_start) + win.blk_count;
    if (e.sector < win.blk_start || e.sector >= end)
        return false;
    if (!m_flash_api_p->BlockSelectGet(1, e.sector))
        return false;
    uint64_t off = static_cast<uint64_t>(e.sector - win.blk_start) * m_PageBytes * m_PagesPerBlock;
    uint64_t size = static_cast<uint64_t>(win.end_data_p - win.beg_data_p) + 1;
    // The sector's bytes must lie in the window the host handed over.
    if (win.beg_data_p == 0 || win.end_data_p < win.beg_data_p || off + e.bytes > size)
        m_flash_api_p->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
    *offset = static_cast<uint32_t>(off);
    return true;
}

OP_RESULT_E StdNand::ProgramOTP(ImagePageInfo& win)
{
    if (m_otp_info_p == 0)
        return OP_RESULT_OK;
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t i = 0; i < m_otp_info_p->count && r == OP_RESULT_OK; i++) {
        const NAND_OTP_Entry& e = m_otp_info_p->entries[i];
        uint32_t off = 0;
        if (!OtpEntryInWindow(e, win, &off))
            continue;
        dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(e.sector));
        const uint8_t* data = win.beg_data_p + off;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(e.otp_block, sb, db, dies);
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            CeLow();
            if (ResetDie()) {
                r = OP_RESULT_PROG_FAIL;
                break;
            }
            CeLow();
            OtpAccessStart(e, db[0], 0x80, false);
            CeLow();
            if (m_DataWidth == 8)
                m_nand_api_p->DataWriteBuff8(data, e.bytes);
            else
                m_nand_api_p->DataWriteBuff16(reinterpret_cast<const uint16_t*>(data), e.bytes / 2);
            if (e.flags & 0x2)
                CommandCycle(e.confirm_cmd);
            CeLow();
            m_flash_api_p->DelayCoarse(5);
        }
    }
    return r;
}
