// "1000 Logical Block Skip 2.0": 1000 image blocks in every zone of 1024
// blocks, each zone skipping its own bad blocks.
#ifndef BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_2_H
#define BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_2_H

#include "ZoneSkip.h"

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkip {
public:
    BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_2_1000_LogBlock_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The base checks; then a socket whose image blocks would leave a zone
    // (more than 24 bad blocks in it) is refused.
    bool BadBlocksReadNotify() override;
};

#endif
