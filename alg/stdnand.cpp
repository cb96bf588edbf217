#include "stdnand.h"

#include <new>

#include "LM_Phapi.h"

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* nand)
    : FlashAlg64(parms, pins, sectors), m_nand_p(nand)
{
    m_algo_type = AlgorithmTypes::ALGO_TYPE_FLASH64 | ALGO_TYPE_POOL_BIT;
}

StdNand::~StdNand() {}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                            const StdNandParamsPins* nand)
{
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (mem == 0)
        return 0;
    return new (mem) StdNand(parms, pins, sectors, nand);
}
