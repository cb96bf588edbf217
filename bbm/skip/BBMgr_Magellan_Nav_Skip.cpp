// "Magellan Navigation large blocks": writes nothing of its own; places as
// "Skip Bad Blocks". Its mark map on an 8-bit device, 64 entries:
//   entry 5    3 (low byte, AND): spare byte 5 alone marks the block
//   entry 63   end; every other entry skipped
// A 16-bit device has no mark position in this layout, so it offers no map
// and the engine's default mark check applies.
#include "BBmarkMap.h"
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Magellan_Nav_Skip : public SchemeClass<BBMgr_Magellan_Nav_Skip, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Magellan_Nav_Skip: dtor\n";

    void Initialize() override;
    // An 8-bit device only: a 16-bit device keeps the engine's own marks.
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    SpecialBBmarkMap m_mark_map;
};

static const char* const kFile = "BBMgr_Magellan_Nav_Skip.cpp";

enum { MARK_MAP_ENTRIES = 64, MARK_ENTRY = 5 };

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

BB_SCHEME(BBMgr_Magellan_Nav_Skip, BBMgr_Magellan_Nav_Skip, 150, "Magellan Navigation large blocks");
