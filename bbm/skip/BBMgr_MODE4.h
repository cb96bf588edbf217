// "Techsonic Mode4 style": the whole-device skip past the first
// "device blocks offset" + 1 good blocks; with offset 0 the socket's first
// good block holds its table page.
#ifndef BBM_SKIP_BBMGR_MODE4_H
#define BBM_SKIP_BBMGR_MODE4_H

#include "SchemeClass.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_MODE4 : public SchemeClass<BBMgr_MODE4, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_MODE4: dtor\n";
    BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - offset - most bad blocks), plus the
    // table block when the offset is 0.
    uint32_t NumBlocksProgGet() override;
    // min(image blocks, device blocks - offset - most bad blocks).
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks; then the sockets whose good blocks cannot hold the
    // image are refused and every socket's table page is rebuilt.
    bool BadBlocksReadNotify() override;

    static const char* m_spec_func_offset;

protected:
    // The table page's form: its layout (the count in slot 0, the list of
    // 16-bit bad blocks) and the list's offset.
    BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS, const TableLayout* layout, uint32_t list_at);
    // Blocks the image may use: device blocks - offset - most bad blocks,
    // 0 when nothing is left.
    uint32_t UsableBlocks() const;
    bool IsTableBlock(uint32_t img_block);
    void BuildTablePage(uint32_t s);

    SocketPages m_table_page;
    uint32_t m_blocks_offset;

private:
    const TableLayout* m_layout_p;
    uint32_t m_list_at;
};

#endif
