// "MTK Android Nand Writer 6516": the whole-device skip with one block of its
// own, the marker block, on the last device block of every socket.
#ifndef BBM_SKIP_BBMGR_MTK_ANDROID_NAND_6516_H
#define BBM_SKIP_BBMGR_MTK_ANDROID_NAND_6516_H

#include "SchemeCtor.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    BBMgr_MTK6516(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK6516() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - most bad blocks) + 1: the marker block.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override;

    // The marker block on the last device block; any other image block by
    // the skip, failing the job only for an active socket still in it.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start) override;
    // Swaps the bytes of each pair whose first index is below count.
    virtual void SwapBuff(uint8_t* buf, uint32_t count);

    static const char MARK[];

private:
    bool IsMarkerPage(uint32_t page) const;

    uint32_t m_marker_block;
    bool m_bSetBBTable;
    uint32_t m_mark_pos;
    SocketPages m_bb_list_page;   // per socket, the list page
    SocketPages m_own_pages;      // page 0: the marker page, page 1: all 0xFF
};

#endif
