// "Skip with Required Good Blocks": writes nothing of its own; places as
// "Skip Bad Blocks". The blocks of the required-good area must be good: a bad
// one is reported for its socket with address (block << 12) + 0x800 when the
// scan finds it. Only pages with 64 spare bytes (large pages) are accepted.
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

#include "dbgcon.h"

static const char* const kFile = "BBMgr_Skip_RGB.cpp";

void BBMgr_Skip_RGB::AreaSet()
{
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_area_start)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Required good block area: Start block'");
        return;
    }
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_area_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Required good block area: Number of blocks'");
        return;
    }
    dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_area_start, m_area_blocks);
}

BB_SCHEME(BBMgr_Skip_RGB, BBMgr_Skip_RGB, 94, "Skip with Required Good Blocks");
