// StdNand: erase, blank check and the free-page bookkeeping of program.
//
// Erase goes over every device block (blocks the scheme does not program
// whatever the host's erase selection) or, when the device or the scheme
// asks for it, over the translated image blocks. Blank check reads every
// page of the program bound's blocks and compares it with 0xFF, by CPU
// compare cycles or by the state machine against a page of 0xFF.
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_erase.cpp";


static const uint16_t kErased16 = 0xFFFF;

// --- Erase ------------------------------------------------------------------

int StdNand::Erase()
{
    SwitchToDie(0, 0);
    if ((m_devparms.flags3 & 0x1) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

OP_RESULT_E StdNand::EraseFullDevice()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::EraseFullDevice()\n");
    const uint32_t bound = m_bb_mgr_p->NumBlocksProgGet();
    CeHigh();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
        SwitchToDie(d, 0);
        for (uint32_t k = m_die_info[d].first_block; k <= m_die_info[d].last_block && r == OP_RESULT_OK; k++) {
            if (k < bound && !api->BlockSelectGet(0, k + m_blk_select_offset))
                continue;
            if (api->SysEvtChk() != 0) {
                r = OP_RESULT_ABORTED;
                break;
            }
            // With a scheme the factory bad blocks keep their marks: a
            // socket where the block is bad sits this block out.
            bool off[4] = {false, false, false, false};
            if (m_bb_type != 0) {
                for (int s = 0; s < 4; s++) {
                    uint32_t n = static_cast<uint32_t>(4 - s);
                    if (((m_PrimaryBadBlockInfo_p[k] >> s) & 1) && api->SocketStateGet(n) == 1) {
                        api->SocketStateSet(4, n);
                        off[s] = true;
                    }
                }
            }
            uint32_t db[4];
            BlockNumTranslate(k, 0, db, 0);
            const uint32_t dev[4] = {k, k, k, k};
            // A socket switched off for the block takes no part in its
            // status; the others' failures go to the host as usual.
            r = EraseBlock(k, db, dev);
            for (int s = 0; s < 4; s++)
                if (off[s])
                    api->SocketStateSet(1, static_cast<uint32_t>(4 - s));
        }
    }
    if (r == OP_RESULT_OK && (m_devparms.flags2 & 0x8) && ResetDevice())
        r = OP_RESULT_ERASE_FAIL;
    SwitchToDie(0, 0);
    return r;
}

OP_RESULT_E StdNand::EraseUsingBBM()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const uint32_t bound = m_bb_mgr_p->NumBlocksProgGet();
    CeLow();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = 0; b < bound && r == OP_RESULT_OK; b++) {
        if (!api->BlockSelectGet(0, b + m_blk_select_offset))
            continue;
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (EraseBlock(b, db, sb) != OP_RESULT_OK)
                r = OP_RESULT_ERASE_FAIL;
        }
    }
    if (r == OP_RESULT_OK && (m_devparms.flags2 & 0x8) && ResetDevice())
        r = OP_RESULT_ERASE_FAIL;
    return r;
}

OP_RESULT_E StdNand::EraseBlock(uint32_t b, const uint32_t die_blocks[4], const uint32_t dev_blocks[4])
{
    (void)dev_blocks;
    CePulse();
    if (BlkAddSet(0x60, false, b, die_blocks, 0, m_read_timeout, true))
        return OP_RESULT_ERASE_FAIL;
    CommandCycle(0xD0);
    IdleSpin(10);
    uint16_t mask = StatusPoll(static_cast<int32_t>(m_devparms.erase_poll_limit), 100);
    // Only sockets that took part in the erase can have failed it.
    mask = static_cast<uint16_t>(mask & theLM_Phapi.ActiveDUTMaskGet() & 0xF);
    if (mask != 0) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(b), static_cast<int>(die_blocks[0]), static_cast<int>(die_blocks[1]),
                  static_cast<int>(die_blocks[2]), static_cast<int>(die_blocks[3]));
        if (!MisCompare(AlgorithmTypes::DEV_OP_ERASE, static_cast<uint8_t>(mask), b << 12,
                        static_cast<uint16_t>(m_ready_bit | 0x80)))
            return OP_RESULT_ERASE_FAIL;
    }
    if (!(m_devparms.flags2 & 0x8) && ResetDie())
        return OP_RESULT_ERASE_FAIL;
    return OP_RESULT_OK;
}

// --- Blank check ------------------------------------------------------------

int StdNand::BlankCheck()
{
    SwitchToDie(0, 0);
    OP_RESULT_E r = CpuEngineForced() ? BlankCheck_Std() : BlankCheck_SM();
    if (r != OP_RESULT_OK)
        return r;
    if (m_otp_info_p) {
        r = BlankCheckOTP();
        if (r != OP_RESULT_OK)
            return r;
    }
    if (ResetDevice())
        return OP_RESULT_BLANK_FAIL;
    return OP_RESULT_OK;
}

// A window of one block on the algorithm's own buffer, for asking the
// scheme which sockets hold data in a block.
void StdNand::DisturbWindow(ImagePageInfo& w, uint8_t* buf)
{
    const uint32_t block_bytes = m_PageBytes * m_PagesPerBlock;
    memset(buf, 0xFF, block_bytes);
    memset(&w, 0, sizeof(w));
    w.beg_data_p = buf;
    w.end_data_p = buf + block_bytes - 1;
    w.blk_count = 1;
    w.src_type = 0;
    w.seek_pos = IMG_SEEK_USE_OFFSET;
}

// The scheme chooses per block which sockets are blank-checked: those it
// gives page 0 data. True when sockets were switched off for the block.
bool StdNand::DisturbSockets(ImagePageInfo& w, uint32_t b, bool* skip)
{
    *skip = false;
    uint64_t off = static_cast<uint64_t>(b) * m_PagesPerBlock * m_PageBytes;
    w.blk_start = b;
    w.img_offset_lo = static_cast<uint32_t>(off);
    w.img_offset_hi = static_cast<uint32_t>(off >> 32);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    uint8_t sockets = PageDataSockets(b, 0, mode, data, w);
    if (sockets == 0) {
        *skip = true;
        return false;
    }
    if (sockets == 0xF)
        return false;
    SetDutsState(sockets);
    return true;
}

// What both blank-check engines do at the start of block b: the host's
// selection (with the block offset), a user abort, the scheme's choice of
// sockets when it chooses them, and the translation into die blocks.
int StdNand::BlankBlockStart(uint32_t b, ImagePageInfo& w, bool disturb, bool* switched, uint32_t db[4],
                             uint32_t dies[4])
{
    *switched = false;
    if (!m_flash_api_p->BlockSelectGet(1, b + m_blk_select_offset))
        return BLANK_BLOCK_SKIP;
    if (m_flash_api_p->SysEvtChk() != 0)
        return BLANK_BLOCK_ABORT;
    if (disturb) {
        bool skip = false;
        *switched = DisturbSockets(w, b, &skip);
        if (skip)
            return BLANK_BLOCK_SKIP;
    }
    uint32_t sb[4];
    TranslateBlock(b, sb, db, dies);
    return BLANK_BLOCK_CHECK;
}

OP_RESULT_E StdNand::BlankCheck_Std()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::BlankCheck_Std()\n");
    const uint32_t bound = m_bb_mgr_p->NumBlocksProgGet();
    uint8_t* dbuf = 0;
    ImagePageInfo w;
    if (m_bb_mgr_p->BBMDisturbBlankCheck()) {
        dbuf = static_cast<uint8_t*>(api->MemAlloc(m_PageBytes * m_PagesPerBlock));
        if (dbuf == 0) {
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No Enough Memory!");
            return OP_RESULT_BLANK_FAIL;
        }
        DisturbWindow(w, dbuf);
    }
    CeLow();
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t b = 0; b < bound && r == OP_RESULT_OK; b++) {
        bool switched = false;
        uint32_t db[4], dies[4];
        int start = BlankBlockStart(b, w, dbuf != 0, &switched, db, dies);
        if (start == BLANK_BLOCK_SKIP)
            continue;
        if (start == BLANK_BLOCK_ABORT) {
            r = OP_RESULT_ABORTED;
            break;
        }
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            for (uint32_t p = 0; p < m_PagesPerBlock && r == OP_RESULT_OK; p++) {
                if (!ReadPageCycles(b, db, p)) {
                    r = OP_RESULT_BLANK_FAIL;
                    break;
                }
                SetCompareMask(m_data_cmp_mask);
                for (uint32_t i = 0; i < m_PageWords; i++) {
                    uint16_t m = CompareRead(kErased16);
                    if (m == 0)
                        continue;
                    if (!MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<uint8_t>(m),
                                    DeviceAddrCompute(b, p) + i, kErased16)) {
                        r = OP_RESULT_BLANK_FAIL;
                        break;
                    }
                }
            }
        }
        if (switched)
            SetDutsState(0xFF);
    }
    SetDutsState(0xFF);
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_BLANK_FAIL;
    if (dbuf)
        api->MemFree(dbuf);
    return r;
}

OP_RESULT_E StdNand::BlankCheck_SM()
{
    FlashProgAPI* api = m_flash_api_p;
    NANDHardwareAPI* hw = m_nand_api_p;
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const uint32_t bound = m_bb_mgr_p->NumBlocksProgGet();
    uint8_t* dbuf = 0;
    ImagePageInfo w;
    if (m_bb_mgr_p->BBMDisturbBlankCheck()) {
        dbuf = static_cast<uint8_t*>(api->MemAlloc(m_PageBytes * m_PagesPerBlock));
        if (dbuf == 0) {
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No Enough Memory!");
            return OP_RESULT_BLANK_FAIL;
        }
        DisturbWindow(w, dbuf);
    }
    const uint32_t pages = m_PagesPerBlock / (m_verify_divisor ? m_verify_divisor : 1);
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));
    OP_RESULT_E r = OP_RESULT_OK;
    bool reset_failed = ResetDevice();
    if (api->SysEvtChk() != 0)
        r = OP_RESULT_ABORTED;
    else if (reset_failed)
        r = OP_RESULT_BLANK_FAIL;
    if (r != OP_RESULT_OK) {
        if (dbuf)
            api->MemFree(dbuf);
        return r;
    }
    // The first page buffer holds an erased page for the whole check.
    IdleGangRead();
    hw->SM_Clear();
    hw->CopyData2BRAM(m_ff_page_p, false, m_PageBytes);
    hw->SM_SetSwitchMask(2, 1);
    RestoreDataCompareMask();
    for (uint32_t b = 0; b < bound && r == OP_RESULT_OK; b++) {
        // The same start as the CPU-driven engine, block offset included.
        bool switched = false;
        uint32_t db[4], dies[4];
        int start = BlankBlockStart(b, w, dbuf != 0, &switched, db, dies);
        if (start == BLANK_BLOCK_SKIP)
            continue;
        if (start == BLANK_BLOCK_ABORT) {
            r = OP_RESULT_ABORTED;
            break;
        }
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            for (uint32_t p = 0; p < pages; p++) {
                uint32_t addr[5];
                GenerateDevAddr(db, p, addr);
                hw->SM_SetNandAddr(addr, false);
                RestoreDataCompareMask();
                hw->SM_DataCompareBuff8(m_PageWords, false, true);
                uint8_t mask = static_cast<uint8_t>(hw->SM_VerData_GetResult() & 0xFF);
                if (mask == 0)
                    continue;
                dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(p));
                if (!MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, mask, DeviceAddrCompute(b, p), kErased16)) {
                    r = OP_RESULT_BLANK_FAIL;
                    break;
                }
            }
        }
        if (switched)
            SetDutsState(0xFF);
    }
    hw->SM_ResetSwitchMask();
    if (ResetDevice() && r == OP_RESULT_OK)
        r = OP_RESULT_BLANK_FAIL;
    if (dbuf)
        api->MemFree(dbuf);
    return r;
}

OP_RESULT_E StdNand::BlankCheckOTP()
{
    if (m_otp_info_p == 0)
        return OP_RESULT_OK;
    dbgprintf("StdNand::BlankCheckOTP()\n");
    OP_RESULT_E r = OP_RESULT_OK;
    for (uint32_t i = 0; i < m_otp_info_p->count && r == OP_RESULT_OK; i++) {
        const NAND_OTP_Entry& e = m_otp_info_p->entries[i];
        if (!m_force_otp_blank && !m_flash_api_p->BlockSelectGet(1, e.sector))
            continue;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(e.otp_block, sb, db, dies);
        const uint32_t words = m_DataWidth == 8 ? e.bytes : e.bytes / 2;
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            if (ResetDie()) {
                r = OP_RESULT_READ_FAIL;
                break;
            }
            CeLow();
            OtpAccessStart(e, db[0], 0x00, true);
            m_flash_api_p->DelayCoarse(5);
            SetCompareMask(m_data_cmp_mask);
            const uint32_t page_addr = DeviceAddrCompute(e.otp_block, e.page);
            for (uint32_t j = 0; j < words; j++) {
                uint16_t m = CompareRead(kErased16);
                if (m != 0 && !MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<uint8_t>(m), page_addr + j,
                                          kErased16)) {
                    r = OP_RESULT_BLANK_FAIL;
                    break;
                }
            }
        }
    }
    dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return r;
}

// --- Free pages ---------------------------------------------------------------
//
// m_pPageFreeStatus: one bit per image page, bit (block x pages + page), set
// when the page's image data is all 0xFF. m_pBlockLastFreeSpaceBgnPage: per
// image block a 16-bit page number (high byte first), the first page of the
// run of free pages that ends the block; all ones when the last page holds
// data.

uint16_t StdNand::LastFreeBgnPage(uint32_t b) const
{
    if (m_pBlockLastFreeSpaceBgnPage == 0 || b >= m_ImgBlocks)
        return 0xFFFF;
    return static_cast<uint16_t>((m_pBlockLastFreeSpaceBgnPage[2 * b] << 8) | m_pBlockLastFreeSpaceBgnPage[2 * b + 1]);
}

void StdNand::SetLastFreeBgnPage(uint32_t b, uint16_t page)
{
    if (m_pBlockLastFreeSpaceBgnPage == 0 || b >= m_ImgBlocks)
        return;
    m_pBlockLastFreeSpaceBgnPage[2 * b] = static_cast<uint8_t>(page >> 8);
    m_pBlockLastFreeSpaceBgnPage[2 * b + 1] = static_cast<uint8_t>(page);
}

void StdNand::FreePagesClear(uint32_t b)
{
    for (uint32_t p = 0; p < m_PagesPerBlock; p++) {
        uint32_t bit = b * m_PagesPerBlock + p;
        m_pPageFreeStatus[bit / 8] = static_cast<uint8_t>(m_pPageFreeStatus[bit / 8] & ~(1u << (bit % 8)));
    }
    SetLastFreeBgnPage(b, 0xFFFF);
}

// The pages are worked out from the window at hand every time: what an
// earlier job or another image found for the block must not decide which
// pages this one leaves out.
int StdNand::CheckBlockFreePages(ImagePageInfo& win, uint32_t b)
{
    if (!m_skip_free_pages && !m_skip_last_free_space)
        return 1;
    if (m_pPageFreeStatus == 0 || m_pBlockLastFreeSpaceBgnPage == 0 || b >= m_ImgBlocks)
        return 1;
    FreePagesClear(b);
    for (uint32_t p = 0; p < m_PagesPerBlock; p++) {
        uint32_t words = CheckedWords(m_bb_mgr_p->NumWordsProgPerPageGet(b, p));
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {0, 0, 0, 0};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, win);
        if (mode != BadBlockMgr::DATA_MODE_COMMON || data[0] == 0)
            continue;
        CheckPageFree(data[0], b, p, words);
    }
    if (m_skip_last_free_space) {
        for (uint32_t p = m_PagesPerBlock; p-- > 0;) {
            uint32_t bit = b * m_PagesPerBlock + p;
            if (!((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1))
                break;
            SetLastFreeBgnPage(b, static_cast<uint16_t>(p));
        }
    }
    return 1;
}
