// "File System style": the last most-bad-blocks blocks of the device are a
// reserve, and a map of each socket's bad blocks and their replacements
// rides in page 0 of block 0.
#ifndef BBM_XSR_BBMGR_FS_H
#define BBM_XSR_BBMGR_FS_H

#include "BadBlockMgr.h"
#include "SchemeCtor.h"
#include "SocketPages.h"

class BBMgrFS : public BadBlockMgr {
public:
    BBMgrFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The reserve, the map buffers and the checks; block 0 becomes the
    // required-good area.
    void Initialize() override;
    // A listed block goes to its replacement; the others stay in place below
    // the reserve and move past it above.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Page 0 of image block 0 per socket, with the map from byte 8; every
    // other page the image's.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The framework's checks, then the maps of every socket.
    bool BadBlocksReadNotify() override;

    bool BMPBufferGenerate();

private:
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_fs_page_bytes = 0;
    SocketPages m_fs_map;     // per socket: the map from byte 8, whole-page long
    SocketPages m_fs_page0;   // per socket: page 0 of block 0 as written
};

#endif
