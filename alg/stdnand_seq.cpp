// StdNand: command, address and busy sequencing.
#include <string.h>

#include "BBmarkMap.h"
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_seq.cpp";


// --- Bus steps --------------------------------------------------------------

void StdNand::CommandCycle(uint8_t cmd)
{
    m_nand_api_p->SetCLE(true);
    BusWrite16(m_portAddr[PORT_GANG], cmd);
    m_nand_api_p->SetCLE(false);
}

void StdNand::IdAddressCycle()
{
    m_nand_api_p->SetALE(true);
    BusWrite16(m_portAddr[PORT_GANG], 0);
    m_nand_api_p->SetALE(false);
}

// One compare read: bit s of the answer is set when socket s returned a
// value that differs from the expected one in the compared bits.
uint16_t StdNand::CompareRead(uint16_t expected)
{
    BusWrite16(m_portAddr[PORT_CMP], expected);
    return static_cast<uint16_t>(BusRead16(m_portAddr[PORT_GANG]) & 0xF);
}

void StdNand::SetCompareMask(uint16_t mask) { BusWrite16(m_portAddr[PORT_MASK], mask); }

void StdNand::CeHigh() { m_nand_api_p->PinSet(static_cast<PIN_NAME_E>(m_pinCE), PIN_LEVEL_HIGH); }

void StdNand::CeLow() { m_nand_api_p->PinSet(static_cast<PIN_NAME_E>(m_pinCE), PIN_LEVEL_LOW); }

void StdNand::CePulse()
{
    CeHigh();
    CeLow();
}

uint32_t StdNand::AddressCycleCount() const
{
    switch (m_AleStyle) {
    case 0: return 3;
    case 1:
    case 2:
    case 4: return 4;
    case 3:
    case 5:
    case 6:
    case 7: return 5;
    default: return 0;
    }
}

// One address cycle with a byte per socket.
void StdNand::LaneCycle(const uint16_t lanes[4])
{
    if (m_devparms.flags1 & 0x100) {
        // Straight into the lane registers. Interrupts are masked around
        // this on the target; nothing else runs here.
        FlashProgAPI* api = m_flash_api_p;
        bus_addr_t strobe = BusAddrOf(api->HwRegisterPtrGet(HW_REG_STROBE));
        bus_addr_t lane[4];
        for (int s = 0; s < 4; s++) {
            lane[s] = BusAddrOf(api->HwRegisterPtrGet(HW_REG_SKT_LANE0 + s));
            BusWrite16(lane[s], lanes[s]);
        }
        uint16_t saved = BusRead16(strobe);
        BusWrite16(strobe, 0xFFFF);
        m_nand_api_p->SetALE(true);
        BusWrite16(m_portAddr[PORT_GANG], 0);
        m_nand_api_p->SetALE(false);
        BusWrite16(strobe, saved);
        for (int s = 0; s < 4; s++)
            BusWrite16(lane[s], 0);
        return;
    }
    m_nand_api_p->AddrWriteSet(lanes[0], lanes[1], lanes[2], lanes[3]);
}

// The address cycles of the address style for each socket's row; column
// cycles first unless row_only.
void StdNand::AddressCycles(const uint32_t rows[4], uint32_t column, bool row_only, bool)
{
    uint32_t count = AddressCycleCount();
    uint32_t col_cycles = (m_AleStyle <= 1) ? 1 : 2;
    for (uint32_t k = row_only ? col_cycles : 0; k < count; k++) {
        uint16_t lanes[4];
        for (int s = 0; s < 4; s++) {
            uint32_t v;
            if (k < col_cycles)
                v = (column >> (8 * k)) & 0xFF;
            else
                v = (rows[s] >> (8 * (k - col_cycles))) & 0xFF;
            lanes[s] = static_cast<uint16_t>(v);
        }
        LaneCycle(lanes);
    }
}

// --- Busy wait and addressing -------------------------------------------

bool StdNand::BusyWait(int32_t poll_limit, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report)
{
    BusWrite16(m_portAddr[PORT_CMP], m_ready_bit);
    SetCompareMask(static_cast<uint16_t>(~m_ready_bit));
    CommandCycle(0x70);
    if (poll_limit <= 0)
        return false;
    uint16_t busy = 0;
    for (int32_t i = 0; i < poll_limit; i++) {
        busy = static_cast<uint16_t>(BusRead16(m_portAddr[PORT_GANG]) & 0xF);
        if (busy == 0)
            return false;
        if (m_devparms.flags3 & 0x2)
            CommandCycle(0x70);
        IdleSpin(10);
    }
    if (report && busy != 0)
        return !MisCompare(op, static_cast<uint8_t>(busy), address, 0);
    return false;
}

bool StdNand::BlkAddSet(uint8_t cmd, bool wait_and_repeat, uint32_t report_block, const uint32_t* dev_blocks,
                        uint32_t page, int32_t poll_limit, bool row_only)
{
    uint32_t address = DeviceAddrCompute(report_block, page);
    // A device block at or past the end would address the part outside the
    // device on that socket; sockets that take no part do not matter.
    uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; s++) {
        if (((active >> s) & 1) && dev_blocks[s] >= m_DevBlocks) {
            m_flash_api_p->ExceptionThrow(EXC_RANGE, __LINE__, kFile, 0);
            return true;
        }
    }
    if (BusyWait(poll_limit, AlgorithmTypes::DEV_OP_READ, address, true))
        return true;
    if ((m_reset_before_prog && cmd == 0x80) || (m_reset_before_read && (cmd == 0x00 || cmd == 0x30))) {
        CePulse();
        CommandCycle(0xFF);
        BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true);
    }
    CommandCycle(cmd);
    if (m_devparms.flags1 & 0x10000)
        CePulse();
    uint32_t rows[4];
    for (int s = 0; s < 4; s++)
        rows[s] = (dev_blocks[s] < m_DevBlocks ? dev_blocks[s] : 0) * m_PagesPerBlock + page;
    AddressCycles(rows, 0, row_only, true);
    if (wait_and_repeat) {
        if (BusyWait(poll_limit, AlgorithmTypes::DEV_OP_READ, address, true))
            return true;
        CommandCycle(cmd);
    }
    return false;
}

bool StdNand::ResetDie()
{
    CePulse();
    CommandCycle(0xFF);
    if (BusyWait(m_reset_timeout, AlgorithmTypes::DEV_OP_READ, 0, true))
        return true;
    const uint32_t zero[4] = {0, 0, 0, 0};
    bool failed = BlkAddSet(0x00, true, 0, zero, 0, m_read_timeout, false);
    CeHigh();
    return failed;
}

bool StdNand::ResetDevice()
{
    bool failed = false;
    for (uint32_t d = 0; d < m_die_count && !failed; d++) {
        SwitchToDie(d, 0);
        failed = ResetDie();
    }
    SwitchToDie(0, 0);
    CeHigh();
    return failed;
}

bool StdNand::CheckDieExist(uint32_t die, const uint32_t* dies)
{
    if (m_die_count <= 1 || dies == 0)
        return true;
    for (int s = 0; s < 4; s++)
        if (dies[s] == die)
            return true;
    return false;
}

bool StdNand::SwitchToDie(uint32_t die, const uint32_t* dies)
{
    if (m_die_count <= 1)
        return true;
    if (die >= m_die_count)
        return false;
    CeHigh();
    uint8_t mask = 0xF;
    if (dies) {
        mask = 0;
        for (int s = 0; s < 4; s++)
            if (dies[s] == die)
                mask = static_cast<uint8_t>(mask | (1u << s));
    }
    if (!SetDutsState(mask))
        return false;
    m_pinCE = m_die_info[die].ce_pin;
    CeLow();
    // The current die's ID is kept in the algorithm's own copy of the
    // device record; the constant record stays as it is.
    m_devparms.device_id = m_die_info[die].device_id;
    m_cur_die = die;
    return true;
}

bool StdNand::SetDutsState(uint8_t mask)
{
    if (m_devparms.flags2 & 0x20)
        BusWrite16(m_portAddr[PORT_GANG], 0xFF);
    uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    bool any = false;
    for (int i = 0; i < 4; i++) {
        uint32_t n = static_cast<uint32_t>(4 - i);
        bool in_mask = (mask >> i) & 1;
        bool is_active = (active >> i) & 1;
        if (!in_mask && is_active) {
            m_flash_api_p->SocketStateSet(4, n);
            m_skt_off_by_engine[i] = true;
            if (m_legacy_adapter)
                CePulse();
        } else if (in_mask && !is_active && m_skt_off_by_engine[i]) {
            m_flash_api_p->SocketStateSet(1, n);
            m_skt_off_by_engine[i] = false;
            if (m_legacy_adapter)
                CeLow();
            any = true;
        } else if (in_mask && is_active) {
            any = true;
        }
    }
    return any;
}

void StdNand::DisableAllDutsExcept(int keep, bool off[4])
{
    for (int i = 0; i < 4; i++) {
        off[i] = false;
        if (i == keep)
            continue;
        uint32_t n = static_cast<uint32_t>(4 - i);
        if (m_flash_api_p->SocketStateGet(n) == 1) {
            m_flash_api_p->SocketStateSet(4, n);
            off[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int skip, const bool on[4])
{
    for (int i = 0; i < 4; i++)
        if (i != skip && on[i])
            m_flash_api_p->SocketStateSet(1, static_cast<uint32_t>(4 - i));
}

uint32_t StdNand::BlockNumTranslate(uint32_t img_block, uint32_t* scheme_blocks, uint32_t* die_blocks,
                                    uint32_t* dies)
{
    bool in_range = img_block < m_bb_mgr_p->NumBlocksProgGet() || img_block < m_bb_mgr_p->NumBlocksReadGet();
    uint32_t dev[4];
    for (int s = 0; s < 4; s++) {
        dev[s] = (!in_range && scheme_blocks) ? scheme_blocks[s] : img_block;
        if (dies)
            dies[s] = 0;
    }
    if (in_range && scheme_blocks)
        m_bb_mgr_p->BlockNumTranslate(img_block, dev);
    for (int s = 0; s < 4; s++) {
        if (scheme_blocks)
            scheme_blocks[s] = dev[s];
        uint32_t db = dev[s];
        for (uint32_t d = 0; d < m_die_count; d++) {
            if (dev[s] >= m_die_info[d].first_block && dev[s] <= m_die_info[d].last_block) {
                if (dies)
                    dies[s] = d;
                if (m_devparms.flags3 & 0x1000)
                    db = dev[s] - m_die_info[d].first_block;
                break;
            }
        }
        die_blocks[s] = db;
    }
    return 1;
}

void StdNand::TranslateBlock(uint32_t img_block, uint32_t scheme_blocks[4], uint32_t die_blocks[4], uint32_t dies[4])
{
    for (int s = 0; s < 4; s++)
        scheme_blocks[s] = img_block;
    BlockNumTranslate(img_block, scheme_blocks, die_blocks, dies);
}

namespace {

// The spare values of an image page, in order, for the scheme's mark map:
// bit 0 set when the value is not erased in the bits the code compares.
class ImageMarkSource : public BBmarkValueSource {
public:
    ImageMarkSource(const uint8_t* spare, uint32_t bytes_per_value) : m_spare(spare), m_bpv(bytes_per_value) {}
    uint8_t NextMarked(uint16_t code) override
    {
        const uint8_t* p = m_spare + m_read * m_bpv;
        m_read++;
        uint16_t v = m_bpv == 2 ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
        uint16_t erased = m_bpv == 2 ? 0xFFFF : 0xFF;
        uint16_t cmp = BBmarkComparedBits(code);
        return (v & cmp) != (erased & cmp) ? 1 : 0;
    }
    uint32_t Read() const { return m_read; }

private:
    const uint8_t* m_spare;
    uint32_t m_bpv;
    uint32_t m_read = 0;
};

}  // namespace

void StdNand::CheckImageBadBlkmark(uint32_t words, uint8_t* const data[4], int mode, uint32_t block,
                                   uint32_t page, const uint16_t* map)
{
    (void)words;
    FlashProgAPI* api = m_flash_api_p;
    int sockets = mode == 0 ? 1 : 4;
    uint32_t wbytes = m_DataWidth / 8;
    for (int s = 0; s < sockets; s++) {
        const uint8_t* page_p = data[s];
        if (page_p == 0)
            continue;
        const uint8_t* spare = page_p + m_MainWords * wbytes;
        if (map) {
            ImageMarkSource source(spare, wbytes);
            uint8_t result = SpecialBBmarkDecode(map, m_SpareWords, source);
            uint32_t i = source.Read();
            if (result) {
                char text[160];
                if (mode == 0)
                    snprintf(text, sizeof(text),
                             "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                             static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
                else
                    snprintf(text, sizeof(text),
                             "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                             static_cast<int>(block), static_cast<int>(page), s, static_cast<int>(i));
                api->EvtLogPost(text);
                api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
            }
            continue;
        }
        bool ok;
        uint32_t adjusted = m_BadBlkmarkOffset;
        if (m_DataWidth == 8) {
            ok = spare[m_BadBlkmarkOffset] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            adjusted = 2 * m_BadBlkmarkOffset + (api->HostFlagGet(HOST_FLAG_WORD_ORDER) ? 1 : 0);
            ok = spare[adjusted] == 0xFF;
        } else {
            uint16_t w = static_cast<uint16_t>((spare[2 * m_BadBlkmarkOffset] << 8) | spare[2 * m_BadBlkmarkOffset + 1]);
            ok = static_cast<uint16_t>(w | m_BBMarkCompMask) == 0xFFFF;
        }
        if (!ok) {
            char text[160];
            snprintf(text, sizeof(text), "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                     static_cast<int>(block), static_cast<int>(page));
            api->EvtLogPost(text);
            snprintf(text, sizeof(text),
                     "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                     "m_BadBlkmarkOffset = %d\n",
                     static_cast<int>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                     static_cast<int>(m_BadBlkmarkOffset));
            api->EvtLogPost(text);
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        }
    }
}

bool StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data)
{
    if (mask == 0)
        return m_duts_off_mask != 0;
    theLM_Phapi.SocketFailStatusSet(op, mask, address);
    bool go_on = m_flash_api_p->SocketFailReport(op, mask, address, data);
    if (m_duts_off_mask != 0)
        return true;
    return go_on;
}

void StdNand::PostSocketList(const char* prefix, uint8_t mask)
{
    char text[160];
    size_t n = strlen(prefix);
    if (n > sizeof(text) - 16)
        n = sizeof(text) - 16;
    memcpy(text, prefix, n);
    text[n] = '\0';
    static const char* const names[4] = {"4, ", "3, ", "2, ", "1, "};
    for (int s = 3; s >= 0; s--)
        if (mask & (1u << s))
            strcat(text, names[s]);
    m_flash_api_p->EvtLogPost(text);
}

void StdNand::PageProgramGang(const uint8_t* data, uint32_t words)
{
    if (m_DataWidth == 8)
        m_nand_api_p->DataWriteBuff8(data, words);
    else
        m_nand_api_p->DataWriteBuff16(reinterpret_cast<const uint16_t*>(data), words);
}

void StdNand::SetChipECC(uint8_t state) { m_chip_ecc_state = state; }
