// Pages shared between parts: one copy of a page that the engine's transfer
// programs on several sockets, and a private copy for the socket whose page
// diverges.
#include "NandChip.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::NandChip;
using sim::NandChipConfig;
using sim::NandFaults;

const uint32_t kPageWords = 1056;
const uint32_t kPageBytes = 2112;

std::vector<uint8_t> Pattern(uint8_t seed)
{
    std::vector<uint8_t> p(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; i++)
        p[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return p;
}

void Wait(NandChip& c)
{
    for (int i = 0; i < 100 && !c.Ready(); i++) {
    }
}

void Rows(NandChip& c, uint32_t row)
{
    c.AddressCycle(row & 0xFF);
    c.AddressCycle((row >> 8) & 0xFF);
    c.AddressCycle((row >> 16) & 0xFF);
}

// A page program whose data comes in `pieces` transfers under `tag` (0: an
// ordinary block transfer).
void Program(NandChip& c, uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes, uint64_t tag,
             uint32_t words = kPageWords, uint32_t pieces = 1)
{
    c.CommandCycle(0x80);
    c.AddressCycle(0);
    c.AddressCycle(0);
    Rows(c, block * 64 + page);
    const uint32_t first = words / pieces;
    if (tag) {
        c.DataInShared(bytes.data(), first, tag);
        if (words > first)
            c.DataInShared(bytes.data() + 2 * first, words - first, tag);
    } else {
        c.DataInBlock(bytes.data(), words);
    }
    c.CommandCycle(0x10);
    Wait(c);
}

std::vector<uint8_t> Read(NandChip& c, uint32_t block, uint32_t page)
{
    c.CommandCycle(0x00);
    c.AddressCycle(0);
    c.AddressCycle(0);
    Rows(c, block * 64 + page);
    c.CommandCycle(0x30);
    Wait(c);
    std::vector<uint8_t> out(kPageBytes);
    c.DataOutBlock(out.data(), kPageWords);
    return out;
}

void Erase(NandChip& c, uint32_t block)
{
    c.CommandCycle(0x60);
    Rows(c, block * 64);
    c.CommandCycle(0xD0);
    Wait(c);
}

std::vector<uint8_t> Peek(const NandChip& c, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(kPageBytes);
    c.PeekPage(block, page, out.data());
    return out;
}

struct Gang {
    explicit Gang(const NandFaults& first_faults = NandFaults())
    {
        for (unsigned s = 0; s < 4; s++) {
            NandChipConfig cfg;
            cfg.socket = s + 1;
            if (s == 0)
                cfg.faults = first_faults;
            chips[s].reset(new NandChip(cfg));
            chips[s]->SetPower(true);
            chips[s]->SetChipEnable(true);
        }
    }
    // Page 3 of block 7 on the four parts, in one start.
    void ProgramShared(const std::vector<uint8_t>& bytes)
    {
        const uint64_t tag = sim::NewDataTag();
        for (auto& c : chips)
            Program(*c, 7, 3, bytes, tag);
    }
    std::unique_ptr<NandChip> chips[4];
};

TEST(SharedPages, OneTransferToFourPartsIsStoredOnce)
{
    Gang g;
    const uint64_t before = g.chips[0]->Pages().PagesInUse();
    g.ProgramShared(Pattern(1));
    EXPECT_EQ(g.chips[0]->Pages().PagesInUse(), before + 1);
    for (auto& c : g.chips) {
        EXPECT_EQ(c->PageData(7, 3), g.chips[0]->PageData(7, 3));
        EXPECT_EQ(Peek(*c, 7, 3), Pattern(1));
        EXPECT_EQ(c->PageProgramCount(7, 3), 1u);
        EXPECT_EQ(c->PagesStored(), 1u);
        EXPECT_EQ(c->PagesShared(), 1u);
        EXPECT_EQ(c->Counters().violations, 0u) << c->Summary();
    }
    // Parts going away give their references back.
    for (int s = 3; s >= 1; s--)
        g.chips[s].reset();
    EXPECT_EQ(g.chips[0]->PagesShared(), 0u);
    EXPECT_EQ(Peek(*g.chips[0], 7, 3), Pattern(1));
}

TEST(SharedPages, TransferInTwoRunsUnderOneTagIsShared)
{
    Gang g;
    const uint64_t tag = sim::NewDataTag();
    for (auto& c : g.chips)
        Program(*c, 7, 3, Pattern(2), tag, kPageWords, 2);
    for (auto& c : g.chips) {
        EXPECT_EQ(c->PageData(7, 3), g.chips[0]->PageData(7, 3));
        EXPECT_EQ(Peek(*c, 7, 3), Pattern(2));
    }
}

// What does not come from one whole-page transfer under one tag gets a copy
// of its own.
TEST(SharedPages, OtherTransfersKeepPrivateCopies)
{
    struct Case {
        const char* name;
        std::function<void(NandChip&, const std::vector<uint8_t>&, uint64_t)> program;
    };
    const Case cases[] = {
        {"untagged", [](NandChip& c, const std::vector<uint8_t>& b, uint64_t) { Program(c, 7, 3, b, 0); }},
        {"part of the page", [](NandChip& c, const std::vector<uint8_t>& b, uint64_t t) {
             Program(c, 7, 3, b, t, kPageWords - 32);
         }},
        {"a tag of its own", [](NandChip& c, const std::vector<uint8_t>& b, uint64_t) {
             Program(c, 7, 3, b, sim::NewDataTag());
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Gang g;
        const uint64_t tag = sim::NewDataTag();
        for (auto& c : g.chips)
            k.program(*c, Pattern(3), tag);
        for (unsigned s = 1; s < 4; s++)
            EXPECT_NE(g.chips[s]->PageData(7, 3), g.chips[0]->PageData(7, 3));
        EXPECT_EQ(g.chips[0]->PagesShared(), 0u);
        EXPECT_EQ(Peek(*g.chips[3], 7, 3)[0], Pattern(3)[0]);
    }
}

// A page shared by four sockets, then one socket diverges: the other three
// keep their data and still share it.
TEST(SharedPages, DivergenceOnOneSocketLeavesTheOthers)
{
    std::vector<uint8_t> zeros(kPageBytes, 0x00);
    struct Case {
        const char* name;
        NandFaults faults;   // of socket 1
        std::function<void(NandChip&)> diverge;
        std::function<void(NandChip&)> check;
        uint32_t others_share;   // references the three others keep
    };
    NandFaults flips;
    flips.bit_flips.push_back({7, 3, 5, NandFaults::Area::Main});
    const Case cases[] = {
        {"bit flips on its read", flips,
         [](NandChip& c) {
             std::vector<uint8_t> got = Read(c, 7, 3);
             EXPECT_NE(got, Pattern(4));
             EXPECT_EQ(c.Counters().bit_flips, 5u);
         },
         [](NandChip& c) { EXPECT_EQ(Peek(c, 7, 3), Pattern(4)); }, 4},
        {"a second program", NandFaults(),
         [&zeros](NandChip& c) { Program(c, 7, 3, zeros, 0); },
         [&zeros](NandChip& c) {
             EXPECT_EQ(Peek(c, 7, 3), zeros);
             EXPECT_EQ(c.PageProgramCount(7, 3), 2u);
             EXPECT_EQ(c.Counters().double_programs, 1u);
         },
         3},
        {"an erase of its block", NandFaults(), [](NandChip& c) { Erase(c, 7); },
         [](NandChip& c) {
             EXPECT_EQ(c.PageData(7, 3), nullptr);
             EXPECT_EQ(Peek(c, 7, 3), std::vector<uint8_t>(kPageBytes, 0xFF));
         },
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Gang g(k.faults);
        g.ProgramShared(Pattern(4));
        k.diverge(*g.chips[0]);
        k.check(*g.chips[0]);
        for (unsigned s = 1; s < 4; s++) {
            EXPECT_EQ(Peek(*g.chips[s], 7, 3), Pattern(4)) << "socket " << s + 1;
            EXPECT_EQ(Read(*g.chips[s], 7, 3), Pattern(4)) << "socket " << s + 1;
            EXPECT_EQ(g.chips[s]->PageProgramCount(7, 3), 1u);
            EXPECT_EQ(g.chips[s]->Pages().Refs(g.chips[s]->PageData(7, 3)), k.others_share);
        }
    }
}

// The grown-bad mark lands in the spare of pages 0 and 1 of the socket whose
// block turned bad; a page 0 shared with the others is copied first.
TEST(SharedPages, GrownBadMarkChangesOnlyItsOwnCopy)
{
    NandFaults grows;
    grows.goes_bad.push_back({7, 0, 1});
    Gang g(grows);
    const uint64_t tag = sim::NewDataTag();
    for (auto& c : g.chips)
        Program(*c, 7, 0, Pattern(5), tag);
    Read(*g.chips[0], 7, 0);
    std::vector<uint8_t> marked = Pattern(5);
    marked[2048] = 0x00;
    marked[2049] = 0x00;
    EXPECT_EQ(Peek(*g.chips[0], 7, 0), marked);
    for (unsigned s = 1; s < 4; s++)
        EXPECT_EQ(Peek(*g.chips[s], 7, 0), Pattern(5));
    EXPECT_EQ(g.chips[1]->Pages().Refs(g.chips[1]->PageData(7, 0)), 3u);
}

// A second program that clears no bit leaves the page shared, and is still
// counted and recorded.
TEST(SharedPages, SecondProgramThatChangesNothingStaysShared)
{
    Gang g;
    g.ProgramShared(Pattern(6));
    Program(*g.chips[2], 7, 3, Pattern(6), 0);
    EXPECT_EQ(g.chips[2]->PageData(7, 3), g.chips[0]->PageData(7, 3));
    EXPECT_EQ(g.chips[2]->PageProgramCount(7, 3), 2u);
    EXPECT_EQ(g.chips[2]->DoublePrograms().size(), 1u);
    EXPECT_EQ(g.chips[2]->BlockChar(7), 'D');
}

// The same data sent again to four sockets holding it (a job run again):
// one check serves the four, the page stays shared and every program is
// counted; the next transfer that clears bits reaches every socket.
TEST(SharedPages, SameDataAgainInOneStartStaysSharedOnEverySocket)
{
    Gang g;
    g.ProgramShared(Pattern(8));
    const uint8_t* page = g.chips[0]->PageData(7, 3);
    g.ProgramShared(Pattern(8));
    for (auto& c : g.chips) {
        EXPECT_EQ(c->PageData(7, 3), page);
        EXPECT_EQ(c->PageProgramCount(7, 3), 2u);
        EXPECT_EQ(c->DoublePrograms().size(), 1u);
    }
    EXPECT_EQ(g.chips[0]->Pages().Refs(page), 4u);
    std::vector<uint8_t> fewer = Pattern(8);
    for (uint32_t i = 0; i < kPageBytes; i += 3)
        fewer[i] &= 0x0F;
    g.ProgramShared(fewer);
    for (unsigned s = 0; s < 4; s++) {
        EXPECT_EQ(Peek(*g.chips[s], 7, 3), fewer) << "socket " << s + 1;
        EXPECT_EQ(g.chips[s]->PageProgramCount(7, 3), 3u);
    }
}

// A failed program writes half the page, on its own copy.
TEST(SharedPages, FailedProgramOnOneSocketIsPrivate)
{
    NandFaults fails;
    fails.program_fail.push_back({7, 3, 0});
    Gang g(fails);
    g.ProgramShared(Pattern(7));
    std::vector<uint8_t> half = Pattern(7);
    std::fill(half.begin() + kPageBytes / 2, half.end(), 0xFF);
    EXPECT_EQ(Peek(*g.chips[0], 7, 3), half);
    EXPECT_EQ(g.chips[0]->StatusByte() & 0x01, 0x01);
    for (unsigned s = 1; s < 4; s++)
        EXPECT_EQ(Peek(*g.chips[s], 7, 3), Pattern(7));
    EXPECT_EQ(g.chips[1]->Pages().Refs(g.chips[1]->PageData(7, 3)), 3u);
}

}  // namespace
