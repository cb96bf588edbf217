// StdNand: construction, job set-up and teardown.
#include "stdnand.h"

#include <new>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "dbgcon.h"
#include "lm_build_info.h"

static const char* const kFile = "stdnand.cpp";

static_assert(alignof(StdNand) <= PS_ALIGN, "the pool's blocks must hold the algorithm object");
static_assert(alignof(NANDHardwareAPI) <= PS_ALIGN, "the pool's blocks must hold the NAND driver");

// Zip-Burst may be used in this module until something switches it off.
static bool s_zb_disabled = false;

void StdNand::ResetModuleState()
{
    s_zb_disabled = false;
    s_bb_mark_pages = -1;
}

namespace {

// The obsolete parameter set with the pins it leaves to the algorithm: the
// legacy ones.
StdNandParamsPins WithLegacyPins(const StdNandParams& n)
{
    StdNandParamsPins p;
    p.dev_blocks = n.dev_blocks;
    p.img_blocks = n.img_blocks;
    p.pages_per_blk = n.pages_per_blk;
    p.blk_bad_max = n.blk_bad_max;
    p.main_words = n.main_words;
    p.spare_words = n.spare_words;
    p.ale_style = n.ale_style;
    p.read_timeout = n.read_timeout;
    p.reset_timeout = n.reset_timeout;
    p.pin_we = 166;
    p.pin_oe = 167;
    p.pin_ale = 165;
    p.pin_cle = 164;
    p.pin_ce = 8;
    p.pin_se = 169;
    p.scheme_feature = n.scheme_feature;
    p.blk_offset = n.blk_offset;
    p.unused_byte = n.unused_byte;
    p.fpga_ws = n.fpga_ws;
    return p;
}

// Adapters that need the driver's legacy pin mode (and may use the obsolete
// parameter set). None of this build's adapters does.
bool IsLegacyAdapter(uint32_t) { return false; }

// The types AlgorithmDestruct destroys through the buffer pool.
bool IsPoolFamily(AlgorithmTypes::ALGO_TYPE_E type)
{
    return type == AlgorithmTypes::ALGO_TYPE_FLASH64 || type == AlgorithmTypes::ALGO_TYPE_FAMILY_8 ||
           type == AlgorithmTypes::ALGO_TYPE_FAMILY_9;
}

}  // namespace

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* nand,
                 bool use_8bit_bb_marking)
    : FlashAlg64(parms, pins, sectors)
{
    const uint64_t none[5] = {0, 0, 0, 0, 0};
    CtorMembers(parms, WithLegacyPins(*nand), 0, 0, none, use_8bit_bb_marking);
    if (m_ctor_refusal_code == 0 && !m_legacy_adapter) {
        m_ctor_refusal_code = EXC_INTERNAL;
        m_ctor_refusal_text = "Obsolete ctor used; please use Parameterset with Pins";
    }
}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* nand, uint32_t die_avail_start, uint32_t die_img_start,
                 uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size, bool use_8bit_bb_marking)
    : FlashAlg64(parms, pins, sectors)
{
    const uint64_t dv[5] = {die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size};
    CtorMembers(parms, *nand, 0, 0, dv, use_8bit_bb_marking);
}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* nand, const NAND_OTP_Info* otp, uint32_t die_avail_start,
                 uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,
                 bool use_8bit_bb_marking)
    : FlashAlg64(parms, pins, sectors)
{
    const uint64_t dv[5] = {die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size};
    CtorMembers(parms, *nand, otp, 0, dv, use_8bit_bb_marking);
}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                 uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                 uint32_t dev_avail_size, bool use_8bit_bb_marking)
    : FlashAlg64(parms, pins, sectors)
{
    const uint64_t dv[5] = {die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size};
    CtorMembers(parms, *nand, otp, dies, dv, use_8bit_bb_marking);
}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
                 const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                 const DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, uint64_t die_avail_start,
                 uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end, uint64_t dev_avail_size,
                 bool use_8bit_bb_marking)
    : FlashAlg64(parms, pins, 0)
{
    m_sector_groups_p = groups;
    m_devparms64_p = parms64;
    m_algo_type = type;
    const uint64_t dv[5] = {die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size};
    CtorMembers(parms, *nand, otp, dies, dv, use_8bit_bb_marking);
}

void StdNand::CtorMembers(const DEVPARMS* parms, const StdNandParamsPins& nand, const NAND_OTP_Info* otp,
                          const NandDieInfo* dies, const uint64_t die_values[5], bool use_8bit_bb_marking)
{
    // The object lives in the pool, whose memory is not cleared: every
    // member is set here.
    m_bb_mgr_p = 0;
    m_nand_api_p = 0;
    m_devparms = *parms;
    m_AleStyle = nand.ale_style;
    m_DevBlocks = nand.dev_blocks;
    m_ImgBlocks = nand.img_blocks;
    m_BlkBadMax = nand.blk_bad_max;
    m_die_avail_start = die_values[0];
    m_die_img_start = die_values[1];
    m_die_avail_end = die_values[2];
    m_die_img_end = die_values[3];
    m_dev_avail_size = die_values[4];
    m_blk_select_offset = nand.blk_offset;
    m_otp_info_p = otp;
    m_die_table_p = dies;
    m_PagesPerBlock = nand.pages_per_blk;
    m_MainWords = nand.main_words;
    m_SpareWords = nand.spare_words;
    m_PageWords = 0;
    m_PageBytes = 0;
    m_read_timeout = static_cast<int32_t>(nand.read_timeout);
    m_reset_timeout = static_cast<int32_t>(nand.reset_timeout);
    m_fpga_ws = nand.fpga_ws;
    m_err_bits_page = 0;
    m_err_bits_page2 = 0;
    m_pinCE = nand.pin_ce;
    m_pinWE = nand.pin_we;
    m_pinOE = nand.pin_oe;
    m_pinALE = nand.pin_ale;
    m_pinCLE = nand.pin_cle;
    m_pinSE = nand.pin_se;
    m_scheme_feature = nand.scheme_feature;
    m_data_cmp_mask = parms->data_width == 8 ? 0xFF00 : 0;
    m_ready_bit = 0x40;
    m_DataWidth = parms->data_width;
    m_BadBlkmarkOffset = 0;
    m_BBMarkCompMask = 0;
    m_verify_divisor = 1;
    m_bUse8BitBadBlockMarking = use_8bit_bb_marking;
    m_legacy_adapter = false;
    m_check_bb_marker = true;
    m_scheme_built = false;
    m_verify_after_prog = false;
    m_reset_before_prog = false;
    m_reset_before_read = false;
    m_force_otp_blank = false;
    m_PrimaryBadBlockInfo_p = 0;
    m_SecondaryBadBlockInfo_p = 0;
    m_ff_page_p = 0;
    m_die_count = 0;
    m_cur_die = 0;
    m_bb_type = 1;
    m_fill00_initial_bb = false;
    m_pPageFreeStatus = 0;
    m_pBlockLastFreeSpaceBgnPage = 0;
    m_skip_free_pages = false;
    m_skip_last_free_space = false;
    m_uSdelayBusyPoll = 0;
    m_bb_mark_style = 0;
    m_bb_detection = 0;
    m_preprog_deselected = 0;
    m_preprog_count = 0;
    m_hw_ecc = false;
    m_safety_id_check_off = false;
    m_zb_feature_off = false;
    m_extra_id_count = 0;
    m_ctor_refusal_code = 0;
    m_ctor_refusal_text = 0;
    m_job_flags = 0;
    m_duts_off_mask = 0;
    m_zb_last_pos = ~static_cast<uint64_t>(0);
    m_read_done = false;
    m_mark_bad_answer = 2;
    m_mark_page_buf = 0;
    m_mark_page_count = 0;
    m_initial_bb_info = 0;
    m_chip_ecc_state = 0;
    m_host_word_order = true;
    for (int i = 0; i < 4; i++) {
        m_dut_data_reg[i] = 0;
        m_blk_err_left[i] = 0xFFFFFFFFu;
        m_new_bb_count[i] = 0;
        m_new_bb_list[i] = 0;
        m_skt_off_by_engine[i] = false;
    }
    for (int i = 0; i < NAND_MAX_EXTRA_IDS; i++)
        m_extra_ids[i] = 0xFFFF;
    memset(m_die_info, 0, sizeof(m_die_info));
    // The built-in mark map for 16-bit small-page parts: spare word 0, whole
    // word, OR.
    for (int i = 0; i < 33; i++)
        m_bbmark_16bit_smallpage[i] = 0;
    m_bbmark_16bit_smallpage[0] = 2;
    m_bbmark_16bit_smallpage[6] = 15;
    CtorInit();
    CtorCheck();
}

void StdNand::CtorInit()
{
    dbgprintf("StdNand CtorInit\n");
    m_algo_type |= ALGO_TYPE_POOL_BIT;
    m_bb_type = 1;
    m_fill00_initial_bb = false;
    m_pPageFreeStatus = 0;
    m_pBlockLastFreeSpaceBgnPage = 0;

    if (m_devparms.bb_mark_pos & 0x8000) {
        m_BadBlkmarkOffset = m_devparms.bb_mark_pos & 0x7FFF;
        m_BBMarkCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        m_BadBlkmarkOffset = 5;
        m_BBMarkCompMask = 0xFF00;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BadBlkmarkOffset = 2;
        m_BBMarkCompMask = 0;
    } else {
        m_BadBlkmarkOffset = 0;
        m_BBMarkCompMask = 0;
    }
    m_reset_before_prog = (m_devparms.flags2 & 0x1) != 0;
    m_reset_before_read = (m_devparms.flags2 & 0x4) != 0;
    m_legacy_adapter = IsLegacyAdapter(m_devparms.adapter_code);

    for (int i = 0; i < 4; i++)
        m_scratch_a[i] = m_scratch_b[i] = 0;
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * m_DataWidth / 8;
}

void StdNand::CtorCheck()
{
    if (m_devparms.adapter_code == 117 && m_pinSE != 169) {
        m_ctor_refusal_code = EXC_INTERNAL;
        m_ctor_refusal_text = "m_pinSE must be A9 on adapter K117";
    }
}

// The constructor checks run before any host is known: a refused object is
// taken apart and its block given back before the refusal goes out, so that
// nothing half-built is handed out whether or not a host catches it.
StdNand* StdNand::Placed(StdNand* alg, void* mem)
{
    if (alg->m_ctor_refusal_code == 0)
        return alg;
    uint32_t code = alg->m_ctor_refusal_code;
    const char* text = alg->m_ctor_refusal_text;
    alg->~StdNand();
    theLM_Phapi.AlignedBufFree(mem);
    theLM_Phapi.ExceptionThrow(code, __LINE__, kFile, text);
    return 0;
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                            const StdNandParams* nand, bool use_8bit_bb_marking)
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return Placed(new (mem) StdNand(parms, pins, sectors, nand, use_8bit_bb_marking), mem);
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                            const StdNandParamsPins* nand, uint32_t die_avail_start, uint32_t die_img_start,
                            uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,
                            bool use_8bit_bb_marking)
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return Placed(new (mem) StdNand(parms, pins, sectors, nand, die_avail_start, die_img_start, die_avail_end,
                                    die_img_end, dev_avail_size, use_8bit_bb_marking),
                  mem);
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                            const StdNandParamsPins* nand, const NAND_OTP_Info* otp, uint32_t die_avail_start,
                            uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                            uint32_t dev_avail_size, bool use_8bit_bb_marking)
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return Placed(new (mem) StdNand(parms, pins, sectors, nand, otp, die_avail_start, die_img_start, die_avail_end,
                                    die_img_end, dev_avail_size, use_8bit_bb_marking),
                  mem);
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                            const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                            uint32_t die_img_end, uint32_t dev_avail_size, bool use_8bit_bb_marking)
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return Placed(new (mem) StdNand(parms, pins, sectors, nand, otp, dies, die_avail_start, die_img_start,
                                    die_avail_end, die_img_end, dev_avail_size, use_8bit_bb_marking),
                  mem);
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
                            const StdNandParamsPins* nand, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            const DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                            uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                            uint64_t die_img_end, uint64_t dev_avail_size, bool use_8bit_bb_marking)
{
    // Another type would send the object down a destruction path that does
    // not give its block back to the pool, or frees it as heap memory.
    if (!IsPoolFamily(type)) {
        theLM_Phapi.ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "StdNand must be of algorithm type 5, 8 or 9");
        return 0;
    }
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return Placed(new (mem) StdNand(parms, pins, groups, nand, otp, dies, parms64, type, die_avail_start,
                                    die_img_start, die_avail_end, die_img_end, dev_avail_size,
                                    use_8bit_bb_marking),
                  mem);
}

void* StdNand::CheckedAlloc(uint32_t bytes, const char* what)
{
    void* p = m_flash_api_p->MemAlloc(bytes);
    if (p == 0) {
        char text[96];
        snprintf(text, sizeof(text), "No enough memory for %s", what);
        m_flash_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
    }
    return p;
}

void StdNand::IdleSpin(int n)
{
    for (volatile int i = 0; i < n; i = i + 1) {
    }
}

void StdNand::PostF(const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    m_flash_api_p->EvtLogPost(text);
}

void StdNand::SetUpStateMachine()
{
    if (!m_nand_api_p->SpeedUpInstalled())
        return;
    NAND_API_PARMS parms;
    InitAPIParams(&parms);
    m_nand_api_p->SetFPGADefaults();
    m_nand_api_p->SM_InitNandParameters(&parms);
}

void StdNand::Initialize()
{
    FlashProgAPI* api = m_flash_api_p;
    dbgprintf("*******StdNand was built at %s*******************\n", LM_BUILD_DATE);
    if (api == 0)
        return;

    if (m_PrimaryBadBlockInfo_p == 0) {
        m_PrimaryBadBlockInfo_p = static_cast<uint8_t*>(api->MemAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No enough memory m_PrimaryBadBlockInfo_p");
        memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_SecondaryBadBlockInfo_p == 0) {
        m_SecondaryBadBlockInfo_p = static_cast<uint8_t*>(api->MemAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No enough memory m_SecondaryBadBlockInfo_p");
        memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }

    SvAlgorithm::Initialize();

    if (m_nand_api_p == 0) {
        m_nand_api_p = NANDHardwareAPI::CreateObj();
        if (m_nand_api_p == 0 || m_nand_api_p->Initialize(api, m_legacy_adapter) != 0)
            api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "NandAPI initialize failed");
    }

    uint32_t v = 0;
    if (api->SFValueGet("BB: max allowed", &v) && v < m_DevBlocks)
        m_BlkBadMax = v;

    bool small_page16 = m_DataWidth == 16 && m_MainWords < 1024;
    if (api->SFValueGet("BB: mark position", &v) && v < m_SpareWords) {
        m_BadBlkmarkOffset = v;
        if (small_page16) {
            for (int i = 0; i < 32; i++)
                m_bbmark_16bit_smallpage[i] = 0;
            m_bbmark_16bit_smallpage[32] = 15;
            m_bbmark_16bit_smallpage[v] = 2;
        }
    }
    m_BBMarkCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
    if (api->SFValueGet("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<uint16_t>(v);
        if (small_page16 && (v == 0 || v == 0xFF00 || v == 0xFF)) {
            uint16_t or_code = v == 0 ? 2 : (v == 0xFF00 ? 4 : 6);
            for (int i = 0; i < 33 && m_bbmark_16bit_smallpage[i] != 15; i++) {
                uint16_t c = m_bbmark_16bit_smallpage[i];
                if (c == 2 || c == 4 || c == 6)
                    m_bbmark_16bit_smallpage[i] = or_code;
                else if (c == 1 || c == 3 || c == 5)
                    m_bbmark_16bit_smallpage[i] = static_cast<uint16_t>(or_code - 1);
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
              static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);

    uint32_t n = (m_devparms.flags2 >> 8) & 0xF;
    m_uSdelayBusyPoll = n == 0 ? 0 : 50u * ((1u << n) - 1u);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    SetUpStateMachine();
    m_nand_api_p->InitPins(static_cast<PIN_NAME_E>(m_pinCE), static_cast<PIN_NAME_E>(m_pinWE), static_cast<PIN_NAME_E>(m_pinOE),
                            static_cast<PIN_NAME_E>(m_pinALE), static_cast<PIN_NAME_E>(m_pinCLE));

    BadBlockMgr::GetAllBBSchemes();
    if (m_bb_mgr_p == 0) {
        BadBlockMgr::BB_SCHEME_PARAMS sp;
        sp.dev_blocks = m_DevBlocks;
        sp.img_blocks = m_ImgBlocks;
        sp.pages_per_blk = m_PagesPerBlock;
        sp.blk_bad_max = m_BlkBadMax;
        sp.main_words = m_MainWords;
        sp.spare_words = m_SpareWords;
        sp.api_p = api;
        sp.data_width = m_DataWidth;
        // The scheme takes the die values as 32 bits; larger ones would be
        // cut short there and misplace its size checks.
        const uint64_t dv[5] = {m_die_avail_start, m_die_img_start, m_die_avail_end, m_die_img_end,
                                m_dev_avail_size};
        for (int i = 0; i < 5; i++)
            if (dv[i] > 0xFFFFFFFFu)
                api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "Die values above 32 bits are not supported");
        sp.die_avail_start = static_cast<uint32_t>(m_die_avail_start);
        sp.die_img_start = static_cast<uint32_t>(m_die_img_start);
        sp.die_avail_end = static_cast<uint32_t>(m_die_avail_end);
        sp.die_img_end = static_cast<uint32_t>(m_die_img_end);
        sp.dev_avail_size = static_cast<uint32_t>(m_dev_avail_size);
        m_bb_mgr_p = BadBlockMgr::Construct(&sp, m_scheme_feature);
        if (m_bb_mgr_p != 0) {
            uint32_t off = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (off != 0)
                m_BadBlkmarkOffset = off & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_scheme_built = true;
        }
    }
    if (!m_scheme_built)
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Initialization failed");

    api->InfoTextGet(19);

    if (api->SFValueGet("Check BB Marker In DataFile", &v) && v == 0)
        m_check_bb_marker = false;
    if (api->SFValueGet("Error bits allowed in one page", &v)) {
        PostF("Error bits allowed in one page=%d", static_cast<int>(v));
        if (v > 16)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Error bits allowed in one page exceeds maximum of 16");
        m_err_bits_page = m_err_bits_page2 = v;
    }
    if (api->SFValueGet("Force OTP Blank Check", &v) && v != 0) {
        m_force_otp_blank = true;
        dbgprintf("Force OTP Blank Check Enabled \n");
    }
    if (api->SFValueGet("Bad block handling type", &v)) {
        m_bb_type = v;
        if (v == 0)
            dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    }
    if (api->SFValueGet("Fill00 to Initial BB", &v) && v != 0) {
        if (api->JobTypeGet() != 1)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_fill00_initial_bb = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
    if (api->SFValueGet("Verify After Programming", &v)) {
        PostF("%s=%d", "Verify After Programming", static_cast<int>(v));
        if (v > 1) {
            char text[96];
            snprintf(text, sizeof(text), "Unexpected setting for %s", "Verify After Programming");
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        }
        m_verify_after_prog = v == 1;
    }
    if (api->SFValueGet("Verify Level", &v)) {
        PostF("%s=%d", "Verify Level", static_cast<int>(v));
        if (v == 10)
            m_verify_divisor = 10;
        else if (v == 25)
            m_verify_divisor = 4;
        else if (v == 50)
            m_verify_divisor = 2;
        else if (v == 100)
            m_verify_divisor = 1;
        else {
            char text[96];
            snprintf(text, sizeof(text), "Unexpected setting for %s", "Verify Level");
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        }
    }
    if (api->SFValueGet("Skip Free Pages", &v) && v != 0) {
        m_skip_free_pages = true;
        dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    }
    if (api->SFValueGet("Skip Last Free Space", &v) && v != 0) {
        m_skip_last_free_space = true;
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    }
    if ((m_skip_free_pages || m_skip_last_free_space) && m_pPageFreeStatus == 0) {
        uint32_t bits = m_ImgBlocks * m_PagesPerBlock;
        m_pPageFreeStatus = static_cast<uint8_t*>(api->MemAlloc((bits + 7) / 8));
        if (m_pPageFreeStatus == 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No enough space for m_pPageFreeStatus");
        memset(m_pPageFreeStatus, 0, (bits + 7) / 8);
        m_pBlockLastFreeSpaceBgnPage = static_cast<uint8_t*>(api->MemAlloc(m_ImgBlocks * 2));
        if (m_pBlockLastFreeSpaceBgnPage == 0)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImgBlocks * 2);
    }
    if (api->SFValueGet("bad block detection", &v) && v != 0) {
        m_bb_detection = v;
        m_bb_mark_style = m_bb_mgr_p->BB_QueryStyle();
        api->EvtLogPost("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        api->EvtLogPost("Please NOT put on programmed chips and blank chips together!\n");
        if (m_bb_mark_style == 0)
            api->EvtLogPost("BBM Use BBMARK_DEFAULT BB mark style\n");
        else if (m_bb_mark_style == 1)
            api->EvtLogPost("BBM Use BBMARK_PAGECHECK BB mark style\n");
        else if (m_bb_mark_style == 2)
            api->EvtLogPost("BBM Use BBMARK_TABLE BB mark style\n");
        else
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Error: Unknown BB MARK STYLE");
    }
    if (api->SFValueGet("forcely close safety ID check", &v) && v != 0) {
        m_safety_id_check_off = true;
        api->EvtLogPost("safety ID check(what is designed to make sure the chip is properly working while detect "
                        "BB) had been forcely closed, NOT recommend!\n");
    }
    if (api->SFValueGet("Hardware ECC", &v) && v == 1)
        m_hw_ecc = true;
    if (api->SFValueGet("Disable Zip-Burst", &v) && v != 0)
        m_zb_feature_off = true;
    if (api->SFValueGet("extra ID: check extra IDs", &v) && v != 0) {
        // The values go into a table of ten.
        if (v > NAND_MAX_EXTRA_IDS)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"extra ID: check extra IDs\"");
        m_extra_id_count = v;
        char line[256];
        int len = snprintf(line, sizeof(line), "check #%d extra IDs: ", static_cast<int>(v));
        for (uint32_t j = 0; j < v; j++) {
            char name[48];
            snprintf(name, sizeof(name), "extra ID: %dth ID value", static_cast<int>(j + 1));
            uint32_t id = 0xFFFF;
            if (!api->SFValueGet(name, &id))
                id = 0xFFFF;
            m_extra_ids[j] = static_cast<uint16_t>(id);
            if (len >= 0 && static_cast<size_t>(len) < sizeof(line))
                len += snprintf(line + len, sizeof(line) - static_cast<size_t>(len), "_0x%X", m_extra_ids[j]);
        }
        api->EvtLogPost(line);
    }

    for (int i = 0; i < 4; i++)
        m_dut_data_reg[i] = BusAddrOf(api->HwRegisterPtrGet(HW_REG_DUT_DATA0 + i));
    if (m_devparms.flags1 & 0x800000) {
        m_ready_bit = static_cast<uint16_t>(1u << ((m_devparms.flags1 >> 20) & 0x7));
        dbgprintf("Ready Bit status is 0x%X\n", m_ready_bit);
    }
    if (m_ff_page_p == 0) {
        m_ff_page_p = static_cast<uint8_t*>(CheckedAlloc(m_PageBytes, "the erased page buffer"));
        memset(m_ff_page_p, 0xFF, m_PageBytes);
    }
    SetUpDies();
    CheckOtpInfo();
    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_bb_detection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(m_die_count));
    if (m_devparms.flags3 & 0x1000)
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_devparms.flags3 & 0x4)
        dbgprintf("Force ZNII to use std mode\n");
    if (m_PageBytes % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");
    int pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (pre > 0) {
        if (m_preprog_deselected)
            api->MemFree(m_preprog_deselected);
        m_preprog_deselected = static_cast<uint8_t*>(CheckedAlloc(static_cast<uint32_t>(pre) + 5,
                                                                  "the pre-program flags"));
        memset(m_preprog_deselected, 0, static_cast<size_t>(pre) + 5);
        m_preprog_count = static_cast<uint32_t>(pre);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", pre);
    }
    if (m_mark_page_buf == 0) {
        m_mark_page_buf = static_cast<uint8_t*>(CheckedAlloc(m_PageBytes, "the mark page buffer"));
        memset(m_mark_page_buf, 0xFF, m_PageBytes);
    }
    api->EvtLogPost("While an addressed error report, The address is formatted as:\n");
    api->EvtLogPost("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    DecideZipBurst();
}

void StdNand::SetUpDies()
{
    FlashProgAPI* api = m_flash_api_p;
    const uint32_t dies = ((m_devparms.flags3 >> 8) & 0xF) + 1;
    if (m_die_table_p == 0) {
        if (dies > 1)
            api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Error: No die info while die numbers > 1");
        m_die_count = 1;
        m_die_info[0].device_id = m_devparms.device_id;
        m_die_info[0].ce_pin = m_pinCE;
        m_die_info[0].first_block = 0;
        m_die_info[0].last_block = m_DevBlocks - 1;
        return;
    }
    // The scans write one byte per block of each die's range into arrays of
    // m_DevBlocks bytes: every range must lie inside the device.
    for (uint32_t d = 0; d < dies; d++) {
        const NandDieInfo& e = m_die_table_p[d];
        if (e.first_block > e.last_block || e.last_block >= m_DevBlocks)
            api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "Die table does not fit the device");
    }
    for (uint32_t d = 0; d < dies; d++)
        m_die_info[d] = m_die_table_p[d];
    m_die_count = dies;
}

void StdNand::CheckOtpInfo()
{
    if (m_otp_info_p == 0)
        return;
    // An entry is programmed and read as one run of data cycles within one
    // page; one that leaves the page would address the part past its end.
    const NAND_OTP_Info& o = *m_otp_info_p;
    const uint32_t wbytes = m_DataWidth / 8;
    bool ok = o.count <= NAND_MAX_OTP_ENTRIES && (o.count == 0 || o.entries != 0);
    for (uint32_t i = 0; ok && i < o.count; i++) {
        const NAND_OTP_Entry& e = o.entries[i];
        ok = e.entry_cmd_count <= 4 && e.bytes != 0 && e.bytes % wbytes == 0 && e.page < m_PagesPerBlock &&
             e.otp_block < m_DevBlocks && e.column <= m_PageWords &&
             static_cast<uint64_t>(e.column) * wbytes + e.bytes <= m_PageBytes;
    }
    if (!ok)
        m_flash_api_p->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "OTP description does not fit the device");
}

// Every reason that holds is posted, in this order; the module-wide switch
// stays off once a reason has set it.
void StdNand::DecideZipBurst()
{
    FlashProgAPI* api = m_flash_api_p;
    bool off = false;
    if (m_skip_free_pages || m_skip_last_free_space) {
        api->EvtLogPost("Disable ZB as Skip Free Pages enabled.\n");
        off = true;
    }
    // The first selected block that the on-chip ECC state asks for
    // ("Hardware ECC" asks for every block) decides.
    const uint32_t nprog = m_bb_mgr_p->NumBlocksProgGet();
    for (uint32_t b = 0; b < nprog; b++) {
        if (!api->BlockSelectGet(1, b + m_blk_select_offset))
            continue;
        if (QueryExpOnChipECCState(b) != 0) {
            api->EvtLogPost("Disable ZB as On-Chip ECC enabled.\n");
            off = true;
            break;
        }
    }
    if (m_die_count > 1) {
        api->EvtLogPost("Disable ZB as Multi-Dies not supported yet\n");
        off = true;
    }
    if (m_zb_feature_off) {
        api->EvtLogPost("Disable ZB as special feature disabled it\n");
        off = true;
    }
    if (off)
        s_zb_disabled = true;
    if (!s_zb_disabled) {
        api->EvtLogPost("WARNNING: Zip-Burst can't fully support checking BB mark within data file\n");
        api->EvtLogPost("Zip-Burst can be disabled via speical feature [Disable Zip-Burst]\n");
    }
}

StdNand::~StdNand()
{
    dbgprintf("StdNand dtor\n");
    if (m_nand_api_p) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = 0;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = 0;
    }
    FlashProgAPI* api = m_flash_api_p;
    if (api) {
        uint8_t* bufs[] = {m_PrimaryBadBlockInfo_p, m_SecondaryBadBlockInfo_p, m_ff_page_p, m_pPageFreeStatus,
                           m_pBlockLastFreeSpaceBgnPage, m_preprog_deselected, m_mark_page_buf};
        for (uint8_t* b : bufs)
            if (b)
                api->MemFree(b);
    }
    delete[] m_initial_bb_info;
}

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** extra)
{
    if (extra)
        *extra = 0;
    if (query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING)
        return true;
    if (query == AlgorithmTypes::ALG_SUPPORT_ZIP_BURST) {
        if (m_nand_api_p == 0) {
            theLM_Phapi.ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, 0);
            return false;
        }
        return m_nand_api_p->IsZBSupported() && !s_zb_disabled;
    }
    return false;
}

int StdNand::Protect()
{
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, 0);
    return 0;
}

OP_RESULT_E StdNand::VerifySecProt()
{
    SwitchToDie(0, 0);
    return OP_RESULT_OK;
}

OP_RESULT_E StdNand::ReadSecProt()
{
    SwitchToDie(0, 0);
    return OP_RESULT_OK;
}
