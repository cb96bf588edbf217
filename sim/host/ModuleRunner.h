// The host's side of the load module: load it, make the handshake over the
// OS signals, destroy the algorithm and end the module.
//
// Every wait for the module has a time-out: a module that does not answer
// gives a clear error, never a hang.
#ifndef SIM_HOST_MODULERUNNER_H
#define SIM_HOST_MODULERUNNER_H

#include <string>

#include "ProgAPI.h"
#include "SvAlgorithm.h"
#include "ose.h"

namespace sim {

class ModuleRunner {
public:
    explicit ModuleRunner(ose::OSTIME timeout_ms = 5000);
    ~ModuleRunner();
    ModuleRunner(const ModuleRunner&) = delete;
    ModuleRunner& operator=(const ModuleRunner&) = delete;

    // Loads and starts the module; the calling thread becomes the host's
    // process.
    void Load();
    // Sends the host's interface with signal 3 and waits for the
    // algorithm's. NULL with Error() set on time-out.
    SvAlgorithm* Handshake(FlashProgAPI* api);
    // Signal 4: the module destroys the algorithm and confirms. False on
    // time-out.
    bool Destroy();
    // Signal 252, then waits until the module's processes have ended.
    bool Unload();

    // Sends a bare signal to the algorithm process (tests).
    void SendToAlg(ose::SIGSELECT signo);
    // Waits for a reply with this number; false on time-out.
    bool WaitReply(ose::SIGSELECT signo, uint32_t* size_out = nullptr);

    const std::string& Error() const { return m_error; }
    ose::PROCESS MainPid() const { return m_main; }

private:
    ose::OSTIME m_timeout;
    ose::PROCESS m_main = ose::NIL_PROCESS;
    ose::PROCESS m_host = ose::NIL_PROCESS;
    bool m_loaded = false;
    std::string m_error;
};

}  // namespace sim

#endif
