// The special bad-block-mark map: built from any settings on any page form,
// entries overwritten with any codes, then decoded over any spare contents
// of four sockets, the way the image check reads an image page's spare.
//
// Input: bus width (bit 0: 16-bit), main words (one of four), spare words
// (1..64), three settings (valid, marker offset, masks; a byte with bit 7
// set leaves the setting out), a count of entry overwrites with their index
// and code, then the four sockets' spare bytes. The map is refused with a
// fatal error or decodes without reading a value past the spare area, to a
// socket mask of four bits.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "BBmarkMap.h"
#include "FakeFlashProgAPI.h"
#include "FuzzInput.h"

namespace {

class SpareSource : public BBmarkValueSource {
public:
    SpareSource(const std::vector<uint8_t>* spare, uint32_t bytes_per_value, uint32_t values)
        : m_spare(spare), m_bpv(bytes_per_value), m_values(values)
    {
    }
    uint8_t NextMarked(uint16_t code) override
    {
        FUZZ_CHECK(m_read < m_values, "the decoder reads no value past the spare area");
        uint8_t marked = 0;
        for (int s = 0; s < 4; s++) {
            const uint8_t* p = m_spare[s].data() + m_read * m_bpv;
            uint16_t v = m_bpv == 2 ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
            uint16_t erased = m_bpv == 2 ? 0xFFFF : 0xFF;
            uint16_t cmp = BBmarkComparedBits(code);
            if ((v & cmp) != (erased & cmp))
                marked = static_cast<uint8_t>(marked | (1u << s));
        }
        m_read++;
        return marked;
    }

private:
    const std::vector<uint8_t>* m_spare;
    uint32_t m_bpv;
    uint32_t m_values;
    uint32_t m_read = 0;
};

void MaybeSet(testsupport::FakeFlashProgAPI& host, const char* name, fuzz::FuzzInput& in)
{
    uint8_t b = in.Byte();
    if (b & 0x80)
        return;
    host.Set(name, b == 0x7F ? in.Be32() : b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kMainWords[4] = {256, 512, 1024, 2048};
    fuzz::FuzzInput in(data, size);
    uint32_t word_bytes = (in.Byte(0) & 1) ? 2 : 1;
    uint32_t main_words = kMainWords[in.Byte(0) & 3];
    uint32_t spare_words = 1 + in.Byte(0) % 64;
    testsupport::FakeFlashProgAPI host;
    MaybeSet(host, kSFSpecialBBMarkValid, in);
    MaybeSet(host, kSFBBMarkerOffset, in);
    MaybeSet(host, kSFBBMarkMasks, in);
    SpecialBBmarkMap map;
    try {
        map.BuildFromSettings(&host, word_bytes, main_words, spare_words);
    } catch (const testsupport::HostFault& e) {
        FUZZ_CHECK(e.code != 0 && e.has_text, "a refused map says why");
        map.Release(&host);
        FUZZ_CHECK(host.MemBlocksInUse() == 0, "a refused map gives its memory back");
        return 0;
    }
    FUZZ_CHECK(map.Exists() && map.Entries() == word_bytes * spare_words, "one entry per spare byte");
    FUZZ_CHECK(map.Codes()[map.Entries() - 1] == BBMARK_CODE_END, "the map ends with the end entry");
    int edits = in.Byte(0) % 8;
    for (int k = 0; k < edits; k++) {
        uint32_t index = in.Byte(0);
        uint16_t code = in.Byte(0);
        bool inside = index + 1 < map.Entries();
        FUZZ_CHECK(map.Set(index, code) == inside, "only entries before the end entry are set");
    }
    FUZZ_CHECK(map.Codes()[map.Entries() - 1] == BBMARK_CODE_END, "the end entry stays");
    std::vector<uint8_t> spare[4];
    for (int s = 0; s < 4; s++)
        spare[s] = in.Bytes(spare_words * word_bytes);
    SpareSource source(spare, word_bytes, spare_words);
    uint8_t r = SpecialBBmarkDecode(map.Codes(), spare_words, source);
    FUZZ_CHECK((r & ~0x0F) == 0, "the result is a mask of four sockets");
    bool compared = false;
    for (uint32_t i = 0; i < spare_words && map.Codes()[i] != BBMARK_CODE_END; i++)
        compared = compared || BBmarkComparedBits(map.Codes()[i]) != 0;
    FUZZ_CHECK(compared || r == 0, "a map that compares nothing marks nothing");
    map.Release(&host);
    FUZZ_CHECK(host.MemBlocksInUse() == 0, "the map gives its memory back");
    return 0;
}
