// The pins of one NAND part as the FPGA drives them.
//
// Each call is one latched bus cycle (or, for the block transfers, a run of
// data cycles that behaves exactly like that many single cycles). The part
// takes a cycle only while it is powered and its chip enable is asserted;
// anything else is a protocol violation that the part records.
//
// On the 16-bit bus, bus word k of a page is the pair of bytes 2k (high)
// and 2k + 1 (low); the block transfers take and give pages in that form.
#ifndef SIM_NAND_NANDPORT_H
#define SIM_NAND_NANDPORT_H

#include <stdint.h>

#include <vector>

namespace sim {

// 4096 bytes of erased data (0xFF), shared: a part's data view of an erased
// page register may point here, which tells its reader the data is erased.
const uint8_t* ErasedBytes();
const uint32_t kErasedBytes = 4096;

// A tag for NandPort::DataInShared, never given out before in this process
// (never 0).
uint64_t NewDataTag();

class NandPort {
public:
    virtual ~NandPort() {}

    virtual void SetPower(bool on) = 0;
    virtual void SetChipEnable(bool asserted) = 0;   // CE low
    virtual void SetWriteProtect(bool asserted) { (void)asserted; }

    virtual void CommandCycle(uint16_t cmd) = 0;     // CLE high, one WE pulse
    virtual void AddressCycle(uint16_t addr) = 0;    // ALE high, one WE pulse
    virtual void DataInCycle(uint16_t data) = 0;     // one WE pulse with data
    virtual uint16_t DataOutCycle() = 0;             // one RE pulse

    // words data cycles in, from bytes in bus order (2 bytes per word on x16).
    virtual void DataInBlock(const uint8_t* bytes, uint32_t words) = 0;
    // The same data cycles as DataInBlock, from bytes that the sender names
    // by `tag`: every transfer under one tag carries the same bytes to the
    // same column (the engine's page buffer sent to each socket in one
    // start). A part may then keep one copy of the page that such transfers
    // program on several parts, without looking at the bytes.
    virtual void DataInShared(const uint8_t* bytes, uint32_t words, uint64_t tag)
    {
        (void)tag;
        DataInBlock(bytes, words);
    }
    // words data cycles in, every bit 1 (erased data), as DataInBlock with
    // such bytes would take them.
    virtual void DataInErased(uint32_t words)
    {
        std::vector<uint8_t> ones(static_cast<size_t>(words) * 2, 0xFF);
        DataInBlock(ones.data(), words);
    }
    // words data cycles out, into bytes in bus order.
    virtual void DataOutBlock(uint8_t* bytes, uint32_t words) = 0;
    // The same data cycles as DataOutBlock, the bytes left where the part
    // holds them: valid until the next call on the port. NULL when the part
    // cannot (the caller then uses DataOutBlock); nothing has happened then.
    // Erased data may come as ErasedBytes().
    virtual const uint8_t* DataOutView(uint32_t words)
    {
        (void)words;
        return nullptr;
    }

    // The ready/busy line; true when ready.
    virtual bool Ready() = 0;
};

}  // namespace sim

#endif
