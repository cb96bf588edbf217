/*
 * Builds and decodes the list of codes that tells which values of a page's spare area carry a
 * bad-block mark and which of their bits count. BuildFromSettings allocates the list through
 * Create and lets ApplySettings write the positions; these writes all pass the bounds check in
 * Set, which refuses everything until Create has succeeded. SpecialBBmarkDecode works on the bare
 * code array, fetches the marks from a value source and folds them into one bit per socket. The
 * memory belongs to the host and goes back through Release.
 */
#include "BBmarkMap.h"

#include "AlgorithmTypes.h"

static const char* const kFile = "BBmarkMap.cpp";

const char* const kSFSpecialBBMarkValid = "Special BB Mark Valid";
const char* const kSFBBMarkerOffset = "Bad Block Marker Offset";
const char* const kSFBBMarkMasks = "Bad Block Mark Masks";

// Entry 5 is the small-page mark position of the spare area.
enum { SMALL_PAGE_MARK_ENTRY = 5 };

void SpecialBBmarkMap::Create(FlashProgAPI* api, uint32_t entries)
{
    if (m_codes_p)
        return;
    // Zero entries would leave no room for the end code. The upper limit keeps 2 * entries within
    // 32 bits: 0x7FFFFFFF gives 0xFFFFFFFE, while one more would wrap to 0.
    if (entries == 0 || entries > 0x7FFFFFFFu) {
        api->ExceptionThrow(EXC_INTERNAL, __LINE__, kFile, "SpecialBBmarkMap without entries");
        return;
    }
    uint16_t* codes = static_cast<uint16_t*>(api->MemAlloc(2 * entries));
    m_api_p = api;
    if (codes == 0) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Not enough memory for SpecialBBmarkMap");
        return;
    }
    for (uint32_t i = 0; i + 1 < entries; i++)
        codes[i] = BBMARK_CODE_SKIP;
    // Four entries become 0, 0, 0, 15, so three can be set. The members are assigned only after
    // this, so Exists() stays false when Create fails.
    codes[entries - 1] = BBMARK_CODE_END;
    m_codes_p = codes;
    m_entries = entries;
}

bool SpecialBBmarkMap::Set(uint32_t index, uint16_t code)
{
    // index >= m_entries - 1, not index + 1 >= m_entries: an index of all
    // ones (a marker offset from the job) must not wrap round to entry 0.
    if (m_codes_p == 0 || m_entries == 0 || index >= m_entries - 1)
        return false;
    m_codes_p[index] = code;
    return true;
}

// Differs from SetFixed only in the error it raises: here the job's offset is at fault, there the
// size of the spare area.
void SpecialBBmarkMap::SetAtMarkerOffset(FlashProgAPI* api, uint32_t offset, uint16_t code)
{
    if (!Set(offset, code))
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");
}

void SpecialBBmarkMap::SetFixed(FlashProgAPI* api, uint32_t index, uint16_t code)
{
    if (!Set(index, code))
        api->ExceptionThrow(EXC_DATABASE, __LINE__, kFile, "Spare area too small for SpecialBBmarkMap");
}

void SpecialBBmarkMap::Release(FlashProgAPI* api)
{
    if (m_codes_p && api)
        api->MemFree(m_codes_p);
    // With the pointer cleared, the destructor's call after an explicit Release does nothing.
    m_codes_p = 0;
    m_entries = 0;
}

void SpecialBBmarkMap::ApplySettings(FlashProgAPI* api, uint32_t dev_word_size, uint32_t main_words)
{
    uint32_t valid = 0;
    uint32_t offset = 0;
    uint32_t masks = 0;
    api->SFValueGet(kSFSpecialBBMarkValid, &valid);
    api->SFValueGet(kSFBBMarkerOffset, &offset);
    api->SFValueGet(kSFBBMarkMasks, &masks);

    if (dev_word_size == 1) {
        SetFixed(api, 0, BBMARK_CODE_LOBYTE_AND);
        if (main_words == 512)
            SetFixed(api, SMALL_PAGE_MARK_ENTRY, BBMARK_CODE_LOBYTE_AND);
        if (valid)
            SetAtMarkerOffset(api, offset, BBMARK_CODE_LOBYTE_AND);
    } else if (dev_word_size == 2) {
        bool small_page = main_words == 256;
        SetFixed(api, 0, BBMARK_CODE_WORD_AND);
        if (small_page)
            SetFixed(api, SMALL_PAGE_MARK_ENTRY, BBMARK_CODE_WORD_AND);
        if (valid) {
            // Masks 1 and 2 compare the low or the high byte; any other
            // value keeps the whole-word compare, which misses no mark.
            uint16_t code = BBMARK_CODE_WORD_AND;
            // Only 1 and 2 are passed on, so the error path of BBmarkMasksCode is not reached from
            // here.
            if (masks == 1 || masks == 2)
                code = BBmarkMasksCode(api, masks);
            SetAtMarkerOffset(api, offset, code);
            // The fixed positions are rewritten to compare the same bits as the job's position:
            // masks 2 with offset 3 leaves code 5 in entries 0 and 3. The results are ignored
            // because SetFixed has already reported a map too short for them.
            Set(0, code);
            if (small_page)
                Set(SMALL_PAGE_MARK_ENTRY, code);
        }
    } else {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    }
}

void SpecialBBmarkMap::BuildFromSettings(FlashProgAPI* api, uint32_t dev_word_size, uint32_t main_words,
                                         uint32_t spare_words)
{
    if (m_codes_p)
        return;
    // One entry per spare byte, whatever the main area's size.
    Create(api, dev_word_size * spare_words);
    ApplySettings(api, dev_word_size, main_words);
}

uint16_t BBmarkMasksCode(FlashProgAPI* api, uint32_t masks)
{
    static const uint16_t kCode[3] = {BBMARK_CODE_WORD_AND, BBMARK_CODE_LOBYTE_AND, BBMARK_CODE_HIBYTE_AND};
    if (masks < 3)
        return kCode[masks];
    api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"Bad Block Mark Masks\"");
    return BBMARK_CODE_WORD_AND;
}

uint16_t BBmarkComparedBits(uint16_t code)
{
    switch (code) {
    case BBMARK_CODE_WORD_AND:
    case BBMARK_CODE_WORD_OR:
        return 0xFFFF;
    case BBMARK_CODE_LOBYTE_AND:
    case BBMARK_CODE_LOBYTE_OR:
        return 0x00FF;
    case BBMARK_CODE_HIBYTE_AND:
    case BBMARK_CODE_HIBYTE_OR:
        return 0xFF00;
    default:
        return 0;
    }
}

uint8_t SpecialBBmarkDecode(const uint16_t* map, uint32_t max_values, BBmarkValueSource& source)
{
    if (map == 0)
        return 0;
    uint8_t r = 0;
    bool started = false;
    for (uint32_t i = 0; i < max_values && map[i] != BBMARK_CODE_END; i++) {
        uint16_t code = map[i];
        // The value is fetched before the code is judged, because each call moves the source on by
        // one value. Leaving the call out for a skip entry would shift every later entry onto the
        // wrong value.
        uint8_t m = static_cast<uint8_t>(source.NextMarked(code) & 0x0F);
        if (code < BBMARK_CODE_WORD_AND || code > BBMARK_CODE_HIBYTE_OR)
            continue;
        bool is_and = (code & 1) != 0;
        // With the codes 3, 0, 4, 15 and the marks 0011 for the first value and 0100 for the
        // third, the result starts as 0011 and the OR makes it 0111.
        if (!started) {
            r = m;
            started = true;
        } else if (is_and) {
            r = static_cast<uint8_t>(r & m);
        } else {
            r = static_cast<uint8_t>(r | m);
        }
        // This also applies to the first compared entry: if it is an AND entry and no socket is
        // marked, the result is 0 and OR entries further on are not read.
        if (is_and && r == 0)
            break;
    }
    return r;
}
