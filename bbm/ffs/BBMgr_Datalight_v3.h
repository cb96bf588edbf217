// "Datalight FlashFX Pro 3.0": see BBMgr_Datalight_v3.cpp.
#ifndef BBM_FFS_BBMGR_DATALIGHT_V3_H
#define BBM_FFS_BBMGR_DATALIGHT_V3_H

#include "ffs/Ffx3Header.h"

class BBMgrDatalight_v3 : public SchemeClass<BBMgrDatalight_v3, Ffx3Scheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgrDatalight_v3: dtor\n";

    // The reserve R = D * 24 / 1024 (also the most bad blocks per socket),
    // the base set-up, then the header pair's set-up.
    void Initialize() override;
    // The base checks, then the header pages.
    bool BadBlocksReadNotify() override;

    // Every socket's map and header copies; a socket that does not fit is
    // refused and gets blank copies. True when the host asks to stop.
    virtual bool BMPBufferGenerate();
    // Socket s's reserved-area map (N entries, entry k for block D-1-k):
    // bad reserved blocks, the header pair in the first two free entries of
    // the top R-1, then one replacement per bad user block, taken from D-1
    // down (from_top) or from below the pair. Returns the higher block of
    // the pair, or 0 when the socket does not fit the map: no pair in the
    // top R-1, or a replacement the map cannot describe.
    virtual uint32_t BlockMapGenerate(int socket, uint32_t* map, bool from_top);
};

#endif
