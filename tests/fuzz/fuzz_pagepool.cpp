// The page pool files ("pages-<hex>.nandpages") and the socket state files
// that list them: any bytes as a state directory's pool files and socket
// files, loaded through the store as a job loads them, so that pages are
// shared through one cache across the sockets.
//
// Input:
//   0      bit 0: each pool file gets the checksums of its pages and of its
//          header and its file's number in its header, where they fit;
//          bit 1: each socket file gets its CRC-32 trailer appended;
//          bit 2: each socket file of at least 80 bytes is made a version 2
//          file that lists the pool files written (their count at header
//          byte 56, their numbers after the 16-byte identity);
//          bit 3: every part loaded is saved again and loaded by a new store
//   1      bits 0-1: pool files (0..3); bits 2-3: socket files (1..4)
//   then   per pool file its number (a byte, 1..255), a 16-bit length and
//          that many bytes
//   then   per socket file (host sockets 1, 2, ...) a 16-bit length and that
//          many bytes
// A socket's file is either refused with a StateFileError that says why, or
// gives a part of the job's geometry whose every stored page can be read;
// saved again it loads again with the same pages.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "NandChip.h"
#include "SocketStore.h"

namespace {

// 16 blocks of 4 pages of (12 + 4) x16 words: 32-byte pages.
sim::SocketSetup SmallPart()
{
    sim::SocketSetup s;
    s.chip.geometry.blocks = 16;
    s.chip.geometry.pages_per_block = 4;
    s.chip.geometry.main_words = 12;
    s.chip.geometry.spare_words = 4;
    s.chip.geometry.bus_width = 16;
    return s;
}

uint32_t Le32(const std::vector<uint8_t>& v, size_t at)
{
    return static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 |
           static_cast<uint32_t>(v[at + 2]) << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

void PutLe64(std::vector<uint8_t>& v, size_t at, uint64_t x)
{
    for (int i = 0; i < 8; i++)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A pool file's header (32 bytes), page checksums, checksum of both, pages.
void FixPool(std::vector<uint8_t>& f, uint64_t pack, uint32_t page_bytes)
{
    if (f.size() < 32)
        return;
    PutLe64(f, 24, pack);
    const uint64_t count = Le32(f, 16);
    const uint64_t data = 32 + 4 * count + 4;
    if (f.size() < data)
        return;
    for (uint64_t i = 0; i < count && data + (i + 1) * page_bytes <= f.size(); i++)
        PutLe32(f, static_cast<size_t>(32 + 4 * i),
                sim::StateCrc32(f.data() + data + i * page_bytes, page_bytes));
    PutLe32(f, static_cast<size_t>(data - 4), sim::StateCrc32(f.data(), static_cast<size_t>(data - 4)));
}

// Every page of the part as a read gives it (an erased page all 0xFF).
std::vector<std::vector<uint8_t>> Pages(const sim::NandChip& chip)
{
    const sim::NandGeometry& g = chip.Geometry();
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t b = 0; b < g.blocks; b++)
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* d = chip.PageData(b, p);
            out.push_back(d ? std::vector<uint8_t>(d, d + g.PageBytes()) : std::vector<uint8_t>(g.PageBytes(), 0xFF));
        }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool verbose = getenv("NP_FUZZ_VERBOSE") != nullptr;
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.Byte(0);
    const uint8_t counts = in.Byte(0);
    const uint32_t pools = counts & 3u;
    const uint32_t sockets = ((counts >> 2) & 3u) + 1;
    const sim::SocketSetup setup = SmallPart();
    const sim::NandGeometry& g = setup.chip.geometry;

    // A fresh state directory per input.
    const std::string dir = fuzz::ScratchFolder() + "/state";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);

    std::vector<uint64_t> packs;
    for (uint32_t i = 0; i < pools; i++) {
        uint64_t pack = in.Byte(1);
        if (pack == 0)
            pack = 1;
        std::vector<uint8_t> f = in.Bytes(std::min<size_t>(in.Be16(), in.Left()));
        if (flags & 1)
            FixPool(f, pack, g.PageBytes());
        fuzz::WriteScratch("state/" + sim::PagePoolFileName(pack), f);
        packs.push_back(pack);
    }
    for (uint32_t n = 1; n <= sockets; n++) {
        std::vector<uint8_t> f = in.Bytes(std::min<size_t>(in.Be16(), in.Left()));
        if ((flags & 4) && f.size() >= 80) {
            PutLe32(f, 8, 2);
            PutLe32(f, 56, static_cast<uint32_t>(packs.size()));
            for (size_t k = 0; k < packs.size() && 80 + 8 * (k + 1) <= f.size(); k++)
                PutLe64(f, 80 + 8 * k, packs[k]);
        }
        if (flags & 2) {
            uint32_t crc = sim::StateCrc32(f.data(), f.size());
            for (int i = 0; i < 4; i++)
                f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        }
        fuzz::WriteScratch("state/" + sim::StateFileName(n), f);
    }

    std::vector<std::unique_ptr<sim::NandChip>> chips(sockets);
    std::vector<std::vector<std::vector<uint8_t>>> loaded(sockets);
    {
        sim::SocketStore store(dir);
        for (uint32_t n = 1; n <= sockets; n++) {
            try {
                chips[n - 1] = store.Open(n, setup);
            } catch (const sim::StateFileError& e) {
                FUZZ_CHECK(!e.reason.empty(), "a refusal says why");
                if (verbose)
                    fprintf(stderr, "socket %u refused: %s\n", n, e.what());
                continue;
            }
            if (verbose)
                fprintf(stderr, "socket %u loaded\n", n);
            FUZZ_CHECK(chips[n - 1] != nullptr, "an accepted file gives a part");
            FUZZ_CHECK(chips[n - 1]->Geometry() == g, "the part has the job's geometry");
            loaded[n - 1] = Pages(*chips[n - 1]);
        }
        if ((flags & 8) == 0)
            return 0;
        for (uint32_t n = 1; n <= sockets; n++) {
            if (!chips[n - 1])
                continue;
            try {
                store.Save(n, *chips[n - 1]);
            } catch (const sim::StateFileError& e) {
                FUZZ_CHECK(false, std::string("a part loaded from its file saves again: ") + e.what());
            }
        }
    }
    sim::SocketStore again(dir);
    for (uint32_t n = 1; n <= sockets; n++) {
        if (!chips[n - 1])
            continue;
        std::unique_ptr<sim::NandChip> chip;
        try {
            chip = again.Open(n, setup);
        } catch (const sim::StateFileError& e) {
            FUZZ_CHECK(false, std::string("a saved part loads again: ") + e.what());
        }
        FUZZ_CHECK(Pages(*chip) == loaded[n - 1], "a saved part loads again with the same pages");
    }
    return 0;
}
