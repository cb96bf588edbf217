// "Skip PalmOne": the whole-device skip with a record of each socket's bad
// blocks in page 15 of image block 0.
#ifndef BBM_SKIP_BBMGR_SKIP_PALMONE_H
#define BBM_SKIP_BBMGR_SKIP_PALMONE_H

#include "SchemeCtor.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_PalmOne : public BBMgr_Skip {
public:
    BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_PalmOne() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Takes the record pages, chooses the CRC's place, then the base set-up.
    void Initialize() override;
    // Page 15 of image block 0: each socket's record; every other page the
    // image's, common to all sockets.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, then the early-block check and the record lists.
    bool BadBlocksReadNotify() override;

    void MapBlocks();
    static void crc32_init();
    static uint32_t calc_crc(const uint8_t* data, int length);

    static uint32_t crctab[256];

private:
    SocketPages m_record_page;
    uint32_t m_record_count[4];
    uint32_t m_magic_start;
    uint32_t m_magic_end;
};

// The four bytes of a 32-bit value in reverse order.
uint32_t EndianSwap(uint32_t v);

#endif
