// "TI X-Loader and FFX3.0": two loader images and a FlashFX 3.0 partition.
//   blocks 0 .. S1-1       leading area: image block t on the t-th good block
//                          from 0 (it must stay below S1)
//   blocks S1 .. S2-1      loader 1: image blocks S1 .. S1+L1-1 on the good
//                          blocks from S1, then padding (never programmed)
//   blocks S2 .. F-1       loader 2: image blocks S2 .. S2+L2-1 from S2, then
//                          padding
//   blocks F .. D-1        FlashFX: image block b on block b or its
//                          replacement; header pair (Ffx3Header.h) near D-1
// Settings S1 0, S2 53, F 165, L1 52, L2 56; R = the most bad blocks per
// socket. Header fields: user blocks (D-F) - RF, block size MW * pages cut to
// 16 bits, reserve RF = 3 (D-F) / 128. The map is walked from the top as in
// "FlashFX Pro 3.0 with MarvelECC", over the bad blocks F <= b < D-R only;
// a replacement entry holds b - F with odd parity in bit 31.
#include <stdio.h>

#include "ffs/Ffx3Header.h"

static const char* const kFile = "BBMgr_TI_XL_FFX3.cpp";

class BBMgr_TI_XL_FFX3 : public SchemeClass<BBMgr_TI_XL_FFX3, Ffx3Scheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_TI_XL_FFX3: dtor\n";

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    virtual bool BMPBufferGenerate();
    void MapBlocks();

private:
    static uint32_t ReplacesValue(uint32_t b, uint32_t fs_start) { return Ffx3OddParity(b - fs_start, 31); }
    // The good block with `nth` good blocks before it, counted from `from`
    // on socket s.
    uint32_t NthGood(uint32_t s, uint32_t from, uint32_t nth) const;
    bool RefusePadding(uint32_t s, const char* image, uint32_t pad);

    SocketBlockMap m_area_map;
    uint32_t m_pad1 = 0;
    uint32_t m_pad2 = 0;
    uint32_t m_img1_start = 0;
    uint32_t m_img2_start = 0;
    uint32_t m_fs_start = 0;
    uint32_t m_img1_size = 0;
    uint32_t m_img2_size = 0;
    uint32_t m_last_block = 0;
};

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    m_img1_start = SettingGet("TI Parition: 1st Image Start Block", 0);
    m_img2_start = SettingGet("TI Partition: 2nd Image Start Block", 53);
    m_fs_start = SettingGet("TI Partition: FS Image Start Block", 165);
    m_img1_size = SettingGet("TI Partition: 1st Image Code Size (blocks)", 52);
    m_img2_size = SettingGet("TI Partition: 2nd Image Code Size (blocks)", 56);
    char text[80];
    snprintf(text, sizeof(text), "1st ptn, start at blk #%u, total #%u blks\n", m_img1_start, m_img1_size);
    m_api_p->EvtLogPost(text);
    snprintf(text, sizeof(text), "2nd ptn, start at blk #%u, total #%u blks\n", m_img2_start, m_img2_size);
    m_api_p->EvtLogPost(text);
    snprintf(text, sizeof(text), "FFX ptn, start at blk #%u\n", m_fs_start);
    m_api_p->EvtLogPost(text);
    if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start))
        Fail(EXC_SETUP, __LINE__, kFile, "Image 1 followed by 2 then File System");
    // A loader larger than its area would give negative padding.
    if (m_img1_size > m_img2_start - m_img1_start)
        Fail(EXC_SETUP, __LINE__, kFile, "Image 1 is larger than its partition");
    if (m_img2_size > m_fs_start - m_img2_start)
        Fail(EXC_SETUP, __LINE__, kFile, "Image 2 is larger than its partition");
    // The reserve and the header pair must lie inside the FlashFX partition,
    // and the header image blocks after its first block.
    if (static_cast<uint64_t>(m_fs_start) + m_blk_bad_max + 2 > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "File System partition too small for the reserved blocks");
    if (m_img_blocks < m_blk_bad_max || m_img_blocks - m_blk_bad_max < m_fs_start)
        Fail(EXC_SETUP, __LINE__, kFile, "Image ends before the File System partition");
    m_pad1 = m_img2_start - m_img1_start - m_img1_size;
    m_pad2 = m_fs_start - m_img2_start - m_img2_size;
    m_last_block = m_dev_blocks - 1;
    m_area_map.Take(m_api_p, m_dev_blocks);
    SelectBlocks(SELECT_PROGRAM, m_img1_start + m_img1_size, m_img2_start, false, false);
    SelectBlocks(SELECT_PROGRAM, m_img2_start + m_img2_size, m_fs_start, false, false);
    Ffx3SetUp(m_blk_bad_max, false);
}

uint32_t BBMgr_TI_XL_FFX3::NthGood(uint32_t s, uint32_t from, uint32_t nth) const
{
    uint32_t b = from;
    uint32_t good = 0;
    while (b < m_dev_blocks) {
        if (!IsListed(s, b)) {
            if (good == nth)
                return b;
            good++;
        }
        b++;
    }
    return m_dev_blocks;
}

void BBMgr_TI_XL_FFX3::MapBlocks()
{
    for (uint32_t s = 0; s < 4; s++) {
        m_area_map.Clear(s);
        for (uint32_t t = 0; t < m_fs_start; t++) {
            uint32_t d = t;
            if (IsRefused(s))
                d = t;
            else if (t < m_img1_start)
                d = NthGood(s, 0, t);
            else if (t < m_img1_start + m_img1_size)
                d = NthGood(s, m_img1_start, t - m_img1_start);
            else if (t < m_img2_start)
                d = 0;
            else if (t < m_img2_start + m_img2_size)
                d = NthGood(s, m_img2_start, t - m_img2_start);
            else
                d = 0;
            m_area_map.Set(s, t, d);
        }
    }
}

bool BBMgr_TI_XL_FFX3::RefusePadding(uint32_t s, const char* image, uint32_t pad)
{
    char text[120];
    snprintf(text, sizeof(text),
             "There are too many bad blocks in %s on the device need:%u blocks of padding on DUT%u \n", image, pad,
             SocketNumChange(s + 1));
    return RefuseSocket(s, text);
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < 4 && !stop; s++) {
        if (IsRefused(s))
            continue;
        uint32_t n = BadBlocks(s).Count();
        char text[96];
        if (n > m_blk_bad_max) {
            snprintf(text, sizeof(text), "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n", n,
                     SocketNumChange(s + 1), m_blk_bad_max);
            stop = RefuseSocket(s, text);
            continue;
        }
        uint32_t k1 = BadCountIn(s, 0, m_img2_start);
        uint32_t k2 = BadCountIn(s, m_img2_start, m_fs_start);
        if (k1 > m_pad1) {
            stop = RefusePadding(s, "Image 1", m_pad1);
        } else if (k2 > m_pad2) {
            stop = RefusePadding(s, "Image 2", m_pad2);
        } else if (m_img1_start > 0 && NthGood(s, 0, m_img1_start - 1) >= m_img1_start) {
            // The leading blocks would skip onto loader 1's first block.
            snprintf(text, sizeof(text), "There are too many bad blocks before Image 1 on DUT%u \n",
                     SocketNumChange(s + 1));
            stop = RefuseSocket(s, text);
        }
    }
    if (stop)
        return true;
    MapBlocks();
    return BMPBufferGenerate();
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block >= m_fs_start) {
        Ffx3Scheme::BlockNumTranslate(img_block, dev_block);
        return;
    }
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t d = m_area_map.Get(s, img_block);
        dev_block[s] = d == SocketBlockMap::UNMAPPED ? img_block : d;
    }
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate()
{
    Ffx3MapBuffer map(m_api_p, MapEntries());
    if (map.Words() == nullptr) {
        Fail(EXC_SETUP, __LINE__, kFile, "Malloc is not successful.");
        return true;
    }
    const uint32_t fs_blocks = m_dev_blocks - m_fs_start;
    const uint32_t rf = 3 * fs_blocks / 128;
    Ffx3Fields f;
    f.user_blocks = fs_blocks - rf;
    f.block_size = (m_main_words * m_pages_per_blk) & 0xFFFFu;
    f.reserve = rf;
    uint32_t* m = map.Words();
    return Ffx3BuildHeaders(
        f, m, [&](uint32_t s) { return Ffx3WalkFromTop(s, m, m_fs_start, ReplacesValue); }, [](uint32_t) {});
}

BB_SCHEME(BBMgr_TI_XL_FFX3, BBMgr_TI_XL_FFX3, 141, "TI X-Loader and FFX3.0");
