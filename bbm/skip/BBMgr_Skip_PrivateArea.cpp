// "Skip Bad Blocks within PrivateArea": writes nothing of its own. Image
// block n, n below min(image blocks, "Blocks of Private Area"), lands on the
// good block with n good blocks before it, over the whole device. Only pages
// with 64 spare bytes (large pages) are accepted.
#include "SchemeClass.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_PRA : public SchemeClass<BBMgr_Skip_PRA, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_PRA: dtor\n";
    BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    // min(image blocks, "Blocks of Private Area").
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

private:
    uint32_t m_pra_blocks;
};

static const char* const kFile = "BBMgr_Skip_PrivateArea.cpp";

// The spare area of a large page, in bytes on either bus width.
enum { LARGE_PAGE_SPARE_BYTES = 64 };

BBMgr_Skip_PRA::BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS), m_pra_blocks(0) {}

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != LARGE_PAGE_SPARE_BYTES) {
        Fail(EXC_SETUP, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        return;
    }
    uint32_t usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    m_pra_blocks = SettingRequire("Blocks of Private Area", 0, usable,
                                  "the value of 'Blocks of Private Area' is over range!",
                                  "Missed Special Feature 'Blocks of Private Area'");
    dbgprintf("Blocks of Private Area=#%u\n", m_pra_blocks);
}

uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() { return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks; }

uint32_t BBMgr_Skip_PRA::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_SCHEME(BBMgr_Skip_PrivateArea, BBMgr_Skip_PRA, 107, "Skip Bad Blocks within PrivateArea");
