// Flash algorithm: the SvAlgorithm of flash parts.
//
// The flash operations' default bodies refuse: they end the call with the
// host's exception 33 and this file's name.
#ifndef INCLUDE_FLASHALG_H
#define INCLUDE_FLASHALG_H

#include "SvAlgorithm.h"

// Refuses an operation: host exception 33 with the file and line of the
// refusing body. Without a host it prints the error and returns.
void AlgRefuse(FlashProgAPI* api, unsigned line, const char* file);

class FlashAlg : public SvAlgorithm {
public:
    FlashAlg(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors);

    void ProgApiPtrSet(ProgAPI* api) override;
    int PowerUp() override { return Refuse(__LINE__); }
    int PowerDown() override { return Refuse(__LINE__); }

    virtual int IDCheck() { return Refuse(__LINE__); }
    virtual int BlankCheck() { return Refuse(__LINE__); }
    virtual int Erase() { return Refuse(__LINE__); }
    virtual int Program() { return Refuse(__LINE__); }
    virtual int Protect() { return Refuse(__LINE__); }
    virtual int Verify() { return Refuse(__LINE__); }
    virtual const DEVSECTORS* GetDevSectors() { return m_devsectors_p; }
    virtual uint32_t GetNumSectors() { return m_devparms_p ? m_devparms_p->sector_count : 0; }
    virtual int Read() { return Refuse(__LINE__); }
    virtual int Function1(void*, int) { return Refuse(__LINE__); }
    virtual int Function2(void*, int) { return Refuse(__LINE__); }
    virtual int Function3(void*, int) { return Refuse(__LINE__); }
    virtual int Op1(void*, int) { return Refuse(__LINE__); }
    virtual int Op2(void*, int) { return Refuse(__LINE__); }
    virtual int Op3(void*, int) { return Refuse(__LINE__); }
    virtual int EraseBlock(int) { return Refuse(__LINE__); }
    virtual int ProgramBlock(int) { return Refuse(__LINE__); }
    virtual int ProtectBlock(int) { return Refuse(__LINE__); }

    FlashProgAPI* FlashApi() const { return m_flash_api_p; }

protected:
    ~FlashAlg() {}

    int Refuse(unsigned line)
    {
        AlgRefuse(m_flash_api_p, line, "FlashAlg.h");
        return EXC_NOT_SUPPORTED;
    }

    FlashProgAPI* m_flash_api_p;
    const DEVSECTORS* m_devsectors_p;
};

#endif
