// Device records compiled into a device definition.
//
// These are constant program data, not on-flash layouts: the fields are
// native C++ members in the record's order.
#ifndef INCLUDE_DEVRECORDS_H
#define INCLUDE_DEVRECORDS_H

#include <stdint.h>

struct DEVPARMS {
    uint32_t record_word;        // not read by the algorithm
    uint32_t adapter_code;       // socket adapter of the device
    uint16_t reserved0;
    uint16_t maker_id;           // expected first ID byte
    uint16_t device_id;          // expected second ID byte
    uint8_t  data_width;         // bus width in bits, 8 or 16
    uint8_t  reserved1;
    uint32_t device_size;        // words of the whole device
    uint32_t sector_count;
    uint16_t pin_count;          // entries of DEVPINS
    uint16_t supply1_level;
    uint16_t supply2_level;
    uint16_t supply3_level;
    uint32_t reserved2;
    uint32_t erase_poll_limit;   // busy polls allowed after an erase
    uint32_t prog_poll_limit;    // busy polls allowed after a page program
    uint32_t reserved3;
    uint32_t bb_mark_pos;        // bit 15 set: bits 0-14 give the spare word/byte of the mark
    uint32_t flags1;             // bus, interrupt and status behaviour
    uint32_t flags2;             // command-sequence and busy-poll behaviour
    uint32_t flags3;             // dies and engine behaviour
    uint32_t reserved4[5];
};

struct DEVPIN {
    uint32_t value;
    uint32_t kind;
};

enum { DEVPINS_COUNT = 96 };

// Pin table for the host; an unused entry is {31, 0}.
struct DEVPINS {
    DEVPIN pin[DEVPINS_COUNT];
};

// Word addresses of the first and last block.
struct DEVSECTORS {
    uint32_t first_start;
    uint32_t first_end;
    uint32_t last_start;
    uint32_t last_end;
};

// 64-bit device description; this build's NAND algorithm passes none.
struct DEVSECTORGROUPS {
    uint32_t count;
};

struct DEVPARMS_64 {
    uint64_t device_size;
};

// NAND parameters of the obsolete parameter set: no socket pins (the
// algorithm takes the legacy ones).
struct StdNandParams {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_blk;
    uint32_t blk_bad_max;
    uint32_t main_words;
    uint32_t spare_words;
    uint32_t ale_style;          // 0: 3 address cycles; 1, 2, 4: 4; 3, 5, 6, 7: 5
    uint32_t read_timeout;       // busy polls after a page read command
    uint32_t reset_timeout;      // busy polls after a reset
    const char* scheme_feature;  // NULL: the registry's default feature name
    uint32_t blk_offset;         // image block of the first device block
    uint8_t  unused_byte;
    uint8_t  fpga_ws;            // FPGA access wait states handed to the NAND driver
};

// NAND parameters and socket pins.
struct StdNandParamsPins {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_blk;
    uint32_t blk_bad_max;
    uint32_t main_words;
    uint32_t spare_words;
    uint32_t ale_style;          // 0: 3 address cycles; 1, 2, 4: 4; 3, 5, 6, 7: 5
    uint32_t read_timeout;       // busy polls after a page read command
    uint32_t reset_timeout;      // busy polls after a reset
    uint32_t pin_we;
    uint32_t pin_oe;
    uint32_t pin_ale;
    uint32_t pin_cle;
    uint32_t pin_ce;
    uint32_t pin_se;             // spare-enable pin, 0 = none
    const char* scheme_feature;  // NULL: the registry's default feature name
    uint32_t blk_offset;         // image block of the first device block
    uint8_t  unused_byte;
    uint8_t  fpga_ws;            // FPGA access wait states handed to the NAND driver
};

#endif
