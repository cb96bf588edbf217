// The socket state-file reader: any bytes as a socket's file.
//
// Input: byte 0, bit 0 set: the rest gets its CRC-32 trailer appended, so
// that the fields behind the checksum are reached; then the file's bytes.
// A file is either refused with a StateFileError or gives a part whose every
// stored page can be read, and that part saved again loads again.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "NandChip.h"
#include "SocketStore.h"

namespace {

sim::NandChipConfig SmallPart()
{
    sim::NandChipConfig cfg;
    cfg.geometry.blocks = 64;
    cfg.geometry.pages_per_block = 4;
    cfg.socket = 2;
    return cfg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    bool add_crc = (in.Byte(0) & 1) != 0;
    std::vector<uint8_t> file = in.Rest();
    if (add_crc) {
        uint32_t crc = sim::StateCrc32(file.data(), file.size());
        for (int i = 0; i < 4; i++)
            file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    const sim::NandChipConfig cfg = SmallPart();
    std::string path = fuzz::WriteScratch("socket2.nandstate", file);
    std::unique_ptr<sim::NandChip> chip;
    try {
        chip = sim::ReadSocketState(path, cfg);
    } catch (const sim::StateFileError& e) {
        FUZZ_CHECK(!e.reason.empty(), "a refusal says why");
        return 0;
    }
    FUZZ_CHECK(chip != nullptr, "an accepted file gives a part");
    const sim::NandGeometry& g = chip->Geometry();
    FUZZ_CHECK(g == cfg.geometry, "the part has the job's geometry");
    volatile uint32_t sum = 0;
    for (uint32_t b = 0; b < g.blocks; b++)
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* page = chip->PageData(b, p);
            if (page)
                for (uint32_t i = 0; i < g.PageBytes(); i++)
                    sum = sum + page[i];
        }
    std::string again = fuzz::ScratchFolder() + "/again.nandstate";
    sim::WriteSocketState(*chip, again);
    try {
        sim::ReadSocketState(again, cfg);
    } catch (const sim::StateFileError& e) {
        FUZZ_CHECK(false, std::string("a part saved from an accepted file loads again: ") + e.what());
    }
    return 0;
}
