/*
 * Runs the load module from the host's thread, which must be an OSE process before it can exchange
 * signals. The calls go in order: Load starts the main process and waits for the algorithm process
 * to appear, Handshake trades interface pointers with it, Destroy ends the algorithm object, and
 * Unload ends the processes. Replies are picked out by signal number. Handshake, Destroy and
 * Unload leave a text in m_error on time-out, while WaitReply just returns false.
 */
#include "ModuleRunner.h"

#include "lm_main.h"

namespace sim {

ModuleRunner::ModuleRunner(ose::OSTIME timeout_ms) : m_timeout(timeout_ms) {}

ModuleRunner::~ModuleRunner()
{
    if (m_loaded)
        Unload();
    // Unload sends and waits as the host process, so the thread is detached after it.
    if (m_host != ose::NIL_PROCESS)
        ose::detach_current_thread();
}

void ModuleRunner::Load()
{
    // The attachment outlives Unload, so a second Load keeps the same host process.
    if (m_host == ose::NIL_PROCESS)
        m_host = ose::attach_current_thread("host");
    m_main = LmLoad();
    m_loaded = true;
    // The algorithm process exists once the main process has run its
    // start-up; wait for it so that signals reach it.
    for (int i = 0; i < 1000 && lm_alg_main_ == ose::NIL_PROCESS; i++)
        ose::delay(1);
}

void ModuleRunner::SendToAlg(ose::SIGSELECT signo)
{
    ose::SIGNAL* s = ose::alloc(signo == ALG_HANDSHAKE_SIG ? sizeof(AlgPtrSig) : sizeof(ose::SIGSELECT), signo);
    ose::send(&s, lm_alg_main_);
}

bool ModuleRunner::WaitReply(ose::SIGSELECT signo, uint32_t* size_out)
{
    const ose::SIGSELECT sel[] = {1, signo};
    ose::SIGNAL* r = ose::receive_w_tmo(m_timeout, sel);
    if (!r)
        return false;
    if (size_out)
        *size_out = 0;
    ose::free_buf(&r);
    return true;
}

SvAlgorithm* ModuleRunner::Handshake(FlashProgAPI* api)
{
    m_error.clear();
    ose::SIGNAL* s = ose::alloc(sizeof(AlgPtrSig), ALG_HANDSHAKE_SIG);
    // The cast to ProgAPI* comes before the pointer is stored, because a base class can lie at
    // another address than the whole object.
    reinterpret_cast<AlgPtrSig*>(s)->ptr = static_cast<ProgAPI*>(api);
    ose::send(&s, lm_alg_main_);
    const ose::SIGSELECT sel[] = {1, ALG_HANDSHAKE_SIG};
    ose::SIGNAL* r = ose::receive_w_tmo(m_timeout, sel);
    if (!r) {
        m_error = "the algorithm module did not answer the handshake within " + std::to_string(m_timeout) +
                  " ms (see the debug console)";
        return nullptr;
    }
    SvAlgorithm* alg = static_cast<SvAlgorithm*>(reinterpret_cast<AlgPtrSig*>(r)->ptr);
    ose::free_buf(&r);
    return alg;
}

bool ModuleRunner::Destroy()
{
    SendToAlg(ALG_DESTRUCT_SIG);
    if (!WaitReply(ALG_DESTRUCT_SIG)) {
        m_error = "the algorithm module did not confirm the destruction within " + std::to_string(m_timeout) +
                  " ms";
        return false;
    }
    return true;
}

bool ModuleRunner::Unload()
{
    if (!m_loaded)
        return true;
    ose::SIGNAL* s = ose::alloc(sizeof(ose::SIGSELECT), LM_KILL_SIG);
    ose::send(&s, m_main);
    // Cleared before the wait, so the destructor does not send a second kill signal to a module
    // that timed out.
    m_loaded = false;
    bool ok = ose::wait_block_ended(m_main, m_timeout);
    // Without this reset the next Load would see the old process number and skip its wait for the
    // new algorithm process.
    lm_alg_main_ = ose::NIL_PROCESS;
    if (!ok)
        m_error = "the algorithm module did not end within " + std::to_string(m_timeout) + " ms";
    return ok;
}

}  // namespace sim
