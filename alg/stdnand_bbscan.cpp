// StdNand: the bad-block scan and the marking of bad blocks.
//
// After every power-up (and again at power-down) each block's mark pages
// are read on all sockets at once; a socket whose value at the mark
// position is not erased has the block bad. One byte per device block
// records it: bit s set = bad on socket index s.
#include <stdio.h>
#include <string.h>

#include "BBmarkMap.h"
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_bbscan.cpp";


int StdNand::s_bb_mark_pages = -1;

// Socket bits whose compare failed, as seen by the caller.
static inline uint8_t Low4(uint16_t v) { return static_cast<uint8_t>(v & 0xF); }

bool StdNand::SafetyIdCheck(uint32_t block, bool pulse_ce, bool* stop)
{
    *stop = false;
    if (m_safety_id_check_off)
        return true;
    if (pulse_ce && (m_devparms.flags1 & 0x20000))
        CePulse();
    IdReadStart(true);
    SetCompareMask(m_data_cmp_mask);
    uint16_t expected = m_devparms.maker_id;
    uint8_t f = Low4(CompareRead(expected));
    if (f == 0) {
        expected = m_devparms.device_id;
        f = Low4(CompareRead(expected));
    }
    if (f == 0)
        return true;
    char prefix[96];
    snprintf(prefix, sizeof(prefix), "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
             static_cast<int>(block));
    PostSocketList(prefix, f);
    if (!MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, f, 0, expected))
        *stop = true;
    return false;
}

int StdNand::GetBBMarkPages(int)
{
    uint32_t bits = (m_devparms.flags3 >> 4) & 0x7;
    if (bits == 0)
        return 2;
    if (s_bb_mark_pages < 0)
        s_bb_mark_pages = ((bits & 4) ? 1 : 0) + ((bits & 2) ? 1 : 0) + ((bits & 1) ? 1 : 0);
    return s_bb_mark_pages;
}

int StdNand::GetRealBBMarkPage(int block, int j)
{
    uint32_t bits = (m_devparms.flags3 >> 4) & 0x7;
    int P = static_cast<int>(m_PagesPerBlock);
    if (bits == 0)
        return j;
    if ((bits & 4) && j == 0)
        return 0;
    if ((bits & 1) && j == GetBBMarkPages(block) - 1)
        return P - 1;
    if (bits & 2)
        return P - 2;
    return j;
}

bool StdNand::IsBlockBad(uint32_t socket, uint32_t block)
{
    if (block >= m_DevBlocks) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    return (m_PrimaryBadBlockInfo_p[block] >> socket) & 1;
}

namespace {

// The mark values of the page whose read is under way: one compare read of
// the gang port per value, against the erased value (or the special flag)
// on the compare port, under the mask of the entry's code.
class BusMarkSource : public BBmarkValueSource {
public:
    BusMarkSource(bus_addr_t gang, bus_addr_t mask_reg, bool flag_mode, uint8_t active)
        : m_gang(gang), m_mask_reg(mask_reg), m_flag_mode(flag_mode), m_active(active)
    {
    }
    uint8_t NextMarked(uint16_t code) override
    {
        uint16_t compared = BBmarkComparedBits(code);
        if (compared != 0)
            BusWrite16(m_mask_reg, static_cast<uint16_t>(~compared));
        uint8_t differ = static_cast<uint8_t>(BusRead16(m_gang) & 0xF);
        // In flag mode a value equal to the flag is the mark, and only the
        // sockets that take part can be marked.
        if (m_flag_mode)
            return static_cast<uint8_t>(~differ & 0xF & m_active);
        return differ;
    }

private:
    bus_addr_t m_gang;
    bus_addr_t m_mask_reg;
    bool m_flag_mode;
    uint8_t m_active;
};

}  // namespace

uint16_t StdNand::SpecialBBmarkCompare(const uint16_t* map)
{
    FlashProgAPI* api = m_flash_api_p;
    uint16_t saved_mask = BusRead16(m_portAddr[PORT_MASK]);
    uint32_t v = 0;
    bool flag_mode = api->SFValueGet("Bad Block Flag Type", &v) && v != 0;
    uint8_t active = 0;
    if (flag_mode) {
        uint32_t flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag))
            api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "Cannot find Special BB mark");
        BusWrite16(m_portAddr[PORT_CMP], static_cast<uint16_t>(flag));
        for (int s = 0; s < 4; s++)
            if (api->SocketStateGet(static_cast<uint32_t>(4 - s)) == 1)
                active = static_cast<uint8_t>(active | (1u << s));
    }
    // A map without an end entry is never read past one entry per spare value.
    BusMarkSource source(m_portAddr[PORT_GANG], m_portAddr[PORT_MASK], flag_mode, active);
    uint16_t result = SpecialBBmarkDecode(map, m_SpareWords, source);
    SetCompareMask(saved_mask);
    return result;
}

// Reads the mark of page p of block b: the compare result of the mark
// position on every socket.
uint16_t StdNand::ReadMark(uint32_t block, const uint32_t db[4], int page, bool* stop, bool* exit_now)
{
    *stop = false;
    *exit_now = false;
    bool has_map = m_bb_mgr_p->HasSpecialBBmark() != 0;
    const uint16_t* map = has_map ? m_bb_mgr_p->GetSpecialBBmark() : 0;
    bool small16 = m_DataWidth == 16 && m_MainWords < 1024;
    if (!map && small16)
        map = m_bbmark_16bit_smallpage;
    uint32_t column = map ? 0 : m_BadBlkmarkOffset;
    if (TwoStepRead())
        column += m_MainWords;
    if (m_devparms.flags2 & 0x40) {
        CePulse();
        CommandCycle(0xFF);
        if (BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true)) {
            *exit_now = true;
            return 0;
        }
    }
    if (AddressCycleCount() == 0)
        return 0;
    uint32_t rows[4];
    for (int s = 0; s < 4; s++)
        rows[s] = db[s] * m_PagesPerBlock + static_cast<uint16_t>(page);
    if (TwoStepRead()) {
        CommandCycle(0x00);
        if (m_devparms.flags1 & 0x10000)
            CePulse();
        AddressCycles(rows, column, false, true);
        CommandCycle(0x30);
    } else {
        CommandCycle(0x50);
        if (m_devparms.flags1 & 0x10000)
            CePulse();
        AddressCycles(rows, column, false, true);
    }
    if (BusyWait(m_read_timeout, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(db[0], static_cast<uint32_t>(page)), true)) {
        *stop = true;
        return 0;
    }
    IdleSpin(10);
    if (TwoStepRead()) {
        CommandCycle(0x00);
        if (m_devparms.flags1 & 0x10)
            CommandCycle(0x30);
    } else {
        CommandCycle(0x50);
    }
    uint16_t mask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        mask = m_host_word_order ? 0xFF00 : 0x00FF;
    SetCompareMask(mask);
    BusWrite16(m_portAddr[PORT_CMP], 0xFFFF);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    uint16_t v;
    if (map)
        v = SpecialBBmarkCompare(map);
    else
        v = Low4(BusRead16(m_portAddr[PORT_GANG]));
    SetCompareMask(m_data_cmp_mask);
    (void)block;
    return v;
}

int StdNand::MarkScan(uint8_t* info, int* skip_count)
{
    int result = 0;
    for (uint32_t d = 0; d < m_die_count; d++) {
        SwitchToDie(d, 0);
        for (uint32_t b = m_die_info[d].first_block; b <= m_die_info[d].last_block; b++) {
            bool skip_id = (m_devparms.flags3 & 0x2) && *skip_count != 0;
            if (skip_id) {
                *skip_count = 0;
            } else {
                bool stop = false;
                SafetyIdCheck(b, false, &stop);
                if (stop)
                    return -1;
            }
            uint32_t db[4];
            BlockNumTranslate(b, 0, db, 0);
            uint8_t M = 0;
            int pages = GetBBMarkPages(static_cast<int>(b));
            for (int j = 0; j < pages; j++) {
                int p = GetRealBBMarkPage(static_cast<int>(b), j);
                bool stop = false, exit_now = false;
                uint16_t v = ReadMark(b, db, p, &stop, &exit_now);
                if (exit_now)
                    return -1;
                if (stop) {
                    result = 1;
                    break;
                }
                if (v != 0) {
                    (*skip_count)++;
                    for (int s = 0; s < 4; s++) {
                        if (!(v & (1u << s)))
                            continue;
                        uint16_t val = BusRead16(m_dut_data_reg[s]);
                        if (m_DataWidth == 8)
                            val &= 0xFF;
                        if (val != 0)
                            dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", val,
                                      static_cast<int>(b), p, s + 1);
                    }
                }
                M = static_cast<uint8_t>(M | v);
            }
            if (m_fill00_initial_bb) {
                uint8_t* zero = static_cast<uint8_t*>(CheckedAlloc(m_PageBytes, "the zero page buffer"));
                memset(zero, 0, m_PageBytes);
                if (M != 0) {
                    for (int s = 0; s < 4; s++) {
                        if (!(M & (1u << s)))
                            continue;
                        for (int j = 0; j < pages; j++)
                            PageProgramDut(s, b, db, GetRealBBMarkPage(static_cast<int>(b), j), zero, m_PageWords);
                    }
                }
                m_flash_api_p->MemFree(zero);
            }
            info[b] = M;
        }
        SetDutsState(0xFF);
    }
    return result;
}

bool StdNand::PageRead(uint32_t block, const uint32_t db[4], int page, bool table)
{
    uint32_t p = static_cast<uint32_t>(page);
    if (TwoStepRead()) {
        if (BlkAddSet(0x00, false, block, db, p, m_read_timeout, false)) {
            dbgprintf("%sBlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
                      table ? "BBMARK_TABLE " : "");
            return false;
        }
        CommandCycle(0x30);
        if (BusyWait(m_read_timeout, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(block, p), true)) {
            dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return false;
        }
        CommandCycle(0x00);
        IdleSpin(10);
        return true;
    }
    if (BlkAddSet(0x00, true, block, db, p, m_read_timeout, false)) {
        if (table)
            dbgprintf("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n");
        else
            dbgprintf("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
        return false;
    }
    return true;
}

void StdNand::TableScan()
{
    FlashProgAPI* api = m_flash_api_p;
    uint16_t* buf[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; s++) {
        buf[s] = static_cast<uint16_t*>(api->MemAlloc(m_PageWords * 2));
        if (buf[s] == 0) {
            for (int k = 0; k < s; k++)
                api->MemFree(buf[k]);
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No enough memory allocated\n");
            return;
        }
    }
    uint32_t limit = m_PagesPerBlock * m_DevBlocks;
    for (int i = 0; static_cast<uint32_t>(i) < limit && i < m_bb_mgr_p->BB_TableGetNumPages(); i++) {
        int b = 0, p = 0;
        m_bb_mgr_p->BB_TableQueryPage(i, b, p);
        if (b < 0 || static_cast<uint32_t>(b) >= m_DevBlocks || p < 0 || static_cast<uint32_t>(p) >= m_PagesPerBlock)
            break;
        uint32_t db[4], dies[4];
        BlockNumTranslate(static_cast<uint32_t>(b), 0, db, dies);
        SwitchToDie(dies[0], 0);
        bool stop = false;
        SafetyIdCheck(static_cast<uint32_t>(b), false, &stop);
        if (stop)
            break;
        SwitchToDie(dies[0], 0);
        if (!PageRead(static_cast<uint32_t>(b), db, p, true))
            break;
        // Each socket's page is kept as bytes in bus order, bus word w in
        // bytes 2w (high) and 2w + 1 (low), whatever the controller's byte
        // order: the scheme copies them with BBTable_Flexmemcpy as they
        // stand. On an 8-bit bus the byte read is the low one.
        for (uint32_t w = 0; w < m_PageWords; w++) {
            m_nand_api_p->SetDataPins(0xFFFF, true);
            BusRead16(m_portAddr[PORT_GANG]);
            for (int s = 0; s < 4; s++) {
                uint16_t v = BusRead16(m_dut_data_reg[s]);
                uint8_t* bytes = reinterpret_cast<uint8_t*>(buf[s]);
                bytes[2 * w] = static_cast<uint8_t>(v >> 8);
                bytes[2 * w + 1] = static_cast<uint8_t>(v);
            }
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(i, buf) == 0)
            break;
    }
    for (int s = 0; s < 4; s++)
        api->MemFree(buf[s]);
}

void StdNand::PageCheckScan(int* skip_count)
{
    FlashProgAPI* api = m_flash_api_p;
    uint16_t* expect = static_cast<uint16_t*>(api->MemAlloc(m_PageWords * 2));
    if (!expect)
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "NO enough memory for pcompdata\n");
    uint16_t* masks = static_cast<uint16_t*>(api->MemAlloc(m_PageWords * 2));
    if (!masks) {
        api->MemFree(expect);
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "NO enough memory for pcompmask\n");
    }
    uint16_t* results = static_cast<uint16_t*>(api->MemAlloc(m_PageWords * 2));
    if (!results) {
        api->MemFree(expect);
        api->MemFree(masks);
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "NO enough memory for pcompresult\n");
    }
    memset(expect, 0xFF, m_PageWords * 2);
    memset(masks, 0, m_PageWords * 2);
    bool go_on = true;
    for (uint32_t d = 0; d < m_die_count && go_on; d++) {
        SwitchToDie(d, 0);
        for (uint32_t b = m_die_info[d].first_block; b <= m_die_info[d].last_block && go_on; b++) {
            bool skip_id = (m_devparms.flags3 & 0x2) && *skip_count != 0;
            if (skip_id) {
                *skip_count = 0;
            } else {
                bool stop = false;
                SafetyIdCheck(b, true, &stop);
                if (stop) {
                    go_on = false;
                    break;
                }
            }
            uint32_t db[4];
            BlockNumTranslate(b, 0, db, 0);
            for (int j = 0; static_cast<uint32_t>(j) < m_PagesPerBlock &&
                            j < m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
                 j++) {
                int p = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), p, expect, masks);
                if (p < 0 || static_cast<uint32_t>(p) >= m_PagesPerBlock)
                    break;
                if (!PageRead(b, db, p, false))
                    break;
                for (uint32_t w = 0; w < m_PageWords; w++) {
                    SetCompareMask(masks[w]);
                    BusWrite16(m_portAddr[PORT_CMP], expect[w]);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    results[w] = BusRead16(m_portAddr[PORT_GANG]);
                }
                int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results);
                if (r & 0xFF)
                    (*skip_count)++;
                // Once every active socket is decided, the block's other
                // pages are not read; the scan goes on with the next block.
                uint8_t decided = static_cast<uint8_t>((r >> 8) & 0xF);
                uint8_t active = static_cast<uint8_t>(theLM_Phapi.ActiveDUTMaskGet() & 0xF);
                if (active != 0 && (decided & active) == active)
                    break;
            }
        }
    }
    SetCompareMask(m_data_cmp_mask);
    api->MemFree(expect);
    api->MemFree(masks);
    api->MemFree(results);
}

int StdNand::BadBlockMemUpdate(uint8_t* info)
{
    FlashProgAPI* api = m_flash_api_p;
    int result = 0;
    int skip_count = 0;
    m_host_word_order = api->HostFlagGet(HOST_FLAG_WORD_ORDER);
    api->BBScanModeSet(false);
    IdleSpin(5000);
    if (ResetDevice()) {
        result = 1;
        goto done;
    }
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();
    if (m_bb_detection != 0) {
        CeLow();
        if (m_bb_mark_style == 2)
            TableScan();
        else if (m_bb_mark_style == 1)
            PageCheckScan(&skip_count);
    }
    if (m_bb_detection != 0 && m_bb_mark_style != 0) {
        if ((theLM_Phapi.ActiveDUTMaskGet() & 0xFF) == 0) {
            dbgprintf("No active sockets left!\n");
            result = 1;
            goto done;
        }
        if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
            dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            goto after_scan;
        }
        if (m_bb_detection > 1) {
            api->EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice()) {
                result = 1;
                goto done;
            }
        } else {
            api->EvtLogPost("BB mark style As error met\n");
            MisCompare(AlgorithmTypes::DEV_OP_BBDETECT, static_cast<uint8_t>(theLM_Phapi.ActiveDUTMaskGet() & 0xF), 0, 0);
            result = 1;
            goto done;
        }
    }
    CeLow();
    {
        int r = MarkScan(info, &skip_count);
        if (r < 0) {
            result = 1;
            goto done;
        }
        if (r > 0)
            result = 1;
    }
after_scan:
    if (ResetDevice())
        result = 1;
done:
    SetCompareMask(m_data_cmp_mask);
    api->BBScanModeSet(true);
    return result;
}

void StdNand::AddNewBadBlocksToTable(uint8_t* info)
{
    uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; s++) {
        if (!((active >> s) & 1) || m_new_bb_list[s] == 0)
            continue;
        for (int k = 0; k < m_new_bb_count[s]; k++) {
            uint32_t b = m_new_bb_list[s][k];
            if (b >= m_DevBlocks) {
                m_flash_api_p->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
                return;
            }
            info[b] = static_cast<uint8_t>(info[b] | (1u << s));
        }
    }
}

void StdNand::WriteNewBadBlocks()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice())
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling ResetDie");
    uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; s++) {
        if (!((active >> s) & 1) || m_new_bb_list[s] == 0)
            continue;
        for (int k = 0; k < m_new_bb_count[s]; k++) {
            uint32_t b = m_new_bb_list[s][k];
            if (b >= m_DevBlocks) {
                api->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
                return;
            }
            if (m_initial_bb_info && ((m_initial_bb_info[b] >> s) & 1))
                continue;
            dbgprintf("DUT%d-%d, ", s, static_cast<int>(b));
            uint32_t db[4], dies[4];
            BlockNumTranslate(b, 0, db, dies);
            for (uint32_t d = 0; d < m_die_count; d++) {
                if (!EnterDie(d, dies))
                    continue;
                for (int p = 0; p < m_mark_page_count && static_cast<uint32_t>(p) < m_PagesPerBlock; p++) {
                    bool off[4];
                    CeHigh();
                    DisableAllDutsExcept(s, off);
                    CeLow();
                    if (!BlkAddSet(0x80, false, b, db, static_cast<uint32_t>(p),
                                   static_cast<int32_t>(m_devparms.prog_poll_limit), false)) {
                        PageProgramGang(m_mark_page_buf, m_PageWords);
                        CommandCycle(0x10);
                        IdleSpin(10);
                        BusyWait(static_cast<int32_t>(m_devparms.prog_poll_limit), AlgorithmTypes::DEV_OP_PROGRAM,
                                 (b << 12) | static_cast<uint32_t>(p), true);
                    }
                    CeHigh();
                    EnableDutsExcept(s, off);
                    CeLow();
                }
            }
        }
    }
    dbgprintf("\n");
    if (ResetDevice())
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock()
{
    uint8_t* zero = static_cast<uint8_t*>(CheckedAlloc(m_PageBytes, "the zero page buffer"));
    memset(zero, 0, m_PageBytes);
    for (uint32_t d = 0; d < m_die_count; d++) {
        SwitchToDie(d, 0);
        for (uint32_t b = m_die_info[d].first_block; b <= m_die_info[d].last_block; b++) {
            uint8_t bad = m_PrimaryBadBlockInfo_p[b];
            if (bad == 0)
                continue;
            uint32_t db[4];
            BlockNumTranslate(b, 0, db, 0);
            if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
                // The erase reaches only the sockets where the block is bad,
                // and the fill waits for it to finish.
                bool off[4] = {false, false, false, false};
                for (int s = 0; s < 4; s++) {
                    uint32_t n = static_cast<uint32_t>(4 - s);
                    if (!((bad >> s) & 1) && m_flash_api_p->SocketStateGet(n) == 1) {
                        m_flash_api_p->SocketStateSet(4, n);
                        off[s] = true;
                    }
                }
                if (!BlkAddSet(0x60, false, b, db, 0, m_read_timeout, true)) {
                    CommandCycle(0xD0);
                    IdleSpin(100);
                    BusyWait(static_cast<int32_t>(m_devparms.erase_poll_limit), AlgorithmTypes::DEV_OP_ERASE,
                             DeviceAddrCompute(b, 0), false);
                }
                EnableDutsExcept(-1, off);
            }
            for (int s = 0; s < 4; s++) {
                if (!IsBlockBad(static_cast<uint32_t>(s), b))
                    continue;
                for (int p = 0; p < 2; p++) {
                    PageProgramDut(s, b, db, p, zero, m_PageWords);
                    CePulse();
                }
            }
        }
    }
    m_flash_api_p->MemFree(zero);
}

void StdNand::MarkBadBlock()
{
    // A large page: 2048 main bytes (1024 words on this 16-bit bus), with room
    // for the four marks in its 64-byte spare area.
    if (m_MainWords * m_DataWidth / 8 != 2048 || m_PageBytes < 2102)
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "MarkBadBlock() can only run with large page device!");
    uint8_t* buf = static_cast<uint8_t*>(CheckedAlloc(m_PageBytes, "the mark pattern buffer"));
    memset(buf, 0xFF, m_PageBytes);
    buf[2053] = buf[2069] = buf[2085] = buf[2101] = 0x00;
    for (uint32_t d = 0; d < m_die_count; d++) {
        SwitchToDie(d, 0);
        for (uint32_t b = m_die_info[d].first_block; b <= m_die_info[d].last_block; b++) {
            if (m_PrimaryBadBlockInfo_p[b] == 0)
                continue;
            uint32_t db[4];
            BlockNumTranslate(b, 0, db, 0);
            for (int s = 0; s < 4; s++) {
                if (!IsBlockBad(static_cast<uint32_t>(s), b))
                    continue;
                for (uint32_t p = 0; p < m_PagesPerBlock; p++)
                    PageProgramDut(s, b, db, static_cast<int>(p), buf, m_PageWords);
                CeLow();
            }
        }
    }
    m_flash_api_p->MemFree(buf);
    ResetDevice();
    CeLow();
}
