// StdNand: Zip-Burst streaming.
//
// On a Zip-Burst FPGA the host streams the image into the FPGA's stream
// RAM and the state machine programs or compares each page straight from
// there; the CPU sends the addresses, keeps the stream RAM one page ahead
// of the state machine, collects the results and reports failing sockets.
//
// The stream of a window holds every page of its blocks in order, from the
// window's start position: page n of the window (block blk_start + n /
// pages, page n % pages) lies at stream bytes n x page bytes onward. After
// a seek the stream engine already holds the first 16 units of 512 bytes;
// further units are loaded on demand. The first pass over a window at a new
// start position drains every page of it through the stream engine, so
// that the host sees the whole image go by and can compute its CRC.
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_zb.cpp";


// What the stream engine holds right after a seek, and the second stream
// buffer's offset in the stream RAM.
static const uint32_t kZbPrefillBytes = 0x2000;
static const uint32_t kZbUnitBytes = 512;
static const uint8_t kPseudoFill = 0xDE;

int StdNand::ZB_Seek(uint64_t position, uint32_t& fill, uint32_t& required, uint32_t& stream_addr, uint32_t& units)
{
    FlashProgAPI* api = m_flash_api_p;
    NANDHardwareAPI* hw = m_nand_api_p;
    hw->SD_MassStorageWaitDone();
    uint64_t kind = 0, current = 0, aux = 0;
    api->ZBStreamCtrl(ZB_STREAM_QUERY, &kind, &current, &aux);
    if (kind != 1) {
        api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, 0);
        return 0;
    }
    if (current != position) {
        dbgprintf("StdNand::PV_ZB: runnning Seek\n");
        kind = 1;
        uint64_t pos = position;
        aux = 0;
        if (!api->ZBStreamCtrl(ZB_STREAM_SEEK, &kind, &pos, &aux)) {
            api->ExceptionThrow(EXC_STREAM_SEEK, __LINE__, kFile, 0);
            return 0;
        }
    }
    fill = kZbPrefillBytes;
    required = 0;
    stream_addr = 0;
    units = 0;
    if (hw->ZB_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += kZbPrefillBytes;
        required += kZbPrefillBytes;
        stream_addr += kZbPrefillBytes;
    }
    hw->SD_MassStorageWaitDone();
    hw->ZB_MassStorageSetAddrWrapMode(true);
    hw->ZB_MassStorageSetBRAMAddr(fill);
    return 1;
}

void StdNand::ZbLoadTo(ZbStream& st, uint32_t required)
{
    if (required <= st.fill)
        return;
    uint32_t units = (required - st.fill + kZbUnitBytes - 1) / kZbUnitBytes;
    if (units == 0) {
        m_flash_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: nNumPages_MS > 0");
        return;
    }
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad(static_cast<int>(units));
    st.fill += units * kZbUnitBytes;
    st.units += units;
}

// Before page n is used the stream must hold it, and, unless it is its
// block's last page, the page after it too.
void StdNand::ZbAccountPage(ZbStream& st, uint32_t n, uint32_t p)
{
    uint64_t need = static_cast<uint64_t>(st.base) + static_cast<uint64_t>(n + 1) * m_PageBytes;
    if (p + 1 < m_PagesPerBlock)
        need += m_PageBytes;
    if (need > 0xFFFFFFFFu)
        m_flash_api_p->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
    if (need > st.required)
        st.required = static_cast<uint32_t>(need);
    ZbLoadTo(st, st.required);
}

bool StdNand::ZbIsWindowPage(const ImagePageInfo& win, uint32_t b, uint32_t p, const uint8_t* data)
{
    if (win.beg_data_p == 0 || win.end_data_p == 0 || win.end_data_p < win.beg_data_p)
        return false;
    uint64_t page_off = (static_cast<uint64_t>(b) * m_PagesPerBlock + p) * m_PageBytes;
    uint64_t img_off = (static_cast<uint64_t>(win.img_offset_hi) << 32) | win.img_offset_lo;
    if (page_off < img_off)
        return false;
    uint64_t rel = page_off - img_off;
    uint64_t size = static_cast<uint64_t>(win.end_data_p - win.beg_data_p) + 1;
    if (rel + m_PageBytes > size)
        return false;
    return data == win.beg_data_p + rel;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& w, uint32_t b, uint32_t p)
{
    memset(&w, 0, sizeof(w));
    uint8_t* buf = static_cast<uint8_t*>(m_flash_api_p->MemAlloc(m_PageBytes));
    if (buf == 0) {
        m_flash_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: impi.beg_data_p != NULL");
        return 1;
    }
    memset(buf, kPseudoFill, m_PageBytes);
    uint64_t off = static_cast<uint64_t>(m_PageBytes) * (p + static_cast<uint64_t>(b) * m_PagesPerBlock);
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", static_cast<int>(b), static_cast<int>(p),
              static_cast<unsigned>(off));
    w.beg_data_p = buf;
    w.end_data_p = buf + m_PageBytes - 1;
    w.img_offset_lo = static_cast<uint32_t>(off);
    w.img_offset_hi = static_cast<uint32_t>(off >> 32);
    w.seek_pos = off;
    w.blk_start = b;
    w.blk_count = 1;
    w.src_type = IMG_SRC_ALGORITHM;
    w.host_f1 = 0;
    w.host_f2 = 1;
    w.host_f3 = 1;
    w.host_f4 = 1;
    w.host_f5 = 0;
    return 1;
}

// A scheme with per-socket data must build the whole page itself: image
// bytes it took from the window would not be the stream's.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& w)
{
    uint8_t* buf = w.beg_data_p;
    if (buf == 0)
        return;
    uint32_t head = 0, tail = 0;
    while (head < m_PageBytes && buf[head] == kPseudoFill)
        head++;
    while (tail < m_PageBytes && buf[m_PageBytes - 1 - tail] == kPseudoFill)
        tail++;
    m_flash_api_p->MemFree(buf);
    w.beg_data_p = 0;
    w.end_data_p = 0;
    if (head > 7)
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "ZB not compatible with this BBM\n");
    else if (tail > 8)
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, 0);
}

void StdNand::GetDutsValue(uint16_t values[4])
{
    for (int s = 0; s < 4; s++)
        values[s] = BusRead16(m_dut_data_reg[s]);
}

OP_RESULT_E StdNand::PV_ZB(ImagePageInfo& win, AlgorithmTypes::DEV_OP_E op)
{
    FlashProgAPI* api = m_flash_api_p;
    NANDHardwareAPI* hw = m_nand_api_p;
    OP_RESULT_E fail_code;
    const char* name;
    switch (op) {
    case AlgorithmTypes::DEV_OP_PROGRAM:
        fail_code = OP_RESULT_PROG_FAIL;
        name = "Program";
        break;
    case AlgorithmTypes::DEV_OP_VERIFY:
        fail_code = OP_RESULT_VERIFY_FAIL;
        name = "Verify ";
        break;
    case AlgorithmTypes::DEV_OP_BLANKCHECK:
        fail_code = OP_RESULT_VERIFY_FAIL;
        name = "Blank  ";
        break;
    default:
        api->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, 0);
        return OP_RESULT_VERIFY_FAIL;
    }
    const bool program = op == AlgorithmTypes::DEV_OP_PROGRAM;
    const uint32_t* info = api->OpInfoGet();
    const uint32_t bound = (info && info[0] == HOST_OP_READ_VERIFY) ? m_bb_mgr_p->NumBlocksReadGet()
                                                                     : m_bb_mgr_p->NumBlocksProgGet();
    const uint32_t start = win.blk_start;
    const uint32_t end = WindowEnd(win, bound);
    dbgprintf("StdNand::PV_ZB runs blk %d to %d\n", static_cast<int>(start), static_cast<int>(end));

    const uint64_t start_pos = win.seek_pos != IMG_SEEK_USE_OFFSET
                                   ? win.seek_pos
                                   : ((static_cast<uint64_t>(win.img_offset_hi) << 32) | win.img_offset_lo);
    const bool crc_pass = start_pos != m_zb_last_pos;
    ZbStream st;
    memset(&st, 0, sizeof(st));
    ZB_Seek(start_pos, st.fill, st.required, st.addr, st.units);
    st.base = st.required;

    OP_RESULT_E r = OP_RESULT_OK;
    const bool reset_failed = ResetDevice();
    CeLow();
    if (api->SysEvtChk() != 0)
        r = OP_RESULT_ABORTED;
    else if (reset_failed)
        r = fail_code;
    if (end > start)
        dbgprintf("StdNand::%s_ZB() blk %d to %d\n", name, static_cast<int>(start), static_cast<int>(end));
    hw->SM_Clear();
    hw->SM_SetInterleavedVerify(program && m_verify_after_prog);
    m_prog_pending = PROG_NONE;
    m_have_last_prog = false;

    const uint32_t pb = m_PageBytes;
    const uint32_t ppb = m_PagesPerBlock;
    const int32_t polls = static_cast<int32_t>(m_devparms.prog_poll_limit);
    const uint32_t total = end > start ? (end - start) * ppb : 0;
    uint32_t consumed = 0;   // pages of the window whose stream bytes are passed

    for (uint32_t b = start; b < end && r == OP_RESULT_OK; b++) {
        if (api->SysEvtChk() != 0) {
            r = OP_RESULT_ABORTED;
            break;
        }
        const uint32_t n0 = (b - start) * ppb;
        if (!api->BlockSelectGet(1, b + m_blk_select_offset)) {
            // The stream carries the block all the same: its pages are
            // passed over so that the next block gets its own data.
            for (uint32_t p = 0; p < ppb; p++) {
                ZbAccountPage(st, n0 + p, p);
                st.addr += pb;
                consumed++;
            }
            continue;
        }
        const uint8_t ecc = QueryExpOnChipECCState(b);
        // Compares, and programs with interleaved verify, forgive bit errors
        // within the page allowance and the block budget.
        if (!program || m_verify_after_prog) {
            SetPageAllowance(b);
            uint32_t budget = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
            for (int s = 0; s < 4; s++)
                m_blk_err_left[s] = budget;
        }
        const uint32_t cmp_words = (!program && ecc) ? m_MainWords : m_PageWords;
        uint32_t sb[4], db[4], dies[4];
        TranslateBlock(b, sb, db, dies);
        SetChipECC(ecc);
        for (uint32_t d = 0; d < m_die_count && r == OP_RESULT_OK; d++) {
            if (!EnterDie(d, dies))
                continue;
            IdleGangRead();
            hw->SM_SetSwitchMask(2, 0);
            RestoreDataCompareMask();
            bool second = false;
            const bool first_form = true;
            bool pending = false;
            uint32_t pending_page = 0;

            // The result of the page started last. The host's "stop" ends
            // the window also during the first pass; the rest of the stream
            // is drained below.
            auto collect = [&](bool final) {
                if (!pending)
                    return;
                pending = false;
                uint32_t mask = program ? hw->SM_ProgData_GetResult() : hw->SM_VerData_GetResult();
                if (mask != 0 && (!program || m_verify_after_prog))
                    mask = ProcessVerifyBitFail(b, pending_page, static_cast<uint8_t>(mask), 0);
                mask &= 0xFF;
                if (mask == 0)
                    return;
                dbgprintf(final ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n",
                          static_cast<int>(b), static_cast<int>(pending_page));
                if (!api->SocketFailReport(op, mask, DeviceAddrCompute(b, pending_page), 0))
                    r = fail_code;
            };

            for (uint32_t p = 0; p < ppb && r == OP_RESULT_OK; p++) {
                ZbAccountPage(st, n0 + p, p);
                uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
                if (words != m_PageWords)
                    api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "ZB des not support  partial page yet\n");
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                uint8_t* data[4] = {0, 0, 0, 0};
                m_bb_mgr_p->PageDataGet(b, p, mode, data, win);
                if (mode == BadBlockMgr::DATA_MODE_COMMON) {
                    // The state machine takes the page from the stream: the
                    // scheme's data must be the image page itself.
                    if (data[0] && !ZbIsWindowPage(win, b, p, data[0])) {
                        dbgprintf("This special BBM might can't run with ZB\n");
                        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "buf_p != data_pp[0]");
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
                    ImagePageInfo pw;
                    CreatePseudoImagePageInfo(pw, b, p);
                    BadBlockMgr::DATA_MODE_E pmode = BadBlockMgr::DATA_MODE_COMMON;
                    uint8_t* pdata[4] = {0, 0, 0, 0};
                    m_bb_mgr_p->PageDataGet(b, p, pmode, pdata, pw);
                    DestroyPseudoImagePageInfo(pw);
                    // The page goes out with the scheme's own pointers for
                    // the real window, asked afresh after the check.
                    mode = BadBlockMgr::DATA_MODE_COMMON;
                    for (int s = 0; s < 4; s++)
                        data[s] = 0;
                    m_bb_mgr_p->PageDataGet(b, p, mode, data, win);
                } else {
                    api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, 0);
                }
                const uint8_t sockets = static_cast<uint8_t>(CheckDutlife(mode, data) & 0xF);
                uint32_t addr[5];
                GenerateDevAddr(db, p, addr);
                hw->SM_SetNandAddr(addr, second);
                collect(false);
                if (r != OP_RESULT_OK)
                    break;
                if (sockets != 0 && mode == BadBlockMgr::DATA_MODE_COMMON) {
                    RestoreDataCompareMask();
                    hw->ZB_StartOp(op, cmp_words, st.addr, first_form, crc_pass, second);
                    pending = true;
                    pending_page = p;
                    if (program) {
                        m_have_last_prog = true;
                        m_last_prog_block = b;
                        m_last_prog_page = p;
                    }
                } else if (sockets != 0) {
                    const bool partial = sockets != 0xF;
                    if (partial)
                        PageSocketsOff(sockets);
                    hw->SM_ResetSwitchMask();
                    if (program) {
                        if (BlkAddSet(0x80, false, b, db, p, polls, false)) {
                            r = fail_code;
                        } else {
                            PageProgramSet(data, m_PageWords);
                            CommandCycle(0x10);
                            IdleSpin(10);
                            NoteProgrammed(PROG_BY_CPU, b, p);
                            if (GetProgResult(b, db, p) != OP_RESULT_OK)
                                r = fail_code;
                        }
                    } else if (op == AlgorithmTypes::DEV_OP_VERIFY) {
                        if (!ReadPageCycles(b, db, p) || PageVerifySet(b, p, data, cmp_words) != OP_RESULT_OK)
                            r = fail_code;
                    }
                    hw->SM_SetSwitchMask(2, 0);
                    if (partial)
                        PageSocketsOn();
                }
                st.addr += pb;
                consumed++;
                second = !second;
            }
            if (r == OP_RESULT_OK)
                collect(true);
            hw->SM_ResetSwitchMask();
        }
    }

    if (crc_pass && consumed < total) {
        dbgprintf("StdNand::%s_ZB() blk %d to %d - Calc CRC\n", name, static_cast<int>(start + consumed / ppb),
                  static_cast<int>(end));
        // The drained pages land in the algorithm's own page: the host's
        // window is not the algorithm's to write.
        uint8_t* page = static_cast<uint8_t*>(CheckedAlloc(pb, "the stream drain page"));
        for (uint32_t n = consumed; n < total; n++) {
            const uint32_t p = n % ppb;
            ZbAccountPage(st, n, p);
            hw->ZB_CopyBRAMBuffer(page, pb, st.addr, true);
            st.addr += pb;
            if (p + 1 == ppb && st.fill != st.required) {
                api->MemFree(page);
                api->ExceptionThrow(EXC_ASSERT, __LINE__, kFile,
                                    "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            }
        }
        consumed = total;
        api->MemFree(page);
    }

    hw->SD_MassStorageWaitDone();
    hw->ZB_MassStorageSetAddrWrapMode(false);
    hw->SD_MassStorageSetNumPages(16);
    hw->SM_ResetSwitchMask();
    m_zb_last_pos = start_pos;
    if (st.units != 0) {
        uint64_t kind = 1;
        uint64_t pos = start_pos + static_cast<uint64_t>(st.units) * kZbUnitBytes;
        uint64_t aux = 0;
        api->ZBStreamCtrl(ZB_STREAM_POSITION, &kind, &pos, &aux);
    }
    if (r == OP_RESULT_OK && program)
        r = ProgStatusCheck();
    if (ResetDevice() && r == OP_RESULT_OK)
        r = fail_code;
    return r;
}
