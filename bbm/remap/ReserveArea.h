// The opening of a reserved-area scheme's set-up that the table-page schemes
// share: the event-log lines that give the reserved area's size and the user
// area's start, then the two checks every such layout needs.
#ifndef BBM_REMAP_RESERVEAREA_H
#define BBM_REMAP_RESERVEAREA_H

#include <stdint.h>
#include <stdio.h>

#include "ProgAPI.h"

// Posts "Device Total Blocks=D, Reserved Area Blocks = R" and "User Block
// Start=U"; returns the set-up fault's text when the image is larger than
// the device or the user area starts past it, nullptr when both fit.
inline const char* ReserveAreaReport(FlashProgAPI* api, uint32_t dev_blocks, uint32_t img_blocks,
                                     uint32_t rba_blocks, uint32_t uba_start)
{
    char text[96];
    snprintf(text, sizeof(text), "Device Total Blocks=%u, Reserved Area Blocks = %u", dev_blocks, rba_blocks);
    api->EvtLogPost(text);
    snprintf(text, sizeof(text), "User Block Start=%u", uba_start);
    api->EvtLogPost(text);
    if (img_blocks > dev_blocks)
        return "Image blks exceed device blks";
    if (uba_start >= dev_blocks)
        return "UBA area exceeds device size.";
    return nullptr;
}

#endif
