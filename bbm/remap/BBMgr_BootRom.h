// "Boot Rom": the relocation table of "Monahans BBM" for a boot ROM that
// reads it with its own BCH parity; the reserve may lie anywhere and be used
// downwards or upwards.
#ifndef BBM_REMAP_BBMGR_BOOTROM_H
#define BBM_REMAP_BBMGR_BOOTROM_H

#include "remap/MonahansReloc.h"

class BBMgr_BootRom : public MonahansReloc {
public:
    BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // "RBA area: Number of blocks", "Reserved block direction" and "RBA
    // area: Start block"; the deselection and the buffers.
    void Initialize() override;

protected:
    void TableSpareSet(uint8_t* page) override;
};

#endif
