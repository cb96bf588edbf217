// "Mixed style Multiple Partition" (ID 203): writes nothing of its own.
//   area 0 (boot)   device blocks 0..7,  image blocks 0..3, at most 4 bad
//   area 1 (fs)     device blocks 8..end, image blocks 4 .. 4 + L - 1,
//                   L = "Phoenix FileSystem Partition Length"
// In each area the k-th good block holds the area's k-th image block; a
// socket with more bad blocks in an area than it may hold is refused. Image
// blocks from 4 + L on are not programmed.
#include <stdio.h>

#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_PhoenixSkipType : public SchemeClass<BBMgr_PhoenixSkipType, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_PhoenixSkipType: dtor\n";
    BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    // The base checks; then per socket the area counts and the maps.
    bool BadBlocksReadNotify() override;
    // The socket's map; an image block placed nowhere on an active socket
    // ends the operation with 40.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(device blocks, image blocks).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

private:
    enum { AREAS = 2 };
    uint32_t m_part_start[AREAS];
    uint32_t m_part_end[AREAS];
    uint32_t m_part_length[AREAS];
    uint32_t m_part_max_bad[AREAS];
    uint32_t m_part_bad_cnt[4][AREAS];
    SocketBlockMap m_block_map;
};

static const char* const kFile = "BBMgr_PhoenixSkipType.cpp";

enum {
    BOOT_BLOCKS = 8,         // device blocks of the boot area
    BOOT_IMAGE_BLOCKS = 4,   // image blocks it holds, and its bad-block allowance
    SMALL_SLACK = 20         // below this the file-system allowance is its slack
};

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS)
{
    for (int a = 0; a < AREAS; a++) {
        m_part_start[a] = 0;
        m_part_end[a] = 0;
        m_part_length[a] = 0;
        m_part_max_bad[a] = 0;
        for (int s = 0; s < 4; s++)
            m_part_bad_cnt[s][a] = 0;
    }
    dbgprintf("BBMgr_PhoenixSkipType: construct\n");
}

void BBMgr_PhoenixSkipType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    if (m_dev_blocks <= BOOT_BLOCKS) {
        Fail(EXC_SETUP, __LINE__, kFile, "Device does not contain the correct number of blocks for this method");
        return;
    }
    m_part_start[0] = 0;
    m_part_end[0] = BOOT_BLOCKS - 1;
    m_part_length[0] = BOOT_IMAGE_BLOCKS;
    m_part_max_bad[0] = BOOT_IMAGE_BLOCKS;
    m_part_start[1] = BOOT_BLOCKS;
    m_part_end[1] = m_dev_blocks - 1;
    // Unsigned: a maximum that leaves no room gives an empty default.
    m_part_length[1] = m_dev_blocks > BOOT_BLOCKS + m_blk_bad_max ? m_dev_blocks - m_blk_bad_max - BOOT_BLOCKS : 0;
    m_part_max_bad[1] = m_blk_bad_max;

    uint32_t fs_blocks = m_part_end[1] - m_part_start[1] + 1;
    m_part_length[1] = SettingGet("Phoenix FileSystem Partition Length", m_part_length[1], 0, fs_blocks);
    if (m_part_length[1] > fs_blocks)
        return;
    uint32_t slack = fs_blocks - m_part_length[1];
    if (slack < SMALL_SLACK)
        m_part_max_bad[1] = slack;
    // An allowance past the slack would let the area's last image blocks
    // run past the device.
    if (m_part_max_bad[1] > slack)
        m_part_max_bad[1] = slack;

    uint32_t last = m_part_length[1] + BOOT_IMAGE_BLOCKS;   // first image block not programmed
    if (last > m_dev_blocks)
        last = m_dev_blocks;
    SelectBlocks(SELECT_PROGRAM, 0, last, true, false);
    SelectBlocks(SELECT_PROGRAM, last, m_dev_blocks, false);

    m_block_map.Take(m_api_p, m_dev_blocks);
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                            "remapping function under 16bit mode.\n");
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    static const uint32_t kFirstImage[AREAS] = {0, BOOT_IMAGE_BLOCKS};
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        m_block_map.Clear(s);
        BadBlockList bad = BadBlocks(s);
        for (uint32_t a = 0; a < AREAS; a++) {
            uint32_t count = BadCountIn(s, m_part_start[a], static_cast<uint64_t>(m_part_end[a]) + 1);
            m_part_bad_cnt[s][a] = count;
            if (count > m_part_max_bad[a]) {
                char text[64];
                snprintf(text, sizeof(text), "Not enough blocks in partition %u on skt %u \n", a,
                         HostSocketOf(s));
                // The socket is reported; its map is built all the same.
                RefuseSocket(s, text);
            }
            uint32_t img = kFirstImage[a];
            uint32_t pos = 0;
            for (uint32_t d = m_part_start[a]; d <= m_part_end[a] && img <= m_part_end[a]; d++) {
                while (pos < bad.Count() && bad[pos] < d)
                    pos++;
                if (pos < bad.Count() && bad[pos] == d)
                    continue;
                m_block_map.Set(s, img, d);
                img++;
            }
        }
    }
    return false;
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    uint16_t active = ActiveSockets();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = m_block_map.Get(s, img_block);
        if (dev_block[s] >= m_dev_blocks && (active & (1u << s))) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
    }
}

uint32_t BBMgr_PhoenixSkipType::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

uint32_t BBMgr_PhoenixSkipType::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_SCHEME(BBMgr_PhoenixSkipType, BBMgr_PhoenixSkipType, 203, "Mixed style Multiple Partition");
