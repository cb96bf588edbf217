// "AMAX GBBM v2.2": the GBBM v2.2 set as Gbbm22Set.h draws it, with the
// settings, records and page images of "GBBM v2.2 for SMD Image Format".
// Its pages are built after every bad-block scan and again when a pass over
// the image reaches image block 0, page 0.
#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM22_AMAX : public SchemeClass<BBMgr_GBBM22_AMAX, Gbbm22Set> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_GBBM22_AMAX: dtor\n";

    // Block 0, page 0 rebuilds the pool and the pages from the current
    // lists first; a socket refused then is reported again, and the host's
    // answer does not change the page asked for.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        if (block == 0 && page == 0 && NumBlocksProgGet() > 0 && m_pages_per_blk > 0)
            PCBBufferGenerate();
        Gbbm22Set::PageDataGet(block, page, mode, data, win);
    }
};

BB_SCHEME(BBMgr_GBBM22_AMAX, BBMgr_GBBM22_AMAX, 0x70, "AMAX GBBM v2.2");
