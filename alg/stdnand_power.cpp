// StdNand: power-up, ID check and power-down.
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "ose.h"
#include "stdnand.h"

static const char* const kFile = "stdnand_power.cpp";


int StdNand::PowerUp()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    if (m_devparms.flags3 & 0x80000000u) {
        api->Supply3LevelSet(m_devparms.supply3_level, 0);
        api->Supply1LevelSet(m_devparms.supply1_level, 0);
    } else {
        api->Supply1LevelSet(m_devparms.supply1_level, 0);
        api->Supply3LevelSet(m_devparms.supply3_level, 0);
    }
    api->Supply2LevelSet(m_devparms.supply2_level, 1);
    SetUpPostPowerUp();
    m_zb_last_pos = ~static_cast<uint64_t>(0);
    return OP_RESULT_OK;
}

void StdNand::SetUpPrePowerUp()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_duts_off_mask = 0;
    m_job_flags = 0xFF;
    for (int s = 0; s < 4; s++)
        m_blk_err_left[s] = 0xFFFFFFFFu;
    memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    SetUpStateMachine();
    m_nand_api_p->InitPins(static_cast<PIN_NAME_E>(m_pinCE), static_cast<PIN_NAME_E>(m_pinWE), static_cast<PIN_NAME_E>(m_pinOE),
                            static_cast<PIN_NAME_E>(m_pinALE), static_cast<PIN_NAME_E>(m_pinCLE));
    if (api->PinValidChk(m_pinSE))
        api->PinLevelSet(m_pinSE, 0, 0, 0);
    api->PinLevelSet(12, 0, 0, 0);
    if (m_devparms.adapter_code != 713)
        api->PinLevelSet(179, 0, 0, 0);
    CeHigh();
}

void StdNand::SetUpPostPowerUp()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    IdleSpin(10000);
    SwitchToDie(0, 0);
    api->PinLevelSet(12, 1, 0, 0);
    if (m_devparms.adapter_code != 713)
        api->PinLevelSet(179, 0, 0, 0);
    CeHigh();
    api->DevicePoweredSet(true);
    ose::delay(10);
    if (ResetDevice())
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling ResetDie");
    if (!m_safety_id_check_off)
        IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling BadBlockMemUpdate");

    m_mark_bad_answer = m_bb_mgr_p->GetBlocksToMarkBad(m_new_bb_count, m_new_bb_list, m_mark_page_buf,
                                                       &m_mark_page_count);
    if (m_mark_bad_answer != 2) {
        if (m_initial_bb_info != 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Memory Leak Detected");
        m_initial_bb_info = new uint8_t[m_DevBlocks];
        memcpy(m_initial_bb_info, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }
    m_bb_mgr_p->NewDevicesNotify();
    for (uint32_t b = 0; b < m_DevBlocks; b++) {
        uint8_t mask = m_PrimaryBadBlockInfo_p[b];
        if (mask != 0 && m_bb_mgr_p->ReportBadBlock(mask, b) != 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "unexpected number or position of bad blocks see eventlog");
    if (ResetDevice())
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

void StdNand::IdReadStart(bool set_compare)
{
    if (m_devparms.flags3 & 0x2) {
        CommandCycle(0x90);
        IdAddressCycle();
        BusWrite16(m_portAddr[PORT_CMP], m_devparms.maker_id);
    }
    CommandCycle(0x90);
    IdAddressCycle();
    if (set_compare)
        BusWrite16(m_portAddr[PORT_CMP], m_devparms.maker_id);
}

bool StdNand::IDCheckLoop(int count)
{
    FlashProgAPI* api = m_flash_api_p;
    char text[64];
    snprintf(text, sizeof(text), "StdNand::IDCheckLoop: count = %d", count);
    api->EvtLogPost(text);
    SwitchToDie(0, 0);
    SetCompareMask(m_data_cmp_mask);
    bool ok = true;
    for (uint32_t d = 0; d < m_die_count && ok; d++) {
        SwitchToDie(d, 0);
        for (int j = 0; j < count; j++) {
            CeLow();
            IdReadStart(false);
            m_nand_api_p->SetDataPins((j & 1) ? 0 : 0xFFFF, true);
            uint16_t expected = m_devparms.maker_id;
            uint8_t f = static_cast<uint8_t>(CompareRead(expected));
            if (f == 0) {
                expected = m_devparms.device_id;
                f = static_cast<uint8_t>(CompareRead(expected));
            }
            if (f != 0) {
                if (!MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, f, 0, expected))
                    ok = false;
                PostSocketList("StdNand::IDCheckLoop(): failed on socket(s): ", f);
            }
            if ((m_devparms.flags2 & 0x2) && ResetDie())
                ok = false;
            if (!ok)
                break;
            CeHigh();
        }
    }
    CeHigh();
    if (ResetDevice())
        ok = false;
    return ok;
}

int StdNand::IDCheck()
{
    dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, 0);
    bool ok = true;
    for (uint32_t d = 0; d < m_die_count && ok; d++) {
        SwitchToDie(d, 0);
        CeLow();
        IdReadStart(true);
        SetCompareMask(m_data_cmp_mask);
        uint8_t f = static_cast<uint8_t>(CompareRead(m_devparms.maker_id));
        if (f != 0 && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, f, 0, m_devparms.maker_id))
            ok = false;
        if (!ok)
            break;
        f = static_cast<uint8_t>(CompareRead(m_devparms.device_id));
        if (f != 0 && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, f, 0, m_devparms.device_id))
            return 0;
        for (uint32_t j = 0; j < m_extra_id_count; j++) {
            f = static_cast<uint8_t>(CompareRead(m_extra_ids[j]));
            if (f != 0 && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, f, 0xED00 + j, m_extra_ids[j]))
                return 0;
        }
    }
    if (ResetDevice())
        ok = false;
    return ok ? 1 : 0;
}

void StdNand::InitAPIParams(NAND_API_PARMS* p)
{
    memset(p, 0, sizeof(*p));
    p->PageSize = m_MainWords + m_SpareWords;
    uint32_t n = AddressCycleCount();
    if (n == 0)
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "m_AleStyle invalid");
    p->NumAddrBytes = n;
    p->TwoByteReadCmd = TwoStepRead();
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_fpga_ws;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

OP_RESULT_E StdNand::PageProgramDut(int s, uint32_t block, const uint32_t* dev_blocks, int page,
                                    const uint8_t* data, uint32_t words)
{
    bool off[4];
    OP_RESULT_E r = OP_RESULT_OK;
    CeHigh();
    DisableAllDutsExcept(s, off);
    CePulse();
    if (BlkAddSet(0x80, false, block, dev_blocks, static_cast<uint32_t>(page), static_cast<int32_t>(m_devparms.prog_poll_limit), false)) {
        r = OP_RESULT_ADDR_FAIL;
    } else if (m_flash_api_p->SysEvtChk() != 0) {
        r = OP_RESULT_ABORTED;
    } else {
        PageProgramGang(data, words);
        CommandCycle(0x10);
        IdleSpin(10);
        BusyWait(static_cast<int32_t>(m_devparms.prog_poll_limit), AlgorithmTypes::DEV_OP_PROGRAM,
                 DeviceAddrCompute(block, static_cast<uint32_t>(page)), false);
    }
    EnableDutsExcept(s, off);
    CePulse();
    return r;
}

int StdNand::PowerDown()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("StdNand::PowerDown()\n");
    SwitchToDie(0, 0);
    ResetDevice();
    uint8_t mismatch = 0;
    if (m_check_bb_marker && api->SysEvtChk() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_mark_bad_answer == 1 || (m_mark_bad_answer != 2 && m_read_done))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_read_done = false;
        uint8_t active = static_cast<uint8_t>(theLM_Phapi.ActiveDUTMaskGet() & 0xFF);
        for (uint32_t b = 0; b < m_DevBlocks; b++) {
            uint8_t d = static_cast<uint8_t>((m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active);
            if (d != 0) {
                char text[128];
                snprintf(text, sizeof(text), "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                         static_cast<int>(b), m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
                api->EvtLogPost(text);
                mismatch = static_cast<uint8_t>(mismatch | d);
            }
        }
    }
    if (mismatch != 0)
        MisCompare(AlgorithmTypes::DEV_OP_READ, mismatch, 0, 0);
    memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_initial_bb_info;
    m_initial_bb_info = 0;
    // Only a buffer that exists is filled.
    if (m_mark_page_buf)
        memset(m_mark_page_buf, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_new_bb_count, m_new_bb_list);
    CeHigh();
    api->PinLevelSet(12, 0, 0, 0);
    IdleSpin(1000);
    api->DevicePoweredSet(false);
    api->Supply1LevelSet(0, 0);
    api->Supply2LevelSet(0, 0);
    api->Supply3LevelSet(0, 1);
    if (m_nand_api_p->SpeedUpInstalled())
        m_nand_api_p->ZB_Reset();
    return OP_RESULT_OK;
}
