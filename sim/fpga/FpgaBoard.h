// The simulated programmer board: the controller's memory map, the FPGA
// NAND engine with its four sockets, and the board timer, as one
// SimHardware for the simulated host.
//
// Typical use (four chips, the default Nand-ZB FPGA):
//
//   sim::FpgaBoard board(sim::FpgaConfig::NandZB(2));
//   for (unsigned s = 0; s < 4; s++) board.SetSocket(s, &chip[s]);
//   sim::SimBus bus;  board.Attach(bus);
//   sim::SimHost host(cfg, board);          // the host drives the board
//   sim::ScopedBus scoped(&bus);
//
// The host's side of the Zip-Burst stream: hand the board a StreamSource
// (ImageStreamSource reads a SimImage) and call StreamPosition(pos) when
// the host's stream is positioned at image byte pos (at a seek); the
// engine then holds the first 16 units of 512 bytes and loads the next
// ones from StreamCursor() on.
#ifndef SIM_FPGA_FPGABOARD_H
#define SIM_FPGA_FPGABOARD_H

#include <stdint.h>

#include "ControllerMap.h"
#include "FpgaNand.h"
#include "SimHardware.h"
#include "SimImage.h"

namespace sim {

// The controller's free-running 16-bit timer counter at BOARD_TIMER_REG:
// it advances by `step` with every read (time passes while the CPU polls).
class BoardTimer : public BusDevice {
public:
    uint32_t BusRead(uint32_t off, unsigned width) override;
    void BusWrite(uint32_t off, unsigned width, uint32_t value) override;

    void Set(uint16_t v) { m_value = v; }
    void SetStep(uint16_t step) { m_step = step; }   // 0: the timer stands still
    uint16_t Value() const { return m_value; }
    uint64_t Reads() const { return m_reads; }

private:
    uint16_t m_value = 0;
    uint16_t m_step = 1;
    uint64_t m_reads = 0;
};

// A StreamSource that reads the host's image (0xFF past the file).
class ImageStreamSource : public StreamSource {
public:
    explicit ImageStreamSource(const SimImage& image) : m_image(image) {}
    uint32_t StreamRead(uint64_t pos, uint8_t* dst, uint32_t len) override { return m_image.Read(pos, dst, len); }

private:
    const SimImage& m_image;
};

class FpgaBoard : public SimHardware {
public:
    // board_type 1: the FPGA on chip select 3; 2: on chip select 0.
    explicit FpgaBoard(const FpgaConfig& fpga = FpgaConfig(), int board_type = 1, unsigned fpga_ws = 4);

    // Maps the controller's memory map, the FPGA (and its stream block) and
    // the board timer on the bus.
    void Attach(SimBus& bus);
    void Detach(SimBus& bus);

    void SetSocket(unsigned s, NandPort* chip) { m_fpga.SetSocket(s, chip); }
    FpgaNand& Fpga() { return m_fpga; }
    ControllerMap& Controller() { return m_ctrl; }
    BoardTimer& Timer() { return m_timer; }

    void SetStreamSource(StreamSource* src) { m_fpga.SetStreamSource(src); }
    void StreamPosition(uint64_t pos) { m_fpga.StreamPosition(pos); }

    // Supplies and power as the host set them last.
    uint32_t Supply(unsigned n) const { return n >= 1 && n <= 3 ? m_supply[n - 1] : 0; }
    bool Powered() const { return m_powered; }

    // --- SimHardware ---
    bus_addr_t RegisterAddr(uint32_t id) override;
    bus_addr_t SktPortAddr() override;
    bus_addr_t GangSktBaseAddr() override;
    bus_addr_t GangSktCmpAddr() override;
    bus_addr_t GangSktMaskAddr() override;
    bus_addr_t SingleSktBaseAddr() override;
    void SocketActiveSet(unsigned index, bool active) override { m_fpga.SetActive(index, active); }
    void SupplySet(unsigned supply, uint32_t level) override;
    void PinLevel(uint32_t pin, uint32_t level) override { m_fpga.HostPin(pin, level); }
    void PowerSet(bool on) override;

private:
    ControllerMap m_ctrl;
    FpgaNand m_fpga;
    BoardTimer m_timer;
    uint32_t m_supply[3] = {0, 0, 0};
    bool m_powered = false;
};

}  // namespace sim

#endif
