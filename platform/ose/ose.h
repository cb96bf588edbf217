// The real-time OS calls the load module uses, on threads.
//
// Processes are threads; signals are heap buffers that begin with their
// 32-bit signal number and travel between processes' queues. receive()
// takes the first queued signal that the selection list admits and leaves
// the others queued, in order. A block groups the processes of one load
// module; killing the block ends all of them.
//
// Selection lists: sel[0] is the number of entries, sel[1..] the signal
// numbers; a count of 0 admits any signal.
#ifndef PLATFORM_OSE_OSE_H
#define PLATFORM_OSE_OSE_H

#include <stdint.h>

namespace ose {

typedef uint32_t SIGSELECT;
typedef uint32_t PROCESS;
typedef uint32_t OSBUFSIZE;
typedef uint32_t OSTIME;       // milliseconds
typedef uint32_t OSPRIORITY;

// Every signal record starts with this field.
struct SIGNAL {
    SIGSELECT sig_no;
};

const PROCESS NIL_PROCESS = 0;

typedef void (*OSENTRYPOINT)();

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(SIGNAL** sig, PROCESS to);            // *sig becomes NULL
SIGNAL* receive(const SIGSELECT* sel);           // blocks
SIGNAL* receive_w_tmo(OSTIME ms, const SIGSELECT* sel);  // NULL on time-out
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);                      // *sig becomes NULL

PROCESS current_process();
// Creates a process, not yet started, in the given block (NIL_PROCESS: a
// new block of its own, whose id is the process id).
PROCESS create_process(const char* name, OSENTRYPOINT entry, uint32_t stack_size,
                       OSPRIORITY priority, PROCESS block);
void start(PROCESS pid);
void stop(PROCESS pid);                           // stopping oneself blocks until started or killed
PROCESS get_bid(PROCESS pid);
// Kills a process, or every process of a block when pid is a block id.
// Killing the calling thread's own process does not return.
void kill_proc(PROCESS pid);
void delay(OSTIME ms);
// The system tick counter, in microseconds; wraps at 2^32.
uint32_t get_ticks();
// A platform error reported by a process (the platform's error handler).
void error(uint32_t code);

// --- The PC's side of the platform (the simulated programmer uses these) ---

// Makes the calling thread, which was not created by create_process, a
// process that can send and receive (the host's thread).
PROCESS attach_current_thread(const char* name);
void detach_current_thread();
// Waits until every process of the block has ended; false on time-out.
bool wait_block_ended(PROCESS bid, OSTIME ms);
// The last platform error reported with error(), 0 when none.
uint32_t last_error();
// Signals queued for a process (for tests).
uint32_t queued_count(PROCESS pid);

}  // namespace ose

#endif
