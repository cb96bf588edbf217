/*
 * Assembles a programmer from its configuration and keeps the parts' state files up to date. The
 * constructor builds either a register stub with its controller map or a full board with four
 * parts, attaches it to the bus, and then creates the host on top of that hardware. Parts come
 * from the socket store when a state directory is given and the socket belongs to the job, and are
 * otherwise fresh. Saving goes back through the same store, so without one the save calls do
 * nothing.
 */
#include "Programmer.h"

#include <algorithm>

#include "BoardMap.h"
#include "SocketNumber.h"
#include "FpgaBoard.h"
#include "SocketStore.h"
#include "StubHardware.h"

namespace sim {

namespace {

// The constructor handles Stub before it calls this, so the default case serves NandZB.
FpgaConfig FpgaOf(FpgaChoice c)
{
    switch (c) {
    case FpgaChoice::Standard: return FpgaConfig::Standard();
    case FpgaChoice::Tsop16: return FpgaConfig::Tsop16();
    case FpgaChoice::Accelerated: return FpgaConfig::Accelerated();
    default: return FpgaConfig::NandZB();
    }
}

}  // namespace

// m_scoped installs m_bus before the body runs. If the body throws, for example on a bad state
// file, the destructor body does not run, but the member m_scoped still puts the previous bus
// back.
Programmer::Programmer(const ProgrammerConfig& cfg) : m_cfg(cfg), m_scoped(&m_bus)
{
    if (cfg.fpga == FpgaChoice::Stub) {
        m_ctl = std::make_unique<ControllerMap>(cfg.board_type, cfg.fpga_ws);
        m_ctl->Attach(m_bus);
        m_stub = std::make_unique<StubHardware>(cfg.stub_fpga_version);
        m_stub->Attach(m_bus);
        m_hw = m_stub.get();
    } else {
        m_board = std::make_unique<FpgaBoard>(FpgaOf(cfg.fpga), cfg.board_type, cfg.fpga_ws);
        m_board->Attach(m_bus);
        m_hw = m_board.get();
        if (!cfg.state_dir.empty())
            m_store = std::make_unique<SocketStore>(cfg.state_dir);
        for (unsigned n = 1; n <= 4; n++) {
            const SocketConfig& sc = cfg.sockets[n - 1];
            SocketSetup setup;
            setup.chip.socket = n;
            setup.chip.strict = cfg.strict_chips;
            setup.chip.faults = sc.faults;
            setup.chip.id.extra = sc.extra_id;
            const NandGeometry& g = setup.chip.geometry;
            // One mark is made for each pair of block and spare word, so 2 blocks with 3 mark
            // words give 6 entries. The offset counts from the start of the page: with 2048 main
            // bytes and 2-byte words, spare word 5 lies at 2048 + 5 * 2 = 2058.
            for (uint32_t b : sc.factory_bad) {
                for (uint32_t w : cfg.factory_mark_words) {
                    BadBlockMark m = BadBlockMark::SpareWord(b);
                    m.byte_offset = g.MainBytes() + w * g.BytesPerWord();
                    m.bytes.resize(g.BytesPerWord());
                    setup.factory_bad.push_back(m);
                }
            }
            // Only the sockets that take part in the job use their state
            // files; the others hold a fresh part for this job alone.
            m_chips[n - 1] = m_store && TakesPart(n) ? m_store->Open(n, setup) : CreateFreshSocket(n, setup);
            if (m_store && TakesPart(n) && !m_store->Created(n))
                WarnCreationSettings(n, sc);
            // Set on loaded and fresh parts alike, so that the faults of this job's configuration
            // are in force.
            m_chips[n - 1]->SetFaults(sc.faults);
            m_board->SetSocket(SocketIndexOf(n), m_chips[n - 1].get());
        }
    }
    m_host = std::make_unique<SimHost>(cfg.host, *m_hw);
    // The stream source reads the host's image, so it can be made and given to the board only once
    // the host exists.
    if (m_board) {
        m_stream = std::make_unique<ImageStreamSource>(m_host->Image());
        m_board->SetStreamSource(m_stream.get());
    }
}

Programmer::~Programmer()
{
    // Done in the destructor body, while both the board and the bus are still whole.
    if (m_board)
        m_board->Detach(m_bus);
}

// The factory bad blocks are made with a fresh part; a part loaded from its
// state file keeps its own, so a job that asks for others is told.
void Programmer::WarnCreationSettings(unsigned n, const SocketConfig& sc)
{
    const NandChip& chip = *m_chips[n - 1];
    std::vector<uint32_t> has;
    for (uint32_t b = 0; b < chip.Geometry().blocks; b++)
        if (chip.BlockFlags(b) & NandChip::kBlockFactoryBad)
            has.push_back(b);
    // The list from the part is ascending and free of duplicates, so the configured one is brought
    // to the same form before the comparison: {7, 3, 7} becomes {3, 7}.
    std::vector<uint32_t> wants = sc.factory_bad;
    std::sort(wants.begin(), wants.end());
    wants.erase(std::unique(wants.begin(), wants.end()), wants.end());
    if (wants == has)
        return;
    m_warnings.push_back("socket " + std::to_string(n) +
                         ": factory_bad is ignored: the part comes from its state file " + m_store->PathOf(n) +
                         ", which keeps its own factory bad blocks; delete that file to start with a fresh part");
}

bool Programmer::TakesPart(unsigned host_socket) const
{
    for (unsigned n : m_cfg.host.sockets)
        if (n == host_socket)
            return true;
    return false;
}

ControllerMap& Programmer::Controller() { return m_board ? m_board->Controller() : *m_ctl; }

NandChip* Programmer::Chip(unsigned host_socket)
{
    if (host_socket < 1 || host_socket > 4)
        return nullptr;
    return m_chips[host_socket - 1].get();
}

void Programmer::SaveState()
{
    // Walking 1..4 drops duplicates and unknown numbers from the configured list. SaveSockets
    // tries the whole list before an error is thrown, so a failure in one socket does not keep the
    // others from being saved; the lowest failing socket's error is the one that is thrown.
    std::vector<unsigned> sockets;
    for (unsigned n = 1; n <= 4; n++)
        if (TakesPart(n))
            sockets.push_back(n);
    for (const std::exception_ptr& e : SaveSockets(sockets))
        if (e)
            std::rethrow_exception(e);
}

std::vector<std::exception_ptr> Programmer::SaveSockets(const std::vector<unsigned>& host_sockets)
{
    // The store gets a list without gaps, and at[] remembers where each part stood in the request.
    // For {2, 9, 3} socket 9 is left out, at is {0, 2}, and the store's second result goes to
    // out[2]; out[1] stays null.
    std::vector<std::pair<unsigned, const NandChip*>> parts;
    std::vector<size_t> at;
    for (size_t i = 0; i < host_sockets.size(); i++) {
        const unsigned n = host_sockets[i];
        if (m_store && n >= 1 && n <= 4 && m_chips[n - 1]) {
            parts.emplace_back(n, m_chips[n - 1].get());
            at.push_back(i);
        }
    }
    std::vector<std::exception_ptr> out(host_sockets.size());
    if (parts.empty())
        return out;
    const std::vector<std::exception_ptr> r = m_store->SaveAll(parts);
    for (size_t k = 0; k < at.size(); k++)
        out[at[k]] = r[k];
    return out;
}

void Programmer::StepDone()
{
    if (m_store)
        m_store->WriteSharedPagesNow();
}

bool Programmer::StateIsNew(unsigned host_socket) const { return m_store && m_store->Created(host_socket); }

}  // namespace sim
