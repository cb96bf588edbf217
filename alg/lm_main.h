// The load module: its two records, its main process and the algorithm
// process with the host handshake.
#ifndef ALG_LM_MAIN_H
#define ALG_LM_MAIN_H

#include <stdint.h>

#include "ose.h"

// Handshake signals.
enum {
    ALG_HANDSHAKE_SIG = 3,   // host -> lm_alg_main: ProgAPI*; reply: SvAlgorithm*
    ALG_DESTRUCT_SIG = 4,    // destroy the algorithm; the reply confirms
    LM_KILL_SIG = 252        // end the module
};

// Handshake signal record: signal number, then a pointer.
struct AlgPtrSig {
    ose::SIGSELECT sig_no;
    void* ptr;
};

enum {
    LM_CONFIG_SIZE = 4164,
    LM_CONFIG_TEXT_OFFSET = 68,
    LM_CONFIG_TEXT_SIZE = 4096,
    ALGO_SIGNATURE_SIZE = 1052,
    ALGO_SIGNATURE_TEXT_OFFSET = 40,
    ALGO_SIGNATURE_TEXT_SIZE = 1000
};

template <unsigned N>
struct Bytes {
    unsigned char b[N];
};

// Load-module configuration record: read by the loader.
extern Bytes<LM_CONFIG_SIZE> lm_configuration;
// Algorithm signature record: read by the host when it loads the module.
extern const Bytes<ALGO_SIGNATURE_SIZE> algo_signature;

// Id of the algorithm process, stored when the main process creates it.
extern ose::PROCESS lm_alg_main_;

void lm_alg_main();
void LmAlgInit();

// Entry of the module's main process (the start-up template).
void lm_main();

// What the loader does when it loads the module: the data area gets its
// initial image again (data markers, globals, the pool), the configuration
// record's self address is relocated, and the main process is created and
// started in a block of its own. Returns the main process id.
ose::PROCESS LmLoad();

#endif
