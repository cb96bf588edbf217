// "Skip ECC BL": the sixteen-partition skip of "QMP Partition 1 Start" ..
// "QMP Partition 16 Length" (image block Start + j on the partition's j-th
// good block, only the data ranges programmed, short sockets "... on SKT
// %d"), with a boot-loader table on page 0 of block 0, per socket (M main
// bytes, at least 2048; bytes not named are 0xFF; the image's spare area of
// this page is not programmed):
//
//   0 .. 7, 40 .. M - 1   the image's page 0 of block 0, main area
//   8 .. 39               the device blocks of image blocks 1 .. 32, one byte
//                         each, 0xFF for a block in no partition
//   M + 4j .. M + 4j + 2  SmartMedia ECC of main bytes 256j .. 256j + 255
//                         (j = 0 .. 7): NOT(LP7..LP0), NOT(LP15..LP8), the
//                         column byte; M + 4j + 3 stays 0xFF
//
// A socket that would need a device block above 254 in the table is refused.
// No mark map is offered.
#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "dbgcon.h"
#include "mpf/QmpSkip.h"

static const char* const kFile = "BBMgr_Skip_ECC_BL.cpp";

class BBMgr_Skip_ECC_BL : public QmpSkip<BBMgr_Skip_ECC_BL, QmpPartitionTable::TEXT_DUT, false> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_ECC_BL: dtor\n";
    using QmpSkip::QmpSkip;

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    enum {
        TABLE_ENTRIES = 33,   // image blocks 1 .. 33
        PAGE_ENTRIES = 32,    // those on the page: image blocks 1 .. 32
        TABLE_AT = 8,
        CHUNK = 256,
        CHUNKS = 8,
        NO_BLOCK = 0xFF,
        MIN_MAIN_BYTES = CHUNK * CHUNKS
    };
    SocketPages m_bl_table;   // 34 bytes a socket: the device block of image block i + 1
    SocketPages m_bl_page;    // page 0 of block 0 for the socket
};

void BBMgr_Skip_ECC_BL::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes < MIN_MAIN_BYTES || m_spare_sz_bytes < 4u * CHUNKS) {
        Fail(EXC_SETUP, __LINE__, kFile, "The boot-loader page needs 2048 main and 32 spare bytes.");
        return;
    }
    m_qmp.SetUpGapSkip(true);
    m_qmp.BuildSpareMarkMap();
    m_bl_table.Take(m_api_p, SocketPages::FROM_HOST, TABLE_ENTRIES + 1, 0xFF);
    m_bl_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes + 100, 0xFF);
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = m_qmp.MapSkip(QmpPartitionTable::TEXT_SKT, 0);
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* table = m_bl_table.Page(s);
        if (table == 0)
            continue;
        bool fits = true;
        for (uint32_t i = 0; i < TABLE_ENTRIES; i++) {
            uint32_t dev = 0;
            uint32_t d[MAX_SOCKET_NUM];
            m_qmp.Translate(i + 1, d);
            dev = d[s];
            // 0xFF says "no partition": a device block from 255 on has no entry.
            if (dev >= m_dev_blocks) {
                table[i] = NO_BLOCK;
                continue;
            }
            if (dev >= NO_BLOCK && i < PAGE_ENTRIES)
                fits = false;
            table[i] = static_cast<uint8_t>(dev);
        }
        if (!fits && !stop && (active & (1u << s)) != 0) {
            char line[80];
            snprintf(line, sizeof(line), "Boot-loader table needs a block above 254 on SKT %d \n",
                     static_cast<int>(SocketNumChange(s + 1)));
            if (RefuseSocket(s, line))
                stop = true;
        }
    }
    return stop;
}

void BBMgr_Skip_ECC_BL::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    m_qmp.PageData(block, page, mode, data, win);
    if (block != 0 || page != 0)
        return;
    const uint8_t* image = 0;
    for (int s = 0; s < MAX_SOCKET_NUM && image == 0; s++)
        image = data[s];
    mode = DATA_MODE_PER_SOCKET;
    const uint32_t main = m_mainarea_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* p = m_bl_page.Page(s);
        if (data[s] == 0 || p == 0 || image == 0) {
            data[s] = 0;
            continue;
        }
        memset(p, 0xFF, m_page_sz_bytes);
        memcpy(p, image, main);
        memcpy(p + TABLE_AT, m_bl_table.Page(s), PAGE_ENTRIES);
        for (uint32_t j = 0; j < CHUNKS; j++) {
            uint8_t out1 = 0, out2 = 0, out3 = 0;
            SmartMediaEcc21(p + CHUNK * j, &out1, &out2, &out3);
            p[main + 4 * j] = out2;
            p[main + 4 * j + 1] = out1;
            p[main + 4 * j + 2] = out3;
        }
        data[s] = p;
    }
}

BB_SCHEME(BBMgr_Skip_ECC_BL, BBMgr_Skip_ECC_BL, 261, "Skip ECC BL");
