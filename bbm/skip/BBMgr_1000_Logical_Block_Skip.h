// "1000 Logical Block Skip": 1001 image blocks in zone 0 and 1000 in every
// other zone of 1024 blocks, each zone skipping its own bad blocks.
#ifndef BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_H
#define BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_H

#include "ZoneSkip.h"

class BBMgr_1000_Logical_Block_Skip : public ZoneSkip {
public:
    // Reads "Bad Block Marker Offset": 1 on a page of 2048 main words moves
    // the algorithm's mark offset to 53; 1 on any other page is refused.
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_1000_Logical_Block_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The base checks; then a zone with more than 22 bad blocks, or a zone
    // whose image blocks would leave it, refuses the socket.
    bool BadBlocksReadNotify() override;
};

#endif
