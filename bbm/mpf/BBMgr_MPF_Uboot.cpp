// "Multiple Partition Uboot": "Generic Multiple Partition" with a two-copy
// "Bbt0" table in the last two blocks, written in place on every socket, its
// own page-check detection of bad blocks, and a refusal of every socket with
// a bad block among the last four blocks. 8-bit parts of 2048 + 64 bytes
// only.
//
// Table page (page 0 of image block D - 1 "Bbt0", D - 2 "1tbB"), in the
// i.MX controller's interleaved chunks of 512 main and 16 spare bytes:
//   chunk i = device bytes 528i .. 528i + 527
//     528i .. 528i + 511       table bytes 512i .. 512i + 511 (block b in
//                              table byte b / 4, 11 good, 00 bad)
//     528i + 512 .. + 518      chunk 0: signature, 0x00, FF, FF; others FF
//     528i + 519 .. + 527      the controller's Reed-Solomon code of the
//                              chunk's bytes 0 - 518
// Pages 1 and up of both blocks are written 0xFF.
//
// Detection: page 0 of every block is compared against 0x00FF per byte,
// masked; a block is bad on a socket when all three positions 512, 517 and
// 2048 mismatch there.
#include <stdio.h>
#include <string.h>

#include "ReedSolomon.h"
#include "SchemeClass.h"
#include "mpf/BBMgr_GenericMPF.h"

namespace {

const char* const kFile = "BBMgr_MPF_Uboot";
const uint32_t kMainBytes = 2048;
const uint32_t kPageBytes = 2112;
const uint32_t kChunk = 528;
const uint32_t kCheckAt[3] = {512, 517, 2048};

class BBMgr_MPF_Uboot : public SchemeClass<BBMgr_MPF_Uboot, BBMgr_GenericMPF> {
public:
    static constexpr const char* kDtorText = "BBMgr_MPF_Uboot: dtor\n";
    BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS), m_blank(0), m_expect(0), m_mask(0), m_check_bad(0), m_table()
    {
    }
    ~BBMgr_MPF_Uboot() override
    {
        void* p[] = {m_blank, m_expect, m_mask, m_check_bad, m_table[0], m_table[1], m_table[2], m_table[3]};
        for (void* q : p)
            if (q)
                m_api_p->MemFree(q);
    }

    void Initialize() override
    {
        BBMgr_GenericMPF::Initialize();
        if (m_dev_word_size != 1 || m_main_words != kMainBytes || m_page_sz_bytes != kPageBytes ||
            m_dev_blocks < 4) {
            Fail(EXC_SETUP, __LINE__, kFile, "Bad block manager supports 8-bit parts of 2048 + 64 bytes only.");
            return;
        }
        if ((m_dev_blocks + 3) / 4 > kMainBytes) {
            Fail(EXC_SETUP, __LINE__, kFile, "Bad block manager does not support creating tables larger than 1 page.");
            return;
        }
        if (!Take()) {
            Fail(EXC_SETUP, __LINE__, kFile, "Not Enough Available memory.");
            return;
        }
        for (uint32_t b = m_dev_blocks - 2; b < m_dev_blocks; b++) {
            m_api_p->BlockSelectSet(1, b, true);
            m_api_p->BlockSelectCommit();
        }
    }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        if (img_block >= m_dev_blocks - 2 && img_block < m_dev_blocks) {
            for (uint32_t s = 0; s < 4; s++)
                dev_block[s] = img_block;
            return;
        }
        BBMgr_GenericMPF::BlockNumTranslate(img_block, dev_block);
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        if (block < m_dev_blocks - 2) {
            BBMgr_GenericMPF::PageDataGet(block, page, mode, data, win);
            return;
        }
        if (page != 0) {
            mode = DATA_MODE_COMMON;
            data[0] = m_blank;
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        const bool mirror = block != m_dev_blocks - 1;
        for (uint32_t s = 0; s < 4; s++) {
            BuildTable(s, mirror);
            data[s] = m_table[s];
        }
    }

    bool BadBlocksReadNotify() override
    {
        bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
        for (uint32_t s = 0; s < 4; s++) {
            for (uint32_t b : BadBlocks(s)) {
                if (b < m_dev_blocks - 4)
                    continue;
                char line[80];
                snprintf(line, sizeof(line), "Device failed due to bad block in table area: skt:%d blkNum:%d",
                         static_cast<int>(s), static_cast<int>(b));
                if (RefuseSocket(s, line, 0, 0, AlgorithmTypes::DEV_OP_BBDETECT))
                    stop = true;
                break;
            }
        }
        return stop;
    }

    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        if (m_check_bad)
            memset(m_check_bad, 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int index, int, int& page, uint16_t* expect, uint16_t* mask) override
    {
        page = index;
        if (m_expect && expect && mask) {
            memcpy(expect, m_expect, kPageBytes * 2);
            memcpy(mask, m_mask, kPageBytes * 2);
        }
        return 1;
    }
    int BB_MarkAnalyzePageResult(int, int block, uint16_t* data) override
    {
        if (data == 0 || m_check_bad == 0 || block < 0 || static_cast<uint32_t>(block) >= m_dev_blocks)
            return 0;
        uint16_t v = static_cast<uint16_t>(data[kCheckAt[0]] & data[kCheckAt[1]] & data[kCheckAt[2]]);
        if (v)
            m_check_bad[block] = static_cast<uint8_t>(v & 0xF);
        return 0;
    }
    int BB_GetBadBlockInfo(uint8_t* info) override
    {
        if (info == 0 || m_check_bad == 0)
            return 0;
        memcpy(info, m_check_bad, m_dev_blocks);
        return 1;
    }

private:
    bool Take()
    {
        if (m_blank == 0)
            m_blank = static_cast<uint8_t*>(m_api_p->MemAlloc(kPageBytes));
        if (m_expect == 0)
            m_expect = static_cast<uint16_t*>(m_api_p->MemAlloc(kPageBytes * 2));
        if (m_mask == 0)
            m_mask = static_cast<uint16_t*>(m_api_p->MemAlloc(kPageBytes * 2));
        if (m_check_bad == 0) {
            m_check_bad = static_cast<uint8_t*>(m_api_p->MemAlloc(m_dev_blocks));
            if (m_check_bad)
                memset(m_check_bad, 0, m_dev_blocks);
        }
        for (uint32_t s = 0; s < 4; s++)
            if (m_table[s] == 0)
                m_table[s] = static_cast<uint8_t*>(m_api_p->MemAlloc(kPageBytes));
        if (!m_blank || !m_expect || !m_mask || !m_check_bad || !m_table[0] || !m_table[1] || !m_table[2] ||
            !m_table[3])
            return false;
        memset(m_blank, 0xFF, kPageBytes);
        for (uint32_t i = 0; i < kPageBytes; i++) {
            m_expect[i] = 0x00FF;
            m_mask[i] = 0x00FF;
        }
        for (uint32_t at : kCheckAt)
            m_mask[at] = 0;
        return true;
    }

    // Socket s's table page in device form.
    void BuildTable(uint32_t s, bool mirror)
    {
        static const uint8_t kMain[4] = {0x42, 0x62, 0x74, 0x30};
        static const uint8_t kMirror[4] = {0x31, 0x74, 0x62, 0x42};
        uint8_t* page = m_table[s];
        memset(page, 0xFF, kPageBytes);
        memcpy(page + 512, mirror ? kMirror : kMain, 4);
        page[516] = 0x00;
        for (uint32_t b : BadBlocks(s)) {
            if (b >= m_dev_blocks)
                continue;
            uint32_t k = b / 4;
            uint8_t& byte = page[(k / 512) * kChunk + k % 512];
            byte = static_cast<uint8_t>(byte & ~(3u << (2 * (b % 4))));
        }
        for (uint32_t i = 0; i < 4; i++) {
            uint8_t ecc[9];
            ComputeNFC_ECC_IMX35(page, ecc, kChunk * i);
            memcpy(page + kChunk * i + 519, ecc, 9);
        }
    }

    uint8_t* m_blank;
    uint16_t* m_expect;
    uint16_t* m_mask;
    uint8_t* m_check_bad;
    uint8_t* m_table[4];
};

}   // namespace

BB_SCHEME(BBMgr_MPF_Uboot, BBMgr_MPF_Uboot, 184, "Multiple Partition Uboot");
