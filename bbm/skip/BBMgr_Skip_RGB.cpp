// "Skip with Required Good Blocks": writes nothing of its own; places as
// "Skip Bad Blocks". The blocks of the required-good area must be good: a bad
// one is reported for its socket with address (block << 12) + 0x800 when the
// scan finds it. Only pages with 64 spare bytes (large pages) are accepted.
#include "dbgcon.h"
#include "skip/BBMgr_Skip_Inventec.h"

class BBMgr_Skip_RGB : public SchemeClass<BBMgr_Skip_RGB, BBMgr_Skip_Inventec> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_RGB: dtor\n";

protected:
    // Both settings are required.
    void AreaSet() override;
    const char* Name() const override { return "BBMgr_Skip_RGB"; }
};

void BBMgr_Skip_RGB::AreaSet()
{
    m_area_start = SettingRequire(m_spec_func_needed_good_blk_start, 0, 0xFFFFFFFFu, 0,
                                  "Missed Special Feature 'Required good block area: Start block'");
    m_area_blocks = SettingRequire(m_spec_func_needed_good_blk_size, 0, 0xFFFFFFFFu, 0,
                                   "Missed Special Feature 'Required good block area: Number of blocks'");
    dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_area_start, m_area_blocks);
}

BB_SCHEME(BBMgr_Skip_RGB, BBMgr_Skip_RGB, 94, "Skip with Required Good Blocks");
