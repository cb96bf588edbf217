// "Skip_Inventec": the whole-device skip on large-page devices whose blocks
// 0 to 9 must be good; a bad block there refuses the socket when it is
// reported. "Skip with Required Good Blocks" derives from it with the area
// taken from the settings.
#ifndef BBM_SKIP_BBMGR_SKIP_INVENTEC_H
#define BBM_SKIP_BBMGR_SKIP_INVENTEC_H

#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_Inventec : public SchemeClass<BBMgr_Skip_Inventec, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_Inventec: dtor\n";
    using SchemeClass::SchemeClass;

    void Initialize() override;
    // A block in the area refuses each socket in the mask at once and is not
    // listed; any other is listed (found counts are not kept). Nonzero when
    // the host asks to stop.
    int ReportBadBlock(uint16_t mask, uint32_t block) override;

protected:
    // Sets the area after the shared page check.
    virtual void AreaSet();
    // The class name the report-time message carries.
    virtual const char* Name() const { return "BBMgr_Skip_Inventec"; }

    uint32_t m_area_start = 0;
    uint32_t m_area_blocks = 0;
};

#endif
