// The special bad-block-mark map: where a scheme's bad-block marks sit in the
// spare area of a mark page and which bits count.
//
// A map is an array of 16-bit codes; entry i stands for the i-th value read
// in sequence from the spare area of a mark page (a byte on an 8-bit device,
// a word on a 16-bit device). The first entry holding BBMARK_CODE_END ends
// it. A compared value is marked when its compared part is not erased (all
// ones). The marks of the compared entries combine in map order, the first
// compared entry giving the start value: an odd code combines with AND (bad
// only if every AND position is marked), an even code with OR (any marked OR
// position makes the block bad).
//
// A scheme that has a map answers HasSpecialBBmark with nonzero and hands
// the codes out from GetSpecialBBmark; the map lives as long as the scheme.
#ifndef BBM_BBMARKMAP_H
#define BBM_BBMARKMAP_H

#include <stdint.h>

#include "ProgAPI.h"

enum BBMARK_CODE_E {
    BBMARK_CODE_SKIP = 0,         // read and ignored
    BBMARK_CODE_WORD_AND = 1,     // whole value
    BBMARK_CODE_WORD_OR = 2,
    BBMARK_CODE_LOBYTE_AND = 3,   // bits 0-7
    BBMARK_CODE_LOBYTE_OR = 4,
    BBMARK_CODE_HIBYTE_AND = 5,   // bits 8-15
    BBMARK_CODE_HIBYTE_OR = 6,
    BBMARK_CODE_END = 15          // not read; ends the map
};

// The spare-area settings that place the marks, shared by the schemes that
// build their map from the job.
extern const char* const kSFSpecialBBMarkValid;    // "Special BB Mark Valid"
extern const char* const kSFBBMarkerOffset;        // "Bad Block Marker Offset"
extern const char* const kSFBBMarkMasks;           // "Bad Block Mark Masks"

class SpecialBBmarkMap {
public:
    SpecialBBmarkMap() : m_codes_p(0), m_entries(0), m_api_p(0) {}
    // A scheme's map goes back to the host with the scheme.
    ~SpecialBBmarkMap() { Release(m_api_p); }
    SpecialBBmarkMap(const SpecialBBmarkMap&) = delete;
    SpecialBBmarkMap& operator=(const SpecialBBmarkMap&) = delete;

    bool Exists() const { return m_codes_p != 0; }
    // The codes for GetSpecialBBmark; NULL while no map exists.
    uint16_t* Codes() { return m_codes_p; }
    uint32_t Entries() const { return m_entries; }

    // Takes a map of `entries` codes from the host's memory, all
    // BBMARK_CODE_SKIP but the last, BBMARK_CODE_END. When a map exists
    // already nothing changes. No memory: 553 naming the map.
    void Create(FlashProgAPI* api, uint32_t entries);
    // Entry `index` (before the end entry) gets `code`; false when the map
    // has no such entry.
    bool Set(uint32_t index, uint16_t code);
    // The entry a "Bad Block Marker Offset" names gets `code`; an offset at
    // or past the end entry is refused with 553.
    void SetAtMarkerOffset(FlashProgAPI* api, uint32_t offset, uint16_t code);
    // The mark positions of the spare area that a scheme fixes itself
    // (entries 0 and 5); a map too short for them is refused with 545.
    void SetFixed(FlashProgAPI* api, uint32_t index, uint16_t code);
    // Gives the map back to the host.
    void Release(FlashProgAPI* api);

    // The settings rule. Reads "Special BB Mark Valid", "Bad Block Marker
    // Offset" and "Bad Block Mark Masks" (each 0 when not set), then:
    //   8-bit device:  entry 0 = 3; entry 5 = 3 when the page has 512 main
    //                  words; with the valid flag, entry [offset] = 3.
    //   16-bit device: entry 0 = 1; entry 5 = 1 when the page has 256 main
    //                  words; with the valid flag entry [offset] = 1, and
    //                  masks 1 turns these entries into 3 (low byte), masks
    //                  2 into 5 (high byte).
    // Another width: 553 "device data width specified niether 16 nor 8!?".
    // With the valid flag, a masks value other than 0, 1, 2 is refused with
    // 553, and so is an offset at or past the end entry.
    void ApplySettings(FlashProgAPI* api, uint32_t dev_word_size, uint32_t main_words);
    // The common map: one entry per spare byte of a page, then the settings
    // rule. Does nothing when the map exists.
    void BuildFromSettings(FlashProgAPI* api, uint32_t dev_word_size, uint32_t main_words, uint32_t spare_words);

private:
    uint16_t* m_codes_p;
    uint32_t m_entries;
    FlashProgAPI* m_api_p;   // the host Create took the map from
};

// The code of a "Bad Block Mark Masks" value: 0 whole word (1), 1 low byte
// (3), 2 high byte (5). Another value is refused with 553: a map without a
// compared entry would let factory bad blocks be programmed. (The common
// rule of ApplySettings asks only for 1 and 2 and keeps the whole word for
// every other value.)
uint16_t BBmarkMasksCode(FlashProgAPI* api, uint32_t masks);

// The bits of a value that a code compares: 0xFFFF (1, 2), 0x00FF (3, 4),
// 0xFF00 (5, 6); 0 for the codes that compare nothing.
uint16_t BBmarkComparedBits(uint16_t code);

// Where the decoder gets the marks of one value read from the spare area.
class BBmarkValueSource {
public:
    virtual ~BBmarkValueSource() {}
    // The next value in sequence, compared by `code`: bit s set when the
    // value is marked on socket s. Called for every entry before the end
    // entry that is read, skips included (their answer is not used).
    virtual uint8_t NextMarked(uint16_t code) = 0;
};

// Decodes a map: bit s of the result set when the page is marked bad on
// socket s. Entries before the first compared entry are read and ignored;
// the first compared entry starts the result, each later one combines with
// AND (odd codes) or OR (even codes). Decoding stops at the end entry, after
// max_values values, and at once when an AND leaves no socket.
uint8_t SpecialBBmarkDecode(const uint16_t* map, uint32_t max_values, BBmarkValueSource& source);

#endif
