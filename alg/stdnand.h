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

#include "BadBlockMgr.h"
#include "FlashAlg64.h"
#include "RegBus.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

// An OTP area description (below); this device has none.
struct NAND_OTP_Info;
struct NAND_OTP_Entry;

// One die of the device: its device ID, chip-enable pin and the device
// blocks it holds (first to last, inclusive). A device definition with more
// than one die (DEVPARMS flag word 3 bits 8-11) passes one entry per die.
struct NandDieInfo {
    uint16_t device_id;
    uint32_t ce_pin;
    uint32_t first_block;
    uint32_t last_block;
};

enum { NAND_MAX_DIES = 16, NAND_MAX_EXTRA_IDS = 10, NAND_MAX_OTP_ENTRIES = 64 };

class StdNand : public FlashAlg64 {
public:
    // The constructors of the device definitions, one CreateObj each. The
    // five die values (die start, die image start, die end, die image end,
    // available size; bytes, all 0 for a single-die size check) are handed
    // to the scheme.
    //
    // Obsolete: the parameters without pins; the pins are the legacy ones
    // (CE 8, WE 166, OE 167, ALE 165, CLE 164, SE 169) and only a legacy
    // adapter may use it.
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* nand,
            bool use_8bit_bb_marking);
    // The form of this module's device, and the same with an OTP area
    // description (NULL: none) and with a die table as well (NULL: one die
    // built from the records).
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* nand,
            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
            uint32_t dev_avail_size, bool use_8bit_bb_marking);
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* nand,
            const NAND_OTP_Info* otp, uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
            uint32_t die_img_end, uint32_t dev_avail_size, bool use_8bit_bb_marking);
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* nand,
            const NAND_OTP_Info* otp, const NandDieInfo* dies, uint32_t die_avail_start, uint32_t die_img_start,
            uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size, bool use_8bit_bb_marking);
    // The 64-bit form: sector groups and 64-bit parameters instead of
    // DEVSECTORS (left NULL), and the algorithm type from the argument.
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
            const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
            const DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, uint64_t die_avail_start,
            uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end, uint64_t dev_avail_size,
            bool use_8bit_bb_marking);
    ~StdNand() override;

    // Each builds the object in LM_Phapi's buffer pool with the constructor
    // of the same arguments. NULL when the pool gave no block or the device
    // definition was refused: a half-built object is destroyed and its
    // block given back before the refusal is raised (only printed while no
    // host is registered, as before the handshake). The 64-bit form takes
    // only the types that AlgorithmDestruct gives back to the pool (5, 8
    // and 9).
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParams* nand, bool use_8bit_bb_marking);
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParamsPins* nand, uint32_t die_avail_start, uint32_t die_img_start,
                              uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,
                              bool use_8bit_bb_marking);
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParamsPins* nand, const NAND_OTP_Info* otp, uint32_t die_avail_start,
                              uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                              uint32_t dev_avail_size, bool use_8bit_bb_marking);
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                              uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                              uint32_t die_img_end, uint32_t dev_avail_size, bool use_8bit_bb_marking);
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
                              const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                              const DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                              uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                              uint64_t die_img_end, uint64_t dev_avail_size, bool use_8bit_bb_marking);

    // --- Host interface ---
    void Initialize() override;
    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override
    {
        return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_algo_type & 0xFFFF);
    }
    int PowerUp() override;
    int PowerDown() override;
    int IDCheck() override;
    int Erase() override;
    int BlankCheck() override;
    int Protect() override;
    OP_RESULT_E Program(ImagePageInfo& win) override;
    OP_RESULT_E Verify(ImagePageInfo& win) override;
    OP_RESULT_E VerifySecProt() override;
    OP_RESULT_E Read(ImagePageInfo& win) override;
    OP_RESULT_E ReadSecProt() override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** extra) override;
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Verify;
    using FlashAlg64::Read;

    // --- StdNand's own operations, in the order of its table ---
    // The engine calls them through the table, so a class derived from
    // StdNand replaces them there; an algorithm derived from StdNand is
    // built against this order.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    // The final status check of a program pass: the page programmed last.
    virtual OP_RESULT_E ProgStatusCheck();
    // Collects the status of the page programmed last, the way it was
    // programmed; b, dev_blocks and p name the page being prepared. 0 or
    // OP_RESULT_PROG_FAIL (the host asked to stop).
    virtual OP_RESULT_E GetProgResult(uint32_t b, const uint32_t dev_blocks[4], uint32_t p);
    // Erases image block b on every enabled socket: die_blocks are the
    // blocks within the die, dev_blocks the device blocks. 0 or
    // OP_RESULT_ERASE_FAIL (the host asked to stop, or a reset failed).
    virtual OP_RESULT_E EraseBlock(uint32_t b, const uint32_t die_blocks[4], const uint32_t dev_blocks[4]);
    virtual OP_RESULT_E ProgramBlock_Std(ImagePageInfo& win, uint32_t b, const uint32_t dev_blocks[4]);
    virtual OP_RESULT_E ProgramBlock_SM(ImagePageInfo& win, uint32_t b, const uint32_t dev_blocks[4]);
    virtual OP_RESULT_E VerifyBlock_Std(ImagePageInfo& win, uint32_t b, const uint32_t dev_blocks[4]);
    virtual OP_RESULT_E VerifyBlock_SM(ImagePageInfo& win, uint32_t b, const uint32_t dev_blocks[4]);
    virtual OP_RESULT_E PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    // The OTP pages of the device definition's OTP area description; each
    // does nothing without one.
    virtual OP_RESULT_E BlankCheckOTP();
    virtual OP_RESULT_E ProgramOTP(ImagePageInfo& win);
    virtual OP_RESULT_E VerifyOTP(ImagePageInfo& win);
    virtual OP_RESULT_E ReadOTP(ImagePageInfo& win);
    virtual uint32_t BlockNumTranslate(uint32_t img_block, uint32_t* scheme_blocks, uint32_t* die_blocks,
                                       uint32_t* dies);
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data);
    virtual bool CheckDieExist(uint32_t die, const uint32_t* dies);
    virtual bool SwitchToDie(uint32_t die, const uint32_t* dies);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int j);

    // --- Command, address and busy sequencing ---
    // One image block's scheme and die blocks on each socket.
    void TranslateBlock(uint32_t img_block, uint32_t scheme_blocks[4], uint32_t die_blocks[4], uint32_t dies[4]);
    // Die `die` takes part for this block on some socket and is now selected.
    bool EnterDie(uint32_t die, const uint32_t* dies) { return CheckDieExist(die, dies) && SwitchToDie(die, dies); }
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
    // m_portAddr: the gang data port, the gang compare port, the compare mask.
    enum { PORT_GANG = 1, PORT_CMP = 6, PORT_MASK = 7 };

    // One event-log line, formatted into a bounded buffer.
    void PostF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The state machine's parameters and defaults, on an FPGA that has one.
    void SetUpStateMachine();
    // The ID read of the current die: command 0x90 and the ID address cycle
    // (preceded by one unread ID read on parts that need it); the maker ID
    // goes to the compare port when set_compare.
    void IdReadStart(bool set_compare);
    // The members every constructor takes from the records, then CtorInit.
    void CtorMembers(const DEVPARMS* parms, const StdNandParamsPins& nand, const NAND_OTP_Info* otp,
                     const NandDieInfo* dies, const uint64_t die_values[5], bool use_8bit_bb_marking);
    void CtorInit();
    // The checks of a device definition that the constructors make before
    // any host is known: the refusal's code and text, or code 0.
    void CtorCheck();
    static StdNand* Placed(StdNand* alg, void* mem);
    // The device definition's die table and OTP area description, checked
    // against the device at Initialize (552 when they do not fit it).
    void SetUpDies();
    void CheckOtpInfo();
    // Whether Zip-Burst streaming may be used in this module, with the
    // event-log line of every reason that switches it off.
    void DecideZipBurst();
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
    DEVPARMS m_devparms;          // the device record, with the current die's device ID
    uint32_t m_AleStyle;
    uint32_t m_DevBlocks;
    uint32_t m_ImgBlocks;
    uint32_t m_BlkBadMax;
    uint64_t m_die_avail_start, m_die_img_start, m_die_avail_end, m_die_img_end, m_dev_avail_size;
    uint32_t m_blk_select_offset;
    const NAND_OTP_Info* m_otp_info_p;
    const NandDieInfo* m_die_table_p;   // the device definition's die table, NULL: none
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
    bool m_zb_feature_off;        // "Disable Zip-Burst" set
    bool m_safety_id_check_off;
    uint32_t m_extra_id_count;
    uint16_t m_extra_ids[NAND_MAX_EXTRA_IDS];
    // Two four-entry scratch tables, inside the object: it lives in the
    // module's pool, which goes away with the module.
    uint32_t m_scratch_a[4];
    uint32_t m_scratch_b[4];
    uint16_t m_bbmark_16bit_smallpage[33];
    // A constructor check that refused the device definition (code 0: none).
    uint32_t m_ctor_refusal_code;
    const char* m_ctor_refusal_text;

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

    // =====================================================================
    // Job operations: erase, blank check, program, verify, read and
    // Zip-Burst streaming.
    //
    // Every operation picks its engine the same way (JobEngine): the CPU
    // drives every cycle when the device record forces it (flag word 3 bit
    // 2) or the FPGA has no state machine; otherwise a streamed window
    // (src_type 4) on a Zip-Burst FPGA that may stream goes through the
    // stream engine (program and verify only); everything else runs on the
    // FPGA state machine. Results are collected one page late: the status
    // of page n is read while page n + 1 is prepared, and a failure is
    // reported against the page it belongs to.
    // =====================================================================

    // --- Erase and blank check ---
    enum { BLANK_BLOCK_CHECK = 0, BLANK_BLOCK_SKIP = 1, BLANK_BLOCK_ABORT = 2 };
    int BlankBlockStart(uint32_t b, ImagePageInfo& w, bool disturb, bool* switched, uint32_t db[4], uint32_t dies[4]);
    OP_RESULT_E EraseFullDevice();
    OP_RESULT_E EraseUsingBBM();
    OP_RESULT_E BlankCheck_Std();
    OP_RESULT_E BlankCheck_SM();
    // Finds the pages of image block b whose image data is all 0xFF, for
    // "Skip Free Pages" and "Skip Last Free Space". Always 1.
    int CheckBlockFreePages(ImagePageInfo& win, uint32_t b);

    // --- Program ---
    OP_RESULT_E Program_Std(ImagePageInfo& win);
    OP_RESULT_E Program_SM(ImagePageInfo& win);
    // Sockets that take part in a page, from how PageDataGet filled its
    // pointers: 0xFF all active sockets, 0 none, else the active sockets
    // that have data.
    uint8_t CheckDutlife(int mode, uint8_t* const data[4]);
    bool SkipPageAsFree(uint32_t b, uint32_t p);
    int CheckPageFree(const uint8_t* data, uint32_t b, uint32_t p, uint32_t words);
    // One page's data cycles, per socket through the lanes (NULL: the
    // socket takes no part).
    uint8_t PageDataSockets(uint32_t b, uint32_t p, BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4],
                            ImagePageInfo& win);
    void PageProgramSet(uint8_t* const data[4], uint32_t words);
    uint8_t QueryExpOnChipECCState(uint32_t b);
    static uint32_t GetNum512bPages(uint32_t bytes) { return (bytes + 511) / 512; }

    // --- Verify and read ---
    OP_RESULT_E Verify_Std(ImagePageInfo& win);
    OP_RESULT_E Verify_SM(ImagePageInfo& win);
    OP_RESULT_E PageVerifyGang(uint32_t b, uint32_t p, const uint8_t* data, uint32_t words);
    OP_RESULT_E PageVerifySet(uint32_t b, uint32_t p, uint8_t* const data[4], uint32_t words);
    // Applies the page allowance and the block budgets to a compare result.
    // counts given: the sockets' differing bits of a CPU-driven compare;
    // NULL: the state machine's SM_BITERR_REG. Returns the sockets that
    // fail.
    uint8_t ProcessVerifyBitFail(uint32_t b, uint32_t p, uint8_t mask, const uint32_t* counts);
    // The state machine's five address words of a page: word k is address
    // cycle k, its byte s the value socket s receives.
    void GenerateDevAddr(const uint32_t dev_blocks[4], uint32_t page, uint32_t words[5]);

    // --- Zip-Burst streaming ---
    OP_RESULT_E PV_ZB(ImagePageInfo& win, AlgorithmTypes::DEV_OP_E op);
    int ZB_Seek(uint64_t position, uint32_t& fill, uint32_t& required, uint32_t& stream_addr, uint32_t& units);
    int CreatePseudoImagePageInfo(ImagePageInfo& w, uint32_t b, uint32_t p);
    void DestroyPseudoImagePageInfo(ImagePageInfo& w);
    void GetDutsValue(uint16_t values[4]);

    // The page allowance in use and the block budget left of socket s
    // (all ones: no limit); for tests.
    uint32_t PageErrAllowed() const { return m_page_err_allowed; }
    uint32_t BlockErrLeft(unsigned s) const { return s < 4 ? m_blk_err_left[s] : 0; }
    bool ProgramDone() const { return m_program_done; }
    bool ReadDone() const { return m_read_done; }

protected:
    enum JobEngine { ENGINE_CPU, ENGINE_SM, ENGINE_ZB };
    // How a page whose status is still to be read was programmed.
    enum ProgPending { PROG_NONE, PROG_BY_CPU, PROG_BY_SM };

    JobEngine EngineFor(const ImagePageInfo* win);
    bool CpuEngineForced() const;
    uint32_t VerifyBound();
    static uint32_t WindowEnd(const ImagePageInfo& win, uint32_t bound);
    // The page read of a compare or a read: command, address, busy wait and
    // the return to data output. False: an address or busy failure that the
    // host answered with "stop".
    bool ReadPageCycles(uint32_t b, const uint32_t dev_blocks[4], uint32_t p);
    // 0x70 and the status polls of a program or erase: the sockets whose
    // status is not ready and passed after `polls` polls.
    uint16_t StatusPoll(int32_t polls, uint32_t spin);
    void SetPageAllowance(uint32_t b);
    // Switches off, for one page, the active sockets outside `sockets`.
    void PageSocketsOff(uint8_t sockets);
    void PageSocketsOn();
    void NoteProgrammed(ProgPending how, uint32_t b, uint32_t p);
    // The words of a page the scheme asked for, refused with 40 when they do
    // not fit a page.
    uint32_t CheckedWords(uint32_t words);
    void RestoreDataCompareMask();
    void IdleGangRead();
    void DisturbWindow(ImagePageInfo& w, uint8_t* buf);
    bool DisturbSockets(ImagePageInfo& w, uint32_t b, bool* skip);
    void FreePagesClear(uint32_t b);
    void PageMarkCheck(uint32_t b, uint32_t p, uint32_t words, uint8_t* const data[4], int mode);
    void OtpAddressCycles(const NAND_OTP_Entry& e, uint32_t row_block);
    void OtpAccessStart(const NAND_OTP_Entry& e, uint32_t row_block, uint8_t cmd, bool read);
    // True when the entry's sector lies in the window and is selected;
    // *offset is then its first byte in the window.
    bool OtpEntryInWindow(const NAND_OTP_Entry& e, const ImagePageInfo& win, uint32_t* offset);
    // The stream bookkeeping of one page of a streamed window.
    struct ZbStream {
        uint32_t fill;        // stream bytes loaded, from the start position
        uint32_t required;    // bytes the state machine needs loaded
        uint32_t addr;        // stream RAM byte address of the next page
        uint32_t units;       // 512-byte units loaded by this window
        uint32_t base;        // required level and address of the window's first page
    };
    void ZbLoadTo(ZbStream& st, uint32_t required);
    // Accounts for page n of the window (page p of its block) before it is
    // used: the stream holds it, and the next page of the same block too.
    void ZbAccountPage(ZbStream& st, uint32_t n, uint32_t p);
    // True when data is the window's own bytes of page p of image block b.
    bool ZbIsWindowPage(const ImagePageInfo& win, uint32_t b, uint32_t p, const uint8_t* data);
    uint16_t LastFreeBgnPage(uint32_t b) const;
    void SetLastFreeBgnPage(uint32_t b, uint16_t page);

    bool m_program_done = false;
    uint32_t m_page_err_allowed = 0;
    uint8_t m_prog_pending = PROG_NONE;
    uint32_t m_prog_pending_block = 0;
    uint32_t m_prog_pending_page = 0;
    bool m_have_last_prog = false;
    uint32_t m_last_prog_block = 0;
    uint32_t m_last_prog_page = 0;
};

// ---------------------------------------------------------------------------
// OTP area description: the sectors of the image that live in the part's
// one-time-programmable pages. A device definition with an OTP area passes
// one; this device has none.
struct NAND_OTP_Entry {
    uint32_t sector;             // image block whose bytes go to the OTP page
    uint32_t otp_block;          // block and page of the OTP page
    uint32_t page;
    uint32_t column;
    uint32_t bytes;              // bytes of the sector
    uint8_t entry_cmd_count;     // commands that enter the OTP area (at most 4)
    uint8_t entry_cmds[4];
    uint8_t confirm_cmd;         // after the data, when flags bit 1 is set
    uint8_t read_confirm_cmd;    // after a read address, when flags bit 0 is set
    uint8_t flags;
};

struct NAND_OTP_Info {
    uint32_t count;
    const NAND_OTP_Entry* entries;
};

#endif
