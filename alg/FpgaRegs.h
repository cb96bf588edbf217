// The FPGA NAND engine's register map: the one place where names, offsets
// and bits of the engine live. The NAND driver (NANDAPI) and the simulated
// engine (sim/fpga) both use these names.
//
// B is the 64 KB page of the pin register (HW_REG_PIN_CTRL & 0xFFFF0000).
// The state machine, the page block RAM and the address RAM lie at fixed
// offsets from B; the stream engine, the stream RAM and the board timer at
// fixed bus addresses. Every state-machine register is 32 bits wide; bit 0
// is the least significant bit of the value on the bus.
#ifndef ALG_FPGAREGS_H
#define ALG_FPGAREGS_H

#include <stdint.h>

// ---------------------------------------------------------------------------
// FPGA version register (HW_REG_FPGA_VERSION)
//
//   31      24 23      16 15                             0
//  +----------+----------+--------------------------------+
//  | revision | (unused) |            version             |
//  +----------+----------+--------------------------------+
const uint32_t FPGA_VERSION_MASK = 0x0000FFFFu;
const unsigned FPGA_REVISION_SHIFT = 24;
const uint16_t FPGA_VERSION_CLASS_MASK = 0xF000;   // all zero: a standard FPGA
const uint16_t FPGA_VERSION_STD_MIN = 8;
const uint16_t FPGA_VERSION_TSOP16 = 0xF019;       // Nandx16 TSOP FPGA
const uint16_t FPGA_VERSION_ACCEL_A = 0xF110;      // Nand accelerated FPGA
const uint16_t FPGA_VERSION_ACCEL_B = 0xF111;
const uint16_t FPGA_VERSION_ZB = 0xF112;           // Nand-ZB (Zip-Burst) FPGA
const uint8_t FPGA_ACCEL_REVISION_MIN = 3;
const uint8_t FPGA_ZB_REVISION_MIN = 2;
const uint8_t FPGA_REVISION_BRAM3 = 4;             // second page buffer of its own
const uint8_t FPGA_REVISION_DUT_CE = 5;            // per-DUT external pins
const uint8_t FPGA_REVISION_BUSYWAIT = 6;          // delay before the first busy poll

// ---------------------------------------------------------------------------
// Pin register (HW_REG_PIN_CTRL, 32-bit)
//
//   31                         7   6    5     4    3   0
//  +----------------------------+----+-----+-----+-----+
//  |  FPGA pin p (160..191) drives bit p - 160          |   normal mode
//  +----------------------------+----+-----+-----+-----+
//  |                            |DATA| ALE | CLE |CE3-0|   legacy mode (1 = high)
//  +----------------------------+----+-----+-----+-----+
const uint32_t FPGA_PIN_FIRST = 160;
const uint32_t FPGA_PIN_LAST = 191;
const uint32_t PIN_CTRL_LEGACY_CE_MASK = 0x0000000Fu;   // bit s: CE of DUT s
const uint32_t PIN_CTRL_LEGACY_CLE = 0x00000010u;
const uint32_t PIN_CTRL_LEGACY_ALE = 0x00000020u;
const uint32_t PIN_CTRL_DATA_PIN = 0x00000040u;        // legacy data-pin access

// ---------------------------------------------------------------------------
// FPGA control register B (HW_REG_FPGA_CTRL_B, 16-bit), the bits of the
// per-DUT external pins
//
//    15   14            6     5     4     3     2
//  +----+-----+ ... +-----+-----+-----+-----+-----+
//  |p26 | EXT |     |p228 |p227 |p226 |p225 |p8/4 |   current pin levels
//  +----+-----+ ... +-----+-----+-----+-----+-----+
const uint16_t CTRL_B_LEVEL_P8 = 1u << 2;      // pin 8 or 4
const uint16_t CTRL_B_LEVEL_P225 = 1u << 3;
const uint16_t CTRL_B_LEVEL_P226 = 1u << 4;
const uint16_t CTRL_B_LEVEL_P227 = 1u << 5;
const uint16_t CTRL_B_LEVEL_P228 = 1u << 6;
const uint16_t CTRL_B_EXT_PINS_ENABLE = 1u << 14;
const uint16_t CTRL_B_LEVEL_P26 = 1u << 15;

// Configuration registers (HW_REG_CFG_8 32-bit, HW_REG_CFG_9 16-bit).
const uint32_t CFG8_LEGACY_SET = 0x0000003Fu;    // bits 0-5 set in legacy mode
const uint32_t CFG8_LEGACY_CLEAR = 0x000000C0u;  // bits 6-7 cleared in legacy mode
const uint32_t CFG8_DATA_PIN = 0x00000040u;      // raised around a legacy data-pin access
const uint16_t CFG9_LEGACY_CLEAR = 0x0003;
const uint16_t CFG9_IMPLEMENTED = 0x00FF;        // only bits 0-7 hold a value

// NAND mode register (HW_REG_NAND_MODE, 16-bit); the bits LM_Phapi owns are
// in LM_Phapi.h.
//
//   15        8          3
//  +---+ ... +------+ ... +-------+---+
//  |   |     |LEGACY|     |PER_SKT|   |
//  +---+ ... +------+ ... +-------+---+
const uint16_t NAND_MODE_PER_SKT_CMP = 0x0008;   // gang read compares each socket with its lane
const uint16_t NAND_MODE_LEGACY_PINS = 0x0100;

// Routing register: the upper halfword of HW_REG_OSC_FREQ.
const uint16_t ROUTE_OE_MASK = 0x0FFF;           // bits 0-11
const uint16_t ROUTE_OE_187 = 0x0800;
const uint16_t ROUTE_WE_MASK = 0x03FF;           // bits 0-9
const uint16_t ROUTE_WE_186 = 0x0100;

// Strobe register (HW_REG_STROBE): 0xFFFF makes the next gang-port cycle a
// lane cycle, in which socket s takes the value of lane register s.
const uint16_t STROBE_LANES = 0xFFFF;

// ---------------------------------------------------------------------------
// State-machine block, offsets from B.

// SM_CTRL_REG
//
//   31   18   17    16   15  11  10     9     8    7    4   3  1   0
//  +-------+-----+-----+------+-----+-----+-----+---------+-----+----+
//  |       |DATA |RESET|      |CMP2 |CMP1 |PROG | TO DUT3-0|     |BUSY|
//  +-------+-----+-----+------+-----+-----+-----+---------+-----+----+
//  Bits 0-7 are status (read only): nonzero while an operation runs or
//  after it failed; time-out bit 4 + s is the per-socket failure of DUT s
//  (no ready in time, or a failed program status). Bits 8-10 start an
//  operation and read as 0. Bit 16 holds the state machine in reset while
//  set. Bit 17 selects the page data: 1 from the block-RAM page buffers,
//  0 from the stream RAM (the Zip-Burst FPGA's image stream).
const uint32_t SM_CTRL_REG = 0x80;
const uint32_t SM_CTRL_BUSY = 1u << 0;
const unsigned SM_CTRL_TIMEOUT_SHIFT = 4;
const uint32_t SM_CTRL_TIMEOUT_MASK = 0x000000F0u;
const uint32_t SM_CTRL_STATUS_MASK = 0x000000FFu;
const uint32_t SM_CTRL_START_PROG = 1u << 8;
const uint32_t SM_CTRL_START_CMP1 = 1u << 9;    // compare, first form
const uint32_t SM_CTRL_START_CMP2 = 1u << 10;   // compare, second form
const uint32_t SM_CTRL_START_MASK = 0x00000700u;
const uint32_t SM_CTRL_RESET = 1u << 16;
const uint32_t SM_CTRL_DATA_BRAM = 1u << 17;

// SM_MODE_REG
//
//   31   15  14  12  11  10   8   7   6    5      4     3  2    0
//  +-------+-------+---+-------+-------+-----+------+---+-------+
//  |       |  WS   |   | WIDTH |       |IVFY |RD2CMD|   | ADDR# |
//  +-------+-------+---+-------+-------+-----+------+---+-------+
const uint32_t SM_MODE_REG = 0x84;
const uint32_t SM_MODE_ADDR_BYTES_MASK = 0x00000007u;
const uint32_t SM_MODE_TWO_BYTE_READ = 1u << 4;
const uint32_t SM_MODE_INTERLEAVED_VERIFY = 1u << 5;
const uint32_t SM_MODE_WIDTH_MASK = 0x00000700u;
const uint32_t SM_MODE_WIDTH_X8 = 0x00000300u;
const uint32_t SM_MODE_WIDTH_X16 = 0x00000400u;
const unsigned SM_MODE_WS_SHIFT = 12;
const uint32_t SM_MODE_WS_MASK = 0x00007000u;
const uint32_t SM_MODE_IMPLEMENTED = 0x00007737u;

// SM_COUNT_REG
//
//   31 30   29   28                 16 15                          0
//  +-----+------+---------------------+-----------------------------+
//  | OFS |SECOND|   second-buffer     |   transfer count (bus units) |
//  +-----+------+   offset code       +-----------------------------+
//  Bit 29 makes the operation use the second page buffer and address set 1.
//  The offset code (m_bram2_offset << 16) may reach bit 30.
const uint32_t SM_COUNT_REG = 0x88;
const uint32_t SM_COUNT_MASK = 0x0000FFFFu;
const unsigned SM_COUNT_BRAM2_SHIFT = 16;
const uint32_t SM_COUNT_SECOND = 1u << 29;

// SM_COMP_Q_REG: compare result of the last operation, bit s = DUT s
// mismatched; a value above 0xFF is invalid.
const uint32_t SM_COMP_Q_REG = 0x8c;
// SM_DATA_MASK_REG: data lines the state machine drives (0xFF or 0xFFFF).
const uint32_t SM_DATA_MASK_REG = 0x90;
// SM_PIN_MASK_REG: control pins the state machine drives, bit p - 160.
const uint32_t SM_PIN_MASK_REG = 0x94;
// SM_PIN_FLAGS_REG: bit 0 OE is a plain pin (5, 9); bit 1 WE is a plain pin (6, 10).
const uint32_t SM_PIN_FLAGS_REG = 0x98;
const uint32_t SM_PIN_FLAG_OE_PLAIN = 1u << 0;
const uint32_t SM_PIN_FLAG_WE_PLAIN = 1u << 1;

// SM_PIN_ROUTE_REG
//
//   31  30   29   28   27  26   25   24 23   22   21     0
//  +-------+-----+----+--------+-----+-----+-----+--------+
//  |       |A190 |    |C189 x2 |A188 |     |O187 |        |
//  +-------+-----+----+--------+-----+-----+-----+--------+
const uint32_t SM_PIN_ROUTE_REG = 0xa0;
const uint32_t SM_ROUTE_OE_187 = 1u << 22;
const uint32_t SM_ROUTE_ALE_188 = 1u << 25;
const uint32_t SM_ROUTE_CLE_189 = 3u << 26;
const uint32_t SM_ROUTE_ALE_190 = 1u << 29;

// SM_BITERR_REG: differing bits of DUT s in the last compared page in bits
// 4s..4s+3 (saturating at 15); 0 after a reset.
const uint32_t SM_BITERR_REG = 0xa4;
const uint32_t SM_BITERR_MAX = 15;

// SM_EXT_PIN_REG: per-DUT external pins, one 4-bit group per pin (bit s of
// the group = DUT s, 1 = high).
//
//   23  20 19  16 15  12 11   8 7    4 3    0
//  +------+------+------+------+------+------+
//  | p26  | p8/4 | p228 | p227 | p226 | p225 |
//  +------+------+------+------+------+------+
const uint32_t SM_EXT_PIN_REG = 0xa8;
const unsigned SM_EXT_SHIFT_P225 = 0;
const unsigned SM_EXT_SHIFT_P226 = 4;
const unsigned SM_EXT_SHIFT_P227 = 8;
const unsigned SM_EXT_SHIFT_P228 = 12;
const unsigned SM_EXT_SHIFT_P8 = 16;     // pin 8 or 4
const unsigned SM_EXT_SHIFT_P26 = 20;

// SM_BUSYWAIT_REG: clocks of 48 MHz before the first busy poll.
const uint32_t SM_BUSYWAIT_REG = 0xac;
const uint32_t SM_BUSYWAIT_CLKS_PER_US = 48;
// SM_START_ADDR_REG: start of a transfer in the page RAM or the stream RAM,
// in bus units (bytes on x8, words on x16), taken modulo ZB_PAGE_RAM_SIZE.
const uint32_t SM_START_ADDR_REG = 0xb0;

// ZB_BRAM_ADDR_REG: the stream engine's load address in the stream RAM,
// written with twice the byte address; bits 0-2 read back undefined.
const uint32_t ZB_BRAM_ADDR_REG = 0x250;
const uint32_t ZB_BRAM_ADDR_UNDEFINED_BITS = 0x7;

// ---------------------------------------------------------------------------
// Block RAM, offsets from B.
//
//  0x10000  page RAM, first buffer (2048 words; on revision < 4 the second
//           buffer is its upper half from 0x11000)
//  0x12000  address RAM: set 0 at 0x00, set 1 at 0x20, five words each;
//           word k is address cycle k, byte s (bits 8s..8s+7) goes to DUT s
//  0x14000  page RAM, second buffer (revision >= 4, 2048 words)
//  0x18000  Zip-Burst FPGA: page RAM of ZB_PAGE_RAM_SIZE bytes, the second
//           buffer at its half, 0x1A400
const uint32_t FPGA_BRAM_OFF = 0x10000;
const uint32_t FPGA_BRAM2_OFF = 0x12000;
const uint32_t FPGA_BRAM3_OFF = 0x14000;
const uint32_t FPGA_BRAM_WORDS = 2048;
const uint32_t FPGA_BRAM_BYTES = FPGA_BRAM_WORDS * 4;
const uint32_t FPGA_BRAM_SECOND_HALF = 0x1000;   // second buffer before revision 4
const uint32_t FPGA_ADDR_SET_BYTES = 0x20;
const uint32_t FPGA_ADDR_WORDS = 5;              // address cycles per set
const uint32_t FPGA_ADDR_RAM_WORDS = 16;
const uint32_t ZB_BRAM_OFF = 0x18000;
const uint32_t ZB_BRAM3_OFF = 0x1A400;
const uint32_t ZB_PAGE_RAM_SIZE = 0x4800;
const uint32_t ZB_PAGE_RAM_WORDS = ZB_PAGE_RAM_SIZE / 4;

// Second-buffer offset codes of SM_COUNT_REG, by bus width and revision.
const uint32_t SM_BRAM2_X8_REV4 = 0x4000;
const uint32_t SM_BRAM2_X8_OLD = 0x1000;
const uint32_t SM_BRAM2_X16_REV4 = 0x1000;
const uint32_t SM_BRAM2_X16_OLD = 0x800;

// ---------------------------------------------------------------------------
// Stream engine (Zip-Burst FPGA), fixed bus addresses.

// ZB_CTRL_REG
//
//   31 30 29        24   23   22 18  17   16 15  14   13  12  11   10   9   0
//  +-----+------------+------+-----+----+-----+----+---+---+---+----+------+
//  | MUX | pages - 1  | WRAP |     |LOAD|     |CBUF|E13|E12|E11|BUSY|      |
//  +-----+------------+------+-----+----+-----+----+---+---+---+----+------+
//  Bits 10-14 are status. LOAD starts loading (pages) units of 512 bytes
//  from the host's image stream into the stream RAM at the load address and
//  reads as 0. CBUF is the stream buffer (half of the stream RAM) the host
//  stream filled last.
const uint32_t ZB_CTRL_REG = 0xFA800218u;
const uint32_t ZB_CTRL_BUSY = 1u << 10;
const uint32_t ZB_CTRL_ERR11 = 1u << 11;
const uint32_t ZB_CTRL_ERR12 = 1u << 12;
const uint32_t ZB_CTRL_ERR13 = 1u << 13;
const uint32_t ZB_CTRL_CUR_BUF = 1u << 14;
const uint32_t ZB_CTRL_STATUS_MASK = 0x00007C00u;
const uint32_t ZB_CTRL_LOAD = 1u << 17;
const uint32_t ZB_CTRL_WRAP = 1u << 23;
const unsigned ZB_CTRL_PAGES_SHIFT = 24;
const uint32_t ZB_CTRL_PAGES_MASK = 0x3F000000u;
const uint32_t ZB_CTRL_MUX_MASK = 0xC0000000u;
const uint32_t ZB_CTRL_MUX_2 = 1u << 31;
const uint32_t ZB_UNIT_BYTES = 512;
const uint32_t ZB_MAX_PAGES = 64;

// Stream parameter registers; the two count registers take the byte count
// of a stream start.
const uint32_t ZB_STREAM_REG_224 = 0xFA800224u;
const uint32_t ZB_STREAM_COUNT_A_REG = 0xFA800228u;
const uint32_t ZB_STREAM_REG_230 = 0xFA800230u;
const uint32_t ZB_STREAM_REG_234 = 0xFA800234u;
const uint32_t ZB_STREAM_REG_23C = 0xFA80023Cu;
const uint32_t ZB_STREAM_COUNT_B_REG = 0xFA800240u;
const uint32_t ZB_STREAM_REG_248 = 0xFA800248u;
const uint32_t ZB_STREAM_REG_24C = 0xFA80024Cu;

// The stream RAM as the CPU reads it, ZB_PAGE_RAM_SIZE bytes, wrapping.
const uint32_t ZB_STREAM_RAM = 0xFA824000u;

// The controller's free-running 16-bit timer counter.
const uint32_t BOARD_TIMER_REG = 0xFA20099Cu;

#endif
