// The 64-bit flash algorithm with the paging interface.
//
// FlashAlg64's bases are AlgImagePaging, FlashAlg and Alg64, in this order:
// the host reaches the paging interface from its SvAlgorithm pointer by
// this layout (static conversion to FlashAlg64, then to AlgImagePaging), so
// the order must not change.
#ifndef INCLUDE_FLASHALG64_H
#define INCLUDE_FLASHALG64_H

#include <stdint.h>

#include "FlashAlg.h"

// The window of image data the host hands to Program, Verify and Read. An
// image page p of image block b lies at
//   beg_data_p + (b * pages per block + p) * page bytes - img_offset_lo.
struct ImagePageInfo {
    uint8_t* beg_data_p;      // first byte of the window in memory
    uint8_t* end_data_p;      // the window's last valid byte (not one past it)
    uint32_t img_offset_lo;   // image byte offset of beg_data_p, low 32 bits
    uint32_t blk_start;       // first image block of the window
    uint32_t blk_count;       // image blocks in the window
    uint8_t  host_f1;         // host fields, not read by the algorithm
    uint8_t  host_f2;
    uint16_t host_f3;
    uint16_t host_f4;
    uint8_t  host_f5;
    uint32_t img_offset_hi;   // image byte offset of beg_data_p, high 32 bits
    uint32_t src_type;        // IMG_SRC_STREAM: streamed from the host
    uint64_t seek_pos;        // stream position; all ones: use the image offset
};

enum {
    IMG_SRC_ALGORITHM = 1,    // a window the algorithm built for itself
    IMG_SRC_STREAM = 4
};

const uint64_t IMG_SEEK_USE_OFFSET = ~static_cast<uint64_t>(0);

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() {}
    virtual OP_RESULT_E Program(ImagePageInfo& win) = 0;
    virtual OP_RESULT_E Verify(ImagePageInfo& win) = 0;
    virtual OP_RESULT_E VerifySecProt() = 0;
    virtual OP_RESULT_E Read(ImagePageInfo& win) = 0;
    // Sets *extra to NULL when given; true only for image paging.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** extra)
    {
        if (extra)
            *extra = 0;
        return query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING;
    }
};

class Alg64 {
public:
    Alg64() : m_sector_groups_p(0), m_devparms64_p(0) {}
    virtual const DEVSECTORGROUPS* GetDevSectorGroups() { return m_sector_groups_p; }
    virtual const DEVPARMS_64* GetDevParms64() { return m_devparms64_p; }
    virtual ~Alg64() {}

protected:
    const DEVSECTORGROUPS* m_sector_groups_p;
    const DEVPARMS_64* m_devparms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors)
        : FlashAlg(parms, pins, sectors)
    {
        m_algo_type = AlgorithmTypes::ALGO_TYPE_FLASH64;
    }
    ~FlashAlg64() override {}

    // Paging interface.
    OP_RESULT_E Program(ImagePageInfo&) override { return Refuse64(__LINE__); }
    OP_RESULT_E Verify(ImagePageInfo&) override { return Refuse64(__LINE__); }
    OP_RESULT_E VerifySecProt() override { return Refuse64(__LINE__); }
    OP_RESULT_E Read(ImagePageInfo&) override { return Refuse64(__LINE__); }
    virtual OP_RESULT_E ReadSecProt() { return Refuse64(__LINE__); }

    // SvAlgorithm / FlashAlg operations. Program(), Verify() and Read()
    // keep FlashAlg's refusing bodies.
    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;
    int PowerUp() override { return Refuse64(__LINE__); }
    int PowerDown() override { return Refuse64(__LINE__); }
    int IDCheck() override { return Refuse64(__LINE__); }
    int BlankCheck() override { return Refuse64(__LINE__); }
    int Erase() override { return Refuse64(__LINE__); }
    int Protect() override { return Refuse64(__LINE__); }
    int Function1(void*, int) override { return Refuse64(__LINE__); }
    int Function2(void*, int) override { return Refuse64(__LINE__); }
    int Function3(void*, int) override { return Refuse64(__LINE__); }
    int Op1(void*, int) override { return Refuse64(__LINE__); }
    int Op2(void*, int) override { return Refuse64(__LINE__); }
    int Op3(void*, int) override { return Refuse64(__LINE__); }
    int EraseBlock(int) override { return Refuse64(__LINE__); }
    int ProgramBlock(int) override { return Refuse64(__LINE__); }
    int ProtectBlock(int) override { return Refuse64(__LINE__); }

    // The whole object of an algorithm of type 5, 8 or 9, from its
    // SvAlgorithm interface.
    static FlashAlg64* FromSv(SvAlgorithm* sv) { return static_cast<FlashAlg64*>(static_cast<FlashAlg*>(sv)); }
    // The paging interface the host reaches from its SvAlgorithm pointer.
    static AlgImagePaging* PagingOf(SvAlgorithm* sv) { return FromSv(sv); }

protected:
    OP_RESULT_E Refuse64(unsigned line)
    {
        AlgRefuse(m_flash_api_p, line, "FlashAlg64.h");
        return static_cast<OP_RESULT_E>(EXC_NOT_SUPPORTED);
    }
};

#endif
