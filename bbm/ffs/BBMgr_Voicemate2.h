// The Voicemate2 family: a file system with a fixed map of regions, each
// skipped on its own (bad blocks push its blocks up, the overflow stays on
// the region's last block), small regions that start on runs of good
// blocks, a management page per socket recording where the regions landed,
// and address tables copied per socket with every moved address rewritten.
// BBMgr_Voicemate2.cpp draws the layout; BBMgr_Voicemate2_1_27.cpp changes
// the zones, slots and map.
#ifndef BBM_FFS_BBMGR_VOICEMATE2_H
#define BBM_FFS_BBMGR_VOICEMATE2_H

#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Voicemate2 : public SchemeClass<BBMgr_Voicemate2, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Voicemate2: dtor\n";
    BBMgr_Voicemate2(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

protected:
    enum { ZONE_BLOCKS = 398, MAX_ZONES = 5, ZONE_SLOTS = 6 };
    // ---- What a family member sets -------------------------------------
    virtual uint32_t Zones() const { return 3; }
    virtual uint32_t ZoneBase(uint32_t r) const { return m_dev_blocks - 1524 + ZONE_BLOCKS * r; }
    // First work-space slot of zone r's six blocks.
    virtual uint32_t ZoneSlot(uint32_t r) const { return 30 * r; }
    virtual uint32_t SlotsNeeded() const { return 100; }
    // Image blocks 79 and 80 hold an address table and its ECCs.
    virtual bool HasPointerBlocks() const { return true; }
    // Management entries 0..25 (the low regions).
    virtual bool WritesLowEntries() const { return true; }
    // The first block the zones must stay above.
    virtual uint32_t LowEnd() const { return 513; }
    // The device block of an image block outside the zones; *shared is set
    // when that device block may receive another image block too.
    virtual uint32_t PlaceOutsideZones(uint32_t s, uint32_t img, bool* shared);
    // Further regions found at each scan (after the small regions).
    virtual void FindMoreRegions(uint32_t s) { (void)s; }

    // ---- Shared services -------------------------------------------------
    // Skip from lo, clamped at hi.
    uint32_t Region(uint32_t s, uint32_t img, uint32_t lo, uint32_t hi, bool* shared) const;
    uint32_t FirstGood(uint32_t s, uint32_t b) const;
    // The first run of n good blocks at or above b.
    uint32_t FirstRun(uint32_t s, uint32_t b, uint32_t n) const;
    uint32_t Place(uint32_t s, uint32_t img, bool* shared);
    uint8_t* Slot(uint32_t k) const { return m_work_p + static_cast<uint64_t>(k) * m_block_bytes; }
    void Refuse553(const char* text) { Fail(553, __LINE__, __FILE__, text); }

    SocketPages m_mgmt;
    uint32_t m_pair_start[4][8];
    uint32_t m_zone_start[4][2 * MAX_ZONES];
    uint8_t* m_work_p = 0;
    uint32_t m_page_main_bytes;
    uint32_t m_page_spare_bytes;
    uint32_t m_page_bytes;
    uint32_t m_block_bytes;
    uint32_t m_block_main_bytes;
    uint8_t m_overfull_mask = 0;

private:
    void Entry(uint32_t s, uint32_t i, uint32_t block);
    void EccInto(uint32_t s, uint32_t at);
    // Rewrites the moved addresses of one table slot into each socket's copy.
    void RewriteTable(const uint8_t* table, uint8_t* const* copies, uint8_t* const* ecc_copies, uint32_t image_block,
                      bool to_m2);
};

#endif
