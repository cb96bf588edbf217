// The NAND algorithm.
//
// StdNand runs every job operation of one NAND part on up to four sockets
// through the FPGA NAND driver and the selected bad-block scheme. It lives
// in LM_Phapi's buffer pool (bit 31 of m_algo_type).
#ifndef ALG_STDNAND_H
#define ALG_STDNAND_H

#include "FlashAlg64.h"

class StdNand : public FlashAlg64 {
public:
    StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
            const StdNandParamsPins* nand);
    ~StdNand() override;

    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override
    {
        return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_algo_type & 0xFFFF);
    }

    // Builds the object in LM_Phapi's buffer pool; NULL when the pool gave
    // no block (before the handshake the pool can only print its error).
    static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                              const StdNandParamsPins* nand);

protected:
    const StdNandParamsPins* m_nand_p;
};

#endif
