// "Voicemate2" (ID 65): the Voicemate2 family with one zone per language
// ("Voicemate2 - language cnt", 4 or 5): n zones from base(r) = D - 398n +
// 398r, their six blocks in work-space slots 20 + 30r + j (socket s's
// copies at 20 + 30r + 6(s+1) + j). Its map below the zones:
//   0            skip from 0           1..64      skip 1..64
//   65           F0                    66..79     region (img - 64) / 2 of
//                                                 F0..F6, M; odd img second
//   80..83, 84..87  two 4-block regions: the first 4-runs at or above M + 2
//                   and at or above the first one + 4
//   88..128      all on 128            129..384, 385..448, 449..base(0)-1
// The management page holds "Voicemate2", the zone entries, both ECCs and
// the bad-block list; entries 0..25 stay 0xFF. Image blocks 79..87 are the
// image's own pages (no address table is rewritten outside the zones).
#include <stdio.h>

#include "ffs/BBMgr_Voicemate2.h"

class BBMgr_Voicemate2_1 : public SchemeClass<BBMgr_Voicemate2_1, BBMgr_Voicemate2> {
public:
    static constexpr const char* kDtorText = "BBMgr_Voicemate2_1: dtor\n";
    using SchemeClass::SchemeClass;

    void Initialize() override
    {
        m_languages = SettingRequire("Voicemate2 - language cnt", 4, 5,
                                     "Parameter out of range: Voicemate2 - language cnt ");
        BBMgr_Voicemate2::Initialize();
    }

protected:
    uint32_t Zones() const override { return m_languages; }
    uint32_t ZoneBase(uint32_t r) const override
    {
        return m_dev_blocks - ZONE_BLOCKS * m_languages + ZONE_BLOCKS * r;
    }
    uint32_t ZoneSlot(uint32_t r) const override { return 20 + 30 * r; }
    uint32_t SlotsNeeded() const override { return 20 + 30 * m_languages; }
    bool HasPointerBlocks() const override { return false; }
    bool WritesLowEntries() const override { return false; }
    uint32_t LowEnd() const override { return 449; }

    void FindMoreRegions(uint32_t s) override
    {
        m_quad_start[s][0] = FirstRun(s, m_pair_start[s][7] + 2, 4);
        m_quad_start[s][1] = FirstRun(s, m_quad_start[s][0] + 4, 4);
    }

    uint32_t PlaceOutsideZones(uint32_t s, uint32_t img, bool* shared) override
    {
        if (img == 0)
            return Region(s, 0, 0, m_dev_blocks - 1, shared);
        if (img <= 64)
            return Region(s, img, 1, 64, shared);
        if (img == 65)
            return m_pair_start[s][0];
        if (img <= 79)
            return m_pair_start[s][(img - 64) / 2] + (img % 2 == 1 ? 1 : 0);
        if (img <= 83)
            return m_quad_start[s][0] + img - 80;
        if (img <= 87)
            return m_quad_start[s][1] + img - 84;
        if (img <= 128) {
            *shared = true;
            return 128;
        }
        if (img <= 384)
            return Region(s, img, 129, 384, shared);
        if (img <= 448)
            return Region(s, img, 385, 448, shared);
        return Region(s, img, 449, ZoneBase(0) - 1, shared);
    }

private:
    uint32_t m_languages = 4;
    uint32_t m_quad_start[4][2] = {};
};

BB_SCHEME(BBMgr_Voicemate2_1_27, BBMgr_Voicemate2_1, 65, "Voicemate2");
