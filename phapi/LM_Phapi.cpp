#include "LM_Phapi.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "SocketNumber.h"
#include "dbgcon.h"
#include "ose.h"

static const char* const kFile = "LM_Phapi.cpp";

alignas(8) uint8_t PsHeapBuff[PS_HEAP_SIZE];
uint8_t* pPsElements[PS_MAX_ELEMENTS];
uint32_t pPSCurPtrNum;

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = 0;
BadBlockMgr* LM_Phapi::m_BBMgr_p = 0;
SvAlgorithm* LM_Phapi::m_SvAlg_p = 0;

LM_Phapi theLM_Phapi;

static LMInitCallback InitializeCallBacks[LM_MAX_INIT_CALLBACKS];
static int nNumInitCB;

// ---------------------------------------------------------------------------
// Allocation tracking: a growable list of {pointer, line, file}.

namespace {

enum { MALLOC_FILE_LEN = 100 };

struct MallocRecord {
    void* p;
    int line;
    char file[MALLOC_FILE_LEN + 1];
};

class DynPtrArray {
public:
    DynPtrArray() : m_items(0), m_count(0) {}
    ~DynPtrArray() { Clear(); }

    void Clear()
    {
        delete[] m_items;
        m_items = 0;
        m_count = 0;
    }
    // The list is copied into a new array one larger.
    void Add(const MallocRecord& r)
    {
        MallocRecord* n = new MallocRecord[m_count + 1];
        for (uint16_t i = 0; i < m_count; i++)
            n[i] = m_items[i];
        n[m_count] = r;
        delete[] m_items;
        m_items = n;
        m_count++;
    }
    bool Remove(void* p)
    {
        for (uint16_t i = 0; i < m_count; i++) {
            if (m_items[i].p == p) {
                for (uint16_t k = i; k + 1 < m_count; k++)
                    m_items[k] = m_items[k + 1];
                m_count--;
                return true;
            }
        }
        dbgprintf("DynPtrArray::Remove: element not in list\n");
        return false;
    }
    uint16_t Count() const { return m_count; }
    const MallocRecord& At(uint16_t i) const { return m_items[i]; }

private:
    MallocRecord* m_items;
    uint16_t m_count;
};

DynPtrArray MallocInfo;

}  // namespace

void AddMallocInfo(void* p, int line, const char* file)
{
    MallocRecord r;
    r.p = p;
    r.line = line;
    r.file[0] = '\0';
    if (file) {
        strncpy(r.file, file, MALLOC_FILE_LEN);
        r.file[MALLOC_FILE_LEN] = '\0';
    }
    MallocInfo.Add(r);
}

void RemoveMallocInfo(void* p) { MallocInfo.Remove(p); }

void DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (uint16_t i = 0; i < MallocInfo.Count(); i++) {
        const MallocRecord& r = MallocInfo.At(i);
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.p)),
                  r.file, r.line);
    }
}

uint16_t MallocInfoCount() { return MallocInfo.Count(); }

// ---------------------------------------------------------------------------

LM_Phapi::LM_Phapi()
    : m_fpga_ws(8),
      m_board_type(BOARD_TYPE_UNKNOWN),
      m_reg_ctrl_a_p(0),
      m_reg_ctrl_b_p(0),
      m_reg_cfg8_p(0),
      m_reg_osc_p(0),
      m_reg_nand_mode_p(0),
      m_reg_fpga_ver_p(0),
      m_scope_reg_p(0),
      m_single_skt_base_p(0),
      m_gang_skt_base_p(0),
      m_gang_skt_cmp_p(0),
      m_gang_skt_mask_p(0),
      m_debug_to_evtlog(false),
      m_immr(0),
      m_last_ticks(0),
      m_tick_wraps(0)
{
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        m_skt_fail[s].op = AlgorithmTypes::DEV_OP_NONE;
        m_skt_fail[s].address = 0;
    }
}

void LM_Phapi::ResetGlobals()
{
    theLM_Phapi = LM_Phapi();
    m_initialized = false;
    m_flashapi_p = 0;
    m_BBMgr_p = 0;
    m_SvAlg_p = 0;
    pPSCurPtrNum = 0;
    memset(pPsElements, 0, sizeof(pPsElements));
    for (int i = 0; i < LM_MAX_INIT_CALLBACKS; i++)
        InitializeCallBacks[i] = 0;
    nNumInitCB = 0;
    MallocInfo.Clear();
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (api == 0)
        return;
    m_flashapi_p = api;
    if (!m_initialized)
        theLM_Phapi.Initialize();
}

static bus_addr_t HostReg(FlashProgAPI* api, uint32_t id)
{
    return BusAddrOf(api->HwRegisterPtrGet(id));
}

void LM_Phapi::Initialize()
{
    FlashProgAPI* api = m_flashapi_p;
    if (api == 0) {
        dbgprintf("LM_Phapi::Initialize: no host interface registered\n");
        return;
    }
    m_reg_ctrl_a_p = HostReg(api, HW_REG_FPGA_CTRL_A);
    m_reg_ctrl_b_p = HostReg(api, HW_REG_FPGA_CTRL_B);
    m_reg_nand_mode_p = HostReg(api, HW_REG_NAND_MODE);
    m_reg_fpga_ver_p = HostReg(api, HW_REG_FPGA_VERSION);
    m_scope_reg_p = (m_reg_ctrl_a_p & 0xFFFF0000u) | 0xCu;
    m_single_skt_base_p = BusAddrOf(api->SingleSktBaseAddrGet());
    m_gang_skt_base_p = BusAddrOf(api->GangSktBaseAddrGet());
    m_gang_skt_cmp_p = BusAddrOf(api->GangSktCmpAddrGet());
    m_gang_skt_mask_p = BusAddrOf(api->GangSktMaskAddrGet());
    m_reg_cfg8_p = HostReg(api, HW_REG_CFG_8);
    m_reg_osc_p = HostReg(api, HW_REG_OSC_FREQ);

    // The board type follows from where the memory controller maps the FPGA.
    m_immr = TheBus().SprRead(IMMR_SPR) & 0xFFFF0000u;
    if ((BusRead32(m_immr + MEMC_BR3) & MEMC_BASE_MASK) == FPGA_CS_BASE) {
        m_board_type = BOARD_TYPE_CS3;
        m_fpga_ws = static_cast<int>((BusRead32(m_immr + MEMC_OR3) & MEMC_OR_WS_MASK) >> 4);
    } else if ((BusRead32(m_immr + MEMC_BR0) & MEMC_BASE_MASK) == FPGA_CS_BASE) {
        m_board_type = BOARD_TYPE_CS0;
        m_fpga_ws = static_cast<int>((BusRead32(m_immr + MEMC_OR0) & MEMC_OR_WS_MASK) >> 4);
    } else {
        m_board_type = BOARD_TYPE_UNKNOWN;
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
        return;
    }

    uint32_t v = 0;
    if (api->SFValueGet("Debug Messages in Eventlog", &v))
        m_debug_to_evtlog = v != 0;

    SocketFailStatusClear();
    m_initialized = true;

    for (int i = 0; i < nNumInitCB; i++) {
        if (InitializeCallBacks[i] == 0)
            continue;
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        InitializeCallBacks[i]();
    }
}

bus_addr_t LM_Phapi::OptionRegAddr() const
{
    return m_immr + (m_board_type == BOARD_TYPE_CS3 ? MEMC_OR3 : MEMC_OR0);
}

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    if (m_board_type == BOARD_TYPE_UNKNOWN) {
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    int v = ws == -1 ? m_fpga_ws : ws;
    if (v < 0 || v > 15) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, 0);
        return;
    }
    bus_addr_t opt = OptionRegAddr();
    uint32_t r = BusRead32(opt);
    r = (r & ~MEMC_OR_WS_MASK) | (static_cast<uint32_t>(v) << 4);
    BusWrite32(opt, r);
    if (m_board_type == BOARD_TYPE_CS3 && (r & MEMC_OR_PATCH_BIT)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        BusWrite32(opt, r & ~MEMC_OR_PATCH_BIT);
    }
}

static void Modify16(bus_addr_t a, uint16_t clear, uint16_t set)
{
    BusWrite16(a, static_cast<uint16_t>((BusRead16(a) & ~clear) | set));
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    Modify16(m_reg_nand_mode_p, NAND_MODE_LEGACY, on ? NAND_MODE_LEGACY : 0);
}

uint16_t LM_Phapi::ActiveDUTMaskGet()
{
    return static_cast<uint16_t>(BusRead16(m_reg_ctrl_a_p) >> 12);
}

uint16_t LM_Phapi::ActiveSocketMaskGet()
{
    uint16_t dut = ActiveDUTMaskGet();
    uint16_t skt = 0;
    for (int i = 0; i < 4; i++)
        if (dut & (1u << i))
            skt = static_cast<uint16_t>(skt | (1u << (3 - i)));
    return skt;
}

uint16_t LM_Phapi::FPGAVerGet() { return static_cast<uint16_t>(BusRead32(m_reg_fpga_ver_p) & 0xFFFF); }

void LM_Phapi::EnableHWByteSwap(bool on)
{
    Modify16(m_reg_ctrl_a_p, CTRL_A_BYTE_SWAP, on ? CTRL_A_BYTE_SWAP : 0);
}

void LM_Phapi::EnableAddressShift(bool on)
{
    bool swap = (BusRead16(m_reg_ctrl_a_p) & CTRL_A_BYTE_SWAP) != 0;
    bool set = swap ? on : !on;
    Modify16(m_reg_nand_mode_p, NAND_MODE_ADDR_SHIFT, set ? NAND_MODE_ADDR_SHIFT : 0);
}

void LM_Phapi::Set32BitAddressShift(int n)
{
    uint16_t set = 0;
    if (n == 1)
        set = NAND_MODE_ADDR_SHIFT32;
    else if (n == 0)
        set = NAND_MODE_ADDR_SHIFT;
    Modify16(m_reg_nand_mode_p, NAND_MODE_ADDR_SHIFT32 | NAND_MODE_ADDR_SHIFT, set);
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut)
{
    uint16_t a = BusRead16(m_reg_ctrl_a_p);
    if (dut)
        *dut = static_cast<uint16_t>(((a & CTRL_A_READ_DUT_MASK) >> 8) + 1);
    return (BusRead16(m_reg_ctrl_b_p) & CTRL_B_SINGLE_SKT) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t* skt)
{
    uint16_t dut = 0;
    bool single = ActiveReadDUTGet(&dut);
    if (skt)
        *skt = static_cast<uint16_t>(HostSocketOf(dut - 1u));   // DUT n is socket index n - 1
    return single;
}

void LM_Phapi::SetGangSktMode(uint16_t mask)
{
    if (mask >= 16) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, 0);
        return;
    }
    Modify16(m_reg_ctrl_b_p, CTRL_B_SINGLE_SKT, 0);
    Modify16(m_reg_ctrl_a_p, CTRL_A_ACTIVE_DUT_MASK, static_cast<uint16_t>(mask << 12));
}

void LM_Phapi::SetSingleSktMode(uint16_t dut)
{
    if (dut >= 5) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, 0);
        return;
    }
    Modify16(m_reg_ctrl_b_p, 0, CTRL_B_SINGLE_SKT);
    if (dut == 0)
        Modify16(m_reg_ctrl_a_p, CTRL_A_READ_DUT_MASK | CTRL_A_ACTIVE_DUT_MASK, 0);
    else
        Modify16(m_reg_ctrl_a_p, CTRL_A_READ_DUT_MASK | CTRL_A_ACTIVE_DUT_MASK,
                 static_cast<uint16_t>(((dut - 1) << 8) | (1u << (12 + dut - 1))));
}

void LM_Phapi::SetGNGWSBit(bool on) { Modify16(m_reg_ctrl_b_p, CTRL_B_GNG_WS, on ? CTRL_B_GNG_WS : 0); }

void LM_Phapi::ScopePinSet(bool on) { Modify16(m_scope_reg_p, 0x80, on ? 0x80 : 0); }

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq)
{
    if (on) {
        BusWrite32(m_reg_cfg8_p, BusRead32(m_reg_cfg8_p) & ~0x80000000u);
        BusWrite32(m_reg_osc_p, (BusRead32(m_reg_osc_p) & ~0x00FF0000u) | (static_cast<uint32_t>(freq) << 16));
        Modify16(m_reg_ctrl_b_p, 0, CTRL_B_OSC_ENABLE);
    } else {
        Modify16(m_reg_ctrl_b_p, CTRL_B_OSC_ENABLE, 0);
        BusWrite32(m_reg_cfg8_p, BusRead32(m_reg_cfg8_p) | 0x80000000u);
    }
}

uint32_t LM_Phapi::ClockMS()
{
    uint32_t t = ose::get_ticks();
    if (t < m_last_ticks)
        m_tick_wraps++;
    m_last_ticks = t;
    return t / 1000 + m_tick_wraps * 4294967u;
}

void* LM_Phapi::AlignedBufGet(unsigned size)
{
    if (pPSCurPtrNum == 0) {
        uintptr_t a = reinterpret_cast<uintptr_t>(PsHeapBuff);
        pPsElements[0] = PsHeapBuff + ((PS_ALIGN - (a % PS_ALIGN)) % PS_ALIGN);
    }
    if (pPSCurPtrNum + 1 >= PS_MAX_ELEMENTS) {
        ExceptionThrow(EXC_POOL_FULL, __LINE__, kFile, "too many elements allocated");
        return 0;
    }
    if (size == 0)
        size = 1;
    uint8_t* start = pPsElements[pPSCurPtrNum];
    size_t used = static_cast<size_t>(start - PsHeapBuff);
    size_t rounded = (static_cast<size_t>(size) + PS_ALIGN - 1) / PS_ALIGN * PS_ALIGN;
    if (size > PS_HEAP_SIZE || used + rounded > PS_HEAP_SIZE) {
        char text[64];
        snprintf(text, sizeof(text), "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(EXC_POOL_FULL, __LINE__, kFile, text);
        return 0;
    }
    pPsElements[pPSCurPtrNum + 1] = start + rounded;
    pPSCurPtrNum++;
    return start;
}

void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum > 0)
        pPSCurPtrNum--;
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t address)
{
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        if (mask & (1u << s)) {
            m_skt_fail[s].op = op;
            m_skt_fail[s].address = address;
        }
    }
}

void LM_Phapi::SocketFailStatusClear()
{
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        m_skt_fail[s].op = AlgorithmTypes::DEV_OP_NONE;
        m_skt_fail[s].address = 0;
    }
}

void LM_Phapi::SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, uint64_t& address)
{
    if (nDUT < 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (nDUT >= MAX_SOCKET_NUM) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_skt_fail[nDUT].op;
    address = m_skt_fail[nDUT].address;
}

void LM_Phapi::ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text)
{
    if (m_flashapi_p) {
        m_flashapi_p->ExceptionThrow(code, line, file, text);
        return;
    }
    if (text)
        dbgprintf("Error at %s line %d: %s\n", file ? file : "", line, text);
    else
        dbgprintf("Error at %s line %d\n", file ? file : "", line);
}

void LM_Phapi::InitCallbackSet(LMInitCallback cb)
{
    if (nNumInitCB >= LM_MAX_INIT_CALLBACKS) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

// ---------------------------------------------------------------------------

static void LazyInit()
{
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
}

void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text)
{
    LazyInit();
    // Without a host the error can only be printed.
    theLM_Phapi.ExceptionThrow(code, line, file, text);
}

void Post2EvtLog(const char* text)
{
    if (text == 0 || LM_Phapi::m_flashapi_p == 0)
        return;
    size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    char* r = copy;
    for (;;) {
        // A line ends at the earliest line feed or carriage return.
        char* end = r;
        while (*end != '\0' && *end != '\n' && *end != '\r')
            end++;
        bool found = *end != '\0';
        char* next = end;
        while (*next == '\n' || *next == '\r')
            *next++ = '\0';
        *end = '\0';
        size_t len = static_cast<size_t>(end - r);
        for (size_t off = 0; off < len; off += 85) {
            char piece[86];
            size_t k = len - off < 85 ? len - off : 85;
            memcpy(piece, r + off, k);
            piece[k] = '\0';
            LazyInit();
            LM_Phapi::m_flashapi_p->EvtLogPost(piece);
        }
        if (!found)
            break;
        r = next;
    }
    delete[] copy;
}

void zn_printf(const char* fmt, ...)
{
    char buf[1000];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.DebugToEvtLog())
        Post2EvtLog(buf);
    else
        dbgprintf("%s", buf);
}

uint16_t ActiveSocketMaskGet()
{
    LazyInit();
    return theLM_Phapi.ActiveSocketMaskGet();
}

uint16_t ActiveDUTMaskGet()
{
    LazyInit();
    return theLM_Phapi.ActiveDUTMaskGet();
}

void ScopePinSet(bool on)
{
    LazyInit();
    theLM_Phapi.ScopePinSet(on);
}

int SysEvtChk()
{
    LazyInit();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

bus_addr_t SingleSktBaseAddrGet()
{
    LazyInit();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

bus_addr_t GangSktBaseAddrGet()
{
    LazyInit();
    return theLM_Phapi.GangSktBaseAddrGet();
}
