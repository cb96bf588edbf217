// The host's programming interface object.
//
// The host hands its FlashProgAPI over once, in the handshake; the
// algorithm, the NAND driver, LM_Phapi and the scheme keep the same pointer
// and call it in the host's thread, one call at a time. The order of the
// operations is the order of the host's table of operations and must not
// change. Socket masks use bit s for socket index s; socket numbers in
// SocketStateSet/SocketStateGet are the host's (4 - index).
#ifndef INCLUDE_PROGAPI_H
#define INCLUDE_PROGAPI_H

#include <stdint.h>

// Programmer registers that HwRegisterPtrGet hands out.
enum HW_REG_ID_E {
    HW_REG_SKT_LANE0 = 0,
    HW_REG_SKT_LANE1 = 1,
    HW_REG_SKT_LANE2 = 2,
    HW_REG_SKT_LANE3 = 3,
    HW_REG_PIN_CTRL = 4,
    HW_REG_FPGA_CTRL_B = 5,
    HW_REG_FPGA_CTRL_A = 6,
    HW_REG_STROBE = 7,
    HW_REG_CFG_8 = 8,
    HW_REG_CFG_9 = 9,
    HW_REG_FPGA_VERSION = 12,
    HW_REG_DUT_DATA0 = 13,
    HW_REG_DUT_DATA1 = 14,
    HW_REG_DUT_DATA2 = 15,
    HW_REG_DUT_DATA3 = 16,
    HW_REG_OSC_FREQ = 21,
    HW_REG_NAND_MODE = 26
};

// Info texts of InfoTextGet.
enum { INFO_TEXT_IMAGE_SIZE = 18 };

// Host flags of HostFlagGet. Flag 8 false: the bytes of 16-bit words that a
// scheme builds are exchanged.
enum { HOST_FLAG_WORD_ORDER = 8 };

// Commands of ZBStreamCtrl.
enum { ZB_STREAM_QUERY = 1, ZB_STREAM_POSITION = 2, ZB_STREAM_SEEK = 3 };

class ProgAPI {
public:
    // Supplies; level 0 switches the supply off. settle 1: wait until stable.
    virtual void Supply1LevelSet(uint32_t level, int settle) = 0;
    virtual void Supply2LevelSet(uint32_t level, int settle) = 0;
    virtual void Supply3LevelSet(uint32_t level, int settle) = 0;
    virtual void PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3, uint32_t arg4) = 0;
    // Nonzero: the user aborted; the running operation returns 1.
    virtual int SysEvtChk() = 0;
    // Declares how the host drives a pin (mode) and the level it starts at
    // (0 low, 1 high).
    virtual void PinConfigure(uint32_t pin, uint32_t mode, uint32_t level) = 0;
    virtual void DelayFine(uint32_t count) = 0;
    virtual void DelayCoarse(uint32_t count) = 0;
    virtual void* SktPortAddrGet() = 0;
    virtual void* GangSktBaseAddrGet() = 0;
    virtual void* GangSktCmpAddrGet() = 0;
    virtual void* GangSktMaskAddrGet() = 0;
    // 18: the image size in bytes, in decimal.
    virtual const char* InfoTextGet(uint32_t id) = 0;
    virtual bool HostFlagGet(uint32_t id) = 0;
    virtual void* SingleSktBaseAddrGet() = 0;

protected:
    virtual ~ProgAPI() {}
};

class FlashProgAPI : public ProgAPI {
public:
    virtual void NandControlPinsSet(uint32_t mode, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle) = 0;
    // Reports a failing socket set. Returns false when the job must stop.
    virtual bool SocketFailReport(uint32_t op, uint32_t skt_mask, uint64_t address, uint32_t info) = 0;
    // kind 1: program, verify, blank check, read; kind 0: erase.
    virtual bool BlockSelectGet(uint32_t kind, uint32_t block) = 0;
    // Takes effect at BlockSelectCommit.
    virtual void BlockSelectSet(uint32_t kind, uint32_t block, bool on) = 0;
    virtual void AccessTimingSet(uint32_t value) = 0;
    virtual void* MemAlloc(uint32_t bytes) = 0;       // NULL when no memory
    virtual void MemFree(void* p) = 0;
    // Special features, looked up by exact name; true when found.
    virtual bool SFValueGet(const char* name, uint32_t* value) = 0;
    virtual bool SFStringGet(const char* name, char** text) = 0;
    virtual void EvtLogPost(const char* text) = 0;     // one event-log line
    virtual bool PinValidChk(uint32_t pin) = 0;
    // Ends the running operation with a fatal error; does not return.
    virtual void ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text) = 0;
    virtual void SocketStateSet(uint32_t state, uint32_t socket) = 0;   // 1 on, 4 off
    virtual const uint32_t* OpInfoGet() = 0;          // word 0: HOST_OP_E
    virtual uint32_t SocketStateGet(uint32_t socket) = 0;              // 1 active
    virtual uint32_t WorkSpaceGet(void** area) = 0;   // size in bytes
    // Copies len image bytes from offset into the buffer *dst designates;
    // returns the bytes copied (fewer is an error).
    virtual uint32_t ImageRead(uint64_t offset, void** dst, uint32_t len) = 0;
    virtual void SktAccessModeSet(uint32_t mode) = 0;  // 1 command/address, 2 socket read
    virtual void* HwRegisterPtrGet(uint32_t id) = 0;
    virtual void BBScanModeSet(bool on) = 0;
    virtual void DevicePoweredSet(bool on) = 0;
    virtual void BlockSelectCommit() = 0;
    virtual int JobTypeGet() = 0;                      // 1: program job
    // Zip-Burst image stream: 1 query (kind, current position), 2 report the
    // consumed position, 3 seek (false: refused).
    virtual bool ZBStreamCtrl(uint32_t command, uint64_t* kind, uint64_t* position, uint64_t* aux) = 0;

protected:
    ~FlashProgAPI() override {}
};

#endif
