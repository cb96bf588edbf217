/*
 * Holds what an algorithm object shares with its host: the device parameters and pins, the host
 * API and a table of port addresses. ProgApiPtrSet has to come before Initialize, which returns
 * without filling the table while the API pointer is null. PowerUp and PowerDown skip the supplies
 * in that case too, yet still report OP_RESULT_OK. AlgorithmDestruct ends the object's life, and
 * the object's own type value tells it how the memory has to go back.
 */
#include "SvAlgorithm.h"

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "RegBus.h"
#include "dbgcon.h"

SvAlgorithm::SvAlgorithm(const DEVPARMS* parms, const DEVPINS* pins)
    : m_prog_api_p(0),
      m_devparms_p(parms),
      m_devpins_p(pins),
      m_algo_type(AlgorithmTypes::ALGO_TYPE_PLAIN),
      m_api_type(PROG_API_TYPE_PLAIN)
{
    for (int i = 0; i < PORT_ADDR_COUNT; i++)
        m_portAddr[i] = 0;
    dbgprintf("SvAlgorithm Constructed\n");
}

SvAlgorithm::SvAlgorithm(const DEVPARMS* parms, const DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                         PROG_API_TYPE_E api_type)
    : m_prog_api_p(0), m_devparms_p(parms), m_devpins_p(pins), m_algo_type(type), m_api_type(api_type)
{
    for (int i = 0; i < PORT_ADDR_COUNT; i++)
        m_portAddr[i] = 0;
    dbgprintf("SvAlgorithm Constructed\n");
}

void SvAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_prog_api_p = api;
    // The static_cast has no run-time check, so the API type fixed at construction must match the
    // object passed in here.
    if (APITypeGet() == PROG_API_TYPE_FLASH)
        LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void SvAlgorithm::Initialize()
{
    if (m_prog_api_p == 0)
        return;
    bus_addr_t skt = BusAddrOf(m_prog_api_p->SktPortAddrGet());
    bus_addr_t gang = BusAddrOf(m_prog_api_p->GangSktBaseAddrGet());
    // Entries 0 to 5 alternate between socket port and gang base, so an odd index there means gang
    // access.
    m_portAddr[0] = skt;
    m_portAddr[1] = gang;
    m_portAddr[2] = skt;
    m_portAddr[3] = gang;
    m_portAddr[4] = skt;
    m_portAddr[5] = gang;
    m_portAddr[6] = BusAddrOf(m_prog_api_p->GangSktCmpAddrGet());
    m_portAddr[7] = BusAddrOf(m_prog_api_p->GangSktMaskAddrGet());
    dbgprintf("SvAlgorithm Initialized\n");
}

const DEVPARMS* SvAlgorithm::GetDevParms() { return m_devparms_p; }

const DEVPINS* SvAlgorithm::GetDevPins() { return m_devpins_p; }

AlgorithmTypes::ALGO_TYPE_E SvAlgorithm::AlgoTypeGet()
{
    return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_algo_type);
}

PROG_API_TYPE_E SvAlgorithm::APITypeGet() { return m_api_type; }

int SvAlgorithm::PowerUp()
{
    if (m_prog_api_p && m_devparms_p) {
        m_prog_api_p->Supply1LevelSet(m_devparms_p->supply1_level, 1);
        m_prog_api_p->Supply2LevelSet(m_devparms_p->supply2_level, 1);
        m_prog_api_p->Supply3LevelSet(m_devparms_p->supply3_level, 1);
    }
    return OP_RESULT_OK;
}

int SvAlgorithm::PowerDown()
{
    if (m_prog_api_p) {
        m_prog_api_p->Supply1LevelSet(0, 1);
        m_prog_api_p->Supply2LevelSet(0, 1);
        m_prog_api_p->Supply3LevelSet(0, 1);
    }
    return OP_RESULT_OK;
}

void SvAlgorithm::AlgorithmDestruct(SvAlgorithm* alg)
{
    if (alg == 0)
        return;
    // The low 16 bits select the family; the pool flag below is tested on the unmasked
    // m_algo_type.
    uint32_t t = static_cast<uint32_t>(alg->AlgoTypeGet()) & 0xFFFF;
    switch (t) {
    case AlgorithmTypes::ALGO_TYPE_FLASH64:
    case AlgorithmTypes::ALGO_TYPE_FAMILY_8:
    case AlgorithmTypes::ALGO_TYPE_FAMILY_9: {
        FlashAlg64* whole = FlashAlg64::FromSv(alg);
        if (alg->m_algo_type & ALGO_TYPE_POOL_BIT) {
            dbgprintf("SvAlg Destruct: manual delete from LM_Phapi buffer\n");
            // Pool memory did not come from operator new, so the destructor runs by hand and the
            // block returns to the pool. Blocks allocated after this one must already be back.
            whole->~FlashAlg64();
            theLM_Phapi.AlignedBufFree(whole);
        } else {
            delete whole;
        }
        break;
    }
    case AlgorithmTypes::ALGO_TYPE_FAMILY_6:
        delete FlashAlg64::FromSv(alg);
        break;
    default:
        // Families 3 and 4 are not built into this module; nothing else is
        // destroyed through this path.
        break;
    }
}
