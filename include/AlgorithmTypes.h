// Enumerations shared by every device algorithm and the host.
#ifndef INCLUDE_ALGORITHMTYPES_H
#define INCLUDE_ALGORITHMTYPES_H

#include <stdint.h>

// Flavour of the host's programming interface object.
enum PROG_API_TYPE_E {
    PROG_API_TYPE_PLAIN = 1,   // ProgAPI
    PROG_API_TYPE_FLASH = 2    // FlashProgAPI
};

struct AlgorithmTypes {
    // Family of an algorithm object; tells AlgorithmDestruct how to reach
    // the whole object from its SvAlgorithm interface.
    enum ALGO_TYPE_E {
        ALGO_TYPE_PLAIN = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_FAMILY_3 = 3,
        ALGO_TYPE_FAMILY_4 = 4,
        ALGO_TYPE_FLASH64 = 5,
        ALGO_TYPE_FAMILY_6 = 6,
        ALGO_TYPE_FAMILY_8 = 8,
        ALGO_TYPE_FAMILY_9 = 9
    };

    // Operation codes of per-socket failure reports.
    enum DEV_OP_E {
        DEV_OP_IDCHECK = 0,
        DEV_OP_BLANKCHECK = 1,
        DEV_OP_ERASE = 2,
        DEV_OP_PROGRAM = 3,
        DEV_OP_VERIFY = 5,
        DEV_OP_READ = 6,       // also bad-block consistency and a scheme's refusal of a socket
        DEV_OP_BBDETECT = 7,
        DEV_OP_NONE = 23       // no failure recorded
    };

    enum ALG_SUPPORT_QUERY_E {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_ZIP_BURST = 2
    };

    // 8-bit oscillator frequency code.
    typedef uint8_t OSC_FREQ_E;
};

// Results of the job operations.
enum OP_RESULT_E {
    OP_RESULT_OK = 0,
    OP_RESULT_ABORTED = 1,
    OP_RESULT_ADDR_FAIL = 2,
    OP_RESULT_BLANK_FAIL = 3,
    OP_RESULT_PROG_FAIL = 6,
    OP_RESULT_ERASE_FAIL = 10,
    OP_RESULT_VERIFY_FAIL = 11,
    OP_RESULT_READ_FAIL = 12
};

// Host operation, word 0 of OpInfoGet.
enum HOST_OP_E {
    HOST_OP_PROGRAM = 3,
    HOST_OP_VERIFY = 10,
    HOST_OP_READ_VERIFY = 13
};

// Codes of fatal errors (first argument of every ExceptionThrow).
enum EXC_CODE_E {
    EXC_POOL_FULL = 31,
    EXC_ASSERT = 32,
    EXC_NOT_SUPPORTED = 33,
    EXC_BOARD_TYPE = 37,
    EXC_ARG_RANGE = 39,
    EXC_RANGE = 40,
    EXC_IMAGE_SIZE = 41,
    EXC_DATABASE = 545,
    EXC_INTERNAL = 552,
    EXC_SETUP = 553,
    EXC_STREAM_SEEK = 689
};

#endif
