// The HiFFS map record: the block-map table a HiFFS file system reads from
// the map pages of its reserved block area, one 512-byte record at the start
// of each map page. Shared by every scheme that writes a HiFFS map.
//
// Record, all words little-endian:
//   0..3      0E C7 B3 5D
//   4..7      sequence number
//   8..11     page number within the map copy
//   12..491   120 codes, one per reserved block (0xFFFFFFFF past the last)
//   492..507  0x00
//   508..511  checksum: the sum modulo 2^32 of the 127 words at 0..507
//
// A code is the number of the block that this reserved block replaces, or
// one of the HIFFS_CODE_E values; block numbers fit in 24 bits, so byte 3 of
// every code but HIFFS_CODE_NONE is 0x00.
#ifndef BBM_HIFFSMAPRECORD_H
#define BBM_HIFFSMAPRECORD_H

#include <stdint.h>

enum {
    HIFFS_RECORD_BYTES = 512,
    HIFFS_RECORD_CODES = 120   // codes one record holds
};

enum HIFFS_CODE_E {
    HIFFS_CODE_FREE = 0x00FFFFFF,   // a good reserved block, not in use
    HIFFS_CODE_BAD = 0x00FFFFF9,    // a bad reserved block
    HIFFS_CODE_MAP = 0x00FFFFFC,    // a block that holds a map copy
    HIFFS_CODE_NONE = 0xFFFFFFFF    // past the reserved area
};

// Writes a whole record into rec[0..511]: `count` codes from codes[0] (at
// most HIFFS_RECORD_CODES are written; a caller with more starts the next
// page's record at codes + 120), HIFFS_CODE_NONE after them, the zero bytes
// and the checksum. Cannot fail: every write lies inside the 512 bytes.
void HiffsMapRecordWrite(uint8_t* rec, uint32_t sequence, uint32_t page, const uint32_t* codes, uint32_t count);

// The checksum of a record as it stands: the sum of its words 0..126.
uint32_t HiffsMapRecordChecksum(const uint8_t* rec);

#endif
