// "MTK NAND FDM 4.5": the MediaTek layout of MtkLayout.h with five settings a
// partition ("... MRFlag", "... Max blocks" besides Start, Size, CodeFlag),
// "Version" (2: second-generation spare ECC) and "Feature set".
//
// Feature-set bit 0 set: the File Trans code layout; the partition list
// marks flag 2 "RESB" and counts in 32 bits. Bit 0 clear: from partition 3
// on, code partitions with a reserved span ("Max blocks") are placed one
// after the other on the device (the next one starts Max blocks after the
// device block of this one's Start, or after its last block when it has no
// span), and partition 2's first block carries:
//   page 0  bytes 0..30 "MTK_FOTA_SUPER_BLOCK_HEADER_V01"; the image's spare
//   page 1  partition table
//             0..3     as in the image
//             4..7     code partitions - 2, u32 LE
//             8..127   partitions 3..12: device blocks of Start, of the last
//                      block and of Start + Max blocks - 1 (the last block
//                      again without a span), 3 x u32 LE; 0 past the code
//                      partitions
//             128..143 FF
//             144..191 partitions 13..16, the same
//             192..267 00
//             268..271 the u32 sum of the 67 u32 LE words at 0..267
//   page 2  partition list of partitions 3..12, count code partitions - 2
#include "mtk/MtkLayout.h"

class BBMgr_MTK_FDM45 : public SchemeClass<BBMgr_MTK_FDM45, MtkLayout> {
public:
    BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, true) {}
    static constexpr const char* kDtorText = "BBMgr_MTK_FDM45: dtor\n";
};

BB_SCHEME(BBMgr_MTK_FDM45, BBMgr_MTK_FDM45, 0x9D, "MTK NAND FDM 4.5");
