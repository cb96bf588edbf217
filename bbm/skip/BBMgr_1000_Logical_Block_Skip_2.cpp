// "1000 Logical Block Skip 2.0": writes nothing of its own.
//   zone z (device blocks 1024z .. 1024z + 1023)   image blocks 1000z .. 1000z + 999
// An image block lands on the good block of its zone with its position in
// the zone good blocks of the zone before it; a zone whose data would spill
// into the next zone refuses the socket.
#include "BBMgr_1000_Logical_Block_Skip_2.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_1000_Logical_Block_Skip_2.cpp";

static const char* _BBSchemeName = "1000 Logical Block Skip 2.0";
static const char* _BBFileName = "..\\BBMgr_1000_Logical_Block_Skip_2.cpp";
static uint32_t _BBUniqueID = 54;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_2_1000_LogBlock_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_1000_Logical_Block_Skip_2)

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS) : ZoneSkip(BB_SCHEME_CTOR_ARGS, 0) {}

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

BadBlockMgr* BBMgr_2_1000_LogBlock_Skip::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip, p);
}

void BBMgr_2_1000_LogBlock_Skip::Initialize()
{
    m_zone_count = static_cast<uint16_t>(m_dev_blocks / ZONE_BLOCKS);
    if (m_zone_count == 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "Device does not contain the correct number of blocks for this method");
        return;
    }
    BadBlockMgr::Initialize();
}

bool BBMgr_2_1000_LogBlock_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_unplaced_mask = 0;
    return RefuseZoneOverflow();
}
