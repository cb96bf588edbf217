// "Magellan Navigation large blocks": writes nothing of its own; places as
// "Skip Bad Blocks". Its mark map on an 8-bit device, 64 entries:
//   entry 5    3 (low byte, AND): spare byte 5 alone marks the block
//   entry 63   end; every other entry skipped
// A 16-bit device has no mark position in this layout, so it offers no map
// and the engine's default mark check applies.
#include "BBMgr_Magellan_Nav_Skip.h"

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Magellan_Nav_Skip.cpp";

static const char* _BBSchemeName = "Magellan Navigation large blocks";
static const char* _BBFileName = "..\\BBMgr_Magellan_Nav_Skip.cpp";
static uint32_t _BBUniqueID = 150;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Magellan_Nav_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Magellan_Nav_Skip)

enum { MARK_MAP_ENTRIES = 64, MARK_ENTRY = 5 };

BBMgr_Magellan_Nav_Skip::BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip()
{
    dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
    m_mark_map.Release(m_api_p);
}

BadBlockMgr* BBMgr_Magellan_Nav_Skip::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Magellan_Nav_Skip, p);
}

void BBMgr_Magellan_Nav_Skip::Initialize()
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Fail(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
    }
    if (m_dev_word_size == 1 && !m_mark_map.Exists()) {
        m_mark_map.Create(m_api_p, MARK_MAP_ENTRIES);
        m_mark_map.Set(MARK_ENTRY, BBMARK_CODE_LOBYTE_AND);
    }
    BadBlockMgr::Initialize();
}

int BBMgr_Magellan_Nav_Skip::HasSpecialBBmark() { return m_mark_map.Exists() ? 1 : 0; }

uint16_t* BBMgr_Magellan_Nav_Skip::GetSpecialBBmark() { return m_mark_map.Codes(); }
