#include "MtkSpare.h"

#include "Hamming.h"
#include "OnFlashFields.h"

namespace {

const uint32_t kSector = 512;
// Spare bytes 0..3 would hold the bad-block mark of the part: the small
// region page's ECC goes after it.
const uint32_t kSmallRegionEcc = 4;

// n bytes from src at spare[off], only when they fit the spare.
void PutSpare(const MtkPageForm& form, uint8_t* spare, uint32_t off, const uint8_t* src, uint32_t n)
{
    uint32_t bytes = form.SpareBytes();
    if (off > bytes || n > bytes - off)
        return;
    for (uint32_t i = 0; i < n; i++)
        spare[off + i] = src[i];
}

// Sectors of the main area that are there to be covered.
uint32_t CoveredSectors(const MtkPageForm& form, uint32_t wanted)
{
    uint32_t there = form.MainBytes() / kSector;
    return wanted < there ? wanted : there;
}

}   // namespace

void SetSpareAreaValues(const MtkPageForm& form, const uint8_t* main, uint8_t* spare, bool region_page, uint32_t value)
{
    const bool large = form.Large();
    uint32_t sectors = CoveredSectors(form, region_page ? (large ? 2 : 1) : (large ? 4 : 1));
    for (uint32_t i = 0; i < sectors; i++) {
        uint8_t ecc[4];
        GetECCVal(main + kSector * i, ecc);
        uint32_t at = region_page ? (large ? 16 * i + 8 : kSmallRegionEcc) : (large ? 44 + 4 * i : 8);
        PutSpare(form, spare, at, ecc, 4);
    }
    if (region_page) {
        uint8_t v[4];
        putLe32(v, 0, value);
        PutSpare(form, spare, large ? 4 : 12, v, 4);
        return;
    }
    // The sum of the spare as it now stands, the last word left out.
    uint32_t words = form.SpareBytes() / 2;
    if (words == 0)
        return;
    uint16_t sum = 0;
    for (uint32_t j = 0; j + 1 < words; j++)
        sum = static_cast<uint16_t>(sum + getLe16(spare, 2 * j));
    uint8_t v[2];
    putLe16(v, 0, sum);
    if (form.spare_words >= 2)
        PutSpare(form, spare, form.spare_words - 2, v, 2);
}

void SetSpareAreaValues_Ver2(const MtkPageForm& form, const uint8_t* main, uint8_t* spare, bool with_spare_ecc,
                             uint32_t value)
{
    (void)value;
    const bool large = form.Large();
    uint32_t sectors = CoveredSectors(form, large ? (with_spare_ecc ? 2 : 4) : 1);
    for (uint32_t i = 0; i < sectors; i++) {
        uint32_t base = large ? 16 * i + 8 : 8;
        uint8_t ecc[6];
        make_ecc_256_ECC2(ecc, main + kSector * i);
        make_ecc_256_ECC2(ecc + 3, main + kSector * i + 256);
        PutSpare(form, spare, base, ecc, 6);
        if (with_spare_ecc && base + 8 <= form.SpareBytes()) {
            uint8_t free_bytes[8];
            for (uint32_t k = 0; k < 8; k++)
                free_bytes[k] = spare[base - 8 + k];
            uint8_t code[2];
            make_ecc_8_ECC2(code, free_bytes);
            PutSpare(form, spare, base + 6, code, 2);
        }
    }
}
