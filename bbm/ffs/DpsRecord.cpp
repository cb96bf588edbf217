// The DPS record helpers: see DpsRecord.h.
#include "ffs/DpsRecord.h"

#include "Hamming.h"

void DpsSectorEcc(uint8_t* sector)
{
    uint32_t e = make_ecc_512byte(sector);
    sector[518] = static_cast<uint8_t>(e);
    sector[519] = static_cast<uint8_t>(e >> 8);
    sector[520] = static_cast<uint8_t>(e >> 16);
}
