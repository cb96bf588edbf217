// "Skip_Inventec": writes nothing of its own; places as "Skip Bad Blocks".
// Blocks 0..9 must be good: a bad one is reported for its socket with
// address (block << 12) + 0x800 when the scan finds it. Only pages with 64
// spare bytes (large pages) are accepted.
#include "BBMgr_Skip_Inventec.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Skip_Inventec.cpp";

enum { LARGE_PAGE_SPARE_BYTES = 64, INVENTEC_AREA_BLOCKS = 10, AREA_ADDRESS_PAGE = 0x800 };


void BBMgr_Skip_Inventec::Initialize()
{
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != LARGE_PAGE_SPARE_BYTES) {
        Fail(EXC_SETUP, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        return;
    }
    AreaSet();
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Fail(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
}

void BBMgr_Skip_Inventec::AreaSet()
{
    m_area_start = 0;
    m_area_blocks = INVENTEC_AREA_BLOCKS;
}

int BBMgr_Skip_Inventec::ReportBadBlock(uint16_t mask, uint32_t block)
{
    if (!m_initialized) {
        Fail(EXC_ASSERT, __LINE__, kFile, "not intialized");
        return 1;
    }
    int result = 0;
    bool in_area = block >= m_area_start && static_cast<uint64_t>(block) < static_cast<uint64_t>(m_area_start) + m_area_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if ((mask & (1u << s)) == 0)
            continue;
        if (in_area) {
            dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%u found within the block#%u~#%u is not allowed\n", Name(),
                      block, m_area_start, m_area_start + m_area_blocks - 1);
            uint64_t address = (static_cast<uint64_t>(block) << 12) + AREA_ADDRESS_PAGE;
            if (RefuseSocket(s, 0, 0, address))
                result = 1;
            continue;
        }
        ListBadBlock(s, block);
    }
    return result;
}

BB_SCHEME(BBMgr_Skip_Inventec, BBMgr_Skip_Inventec, 88, "Skip_Inventec");
