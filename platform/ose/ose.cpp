/*
 * Runs processes as threads that pass signal buffers through per-process queues. The process
 * table, the queues and the set of live buffers are guarded by g_mu, and waiters share one
 * condition variable, g_cv, rechecking their own condition at each wake. A buffer belongs to the
 * process that allocated it until send hands it to the receiver, and whatever a process still owns
 * at its end is freed. Killing only sets a flag; the process notices it in a blocking call, throws
 * Killed and unwinds to ThreadMain. wait_block_ended then joins the threads and drops their table
 * entries.
 */
#include "ose.h"
#include "dbgcon.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

namespace ose {
namespace {

// Hidden header in front of every signal buffer.
struct BufHdr {
    uint32_t magic;
    PROCESS sender;
    OSBUFSIZE size;
    PROCESS owner;   // the process that holds the buffer; its end frees it
};
const uint32_t kBufMagic = 0x5349474Eu;   // "SIGN"
const size_t kHdr = 16;                    // keeps the user area 16-byte aligned
static_assert(sizeof(BufHdr) <= kHdr, "signal header too large");

BufHdr* HdrOf(SIGNAL* s)
{
    // Valid only for pointers that alloc returned, since the header lies 16 bytes in front of
    // them.
    return reinterpret_cast<BufHdr*>(reinterpret_cast<char*>(s) - kHdr);
}

// Thrown inside a process whose block was killed; ends its thread.
struct Killed {};

// Held through shared_ptr, so a thread or caller that still uses a Proc keeps it alive after its
// table entry is erased.
struct Proc {
    PROCESS id = 0;
    PROCESS block = 0;
    std::string name;
    OSENTRYPOINT entry = nullptr;
    std::deque<SIGNAL*> queue;
    bool started = false;
    bool stopped = false;
    bool killed = false;
    bool ended = false;
    bool attached = false;   // a foreign thread attached as a process
    std::thread thread;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::set<BufHdr*> g_live;   // every allocated buffer, for the owners' ends
std::map<PROCESS, std::shared_ptr<Proc>> g_procs;
PROCESS g_next_id = 0x10001;
uint32_t g_last_error = 0;
// The calling thread's process id. It stays NIL_PROCESS on a thread that was neither created nor
// attached here, and such a thread cannot receive.
thread_local PROCESS t_current = NIL_PROCESS;

// Call with g_mu held, because other threads change the table.
std::shared_ptr<Proc> Find(PROCESS pid)
{
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? nullptr : it->second;
}

bool Admits(const SIGSELECT* sel, SIGSELECT no)
{
    if (sel == nullptr || sel[0] == 0)
        return true;
    // The entries start at index 1, after the count: {2, 5, 9} admits signals 5 and 9 and nothing
    // else.
    for (uint32_t i = 1; i <= sel[0]; i++)
        if (sel[i] == no)
            return true;
    return false;
}

void Release(BufHdr* h)
{
    // Call with g_mu held. Leaving g_live is what makes a later free_buf of the same address fail
    // its lookup.
    g_live.erase(h);
    h->magic = 0;
    ::operator delete(reinterpret_cast<char*>(h));
}

// Frees the signals a process held when it ended: its queue and the
// buffers it had received or allocated and not passed on.
void FreeOwned(Proc& p)
{
    // Queued signals are also in g_live with this process as owner. Releasing them first takes
    // them out of the set, so the loop below does not meet them again.
    for (SIGNAL* s : p.queue)
        Release(HdrOf(s));
    p.queue.clear();
    for (auto it = g_live.begin(); it != g_live.end();) {
        // The iterator moves on before Release erases the element it pointed to, which would
        // invalidate it.
        BufHdr* h = *it++;
        if (h->owner == p.id)
            Release(h);
    }
}

void ThreadMain(std::shared_ptr<Proc> p)
{
    t_current = p->id;
    {
        std::unique_lock<std::mutex> lk(g_mu);
        // The thread exists from create_process on, but the entry point waits here for start(). A
        // kill before that ends the thread without running the entry; signals already queued are
        // then freed by wait_block_ended.
        g_cv.wait(lk, [&] { return p->started || p->killed; });
        if (p->killed) {
            p->ended = true;
            g_cv.notify_all();
            return;
        }
    }
    // An exception that left the thread function would call std::terminate and end the whole
    // program, so all are caught here.
    try {
        p->entry();
    } catch (const Killed&) {
    } catch (const std::exception& e) {
        dbgprintf("process %s: stopped by an unhandled error: %s\n", p->name.c_str(), e.what());
    } catch (...) {
        dbgprintf("process %s: stopped by an unhandled error\n", p->name.c_str());
    }
    std::lock_guard<std::mutex> lk(g_mu);
    // Marking the end and freeing the buffers happen under one lock. A concurrent send therefore
    // either queues its signal in time to be freed here, or sees ended and drops it.
    p->ended = true;
    FreeOwned(*p);
    g_cv.notify_all();
}

// Called with g_mu held by a process thread before it blocks or returns
// from a platform call: a killed process does not go on.
void CheckKilled(std::unique_lock<std::mutex>& lk)
{
    auto self = Find(t_current);
    // Attached threads are exempt: they do not run under ThreadMain, so nothing here would catch
    // Killed.
    if (self && self->killed && !self->attached) {
        lk.unlock();
        throw Killed();
    }
}

}  // namespace

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo)
{
    // Each signal starts with its number, so a request for 0 bytes still gets 4, or 20 with the
    // header.
    if (size < sizeof(SIGSELECT))
        size = sizeof(SIGSELECT);
    char* raw = static_cast<char*>(::operator new(kHdr + size));
    std::memset(raw, 0, kHdr + size);
    BufHdr* h = reinterpret_cast<BufHdr*>(raw);
    h->magic = kBufMagic;
    h->sender = t_current;
    h->size = size;
    // A buffer allocated on a thread that is no process has owner NIL_PROCESS, and no process end
    // frees it.
    h->owner = t_current;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_live.insert(h);
    }
    SIGNAL* s = reinterpret_cast<SIGNAL*>(raw + kHdr);
    s->sig_no = signo;
    return s;
}

void free_buf(SIGNAL** sig)
{
    if (sig == nullptr || *sig == nullptr)
        return;
    BufHdr* h = HdrOf(*sig);
    std::unique_lock<std::mutex> lk(g_mu);
    // The set is checked first, so the magic of an unknown address is never read.
    if (!g_live.count(h) || h->magic != kBufMagic) {
        // error() locks g_mu itself, and a std::mutex cannot be locked twice by one thread.
        lk.unlock();
        dbgprintf("free_buf: not a signal buffer\n");
        error(0x104);
        *sig = nullptr;
        return;
    }
    Release(h);
    *sig = nullptr;
}

void send(SIGNAL** sig, PROCESS to)
{
    if (sig == nullptr || *sig == nullptr)
        return;
    SIGNAL* s = *sig;
    *sig = nullptr;
    std::unique_lock<std::mutex> lk(g_mu);
    // Rewritten on each send, so a forwarded signal names the process that forwarded it, not the
    // one that allocated it.
    HdrOf(s)->sender = t_current;
    auto p = Find(to);
    if (!p || p->ended || p->killed) {
        // A signal to a process that does not exist is lost, as on the target.
        Release(HdrOf(s));
        return;
    }
    HdrOf(s)->owner = to;
    p->queue.push_back(s);
    // All waiters share g_cv, so notify_one could wake a thread that waits for something else.
    g_cv.notify_all();
}

static SIGNAL* ReceiveUntil(const SIGSELECT* sel, bool timed, std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lk(g_mu);
    auto self = Find(t_current);
    if (!self) {
        dbgprintf("receive: caller is not a process\n");
        return nullptr;
    }
    for (;;) {
        // Checked before the queue, so a killed process takes no further signals.
        CheckKilled(lk);
        for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
            if (Admits(sel, (*it)->sig_no)) {
                SIGNAL* s = *it;
                self->queue.erase(it);
                return s;
            }
        }
        if (timed) {
            if (g_cv.wait_until(lk, until) == std::cv_status::timeout) {
                CheckKilled(lk);
                // A signal may have arrived between the deadline and getting the lock back, so the
                // queue is searched once more before giving up.
                for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
                    if (Admits(sel, (*it)->sig_no)) {
                        SIGNAL* s = *it;
                        self->queue.erase(it);
                        return s;
                    }
                }
                return nullptr;
            }
        } else {
            g_cv.wait(lk);
        }
    }
}

SIGNAL* receive(const SIGSELECT* sel)
{
    return ReceiveUntil(sel, false, std::chrono::steady_clock::time_point());
}

SIGNAL* receive_w_tmo(OSTIME ms, const SIGSELECT* sel)
{
    // With ms = 0 the queue is still searched, which makes the call a poll.
    return ReceiveUntil(sel, true, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

PROCESS sender(SIGNAL** sig)
{
    if (sig == nullptr || *sig == nullptr)
        return NIL_PROCESS;
    return HdrOf(*sig)->sender;
}

PROCESS current_process() { return t_current; }

PROCESS create_process(const char* name, OSENTRYPOINT entry, uint32_t, OSPRIORITY, PROCESS block)
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = std::make_shared<Proc>();
    p->id = g_next_id++;
    p->block = block == NIL_PROCESS ? p->id : block;
    p->name = name ? name : "";
    p->entry = entry;
    // The new thread first needs g_mu, held here, so it cannot run on before the table entry and
    // p->thread are set.
    g_procs[p->id] = p;
    p->thread = std::thread(ThreadMain, p);
    return p->id;
}

void start(PROCESS pid)
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = Find(pid);
    if (!p)
        return;
    // Also resumes a process that stopped itself, as its wait in stop() ends when stopped is
    // cleared.
    p->started = true;
    p->stopped = false;
    g_cv.notify_all();
}

void stop(PROCESS pid)
{
    std::unique_lock<std::mutex> lk(g_mu);
    auto p = Find(pid);
    if (!p)
        return;
    p->stopped = true;
    if (pid == t_current) {
        g_cv.wait(lk, [&] { return !p->stopped || p->killed; });
        CheckKilled(lk);
    }
}

PROCESS get_bid(PROCESS pid)
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = Find(pid);
    return p ? p->block : NIL_PROCESS;
}

void kill_proc(PROCESS pid)
{
    bool self_killed = false;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        for (auto& kv : g_procs) {
            Proc& p = *kv.second;
            // If block 0x10001 holds processes 0x10001 and 0x10002, killing 0x10001 marks both,
            // while killing 0x10002 marks that one alone.
            if ((p.id == pid || p.block == pid) && !p.attached) {
                p.killed = true;
                if (p.id == t_current)
                    self_killed = true;
            }
        }
        g_cv.notify_all();
    }
    // Thrown after the lock is released and all members are marked, so the caller's own end does
    // not cut the loop short.
    if (self_killed)
        throw Killed();
}

void delay(OSTIME ms)
{
    std::unique_lock<std::mutex> lk(g_mu);
    auto self = Find(t_current);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // g_cv also wakes for unrelated signals and starts, so the wait repeats until the time has
    // really passed.
    while (std::chrono::steady_clock::now() < until) {
        CheckKilled(lk);
        g_cv.wait_until(lk, until);
    }
    (void)self;
}

uint32_t get_ticks()
{
    // Time counts from the first call. The 32-bit result wraps after about 71.6 minutes; unsigned
    // subtraction still gives the right difference across one wrap.
    static const auto t0 = std::chrono::steady_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<uint32_t>(us);
}

void error(uint32_t code)
{
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_last_error = code;
    }
    dbgprintf("platform error 0x%X\n", static_cast<unsigned>(code));
}

uint32_t last_error()
{
    std::lock_guard<std::mutex> lk(g_mu);
    return g_last_error;
}

PROCESS attach_current_thread(const char* name)
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = std::make_shared<Proc>();
    p->id = g_next_id++;
    p->block = p->id;
    p->name = name ? name : "";
    p->started = true;
    p->attached = true;
    g_procs[p->id] = p;
    t_current = p->id;
    return p->id;
}

void detach_current_thread()
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = Find(t_current);
    if (p) {
        // Once the entry is gone, signals sent to this id are dropped.
        FreeOwned(*p);
        g_procs.erase(p->id);
    }
    t_current = NIL_PROCESS;
}

bool wait_block_ended(PROCESS bid, OSTIME ms)
{
    std::unique_lock<std::mutex> lk(g_mu);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // True at once for a block without processes. A process that waits for its own block can only
    // time out, since it has not ended itself.
    auto all_ended = [&] {
        for (auto& kv : g_procs)
            if (kv.second->block == bid && !kv.second->attached && !kv.second->ended)
                return false;
        return true;
    };
    if (!g_cv.wait_until(lk, until, all_ended))
        return false;
    // Reap the ended threads of the block.
    for (auto it = g_procs.begin(); it != g_procs.end();) {
        Proc& p = *it->second;
        if (p.block == bid && !p.attached) {
            // Destroying a joinable std::thread calls std::terminate, so the join comes before the
            // erase. g_mu is free during the join; processes created meanwhile leave the map
            // iterator valid.
            if (p.thread.joinable()) {
                std::thread t = std::move(p.thread);
                lk.unlock();
                t.join();
                lk.lock();
            }
            FreeOwned(p);
            it = g_procs.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

uint32_t queued_count(PROCESS pid)
{
    std::lock_guard<std::mutex> lk(g_mu);
    auto p = Find(pid);
    return p ? static_cast<uint32_t>(p->queue.size()) : 0;
}

}  // namespace ose
