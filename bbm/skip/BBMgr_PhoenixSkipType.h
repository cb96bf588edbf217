// "Mixed style Multiple Partition" (ID 203): a boot area of eight blocks
// holding four image blocks and a file-system area behind it, each skipping
// bad blocks on its own.
#ifndef BBM_SKIP_BBMGR_PHOENIXSKIPTYPE_H
#define BBM_SKIP_BBMGR_PHOENIXSKIPTYPE_H

#include "SchemeCtor.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_PhoenixSkipType() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The base checks; then per socket the area counts and the maps.
    bool BadBlocksReadNotify() override;
    // The socket's map; an image block placed nowhere on an active socket
    // ends the operation with 40.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(device blocks, image blocks).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

private:
    enum { AREAS = 2 };
    uint32_t m_part_start[AREAS];
    uint32_t m_part_end[AREAS];
    uint32_t m_part_length[AREAS];
    uint32_t m_part_max_bad[AREAS];
    uint32_t m_part_bad_cnt[4][AREAS];
    SocketBlockMap m_block_map;
};

#endif
