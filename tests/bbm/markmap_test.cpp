// The special bad-block-mark map: the codes that "Skip with Specail Bad Block
// Mark" and the settings rule put in a map, the refusals, and the decoding
// rule by which the marks of a map's entries combine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeFlashProgAPI.h"
#include "SchemeHarness.h"
#include "BBmarkMap.h"

using testsupport::CatchHostFault;
using testsupport::FakeFlashProgAPI;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

// A map of n entries: all skips, the given codes, the end entry last.
std::vector<uint16_t> MapOf(uint32_t n, const std::map<uint32_t, uint16_t>& codes)
{
    std::vector<uint16_t> m(n, 0);
    for (std::map<uint32_t, uint16_t>::const_iterator it = codes.begin(); it != codes.end(); ++it)
        m[it->first] = it->second;
    // Written after the listed codes, so the end entry wins should a case name n - 1. MapOf(32,
    // {{0, 1}}) gives 1, then thirty zeros, then 15. n must be at least 1 and the listed positions
    // below n, since the indexing does not check them.
    m[n - 1] = 15;
    return m;
}

// Copying into a vector lets one EXPECT_EQ compare and print the whole map. The pointer must lead
// to at least n codes.
std::vector<uint16_t> Codes(const uint16_t* map, uint32_t n) { return std::vector<uint16_t>(map, map + n); }

// ---------------------------------------------------------------------------
// "Skip with Specail Bad Block Mark"

struct BBMarkCase {
    const char* what;
    uint32_t data_width;
    // False leaves the setting out of the host altogether, which is a different case from an
    // offset of 0: the missing setting is refused.
    bool offset_set;
    uint32_t offset;
    bool masks_set;
    uint32_t masks;
    // Entries not listed are expected to be 0, and MapOf adds the 15 at entry 31.
    std::map<uint32_t, uint16_t> codes;   // of the 32-entry map
    const char* error;                    // NULL: built
};

// The built rows mark entries 0, 5 and the offset with one shared code: 1 compares the whole word,
// 3 the low byte, 5 the high byte. An offset of 5 falls on a fixed position, so just two entries
// are marked. The end entry at 31 bounds the offset: 30 is accepted and 31 refused. On x8 the code
// stays 3 even with masks 7, while the same masks on x16 are refused.
const BBMarkCase kBBMark[] = {
    {"x16, offset 2, masks 1: low byte", 16, true, 2, true, 1, {{0, 3}, {2, 3}, {5, 3}}, nullptr},
    {"x16, offset 2, no masks: whole word", 16, true, 2, false, 0, {{0, 1}, {2, 1}, {5, 1}}, nullptr},
    {"x16, offset 7, masks 2: high byte", 16, true, 7, true, 2, {{0, 5}, {5, 5}, {7, 5}}, nullptr},
    {"x16, offset at the last entry before the end", 16, true, 30, true, 0, {{0, 1}, {5, 1}, {30, 1}}, nullptr},
    {"x16, offset on a fixed position", 16, true, 5, false, 0, {{0, 1}, {5, 1}}, nullptr},
    {"x8, offset 11", 8, true, 11, false, 0, {{0, 3}, {5, 3}, {11, 3}}, nullptr},
    {"x8 compares the low byte whatever the masks", 8, true, 11, true, 7, {{0, 3}, {5, 3}, {11, 3}}, nullptr},
    {"x16, masks 7 would leave no compared entry", 16, true, 2, true, 7, {},
     "Invalid setting for \"Bad Block Mark Masks\""},
    {"an offset naming the end entry", 16, true, 31, false, 0, {}, "Invalid setting for \"Bad Block Marker Offset\""},
    {"an offset past the map", 8, true, 1000, false, 0, {}, "Invalid setting for \"Bad Block Marker Offset\""},
    {"the offset is required", 16, false, 0, false, 0, {}, "Missing parameter: Bad Block Marker Offset"},
    {"a bus of another width", 32, true, 2, false, 0, {}, "device data width specified niether 16 nor 8!?"},
};

TEST(SkipBBMark, BuildsItsMapFromTheSettings)
{
    for (const BBMarkCase& c : kBBMark) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Page(1024, 32, c.data_width));
        if (c.offset_set)
            h.Host().Set("Bad Block Marker Offset", c.offset);
        if (c.masks_set)
            h.Host().Set("Bad Block Mark Masks", c.masks);
        BadBlockMgr* s = nullptr;
        HostFault f = CatchHostFault([&] { s = h.Build(60); });
        // A refused set-up can leave s null in the lambda, so the scheme is fetched from the
        // harness for both outcomes. The refusal rows need it too, to look at the map pointer that
        // is left behind.
        s = h.Scheme();
        ASSERT_NE(s, nullptr);
        // Checked before the branch: the answer is 1 even when the settings were refused and there
        // is no map.
        EXPECT_EQ(s->HasSpecialBBmark(), 1);
        if (c.error) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.error);
            // Nothing half-built is left for a later start-up to keep.
            EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
            EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
            ASSERT_NE(s->GetSpecialBBmark(), nullptr);
            EXPECT_EQ(Codes(s->GetSpecialBBmark(), 32), MapOf(32, c.codes));
        }
    }
}

TEST(SkipBBMark, KeepsItsMapForItsLifeAndGivesItBack)
{
    SchemeHarness h;
    h.Host().Set("Bad Block Marker Offset", 2);
    BadBlockMgr* s = h.Build(60);
    uint16_t* map = s->GetSpecialBBmark();
    // Taken after the first build, so that the second Initialize can be shown to request no
    // memory.
    int calls = h.Host().mem_calls;
    h.Host().Set("Bad Block Marker Offset", 9);
    s->Initialize();   // a second set-up keeps the map
    EXPECT_EQ(s->GetSpecialBBmark(), map);
    EXPECT_EQ(h.Host().mem_calls, calls);
    // Entry 2 still has the whole-word code from the first offset, and entry 9 shows that the
    // changed setting was not applied to the kept map.
    EXPECT_EQ(map[2], 1);
    EXPECT_EQ(map[9], 0);
    // It skips like "Skip Bad Blocks".
    h.PowerUp({{2, 3}});
    // Blocks 2 and 3 are bad, so logical blocks 0 and 1 stay in place and logical block 2 moves
    // past both to physical block 4.
    EXPECT_EQ(h.Translate(2)[0], 4u);
    EXPECT_EQ(s->NumBlocksProgGet(), 32u);
    h.Destroy();
    EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
    EXPECT_EQ(h.Host().bad_frees, 0);
}

TEST(SkipBBMark, NoMemoryForTheMapStopsTheSetUp)
{
    SchemeHarness h;
    // With a usable offset in place, the fault can come from the failed allocation and not from a
    // missing setting.
    h.Host().Set("Bad Block Marker Offset", 2);
    h.Host().mem_fail_all = true;
    HostFault f = CatchHostFault([&] { h.Build(60); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Not enough memory for SpecialBBmarkMap");
    EXPECT_EQ(h.Scheme()->GetSpecialBBmark(), nullptr);
}

// ---------------------------------------------------------------------------
// The settings rule

struct RuleCase {
    const char* what;
    // The word size is in bytes: 1 for x8, 2 for x16.
    uint32_t word_size, main_words, spare_words;
    std::map<std::string, uint32_t> settings;
    // In the built rows this is spare_words times word_size, so 32 spare words of 2 bytes give 64
    // entries. It is not compared in the refused rows.
    uint32_t entries;
    std::map<uint32_t, uint16_t> codes;
    uint32_t error_code;   // 0: built
    const char* error;
};

// Entry 0 is marked in the built rows; the valid flag adds the offset, and the small pages with
// the flag add entry 5. x8 rows use code 3. On x16, masks 1 gives 3, masks 2 gives 5, and other or
// absent masks give 1, so masks 7 is accepted here though the scheme above refuses it. The offset
// must lie below the end entry: of 64 entries, 62 passes and 63 fails. A bound written as offset +
// 1 would wrap to 0 for 0xFFFFFFFF. A spare of 4 entries has no entry 5.
const RuleCase kRule[] = {
    {"x16 large page, no valid flag: the first word", 2, 1024, 32, {}, 64, {{0, 1}}, 0, nullptr},
    {"x8 small page, valid, offset 11", 1, 512, 16,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 11}}, 16, {{0, 3}, {5, 3}, {11, 3}}, 0, nullptr},
    {"x8 large page, valid, offset 3", 1, 2048, 64,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}}, 64, {{0, 3}, {3, 3}}, 0, nullptr},
    {"x16 small page, valid, masks 1: low byte at 0, 5 and the offset", 2, 256, 8,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 1}}, 16,
     {{0, 3}, {2, 3}, {5, 3}}, 0, nullptr},
    {"x16 small page, valid, masks 2: high byte", 2, 256, 8,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}}, 16,
     {{0, 5}, {2, 5}, {5, 5}}, 0, nullptr},
    {"x16 large page, valid, offset 1: whole words", 2, 1024, 32,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 1}}, 64, {{0, 1}, {1, 1}}, 0, nullptr},
    {"an offset is ignored without the valid flag", 2, 1024, 32, {{"Bad Block Marker Offset", 500}}, 64, {{0, 1}},
     0, nullptr},
    {"a masks value is ignored without the valid flag", 2, 1024, 32, {{"Bad Block Mark Masks", 9}}, 64, {{0, 1}}, 0,
     nullptr},
    {"the last entry before the end", 2, 1024, 32, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}},
     64, {{0, 1}, {62, 1}}, 0, nullptr},
    {"an offset naming the end entry", 2, 1024, 32,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, 64, {}, 553,
     "Invalid setting for \"Bad Block Marker Offset\""},
    {"an offset past the map", 1, 512, 16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 40}}, 16, {},
     553, "Invalid setting for \"Bad Block Marker Offset\""},
    {"an offset of all ones does not wrap round to entry 0", 2, 1024, 32,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 0xFFFFFFFFu}}, 64, {}, 553,
     "Invalid setting for \"Bad Block Marker Offset\""},
    {"masks outside 0..2 with the valid flag keep the whole-word compare", 2, 1024, 32,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 3}}, 64,
     {{0, 1}, {2, 1}}, 0, nullptr},
    {"x16 small page, valid, masks 7: whole words at 0, 5 and the offset", 2, 256, 8,
     {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 7}}, 16,
     {{0, 1}, {2, 1}, {5, 1}}, 0, nullptr},
    {"a spare area too short for the small-page position", 2, 256, 2, {}, 4, {}, 545,
     "Spare area too small for SpecialBBmarkMap"},
    {"another bus width", 4, 1024, 32, {}, 128, {}, 553, "device data width specified niether 16 nor 8!?"},
};

TEST(MarkMapRule, SetsTheCodesFromTheSettings)
{
    for (const RuleCase& c : kRule) {
        SCOPED_TRACE(c.what);
        FakeFlashProgAPI host;
        // Replaces the host's whole set of settings, so a name missing from the row is unset and
        // not zero.
        host.features = c.settings;
        SpecialBBmarkMap map;
        HostFault f = CatchHostFault([&] { map.BuildFromSettings(&host, c.word_size, c.main_words, c.spare_words); });
        EXPECT_EQ(f.code, c.error_code) << f.what();
        if (c.error) {
            EXPECT_EQ(f.text, c.error);
        } else {
            ASSERT_TRUE(map.Exists());
            EXPECT_EQ(map.Entries(), c.entries);
            EXPECT_EQ(Codes(map.Codes(), map.Entries()), MapOf(c.entries, c.codes));
        }
        // Runs after refusals as well, so Release has to cope with a map that was not built, and
        // the host must end with no block in use either way.
        map.Release(&host);
        EXPECT_EQ(host.MemBlocksInUse(), 0u);
    }
}

TEST(MarkMapRule, AnExistingMapIsNotBuiltAgain)
{
    FakeFlashProgAPI host;
    SpecialBBmarkMap map;
    // Built without the valid flag, so entry 0 alone is marked and entry 4 holds 0.
    map.BuildFromSettings(&host, 2, 1024, 32);
    uint16_t* codes = map.Codes();
    host.Set("Special BB Mark Valid", 1);
    host.Set("Bad Block Marker Offset", 4);
    // On an empty map these settings would mark entry 4. The unchanged pointer, the 0 at entry 4
    // and the single memory call together show that the second build left the first map alone.
    map.BuildFromSettings(&host, 2, 1024, 32);
    EXPECT_EQ(map.Codes(), codes);
    EXPECT_EQ(codes[4], 0);
    EXPECT_EQ(host.mem_calls, 1);
    map.Release(&host);
}

TEST(MarkMapRule, NoMemoryForTheMapIsRefused)
{
    FakeFlashProgAPI host;
    host.mem_fail_all = true;
    SpecialBBmarkMap map;
    HostFault f = CatchHostFault([&] { map.BuildFromSettings(&host, 2, 1024, 32); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Not enough memory for SpecialBBmarkMap");
    // An existing map is not built again, so a failed build must not count as existing, or a later
    // attempt would be skipped.
    EXPECT_FALSE(map.Exists());
}

// ---------------------------------------------------------------------------
// Decoding

// Hands out scripted marks, one value after the other, and counts the reads.
class ScriptedMarks : public BBmarkValueSource {
public:
    explicit ScriptedMarks(const std::vector<uint8_t>& marks) : m_marks(marks) {}
    uint8_t NextMarked(uint16_t code) override
    {
        // Recorded before the mark is handed out, so codes[i] belongs to read i and can be held
        // against map[i] afterwards.
        codes.push_back(code);
        // Reads past the end of the script return no marks but are still counted, so a decoder
        // that reads too far shows up as a wrong count and not as an out-of-range access.
        return reads < m_marks.size() ? m_marks[reads++] : (reads++, 0);
    }
    size_t reads = 0;
    std::vector<uint16_t> codes;

private:
    std::vector<uint8_t> m_marks;
};

struct DecodeCase {
    const char* what;
    std::vector<uint16_t> map;
    std::vector<uint8_t> marks;   // marked sockets of each value in sequence
    // Upper limit on reads. At 64 the end entry or an emptied AND stops the decoder first; the row
    // with 4 stops inside a map of six.
    uint32_t max_values;
    uint8_t bad;
    // Skipped and ignored entries count too, as their values still have to be taken from the
    // sequence; the end entry does not.
    size_t reads;
};

// The first compared value's marks become the result, whether its code is AND or OR, and later
// ones combine with it in map order. Marks 0x1 then 0x4 give 0x5 under AND, OR, since the OR adds
// socket 2, but 0x0 under OR, AND, since 0x1 & 0x4 is empty. An AND that empties the result stops
// at once, so in {1, 2, 2, 15} the two 0xF values are not read.
const DecodeCase kDecode[] = {
    {"AND positions mark a block only where all are marked", {1, 1, 15}, {0x3, 0x6}, 64, 0x2, 2},
    {"one marked AND position of two is not a bad block", {3, 0, 0, 0, 0, 3, 15}, {0x1, 0, 0, 0, 0, 0x2}, 64, 0x0,
     6},
    {"any marked OR position makes the block bad", {2, 2, 15}, {0x3, 0x6}, 64, 0x7, 2},
    {"map order decides: AND then OR", {1, 2, 15}, {0x1, 0x4}, 64, 0x5, 2},
    {"map order decides: OR then AND", {2, 1, 15}, {0x1, 0x4}, 64, 0x0, 2},
    {"skipped values are read and ignored", {0, 0, 3, 15}, {0xF, 0xF, 0x8}, 64, 0x8, 3},
    {"an AND that leaves no socket ends the reading", {1, 2, 2, 15}, {0x0, 0xF, 0xF}, 64, 0x0, 1},
    {"an OR that leaves no socket does not", {2, 1, 15}, {0x0, 0x1}, 64, 0x0, 2},
    {"codes outside 1..6 are read and ignored", {9, 4, 15}, {0xF, 0x2}, 64, 0x2, 2},
    {"a map without compared entries marks nothing", {0, 0, 15}, {0xF, 0xF}, 64, 0x0, 2},
    {"the end entry is not read", {15, 1}, {0xF, 0xF}, 64, 0x0, 0},
    {"no more values than the spare holds", {2, 2, 2, 2, 2, 2}, {0, 0, 0, 0x1, 0x2, 0x4}, 4, 0x1, 4},
    {"only sockets 0..3 count", {2, 15}, {0xF3}, 64, 0x3, 1},
};

TEST(MarkMapDecode, CombinesTheMarksOfTheEntriesInMapOrder)
{
    for (const DecodeCase& c : kDecode) {
        SCOPED_TRACE(c.what);
        ScriptedMarks src(c.marks);
        // The decoder receives a bare pointer without a length. A map in the table therefore needs
        // an end entry, or a max_values no larger than its size, to keep the reads inside it.
        EXPECT_EQ(SpecialBBmarkDecode(c.map.data(), c.max_values, src), c.bad);
        EXPECT_EQ(src.reads, c.reads);
        // Each read is told the code of its entry.
        for (size_t i = 0; i < src.codes.size(); i++)
            EXPECT_EQ(src.codes[i], c.map[i]);
    }
    // The script would mark all four sockets if it were used, so a result of 0 comes from the null
    // map and not from empty marks.
    ScriptedMarks src({0xF});
    EXPECT_EQ(SpecialBBmarkDecode(nullptr, 64, src), 0);
}

TEST(MarkMapDecode, ComparedBitsOfEachCode)
{
    // Codes sharing a compare width sit in pairs: 1 and 2 the whole word, 3 and 4 the low byte, 5
    // and 6 the high byte. Code 0, codes 7 to 14 and the end code 15 compare no bits.
    const uint16_t expected[16] = {0, 0xFFFF, 0xFFFF, 0x00FF, 0x00FF, 0xFF00, 0xFF00, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint16_t code = 0; code < 16; code++)
        EXPECT_EQ(BBmarkComparedBits(code), expected[code]) << code;
}

}  // namespace
