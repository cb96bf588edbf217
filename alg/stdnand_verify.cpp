// StdNand: verify and read.
//
// Verify reads each page back and compares it with the scheme's data. Bit
// errors are forgiven up to the page allowance (the smaller of the scheme's
// and "Error bits allowed in one page") and, on the state machine, up to
// the scheme's budget per block; a page's bit errors are counted over the
// whole page before they are judged, and a failing page is reported once.
// Read copies one socket's pages into the host's window.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "FpgaRegs.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

// The three verify engines and the read path walk a window block by block and die by die, and
// share the page steps here. Verify picks the engine. The CPU engine compares pages itself, while
// the state machine engine overlaps loading one page with comparing the page before it and hands
// per-socket pages back to the CPU steps. SetPageAllowance and m_blk_err_left must be set for a
// block before its pages are judged, because ProcessVerifyBitFail reads both and draws the budget
// down. One-time-programmable entries are handled after the main blocks, and only when those
// succeeded.
static const char* const kFile = "stdnand_verify.cpp";


// As a remaining budget this value means unlimited: ProcessVerifyBitFail then neither tests
// against it nor subtracts from it.
static const uint32_t kNoLimit = 0xFFFFFFFFu;


// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0xB becomes 0xA, 0x8,
// then 0, giving 3. Zero gives 0.
static uint32_t BitCount(uint32_t v)
{
    uint32_t n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

// --- Shared steps -------------------------------------------------------------

bool StdNand::ReadPageCycles(uint32_t b, const uint32_t db[4], uint32_t p)
{
    const int32_t polls = m_read_timeout;
    // Two-step devices need command 30h after the address to start the array read, followed by a
    // ready wait. For the others BlkAddSet does the whole job, with its second argument true.
    if (TwoStepRead()) {
        // BlkAddSet and BusyWait return true on failure, whereas this method returns true on
        // success, so callers test it with a negation.
        if (BlkAddSet(0x00, false, b, db, p, polls, false))
            return false;
        CommandCycle(0x30);
        if (BusyWait(polls, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(b, p), true))
            return false;
        // Command 00h puts a NAND back into data output, so the reads that follow deliver page
        // data and not status.
        CommandCycle(0x00);
        if (m_devparms.flags1 & 0x10)
            CommandCycle(0x30);
        IdleSpin(10);
        return true;
    }
    return !BlkAddSet(0x00, true, b, db, p, polls, false);
}

// A combined read and verify is bounded by the number of blocks read. Other operations, and a
// missing operation record, use the number of blocks programmed.
uint32_t StdNand::VerifyBound()
{
    const uint32_t* info = m_flash_api_p->OpInfoGet();
    if (info && info[0] == HOST_OP_READ_VERIFY)
        return m_bb_mgr_p->NumBlocksReadGet();
    return m_bb_mgr_p->NumBlocksProgGet();
}

void StdNand::SetPageAllowance(uint32_t b)
{
    // The scheme's -1 (no limit) is above any setting: the setting counts.
    uint32_t scheme = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(b)));
    // The smaller limit wins: scheme 4 with setting 2 gives 2. The unsigned cast turns -1 into
    // 0xFFFFFFFF, so no special case is needed. The result stays in a member until the next block
    // sets it.
    m_page_err_allowed = scheme <= m_err_bits_page ? scheme : m_err_bits_page;
}

// Works in two modes. With counts, the CPU has compared the page: mask is ignored, the result
// starts empty and failing sockets are added. Without counts, the state machine has compared it:
// the result starts as mask, counts come from its register, and forgiven sockets are removed. Bits
// 0 to 3 of mask flag miscompares and bits 4 to 7 timeouts.
uint8_t StdNand::ProcessVerifyBitFail(uint32_t b, uint32_t p, uint8_t mask, const uint32_t* counts)
{
    uint8_t result;
    uint32_t reg = 0;
    if (counts) {
        result = 0;
    } else {
        reg = m_nand_api_p->SM_BitErrorsGet();
        // With no bit errors registered there is nothing to forgive, so the flagged sockets stay
        // failed.
        if (reg == 0)
            return mask;
        result = mask;
    }
    for (int s = 0; s < 4; s++) {
        uint32_t f;
        bool unknown = false;
        if (counts) {
            if (counts[s] == 0)
                continue;
            f = counts[s];
        } else {
            // A socket that timed out is never forgiven.
            if (!((mask >> s) & 1) || ((mask >> (4 + s)) & 1))
                continue;
            // Each socket has four bits in the register: 0x0030 means 3 bit errors on socket index
            // 1 and none on the others.
            f = (reg >> (4 * s)) & 0xF;
            // The register counts up to 15 only, and a flagged socket that
            // counts none cannot be judged: neither is forgiven.
            unknown = f >= SM_BITERR_MAX || f == 0;
        }
        // A reference, so what is subtracted below carries over to the block's later pages.
        uint32_t& left = m_blk_err_left[s];
        // Messages number the sockets in reverse: index 0 is Skt4 and index 3 is Skt1.
        const int skt = 4 - s;
        // A page must meet both limits. With allowance 4 and 2 bits left in the block, a page with
        // 3 bit errors fails on the budget alone.
        bool fail = unknown || f > m_page_err_allowed || (left != kNoLimit && f > left);
        if (fail) {
            PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors)", static_cast<int>(b), static_cast<int>(p),
                  skt, static_cast<int>(f));
            result = static_cast<uint8_t>(result | (1u << s));
        } else {
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(b), static_cast<int>(p),
                      skt, static_cast<int>(f));
            result = static_cast<uint8_t>(result & ~(1u << s));
        }
        // The budget is charged whether the page passed or failed, and stops at 0 because an
        // unsigned wrap would look like a huge allowance. Starting at 5, a page with 3 errors
        // leaves 2; another with 3 fails and leaves 0, after which one more bit error on that
        // socket fails.
        if (left != kNoLimit) {
            if (left < f) {
                PostF(
                      "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                      "block)",
                      static_cast<int>(b), static_cast<int>(p), skt, static_cast<int>(f), static_cast<int>(left));
                left = 0;
            } else {
                left -= f;
            }
        }
    }
    return result;
}

// Compares a page for which the sockets share one data buffer. The read cycles must already have
// been issued. OP_RESULT_OK means either that the page passed or that MisCompare returned true and
// the run goes on.
OP_RESULT_E StdNand::PageVerifyGang(uint32_t b, uint32_t p, const uint8_t* data, uint32_t words)
{
    NANDHardwareAPI* hw = m_nand_api_p;
    SetCompareMask(m_data_cmp_mask);
    const bool wide = m_DataWidth != 8;
    uint8_t mask;
    uint32_t res[4] = {0, 0, 0, 0};
    // With no allowance the plain compare is enough, and its low four bits are the failing sockets
    // directly.
    if (m_page_err_allowed == 0) {
        uint16_t m = wide ? hw->DataCompareBuff16(reinterpret_cast<const uint16_t*>(data), words)
                          : hw->DataCompareBuff8(data, words);
        mask = static_cast<uint8_t>(m & 0xF);
    } else {
        // The counting compare fills res per socket: the top byte is the bit-error count and the
        // low 24 bits the position reached. 0x03000120 reads as 3 errors by position 288.
        uint16_t m = wide ? hw->DataCompareBuff16(reinterpret_cast<const uint16_t*>(data), words, m_page_err_allowed, res)
                          : hw->DataCompareBuff8(data, words, m_page_err_allowed, res);
        uint32_t counts[4];
        // Sockets the compare did not flag get a count of 0, which ProcessVerifyBitFail skips, so
        // their res values are not judged.
        for (int s = 0; s < 4; s++)
            counts[s] = ((m >> s) & 1) ? res[s] >> 24 : 0;
        mask = ProcessVerifyBitFail(b, p, 0, counts);
    }
    if (mask == 0)
        return OP_RESULT_OK;
    if (m_page_err_allowed != 0) {
        for (int s = 0; s < 4; s++)
            if ((mask >> s) & 1)
                PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", s,
                      static_cast<int>(res[s] >> 24), static_cast<int>(res[s] & 0xFFFFFF), static_cast<int>(b),
                      static_cast<int>(p));
    }
    if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, mask, DeviceAddrCompute(b, p), BusRead16(m_portAddr[PORT_CMP])))
        return OP_RESULT_VERIFY_FAIL;
    return OP_RESULT_OK;
}

// Compares a page whose data differs per socket. For each element it loads one expected value per
// socket, lets a single gang read compare them together, then counts the wrong bits of flagged
// sockets only. The verdict comes after the loop, so the block budget is charged once per page.
OP_RESULT_E StdNand::PageVerifySet(uint32_t b, uint32_t p, uint8_t* const data[4], uint32_t words)
{
    NANDHardwareAPI* hw = m_nand_api_p;
    SetCompareMask(m_data_cmp_mask);
    const bool wide = m_DataWidth != 8;
    // Serves twice: as the expected value for sockets without data, and as the bus-width mask when
    // bits are counted.
    const uint16_t erased = wide ? 0xFFFF : 0xFF;
    bus_addr_t lane[4];
    for (unsigned s = 0; s < 4; s++)
        lane[s] = hw->LaneRegAddr(s);
    const bus_addr_t mode_reg = hw->NandModeRegAddr();
    // The mode is saved once and written back after every compare, so per-socket compare is on
    // only around the gang read.
    const uint16_t mode = BusRead16(mode_reg);
    uint32_t counts[4] = {0, 0, 0, 0};
    // The value words lies outside the valid indexes and marks a socket that has not passed the
    // allowance.
    uint32_t over_at[4] = {words, words, words, words};
    for (uint32_t j = 0; j < words; j++) {
        uint16_t expected[4];
        for (unsigned s = 0; s < 4; s++) {
            expected[s] = erased;
            // On the 16-bit bus the first byte is the high half: 0x12, 0x34 is expected as 0x1234.
            if (data[s])
                expected[s] = wide ? static_cast<uint16_t>((data[s][2 * j] << 8) | data[s][2 * j + 1]) : data[s][j];
            BusWrite16(lane[s], expected[s]);
        }
        // Each socket is compared with its own lane value.
        BusWrite16(mode_reg, static_cast<uint16_t>(mode | NAND_MODE_PER_SKT_CMP));
        uint16_t m = static_cast<uint16_t>(BusRead16(m_portAddr[PORT_GANG]) & 0xF);
        BusWrite16(mode_reg, mode);
        for (unsigned s = 0; s < 4; s++)
            BusWrite16(lane[s], 0);
        if (m == 0)
            continue;
        for (unsigned s = 0; s < 4; s++) {
            // Sockets without data are not judged. Once a socket is past the allowance its verdict
            // is settled and counting stops, so the reported number can be lower than the page's
            // total.
            if (!((m >> s) & 1) || data[s] == 0 || counts[s] > m_page_err_allowed)
                continue;
            // The XOR leaves the differing bits: expected 0xFF against 0xFC gives 0x03, which adds
            // 2.
            counts[s] += BitCount(static_cast<uint32_t>(expected[s] ^ hw->DutDataGet(s)) & erased);
            if (counts[s] > m_page_err_allowed && over_at[s] == words)
                over_at[s] = j;
        }
    }
    // The whole page has been counted: judged and reported once.
    uint8_t mask = ProcessVerifyBitFail(b, p, 0, counts);
    if (mask == 0)
        return OP_RESULT_OK;
    uint32_t first = words;
    for (int s = 0; s < 4; s++) {
        if (!((mask >> s) & 1))
            continue;
        if (m_page_err_allowed != 0)
            PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", s,
                  static_cast<int>(counts[s]), static_cast<int>(over_at[s]), static_cast<int>(b), static_cast<int>(p));
        // The miscompare address points at the earliest element where a failing socket passed the
        // allowance.
        if (over_at[s] < first)
            first = over_at[s];
    }
    // A socket can fail on the block budget while still within the page allowance. No position was
    // recorded then, so the start of the page is reported.
    if (first == words)
        first = 0;
    if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, mask, DeviceAddrCompute(b, p) + first, 0))
        return OP_RESULT_VERIFY_FAIL;
    return OP_RESULT_OK;
}

// --- Verify -------------------------------------------------------------------

OP_RESULT_E StdNand::Verify(ImagePageInfo& win)
{
    SwitchToDie(0, 0);
    OP_RESULT_E r;
    switch (EngineFor(&win)) {
    case ENGINE_CPU: r = Verify_Std(win); break;
    case ENGINE_ZB: r = PV_ZB(win, AlgorithmTypes::DEV_OP_VERIFY); break;
    default: r = Verify_SM(win); break;
    }
    // The one-time-programmable entries are checked only after the main blocks verified.
    if (r == OP_RESULT_OK && m_otp_info_p)
        r = VerifyOTP(win);
    // ResetDevice stands first in the condition so that it runs after a failure too. Its own
    // failure replaces the result only when that was still good, so an earlier error or abort is
    // kept.
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_VERIFY_FAIL;
    return r;
}

OP_RESULT_E StdNand::Verify_Std(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    const uint32_t end = WindowEnd(win, VerifyBound());
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(win.blk_start), static_cast<int>(end));
    CeLow();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = win.blk_start; b < end && r == OP_RESULT_OK; b++) {
        if (!api->BlockSelectGet(1, b + m_blk_select_offset))
            continue;
        // The host's stop is polled once per selected block, so it takes effect at a block
        // boundary.
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        SetChipECC(QueryExpOnChipECCState(b));
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            // Failures inside a block, address failures included, leave here as a verify failure.
            if (VerifyBlock_Std(win, b, db) != OP_RESULT_OK)
                r = OP_RESULT_VERIFY_FAIL;
        }
    }
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_VERIFY_FAIL;
    return r;
}

OP_RESULT_E StdNand::VerifyBlock_Std(ImagePageInfo& win, uint32_t b, const uint32_t db[4])
{
    SetPageAllowance(b);
    uint32_t budget = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
    // This engine keeps no block budget, so a scheme that sets a real one, such as 100, is
    // refused. The scheme's -1 becomes 0xFFFFFFFF and passes.
    if (budget < 0x0FFFFFFFu) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile,
                                      "TotallyErrorBitsAllowedInBlock not supported on ZNI");
        return OP_RESULT_VERIFY_FAIL;
    }
    for (int s = 0; s < 4; s++)
        m_blk_err_left[s] = kNoLimit;
    const bool ecc = QueryExpOnChipECCState(b) != 0;
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t p = 0; p < m_PagesPerBlock && r == OP_RESULT_OK; p++) {
        uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsProgPerPageGet(b, p));
        // On-chip ECC blocks are compared over the main area only.
        if (ecc && words > m_MainWords)
            words = m_MainWords;
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
        // Bit s is set for a socket that takes part in this page. Zero means there is nothing to
        // compare, and the page is not even read.
        const uint8_t sockets = PageDataSockets(b, p, mode, data, win);
        if (sockets == 0)
            continue;
        const bool partial = sockets != 0xF;
        // Sockets that sit this page out are switched off before the read cycles, and switched
        // back on below even when the page failed, so the next page starts with the full set.
        if (partial)
            PageSocketsOff(sockets);
        if (!ReadPageCycles(b, db, p))
            r = OP_RESULT_ADDR_FAIL;
        else if (mode == BadBlockMgr::DATA_MODE_COMMON)
            r = PageVerifyGang(b, p, data[0], words);
        else
            r = PageVerifySet(b, p, data, words);
        if (partial)
            PageSocketsOn();
    }
    if (r == OP_RESULT_OK && (m_devparms.flags2 & 0x10) && ResetDie())
        r = OP_RESULT_VERIFY_FAIL;
    return r;
}

OP_RESULT_E StdNand::Verify_SM(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    NANDHardwareAPI* hw = m_nand_api_p;
    // A divisor of 2 on a 64-page block verifies pages 0 to 31 only. A divisor of 0 counts as 1,
    // which avoids dividing by zero.
    const uint32_t pages = m_PagesPerBlock / (m_verify_divisor ? m_verify_divisor : 1);
    const uint32_t end = WindowEnd(win, VerifyBound());
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(win.blk_start), static_cast<int>(end));
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (end <= win.blk_start)
        return OP_RESULT_OK;
    const uint32_t* info = api->OpInfoGet();
    // When programming already verified its pages, a separate verify operation has nothing left to
    // do and reports success.
    if (m_verify_after_prog && info && info[0] == HOST_OP_VERIFY) {
        dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return OP_RESULT_OK;
    }
    // The reset result is held back so that a host stop is reported as an abort even if the reset
    // failed as well.
    bool reset_failed = ResetDevice();
    if (api->SysEvtChk() != 0)
        return OP_RESULT_ABORTED;
    if (reset_failed)
        return OP_RESULT_VERIFY_FAIL;
    IdleGangRead();
    hw->SM_Clear();
    hw->SM_SetSwitchMask(2, 1);
    RestoreDataCompareMask();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = win.blk_start; b < end && r == OP_RESULT_OK; b++) {
        // The same selection as the CPU-driven engine, block offset included.
        if (!api->BlockSelectGet(1, b + m_blk_select_offset))
            continue;
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        // The switch mask is lifted while the CPU sets the on-chip ECC state, then set again for
        // the state machine.
        hw->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(b));
        hw->SM_SetSwitchMask(2, 1);
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (VerifyBlock_SM(win, b, db) != OP_RESULT_OK)
                r = OP_RESULT_VERIFY_FAIL;
        }
    }
    // Aborts and failures inside the loop also reach this point, so the switch mask is not left
    // set.
    hw->SM_ResetSwitchMask();
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_VERIFY_FAIL;
    return r;
}

// Runs as a two-stage pipeline over two buffers, with second choosing between them. While the
// state machine compares page n from one buffer, the address and data of page n + 1 go into the
// other; then the result of n is collected and n + 1 started. A result therefore always belongs to
// pending_page, not to the loop's current page.
OP_RESULT_E StdNand::VerifyBlock_SM(ImagePageInfo& win, uint32_t b, const uint32_t db[4])
{
    NANDHardwareAPI* hw = m_nand_api_p;
    SetPageAllowance(b);
    uint32_t budget = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
    // Each socket gets the full budget. The caller runs this method once per die, so the budget
    // starts afresh on each die.
    for (int s = 0; s < 4; s++)
        m_blk_err_left[s] = budget;
    const bool ecc = QueryExpOnChipECCState(b) != 0;
    const uint32_t pages = m_PagesPerBlock / (m_verify_divisor ? m_verify_divisor : 1);
    bool second = false;
    const bool first_form = true;
    bool pending = false;
    uint32_t pending_page = 0;
    OP_RESULT_E r = OP_RESULT_OK;

    // The result of the page compared last, with the allowances applied.
    auto collect = [&]() -> OP_RESULT_E {
        // Nothing is outstanding before the first compare or just after a CPU-compared page, and
        // that counts as success.
        if (!pending)
            return OP_RESULT_OK;
        pending = false;
        uint8_t mask = static_cast<uint8_t>(hw->SM_VerData_GetResult() & 0xFF);
        if (mask != 0)
            mask = ProcessVerifyBitFail(b, pending_page, mask, 0);
        if (mask == 0)
            return OP_RESULT_OK;
        dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(pending_page));
        if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, mask, DeviceAddrCompute(b, pending_page),
                        BusRead16(m_portAddr[PORT_CMP])))
            return OP_RESULT_VERIFY_FAIL;
        return OP_RESULT_OK;
    };

    for (uint32_t p = 0; p < pages && r == OP_RESULT_OK; p++) {
        uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsProgPerPageGet(b, p));
        // The whole page is still copied to the buffer below; with on-chip ECC only the compare is
        // cut down to the main area.
        uint32_t cmp_words = ecc && words > m_MainWords ? m_MainWords : words;
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
        const uint8_t sockets = PageDataSockets(b, p, mode, data, win);
        // A skipped page leaves an earlier compare pending. It is collected later under its own
        // page number.
        if (sockets == 0)
            continue;
        if (mode != BadBlockMgr::DATA_MODE_COMMON) {
            // The CPU compares this page: the state machine's page first.
            r = collect();
            if (r != OP_RESULT_OK)
                break;
            const bool partial = sockets != 0xF;
            if (partial)
                PageSocketsOff(sockets);
            // The CPU drives the bus for this page, so the state machine's switch mask is lifted
            // first and restored afterwards, whatever the result.
            hw->SM_ResetSwitchMask();
            if (!ReadPageCycles(b, db, p))
                r = OP_RESULT_ADDR_FAIL;
            else
                r = PageVerifySet(b, p, data, cmp_words);
            hw->SM_SetSwitchMask(2, 1);
            if (partial)
                PageSocketsOn();
            second = !second;
            continue;
        }
        uint32_t addr[5];
        GenerateDevAddr(db, p, addr);
        hw->SM_SetNandAddr(addr, second);
        // Words become bytes by bus width: 1056 words at 16 bits and 2112 at 8 bits are both 2112
        // bytes.
        hw->CopyData2BRAM(data[0], second, words * m_DataWidth / 8);
        // Collecting comes after loading, to overlap the two, but must come before the next
        // compare is started, which would otherwise overtake the pending result.
        r = collect();
        if (r != OP_RESULT_OK)
            break;
        RestoreDataCompareMask();
        hw->SM_DataCompareBuff8(cmp_words, second, first_form);
        pending = true;
        pending_page = p;
        second = !second;
    }
    // The last page started is still outstanding when the loop ends; without this its failure
    // would be lost.
    if (r == OP_RESULT_OK)
        r = collect();
    return r;
}

// --- Read ---------------------------------------------------------------------

OP_RESULT_E StdNand::Read(ImagePageInfo& win)
{
    FlashProgAPI* api = m_flash_api_p;
    // Bounded by the read block count whatever the operation, and unlike the verify loops it does
    // not ask for the block selection.
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(win.blk_start), static_cast<int>(end));
    m_read_done = true;
    SwitchToDie(0, 0);
    CeLow();
    const bool wide = m_DataWidth != 8;
    const bus_addr_t port = m_nand_api_p->SingleSktAddr();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = win.blk_start; b < end && r == OP_RESULT_OK; b++) {
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            for (uint32_t k = 0; k < m_PagesPerBlock; k++) {
                uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsReadPerPageGet(b, k));
                uint8_t* buf = 0;
                // buf is filled by reference. If it stays null the page has no destination and is
                // skipped without touching the device.
                m_bb_mgr_p->PageDataGetRead(b, k, buf, win);
                if (buf == 0)
                    continue;
                // A page that lands in the host's window must end inside it.
                const uint32_t bytes = words * m_DataWidth / 8;
                // end_data_p points at the last valid byte, hence the + 1: a buffer starting 99
                // bytes before it has room for 100. Buffers outside the window are not measured
                // here.
                if (win.beg_data_p && win.end_data_p && buf >= win.beg_data_p && buf <= win.end_data_p &&
                    static_cast<uint64_t>(win.end_data_p - buf) + 1 < bytes)
                    api->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
                // Access mode 1 is used for command and address cycles, and mode 2 while the data
                // is taken through the single-socket port. The pair is repeated for each page.
                api->SktAccessModeSet(1);
                if (!ReadPageCycles(b, db, k)) {
                    r = OP_RESULT_READ_FAIL;
                    break;
                }
                api->SktAccessModeSet(2);
                for (uint32_t w = 0; w < words; w++) {
                    uint16_t v = BusRead16(port);
                    if (wide) {
                        // The high byte is stored first, matching the order in which the verify
                        // paths build their expected words.
                        buf[2 * w] = static_cast<uint8_t>(v >> 8);
                        buf[2 * w + 1] = static_cast<uint8_t>(v);
                    } else {
                        buf[w] = static_cast<uint8_t>(v);
                    }
                }
            }
        }
    }
    if (r == OP_RESULT_OK && m_otp_info_p)
        r = ReadOTP(win);
    // A failed page leaves the loop in mode 1 and a good one in mode 2, so the mode is set
    // explicitly for the reset and then put back to 2.
    api->SktAccessModeSet(1);
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_READ_FAIL;
    api->SktAccessModeSet(2);
    // The new image is announced only after the blocks, the one-time-programmable entries and the
    // final reset have succeeded, so a partial read is not announced.
    if (r == OP_RESULT_OK)
        m_bb_mgr_p->NewImageDataNotify();
    return r;
}

// --- OTP ----------------------------------------------------------------------

OP_RESULT_E StdNand::VerifyOTP(ImagePageInfo& win)
{
    if (m_otp_info_p == 0)
        return OP_RESULT_OK;
    const bool wide = m_DataWidth != 8;
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t i = 0; i < m_otp_info_p->count && r == OP_RESULT_OK; i++) {
        const NAND_OTP_Entry& e = m_otp_info_p->entries[i];
        uint32_t off = 0;
        // Entries outside the window have no data here and are skipped; for the others off is
        // their place in the window's buffer.
        if (!OtpEntryInWindow(e, win, &off))
            continue;
        dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(e.sector));
        const uint8_t* data = win.beg_data_p + off;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(e.otp_block, sb, db, dies);
        // Counts bus elements, not bytes: 64 bytes are 32 compares on the 16-bit bus and 64 on the
        // 8-bit bus.
        const uint32_t elems = wide ? e.bytes / 2 : e.bytes;
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            CeLow();
            if (ResetDie()) {
                r = OP_RESULT_READ_FAIL;
                break;
            }
            CeLow();
            OtpAccessStart(e, db[0], 0x00, true);
            CeLow();
            m_flash_api_p->DelayCoarse(5);
            SetCompareMask(m_data_cmp_mask);
            const uint32_t page_addr = DeviceAddrCompute(e.otp_block, e.page);
            for (uint32_t j = 0; j < elems; j++) {
                // Each element's whole value: a word on the 16-bit bus.
                uint16_t expected = wide ? static_cast<uint16_t>((data[2 * j] << 8) | data[2 * j + 1]) : data[j];
                uint16_t m = CompareRead(expected);
                // No bit-error allowance applies to these entries: one differing bit is a
                // miscompare. If MisCompare returns true the loop carries on with the next
                // element.
                if (m != 0 &&
                    !MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<uint8_t>(m), page_addr + j, expected)) {
                    r = OP_RESULT_VERIFY_FAIL;
                    // Leaves only the element loop; the die and entry loops stop because r is no
                    // longer OP_RESULT_OK.
                    break;
                }
            }
        }
    }
    return r;
}

OP_RESULT_E StdNand::ReadOTP(ImagePageInfo& win)
{
    if (m_otp_info_p == 0)
        return OP_RESULT_OK;
    const bool wide = m_DataWidth != 8;
    const bus_addr_t port = m_nand_api_p->SingleSktAddr();
    OP_RESULT_E r = OP_RESULT_OK;
    bool first = true;
    for (uint32_t i = 0; i < m_otp_info_p->count && r == OP_RESULT_OK; i++) {
        const NAND_OTP_Entry& e = m_otp_info_p->entries[i];
        uint32_t off = 0;
        if (!OtpEntryInWindow(e, win, &off))
            continue;
        dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(e.sector));
        uint8_t* data = win.beg_data_p + off;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(e.otp_block, sb, db, dies);
        const uint32_t elems = wide ? e.bytes / 2 : e.bytes;
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            CeLow();
            if (ResetDie()) {
                r = OP_RESULT_READ_FAIL;
                break;
            }
            // The long delay is taken once per call, after the first successful die reset, and not
            // again for later dies or entries.
            if (first)
                m_flash_api_p->DelayFine(50000);
            first = false;
            CeLow();
            OtpAccessStart(e, db[0], 0x00, true);
            CeLow();
            m_flash_api_p->DelayCoarse(5);
            for (uint32_t j = 0; j < elems; j++) {
                uint16_t v = BusRead16(port);
                if (wide) {
                    data[2 * j] = static_cast<uint8_t>(v >> 8);
                    data[2 * j + 1] = static_cast<uint8_t>(v);
                } else {
                    data[j] = static_cast<uint8_t>(v);
                }
            }
        }
    }
    return r;
}
