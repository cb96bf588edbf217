// The i.MX DPS boot record and its corrections per socket.
//
// Record (record offsets over the main-area bytes; u32 little-endian):
//   0        signature B1 B1 0D 40
//   52       a block number
//   68       bad-block count
//   96 + 48k entry k, k = 0 .. 15: +4 entry id (255: unused), +8 its block
//   others   kept as the image holds them
// On a 2048 + 64-byte page the controller stores four sectors of 512 data
// bytes and 16 spare bytes: record byte L is page byte L + 16 * (L / 512).
#ifndef BBM_FFS_DPSRECORD_H
#define BBM_FFS_DPSRECORD_H

#include <stdint.h>

#include "BadBlockMgr.h"

enum {
    DPS_SIGNATURE = 0x400DB1B1u,
    DPS_BLOCK_AT = 52,
    DPS_COUNT_AT = 68,
    DPS_ENTRIES = 16,
    DPS_ENTRY_ID = 4,
    DPS_ENTRY_BLOCK = 8,
    DPS_ENTRY_UNUSED = 255,
    DPS_SECTOR_DATA = 512,
    DPS_SECTOR_BYTES = 528,   // 512 data + 16 spare
    DPS_PAGE_BYTES = 2112     // the page the record assumes: 2048 + 64
};

// The page byte of record offset L.
inline uint32_t DpsPageOffset(uint32_t record_offset) { return record_offset + 16 * (record_offset / DPS_SECTOR_DATA); }
// The page byte of field `field` (+4 or +8) of entry k.
inline uint32_t DpsEntryOffset(uint32_t k, uint32_t field) { return DpsPageOffset(96 + 48 * k + field); }

// A block number moved up past a socket's bad blocks: for each bad block in
// ascending order, one more when it is not above the number.
// `bad` is a socket's ascending bad-block list (Count(), [i]).
template <class List>
uint32_t DpsTranslateUp(uint32_t value, const List& bad)
{
    for (uint32_t i = 0; i < bad.Count(); i++)
        if (bad[i] <= value)
            value++;
    return value;
}
// Moved down: for each bad block from the highest, one less when it is not
// below the number.
template <class List>
uint32_t DpsTranslateDown(uint32_t value, const List& bad)
{
    for (uint32_t i = bad.Count(); i-- > 0;)
        if (bad[i] >= value)
            value--;
    return value;
}
// The three bytes X, Y, Z of the i.MX sector code of page bytes
// sector .. sector + 511 into sector + 518 .. 520.
void DpsSectorEcc(uint8_t* sector);

#endif
