#include "FlashAlg.h"

#include "LM_Phapi.h"

void AlgRefuse(FlashProgAPI* api, unsigned line, const char* file)
{
    if (api) {
        api->ExceptionThrow(EXC_NOT_SUPPORTED, line, file, 0);
        return;
    }
    theLM_Phapi.ExceptionThrow(EXC_NOT_SUPPORTED, static_cast<uint16_t>(line), file, 0);
}

FlashAlg::FlashAlg(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors)
    : SvAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH),
      m_flash_api_p(0),
      m_devsectors_p(sectors)
{
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api)
{
    SvAlgorithm::ProgApiPtrSet(api);
    m_flash_api_p = static_cast<FlashProgAPI*>(api);
}
