// Stand-in for the code library's MediaTek packings until they are there:
// the reference of MtkEccReference.h, linked into these tests only.
#include "MtkEccReference.h"
#include "mtk/MtkEcc.h"

void GetECCVal(const unsigned char* sector, unsigned char* ecc)
{
    std::array<uint8_t, 4> v = mtkref::V1(sector);
    for (int i = 0; i < 4; i++)
        ecc[i] = v[i];
}

void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data)
{
    std::array<uint8_t, 3> v = mtkref::V2of256(data);
    for (int i = 0; i < 3; i++)
        ecc[i] = v[i];
}

void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data)
{
    std::array<uint8_t, 2> v = mtkref::V2of8(data);
    for (int i = 0; i < 2; i++)
        ecc[i] = v[i];
}
