// "Qualcomm MSM6100 EFS style": a code area skipped from device block 0 and
// an EFS image skipped from the device FS start, placed once per set of
// devices into a block map per socket. "Qualcomm MSM6280 EFS style" and
// "Qualcomm MSM EFS Skip" derive from it and change the refusal test and
// the placement of the gap between the code and the EFS image.
#ifndef BBM_SKIP_BBMGR_QUALCOMMEFS_H
#define BBM_SKIP_BBMGR_QUALCOMMEFS_H

#include <stddef.h>

#include "SchemeClass.h"
#include "SocketPages.h"
#include "skip/BBMgr_Qualcomm.h"

class BBMgr_QualcommEFS : public SchemeClass<BBMgr_QualcommEFS, BBMgr_Qualcomm> {
public:
    static constexpr const char* kDtorText = "BBMgr_QualcommEFS: dtor\n";
    using SchemeClass::SchemeClass;

    // Reads and checks the three settings, takes the maps, takes the gap out
    // of programming and commits that selection.
    void Initialize() override;
    // The socket's map; an image block placed nowhere gives 0xFFFFFFFF.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The base checks; then each socket's padding test; then the maps.
    bool BadBlocksReadNotify() override;

    void MapBlocks();

protected:
    // The scheme's padding test of socket s: true with `text` filled when
    // the socket is refused.
    virtual bool PaddingRefused(uint32_t s, char* text, size_t size);
    // Places the gap's image blocks of socket s, d and pos carried on from
    // the code area (this scheme places them nowhere).
    virtual void MapGap(uint32_t s, uint32_t& d, uint32_t& pos);
    // Socket s's listed bad blocks at or below the device FS start.
    uint32_t BadUpToFsStart(uint32_t s) const;

    // The settings' defaults until Initialize reads them.
    uint32_t m_efs_img_start = 1023;
    uint32_t m_efs_dev_start = 1023;
    uint32_t m_padding_blocks = 0;
    uint32_t m_code_size = 900;
    const char* m_sf_dev_start_name = "EFS: Device Start block";
    const char* m_sf_img_start_name = "EFS: Image Start block";
    const char* m_sf_code_size_name = "EFS: Boot/Code Partition Size";
    SocketBlockMap m_block_map;
};

#endif
