// The MediaTek controller's line/column-parity codes that the MediaTek
// layouts put in the spare area of the pages they build. They live in the
// code library; this header names the three packings the layouts call.
//
//   GetECCVal          4 bytes over a 512-byte sector (first generation)
//   make_ecc_256_ECC2  3 bytes over 256 bytes, every parity complemented
//   make_ecc_8_ECC2    2 bytes over 8 spare bytes, every parity complemented
#ifndef BBM_MTK_MTKECC_H
#define BBM_MTK_MTKECC_H

void GetECCVal(const unsigned char* sector, unsigned char* ecc);
void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);
void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);

#endif
