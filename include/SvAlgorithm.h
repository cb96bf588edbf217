// Base of every device algorithm the host can load.
//
// The host calls these operations through the object's table of
// operations; their order is part of the contract with the host.
#ifndef INCLUDE_SVALGORITHM_H
#define INCLUDE_SVALGORITHM_H

#include <stdint.h>

#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "ProgAPI.h"

// Bit 31 of m_algo_type: the object lives in LM_Phapi's buffer pool.
const uint32_t ALGO_TYPE_POOL_BIT = 0x80000000u;

class SvAlgorithm {
public:
    SvAlgorithm(const DEVPARMS* parms, const DEVPINS* pins);
    SvAlgorithm(const DEVPARMS* parms, const DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                PROG_API_TYPE_E api_type);

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual const DEVPARMS* GetDevParms();
    virtual const DEVPINS* GetDevPins();
    virtual AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual int PowerUp();
    virtual int PowerDown();

    // Destroys an algorithm given its SvAlgorithm interface: the pool path
    // for pool objects, the deleting destructor otherwise.
    static void AlgorithmDestruct(SvAlgorithm* alg);

    enum { PORT_ADDR_COUNT = 8 };

protected:
    // Not virtual: the families are destroyed through AlgorithmDestruct.
    ~SvAlgorithm() {}

    ProgAPI* m_prog_api_p;
    const DEVPARMS* m_devparms_p;
    const DEVPINS* m_devpins_p;
    uint32_t m_algo_type;          // ALGO_TYPE_E in bits 0-15, ALGO_TYPE_POOL_BIT
    PROG_API_TYPE_E m_api_type;
    uint32_t m_portAddr[PORT_ADDR_COUNT];   // bus addresses of the host's ports
};

#endif
