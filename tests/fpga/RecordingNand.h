// A NAND socket that records every cycle it receives and answers read
// cycles from a script: the cycle-level view of what the FPGA drives.
//
// Cycles are recorded as text: "C70" command, "A12" address, "D1234" data
// in, "R" read, "IN 1056" / "OUT 1056" block transfers.
#ifndef TESTS_FPGA_RECORDINGNAND_H
#define TESTS_FPGA_RECORDINGNAND_H

#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "NandPort.h"

class RecordingNand : public sim::NandPort {
public:
    std::vector<std::string> cycles;
    std::vector<uint16_t> answers;   // read cycles answer these in order, then 0xFFFF
    size_t next_answer = 0;
    bool powered = false;
    bool ce = false;
    unsigned ce_changes = 0;

    void SetPower(bool on) override { powered = on; }
    void SetChipEnable(bool asserted) override
    {
        ce = asserted;
        ce_changes++;
    }
    void CommandCycle(uint16_t cmd) override { Add("C%02X", cmd); }
    void AddressCycle(uint16_t addr) override { Add("A%02X", addr); }
    void DataInCycle(uint16_t data) override { Add("D%04X", data); }
    uint16_t DataOutCycle() override
    {
        cycles.push_back("R");
        return next_answer < answers.size() ? answers[next_answer++] : 0xFFFF;
    }
    void DataInBlock(const uint8_t*, uint32_t words) override { Add("IN %u", words); }
    void DataOutBlock(uint8_t* bytes, uint32_t words) override
    {
        Add("OUT %u", words);
        for (uint32_t i = 0; i < 2 * words; i++)
            bytes[i] = 0xFF;
    }
    bool Ready() override { return true; }

private:
    void Add(const char* fmt, unsigned v)
    {
        char buf[16];
        std::snprintf(buf, sizeof(buf), fmt, v);
        cycles.push_back(buf);
    }
};

#endif
