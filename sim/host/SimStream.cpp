#include "SimStream.h"

#include "FpgaBoard.h"
#include "ProgAPI.h"

namespace sim {

namespace {

FpgaBoard* StreamBoard(SimHardware& hw)
{
    FpgaBoard* board = dynamic_cast<FpgaBoard*>(&hw);
    if (!board || board->Fpga().Class() != FpgaClass::NandZB)
        return nullptr;
    return board;
}

// The engine has loaded nothing yet: the job's stream starts at byte 0.
void EnsurePositioned(FpgaBoard& board)
{
    if (board.Fpga().StreamCursor() == 0)
        board.StreamPosition(0);
}

}  // namespace

bool StreamPositionOf(SimHardware& hw, uint64_t* position)
{
    FpgaBoard* board = StreamBoard(hw);
    if (!board)
        return false;
    EnsurePositioned(*board);
    // The engine loads from its cursor on; the stream position is where
    // the units it holds begin.
    uint64_t cursor = board->Fpga().StreamCursor();
    if (position)
        *position = cursor >= kStreamHeldBytes ? cursor - kStreamHeldBytes : 0;
    return true;
}

bool StreamControl(SimHardware& hw, const SimImage& image, uint32_t command, uint64_t* kind, uint64_t* position,
                   uint64_t* aux)
{
    FpgaBoard* board = StreamBoard(hw);
    if (!board || !kind || !position) {
        if (kind)
            *kind = 0;
        return false;
    }
    EnsurePositioned(*board);
    const uint64_t device_bytes = image.Geometry().DeviceBytes();
    switch (command) {
    case ZB_STREAM_QUERY:
        *kind = 1;
        StreamPositionOf(hw, position);
        if (aux)
            *aux = 0;
        return true;
    case ZB_STREAM_SEEK:
    case ZB_STREAM_POSITION:
        if (*kind != 1 || *position >= device_bytes)
            return false;
        board->StreamPosition(*position);
        return true;
    default:
        return false;
    }
}

}  // namespace sim
