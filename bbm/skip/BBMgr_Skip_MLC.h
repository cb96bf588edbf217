// "Skip Bad Blocks for MLC": the whole-device skip that keeps a fixed set of
// pages of image block 0 from the device.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC_H
#define BBM_SKIP_BBMGR_SKIP_MLC_H

#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_MLC : public SchemeClass<BBMgr_Skip_MLC, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_MLC: dtor\n";
    BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS);

    // The image page, common to all sockets; a kept-back page gets no data.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;

protected:
    // Pages of image block 0 that are never written, ending in a page
    // number no block has.
    BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS, const uint32_t* kept_pages);

private:
    const uint32_t* m_kept_pages_p;
};

#endif
