// The host's side of the Zip-Burst image stream (ZBStreamCtrl).
//
// The stream is the image's bytes from a position. The host's stream
// stands at position P when the board's stream engine holds the 16 units
// of 512 bytes from P at the start of its stream buffer, as after a seek:
//   1 query     kind 1 and P
//   3 seek      P := position; the engine drops what it held and takes the
//               16 units from there (refused: a position past the device,
//               or a kind other than 1)
//   2 position  the algorithm reports how far it consumed the stream; the
//               host's stream goes on from there (P := position)
// Before the first command of a job the stream stands at image byte 0.
// A board without a stream engine has no stream: every command answers
// false and kind 0.
#ifndef SIM_HOST_SIMSTREAM_H
#define SIM_HOST_SIMSTREAM_H

#include <stdint.h>

#include "SimHardware.h"
#include "SimImage.h"

namespace sim {

// Units the stream engine holds from the stream position.
const uint32_t kStreamHeldBytes = 16 * 512;

bool StreamControl(SimHardware& hw, const SimImage& image, uint32_t command, uint64_t* kind, uint64_t* position,
                   uint64_t* aux);

// The host's stream position on this board (see above); false when the
// board has no stream engine.
bool StreamPositionOf(SimHardware& hw, uint64_t* position);

}  // namespace sim

#endif
