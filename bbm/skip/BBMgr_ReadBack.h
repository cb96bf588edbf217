// "BBM_ReadBack": reads a window of consecutive device blocks into the
// image, in place or moved down to image block 0, and leaves out every block
// that is bad on any socket unless bad blocks are to be read too.
#ifndef BBM_SKIP_BBMGR_READBACK_H
#define BBM_SKIP_BBMGR_READBACK_H

#include "SchemeCtor.h"
#include "BBmarkMap.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    BBMgr_ReadBack(BB_SCHEME_CTOR_PARAMS);
    // Gives the mark map back to the host.
    ~BBMgr_ReadBack() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Common to every socket: what PageDataGetRead gives.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // NULL for a page outside the window or of a block bad on any socket.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    // No socket is ever refused.
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    // The device block image block `img_block` is read from.
    uint32_t DeviceBlockOf(uint32_t img_block) const { return m_move_blocks ? img_block + m_chip_start : img_block; }
    bool Listed(uint32_t s, uint32_t block) const;

    bool m_read_bad_blocks;
    bool m_move_blocks;
    uint32_t m_chip_start;
    uint32_t m_read_count;
    bool m_default_mark;
    SpecialBBmarkMap m_mark_map;
};

#endif
