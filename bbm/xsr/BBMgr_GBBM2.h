// "Samsung GBBM2": the XSR reserved-block layout with three pool-control
// blocks per socket.
#ifndef BBM_XSR_BBMGR_GBBM2_H
#define BBM_XSR_BBMGR_GBBM2_H

#include "xsr/XsrScheme.h"

class BBMgr_GBBM2 : public XsrScheme {
public:
    BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The areas, their checks and the page buffers; the pool-control image
    // blocks selected.
    void Initialize() override;
    // Data blocks from the host's window; the pool-control pages as placed.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool PCBBufferGenerate() override;
    bool CalculateReplacementBlks() override;

    static const char* m_OS_startblk_str;
    static const char* m_OS_numblks_str;

protected:
    uint32_t PoolBlocks() const override { return 3; }
    uint8_t* PageImage(uint32_t s, uint32_t n) override { return n < 5 ? m_pages[n].Page(s) : m_blank_p; }

private:
    void BuildPages(uint32_t s);

    SocketPages m_pages[5];   // per socket, the pages of special blocks 0..4
};

#endif
