// "Boot Rom": the relocation table of "Monahans BBM" in page P - 1 of block
// 0, always with the boot ROM's BCH parity (GF(2^15), t = 16, 30 bytes
// e0..e29) of the page buffer's first 2080 bytes as they stand (no pair
// exchange on a 16-bit bus), stored at spare buffer bytes 32 + k = e(29 - k).
//
// The reserve: R = "RBA area: Number of blocks", start = "RBA area: Start
// block" (default D - R), end = start + R. Replacements are counted down from
// end - 1 ("Reserved block direction" 1, the default) or up from the start
// (any other value). Both the reserve and the last R blocks of the device
// are deselected. There is no force-FF option.
#include "remap/MonahansReloc.h"

#include "Bch.h"
#include "dbgcon.h"

class BBMgr_BootRom : public SchemeClass<BBMgr_BootRom, MonahansReloc> {
public:
    static constexpr const char* kDtorText = "BBMgr_BootRom: dtor\n";
    BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS);

    // "RBA area: Number of blocks", "Reserved block direction" and "RBA
    // area: Start block"; the deselection and the buffers.
    void Initialize() override;

protected:
    void TableSpareSet(uint8_t* page) override;
};

static const char* const kFile = "BBMgr_BootRom.cpp";
static const char* const kSFReserved = "RBA area: Number of blocks";
static const char* const kSFDirection = "Reserved block direction";
static const char* const kSFStart = "RBA area: Start block";

enum { BOOT_ROM_DATA = 2080, BOOT_ROM_PARITY = 30, PARITY_AT = 32 };

BBMgr_BootRom::BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS, "BBMgr_BootRom", kFile)
{
    m_rsv_blocks = 2 * dev_blocks / 100;
    m_rba_start = dev_blocks - m_rsv_blocks;
    m_update_ecc = 1;
}

void BBMgr_BootRom::Initialize()
{
    dbgprintf("BBMgr_BootRom::Initialize () m_dev_word_size = #%uByte\n", m_dev_word_size);
    BadBlockMgr::Initialize();
    RequireLargePage();

    if (!m_api_p->SFValueGet(kSFReserved, &m_rsv_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'RBA area: Number of blocks'");
        return;
    }
    if (m_rsv_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'RBA area: Number of blocks' is over range!");
        return;
    }
    // The table must fit its page, as for every relocation table.
    RequireTableSpace();
    // The parity covers a 2048-byte main area and the first 32 spare bytes.
    if (MainBytes() != 2048) {
        Fail(EXC_SETUP, __LINE__, kFile, "No Enough space for the table ECC in the spare area\n");
        return;
    }

    uint32_t v = 0;
    m_rsv_descending = 1;
    if (m_api_p->SFValueGet(kSFDirection, &v))
        m_rsv_descending = v == 1 ? 1 : 0;

    // Without a start the reserve is the device's last R blocks, whatever
    // the preset from 2 % of the device said.
    m_rba_start = m_dev_blocks - m_rsv_blocks;
    if (m_api_p->SFValueGet(kSFStart, &v))
        m_rba_start = v;
    if (static_cast<uint64_t>(m_rba_start) + m_rsv_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'RBA area: Start block' is over range!");
        return;
    }
    m_next_rsv_blk = m_rba_start + m_rsv_blocks;
    m_update_ecc = 1;
    m_force_ff = 0;

    DeselectReserve();
    TakeBuffers();
}

void BBMgr_BootRom::TableSpareSet(uint8_t* page)
{
    uint8_t e[BOOT_ROM_PARITY];
    CalBootRomEcc(page, e);
    for (uint32_t k = 0; k < BOOT_ROM_PARITY; k++)
        page[MainBytes() + PARITY_AT + k] = e[BOOT_ROM_PARITY - 1 - k];
}

BB_SCHEME(BBMgr_BootRom, BBMgr_BootRom, 0xE1, "Boot Rom");
