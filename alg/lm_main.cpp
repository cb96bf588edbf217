#include "lm_main.h"

#include <string.h>

#include "DeviceDef.h"
#include "LM_Phapi.h"
#include "SvAlgorithm.h"
#include "dbgcon.h"
#include "lm_build_info.h"
#include "lm_static_init.h"
#include "stdnand.h"

namespace {

// --- Load-module configuration record (big-endian words) -------------------

constexpr char kConfigText[] =
    "OSE_LM_IDENTITY=7B0E52D4\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=7B0E52D4\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";

constexpr void PutBe32(unsigned char* p, unsigned off, uint32_t v)
{
    p[off] = static_cast<unsigned char>(v >> 24);
    p[off + 1] = static_cast<unsigned char>(v >> 16);
    p[off + 2] = static_cast<unsigned char>(v >> 8);
    p[off + 3] = static_cast<unsigned char>(v);
}

constexpr unsigned PutText(unsigned char* p, unsigned off, unsigned room, const char* s)
{
    unsigned n = 0;
    while (s[n] != '\0' && n < room) {
        p[off + n] = static_cast<unsigned char>(s[n]);
        n++;
    }
    return n;
}

constexpr Bytes<LM_CONFIG_SIZE> MakeConfig()
{
    Bytes<LM_CONFIG_SIZE> r{};
    PutBe32(r.b, 0, 0x2BAD4ADA);
    PutBe32(r.b, 4, LM_CONFIG_TEXT_SIZE);
    PutBe32(r.b, 8, sizeof(kConfigText) - 1);
    // offset 20: the record's own address, relocated at load time
    PutText(r.b, 36, 32, "OSE load module");
    PutText(r.b, LM_CONFIG_TEXT_OFFSET, LM_CONFIG_TEXT_SIZE, kConfigText);
    return r;
}

constexpr char kSignatureText[] =
    "OS=OSE 4.3.1\n"
    "Compiler=" LM_BUILD_COMPILER "\n"
    "Builddate=" LM_BUILD_DATE "\n"
    "Encryption=1\n"
    "Signature=" LM_BUILD_SIGNATURE;

static_assert(sizeof(kSignatureText) - 1 <= ALGO_SIGNATURE_TEXT_SIZE, "signature text too long");

constexpr Bytes<ALGO_SIGNATURE_SIZE> MakeSignature()
{
    Bytes<ALGO_SIGNATURE_SIZE> r{};
    PutText(r.b, 0, 40, "Brevant Corporation Algorithm");
    PutText(r.b, ALGO_SIGNATURE_TEXT_OFFSET, ALGO_SIGNATURE_TEXT_SIZE, kSignatureText);
    return r;
}

constexpr Bytes<LM_CONFIG_SIZE> kConfigImage = MakeConfig();

// Markers of the data area and the zero-initialised area: a module that
// was loaded once cannot be started again in place.
int lm_data_marker = 5;
int lm_bss_marker;

const uint32_t LM_ERR_NOT_FRESH = 0x9523;

const ose::SIGSELECT kHandshakeSel[] = {1, ALG_HANDSHAKE_SIG};
const ose::SIGSELECT kAnySel[] = {0};

void CopyBytes(unsigned char* dst, const unsigned char* src, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        dst[i] = src[i];
}

}  // namespace

// The records live in sections of their own so that the loader and the host
// find them in the module file.
__attribute__((section(".lm_configuration"), used)) Bytes<LM_CONFIG_SIZE> lm_configuration = MakeConfig();
__attribute__((section(".algo_signature"), used)) const Bytes<ALGO_SIGNATURE_SIZE> algo_signature = MakeSignature();

ose::PROCESS lm_alg_main_;

void LmAlgInit()
{
    SvAlgorithm* alg = AlgoCreate();
    if (alg == 0) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        ose::SIGNAL* sig = ose::receive(kHandshakeSel);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        alg->ProgApiPtrSet(static_cast<ProgAPI*>(reinterpret_cast<AlgPtrSig*>(sig)->ptr));
        ose::SIGNAL* reply = ose::alloc(sizeof(AlgPtrSig), ALG_HANDSHAKE_SIG);
        reinterpret_cast<AlgPtrSig*>(reply)->ptr = alg;
        ose::send(&reply, ose::sender(&sig));
        dbgprintf("LmAlgInit():  Sent ptr to SvAlgorithm.\n");
        ose::free_buf(&sig);
    }
    for (;;) {
        ose::SIGNAL* sig = ose::receive(kAnySel);
        if (sig->sig_no == ALG_DESTRUCT_SIG) {
            if (alg != 0) {
                SvAlgorithm::AlgorithmDestruct(alg);
                alg = 0;
            }
            ose::SIGNAL* reply = ose::alloc(sizeof(ose::SIGSELECT), ALG_DESTRUCT_SIG);
            ose::send(&reply, ose::sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        ose::free_buf(&sig);
    }
}

void lm_alg_main()
{
    LmAlgInit();
    dbgprintf("lm_alg_main: stopped at %s line %d\n", __FILE__, __LINE__);
    ose::stop(ose::current_process());
}

void lm_main()
{
    if (lm_data_marker != 5 || lm_bss_marker != 0) {
        ose::error(LM_ERR_NOT_FRESH);
        ose::kill_proc(ose::get_bid(ose::current_process()));
        return;
    }
    lm_data_marker = 0;
    lm_bss_marker = 1;

    lm_alg_main_ = ose::create_process("lm_alg_main", lm_alg_main, 4000, 13,
                                       ose::get_bid(ose::current_process()));
    LmRunStaticInitialisers();
    ose::start(lm_alg_main_);

    for (;;) {
        ose::SIGNAL* sig = ose::receive(kAnySel);
        if (sig->sig_no == LM_KILL_SIG) {
            ose::free_buf(&sig);
            ose::kill_proc(ose::get_bid(ose::current_process()));
            return;
        }
        ose::free_buf(&sig);
    }
}

ose::PROCESS LmLoad()
{
    lm_data_marker = 5;
    lm_bss_marker = 0;
    lm_alg_main_ = ose::NIL_PROCESS;
    CopyBytes(lm_configuration.b, kConfigImage.b, LM_CONFIG_SIZE);
    PutBe32(lm_configuration.b, 20, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lm_configuration.b)));
    LM_Phapi::ResetGlobals();
    StdNand::ResetModuleState();
    ose::PROCESS main_pid = ose::create_process("7B0E52D4", lm_main, 0x1000, 20, ose::NIL_PROCESS);
    ose::start(main_pid);
    return main_pid;
}
