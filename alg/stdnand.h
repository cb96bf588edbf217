// The NAND algorithm.
//
// StdNand runs every job operation of one NAND part on up to four sockets
// through the FPGA NAND driver and the selected bad-block scheme. It lives
// in LM_Phapi's buffer pool (bit 31 of m_algo_type). The four sockets run
// in lock-step: commands and data go to every enabled socket at once, row
// addresses go per socket through the lanes, and every status, ID or data
// read is a compare read that answers one mismatch bit per socket.
#ifndef ALG_STDNAND_H
#define ALG_STDNAND_H

#include <stdint.h>

#include "FlashAlg64.h"
#include "RegBus.h"

class BadBlockMgr;
class NANDHardwareAPI;
struct NAND_API_PARMS;

// An OTP area description; this device has none.
struct NAND_OTP_Info;

// One die: its device ID, chip-enable pin and block range.
struct NandDieInfo {
    uint16_t device_id;
    uint32_t ce_pin;
    uint32_t first_block;
    uint32_t last_block;
};

enum { NAND_MAX_DIES = 16, NAND_MAX_EXTRA_IDS = 10 };

class StdNand : public FlashAlg64 {
public:
    // The constructor this device's definition uses.
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* nand,
            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
            uint32_t dev_avail_size, bool use_8bit_bb_marking);
    ~StdNand() override;

    // Builds the object in LM_Phapi's buffer pool; NULL when the pool gave
    // no block or a constructor check failed before a host was registered
    // (the half-built object is then destroyed and its block given back).
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParamsPins* nand, uint32_t die_avail_start, uint32_t die_img_start,
                              uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,
                              bool use_8bit_bb_marking);

    // --- Host interface ---
    void Initialize() override;
    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override
    {
        return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_algo_type & 0xFFFF);
    }
    int PowerUp() override;
    int PowerDown() override;
    int IDCheck() override;
    int Protect() override;
    OP_RESULT_E VerifySecProt() override;
    OP_RESULT_E ReadSecProt() override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** extra) override;

    // --- StdNand's own operations, in the order of its table ---
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual uint32_t BlockNumTranslate(uint32_t img_block, uint32_t* scheme_blocks, uint32_t* die_blocks,
                                       uint32_t* dies);
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data);
    virtual bool CheckDieExist(uint32_t die, const uint32_t* dies);
    virtual bool SwitchToDie(uint32_t die, const uint32_t* dies);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int j);

    // --- Command, address and busy sequencing ---
    bool BlkAddSet(uint8_t cmd, bool wait_and_repeat, uint32_t report_block, const uint32_t* dev_blocks,
                   uint32_t page, int32_t poll_limit, bool row_only);
    bool BusyWait(int32_t poll_limit, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report);
    bool ResetDevice();
    bool ResetDie();
    bool SetDutsState(uint8_t mask);
    void DisableAllDutsExcept(int keep, bool off[4]);
    void EnableDutsExcept(int skip, const bool on[4]);
    void CheckImageBadBlkmark(uint32_t words, uint8_t* const data[4], int mode, uint32_t block, uint32_t page,
                              const uint16_t* map);
    static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return (block << 12) | page; }

    // --- Bad-block scan and marking ---
    int BadBlockMemUpdate(uint8_t* info);
    uint16_t SpecialBBmarkCompare(const uint16_t* map);
    bool IsBlockBad(uint32_t socket, uint32_t block);
    void AddNewBadBlocksToTable(uint8_t* info);
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // --- Power-up and ID ---
    bool IDCheckLoop(int count);
    void InitAPIParams(NAND_API_PARMS* p);
    OP_RESULT_E PageProgramDut(int s, uint32_t block, const uint32_t* dev_blocks, int page, const uint8_t* data,
                               uint32_t words);

    // --- Shared steps of the job operations ---
    void PageProgramGang(const uint8_t* data, uint32_t words);
    void SetChipECC(uint8_t state);

    // What the loader does for the module-wide switches when it loads the
    // module afresh.
    static void ResetModuleState();
    // Module-wide count of mark pages, computed once (-1 until then).
    static int s_bb_mark_pages;

    // For the host and tests.
    const uint8_t* PrimaryBadBlockInfo() const { return m_PrimaryBadBlockInfo_p; }
    const uint8_t* SecondaryBadBlockInfo() const { return m_SecondaryBadBlockInfo_p; }
    BadBlockMgr* Scheme() const { return m_bb_mgr_p; }
    NANDHardwareAPI* Driver() const { return m_nand_api_p; }
    uint32_t DevBlocks() const { return m_DevBlocks; }
    uint32_t DieCount() const { return m_die_count; }

protected:
    void CtorInit();
    void CommandCycle(uint8_t cmd);
    void IdAddressCycle();
    uint16_t CompareRead(uint16_t expected);
    void SetCompareMask(uint16_t mask);
    void CeHigh();
    void CeLow();
    void CePulse();
    void AddressCycles(const uint32_t rows[4], uint32_t column, bool row_only, bool with_column_bytes);
    void LaneCycle(const uint16_t lanes[4]);
    uint32_t AddressCycleCount() const;
    void PostSocketList(const char* prefix, uint8_t mask);
    bool SafetyIdCheck(uint32_t block, bool pulse_ce, bool* stop);
    int MarkScan(uint8_t* info, int* skip_count);
    uint16_t ReadMark(uint32_t block, const uint32_t db[4], int page, bool* stop, bool* exit_now);
    bool PageRead(uint32_t block, const uint32_t db[4], int page, bool table);
    void TableScan();
    void PageCheckScan(int* skip_count);
    void* CheckedAlloc(uint32_t bytes, const char* what);
    void IdleSpin(int n);
    bool TwoStepRead() const { return (m_devparms_p->flags1 & 0x11) != 0; }

    // Device and set-up.
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nand_api_p;
    const StdNandParamsPins* m_nand_p;
    DEVPARMS m_devparms;          // the device record, with the current die's device ID
    uint32_t m_AleStyle;
    uint32_t m_DevBlocks;
    uint32_t m_ImgBlocks;
    uint32_t m_BlkBadMax;
    uint32_t m_die_avail_start, m_die_img_start, m_die_avail_end, m_die_img_end, m_dev_avail_size;
    uint32_t m_blk_select_offset;
    const NAND_OTP_Info* m_otp_info_p;
    uint32_t m_PagesPerBlock;
    uint32_t m_MainWords;
    uint32_t m_SpareWords;
    uint32_t m_PageWords;
    uint32_t m_PageBytes;
    int32_t m_read_timeout;
    int32_t m_reset_timeout;
    uint8_t m_fpga_ws;
    uint32_t m_err_bits_page;
    uint32_t m_err_bits_page2;
    uint32_t m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_scheme_feature;
    uint16_t m_data_cmp_mask;
    uint16_t m_ready_bit;
    uint32_t m_DataWidth;
    uint32_t m_BadBlkmarkOffset;
    uint16_t m_BBMarkCompMask;
    uint32_t m_verify_divisor;
    bool m_bUse8BitBadBlockMarking;
    bool m_legacy_adapter;
    bool m_check_bb_marker;
    bool m_scheme_built;
    bool m_verify_after_prog;
    bool m_reset_before_prog;
    bool m_reset_before_read;
    bool m_force_otp_blank;
    uint8_t* m_PrimaryBadBlockInfo_p;
    uint8_t* m_SecondaryBadBlockInfo_p;
    bus_addr_t m_dut_data_reg[4];
    uint8_t* m_ff_page_p;
    NandDieInfo m_die_info[NAND_MAX_DIES];
    uint32_t m_die_count;
    uint32_t m_cur_die;
    uint32_t m_bb_type;
    bool m_fill00_initial_bb;
    uint8_t* m_pPageFreeStatus;
    uint8_t* m_pBlockLastFreeSpaceBgnPage;
    bool m_skip_free_pages;
    bool m_skip_last_free_space;
    uint32_t m_uSdelayBusyPoll;
    int m_bb_mark_style;
    uint32_t m_bb_detection;
    uint8_t* m_preprog_deselected;
    uint32_t m_preprog_count;
    bool m_hw_ecc;
    bool m_safety_id_check_off;
    uint32_t m_extra_id_count;
    uint16_t m_extra_ids[NAND_MAX_EXTRA_IDS];
    uint32_t* m_scratch_a;
    uint32_t* m_scratch_b;
    uint16_t m_bbmark_16bit_smallpage[33];

    // Per power cycle.
    uint32_t m_job_flags;
    uint8_t m_duts_off_mask;
    uint32_t m_blk_err_left[4];
    uint64_t m_zb_last_pos;
    bool m_read_done;
    int m_mark_bad_answer;
    int m_new_bb_count[4];
    uint32_t* m_new_bb_list[4];
    uint8_t* m_mark_page_buf;
    int m_mark_page_count;
    uint8_t* m_initial_bb_info;
    uint8_t m_chip_ecc_state;
    bool m_skt_off_by_engine[4];
    bool m_host_word_order;
};

#endif
