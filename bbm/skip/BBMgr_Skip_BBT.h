// "Skip BBT": the whole-device skip with image block 0 replaced by each
// socket's map of where its image blocks lie.
#ifndef BBM_SKIP_BBMGR_SKIP_BBT_H
#define BBM_SKIP_BBMGR_SKIP_BBT_H

#include "SchemeCtor.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    BBMgr_Skip_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The base checks, then the maps of the current devices.
    bool BadBlocksReadNotify() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;

    // The maps alone, without the checks.
    void mapblock();

private:
    uint16_t m_special_end;
    uint32_t m_map_entries;
    SocketBlockMap m_block_map;
    SocketPages m_map_page;
};

#endif
