// "Samsung Windows CE style": per socket, a table block at the top of the
// device holding the image's first page and a remap entry for every block;
// every other image page moves up by one page.
#ifndef BBM_XSR_BBMGR_SAMMS_H
#define BBM_XSR_BBMGR_SAMMS_H

#include "BadBlockMgr.h"
#include "SchemeCtor.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SamMS() override;

    // Built with the bad-block mark at spare word 2.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The image's first page and the table buffers; the refusals of a
    // geometry the table cannot describe; the table's image block selected.
    void Initialize() override;
    // Image block X goes to the socket's table block; any other block to the
    // replacement its table entry names, or stays in place.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return SkipBlocksProg(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Block X: the image's first page, then the socket's table pages; any
    // other page: the image page that follows it.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The framework's checks, then every socket's table block and table.
    bool BadBlocksReadNotify() override;

    // Where block b's entry lies in a table buffer.
    uint8_t* GetPointerToBlockInBBFI(uint8_t* table, uint32_t b) const;

private:
    struct SocketTable {
        uint32_t table_blk;
        uint32_t bad_cnt;
        uint32_t repl_blk;
        uint8_t* BBFI_p;
    };

    // Block X: the table's image block on every socket.
    uint32_t TableImageBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    uint32_t UnitOf(uint32_t b) const;
    bool IsListed(uint32_t s, uint32_t b) const;
    bool RefuseCount(uint32_t s);
    void BuildTable(uint32_t s, bool& stop);
    // The spare of a full table page: the image's first-page spare with the
    // code of the page's first 512 bytes at spare bytes 8..10.
    void PutTableSpare(uint8_t* page);
    uint8_t* Alloc(uint32_t bytes, const char* text);
    // Reads image bytes into `buf`; bytes the host did not deliver are FF.
    void ReadImage(uint64_t offset, uint8_t* buf, uint32_t bytes);

    SocketTable m_skt[4];
    uint8_t* m_first_page_p;
    uint8_t* m_next_page_p;
    uint8_t* m_spare_copy_p;
    uint32_t m_BBFI_bytes;
    uint32_t m_spare_bytes;
};

#endif
