#include "HiffsMapRecord.h"

#include <string.h>

#include "OnFlashFields.h"

enum { CODES_AT = 12, ZEROS_AT = 492, CHECKSUM_AT = 508 };

static const uint8_t kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};

uint32_t HiffsMapRecordChecksum(const uint8_t* rec)
{
    uint32_t sum = 0;
    for (uint32_t off = 0; off < CHECKSUM_AT; off += 4)
        sum += getLe32(rec, off);
    return sum;
}

void HiffsMapRecordWrite(uint8_t* rec, uint32_t sequence, uint32_t page, const uint32_t* codes, uint32_t count)
{
    memcpy(rec, kMagic, sizeof(kMagic));
    putLe32(rec, 4, sequence);
    putLe32(rec, 8, page);
    if (codes == 0)
        count = 0;
    for (uint32_t k = 0; k < HIFFS_RECORD_CODES; k++)
        putLe32(rec, CODES_AT + 4 * k, k < count ? codes[k] : static_cast<uint32_t>(HIFFS_CODE_NONE));
    memset(rec + ZEROS_AT, 0x00, CHECKSUM_AT - ZEROS_AT);
    putLe32(rec, CHECKSUM_AT, HiffsMapRecordChecksum(rec));
}
