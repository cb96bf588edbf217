// "Samsung GBBM2.2 For PIA File": the GBBM v2.2 set with five page images,
// one-sector maps, partitions found from the settings themselves and a
// sector code in the spare of large pages.
#ifndef BBM_XSR_BBMGR_GBBM2_PIA_RFS121_H
#define BBM_XSR_BBMGR_GBBM2_PIA_RFS121_H

#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM2_PIA_RFS121 : public Gbbm22Set {
public:
    BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2_PIA_RFS121() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The pool-control blocks are read back too.
    uint32_t NumBlocksReadGet() override { return m_uba_img_blocks + PoolBlocks(); }

    // The 4-byte code of a 512-byte sector: its EccGen3 code inverted, then
    // F0.
    static void GetECC(const uint8_t* sector, uint8_t* code);

protected:
    const Gbbm22Form& Form() const override;
    void ReadPartitionSettings() override;
    void ReadRecordSettings() override {}
    void TakePageImages() override;
    uint32_t PartitionEntries(PartEntry* out) override;
    void SetSpareAreaValuesLargeDW(uint8_t* page, uint8_t* spare, uint32_t n) override;

private:
    uint8_t m_partition_num = 0;
    SocketPages m_pages[5];
};

#endif
