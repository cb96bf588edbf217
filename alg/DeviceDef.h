// The device definition built into this module.
#ifndef ALG_DEVICEDEF_H
#define ALG_DEVICEDEF_H

#include "DevRecords.h"
#include "SvAlgorithm.h"

// Builds the algorithm for the device in LM_Phapi's buffer pool and returns
// its SvAlgorithm interface, or NULL when no object was built.
SvAlgorithm* AlgoCreate();

const DEVPARMS* DeviceDevParms();
const DEVPINS* DeviceDevPins();
const DEVSECTORS* DeviceDevSectors();
const StdNandParamsPins* DeviceNandParams();
const char* DeviceName();

#endif
