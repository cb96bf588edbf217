// "Skip with Specail Bad Block Mark": places and refuses as "Skip Bad
// Blocks". Its mark map, 32 entries, one per value read from the spare area
// of a mark page:
//   entry 0        the large-page mark position
//   entry 5        the small-page mark position
//   entry offset   "Bad Block Marker Offset" (required), 0 .. 30
//   entry 31       BBMARK_CODE_END
// all three with the same code: 8-bit device 3 (low byte, AND); 16-bit
// device by "Bad Block Mark Masks": 0 -> 1 (whole word), 1 -> 3 (low byte),
// 2 -> 5 (high byte), all combined with AND. Every other entry is skipped.
#include "BBmarkMap.h"
#include "SchemeClass.h"

class BBMgr_Skip_BBMark : public SchemeClass<BBMgr_Skip_BBMark, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_BBMark: dtor\n";
    using SchemeClass::SchemeClass;

    // The base start-up, then the map on the first call.
    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    // As BBMgr_Skip's: from `start`, a result past the device on any socket
    // ends with 40.
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start);

protected:
    SpecialBBmarkMap m_mark_map;
};

static const char* const kFile = "BBMgr_Skip_BBMark.cpp";

enum { MARK_MAP_ENTRIES = 32, LARGE_PAGE_MARK_ENTRY = 0, SMALL_PAGE_MARK_ENTRY = 5 };

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mark_map.Exists())
        return;

    // Every setting is checked before the map is made, so that a refused
    // setting leaves no map behind that a later Initialize would keep.
    uint32_t offset = 0;
    SFValueGetPrivate(kSFBBMarkerOffset, &offset, __LINE__, kFile);
    uint32_t masks = SettingGet(kSFBBMarkMasks, 0);
    uint16_t code;
    if (m_dev_word_size == 1) {
        code = BBMARK_CODE_LOBYTE_AND;
    } else if (m_dev_word_size == 2) {
        code = BBmarkMasksCode(m_api_p, masks);
    } else {
        m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
    }
    if (offset >= MARK_MAP_ENTRIES - 1) {
        m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");
        return;
    }

    m_mark_map.Create(m_api_p, MARK_MAP_ENTRIES);
    m_mark_map.Set(LARGE_PAGE_MARK_ENTRY, code);
    m_mark_map.Set(SMALL_PAGE_MARK_ENTRY, code);
    m_mark_map.SetAtMarkerOffset(m_api_p, offset, code);
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    BlockNumTranslate(img_block, dev_block, 0);
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, true);
}

uint32_t BBMgr_Skip_BBMark::NumBlocksProgGet() { return SkipBlocksProg(); }

uint32_t BBMgr_Skip_BBMark::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip_BBMark::HasSpecialBBmark() { return 1; }

uint16_t* BBMgr_Skip_BBMark::GetSpecialBBmark() { return m_mark_map.Codes(); }

BB_SCHEME(BBMgr_Skip_BBMark, BBMgr_Skip_BBMark, 60, "Skip with Specail Bad Block Mark");
