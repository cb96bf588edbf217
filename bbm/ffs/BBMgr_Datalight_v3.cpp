// "Datalight FlashFX Pro 3.0": the user area is device blocks 0 .. D-R-1,
// image block b on block b or, when b is bad, on a good reserved block; the
// reserve is the top R = D * 24 / 1024 blocks. The header pair (layout in
// Ffx3Header.h) goes to the first two adjacent good blocks from D-1 down,
// image blocks H = I-R and H+1. Header fields: user blocks D-R, the block
// size code of MB * pages, R. Map: bad reserved blocks 7FFFFFFE, the pair
// 7FFFFFFF, the replacement of user block b 80000000 + b, replacements
// taken downwards from D-1 past every used entry. On a 16-bit part a block
// is bad only when the low bytes of spare words 0 and 2 are both marked.
#include "ffs/BBMgr_Datalight_v3.h"

#include <stdio.h>

static const char* const kFile = "BBMgr_Datalight_v3.cpp";

void BBMgrDatalight_v3::Initialize()
{
    uint32_t reserve = static_cast<uint32_t>(static_cast<uint64_t>(m_dev_blocks) * 24 / 1024);
    m_blk_bad_max = reserve;
    BadBlockMgr::Initialize();
    Ffx3SetUp(reserve, true);
}

bool BBMgrDatalight_v3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

uint32_t BBMgrDatalight_v3::BlockMapGenerate(int socket, uint32_t* map, bool from_top)
{
    const uint32_t s = static_cast<uint32_t>(socket);
    const uint32_t n_map = MapEntries();
    const uint32_t top = m_dev_blocks - 1;
    for (uint32_t k = 0; k < n_map; k++)
        map[k] = FFX3_FREE;
    BadBlockList bad = BadBlocks(s);
    for (uint32_t i = bad.Count(); i-- > 0;) {
        uint32_t b = bad[i];
        if (b < m_rba_start)
            break;
        uint32_t k = top - b;
        if (k < n_map)
            map[k] = FFX3_BAD;
        char text[64];
        snprintf(text, sizeof(text), "RBA area bad blocks - Skt:%X Index:%X", s, k);
        m_api_p->EvtLogPost(text);
    }
    uint32_t result = 0;
    for (uint32_t k = 0; k + 2 < m_rba_size && k + 1 < n_map; k++) {
        if (map[k] == FFX3_FREE && map[k + 1] == FFX3_FREE) {
            map[k] = FFX3_HEADER;
            map[k + 1] = FFX3_HEADER;
            result = top - k;
            break;
        }
    }
    // No two adjacent good blocks in the top R - 1: no place for the pair.
    if (result == 0)
        return 0;
    int64_t cand = from_top ? top : static_cast<int64_t>(result) - 2;
    for (uint32_t b : bad) {
        if (b >= m_rba_start)
            break;
        while (cand >= static_cast<int64_t>(m_rba_start) && top - cand < n_map && map[top - cand] != FFX3_FREE)
            cand--;
        if (cand >= static_cast<int64_t>(m_rba_start) && top - cand >= n_map)
            return 0;   // a reserved block the map cannot describe
        if (cand < static_cast<int64_t>(m_rba_start)) {
            Fail(EXC_SETUP, __LINE__, kFile, "BlockMapGenerate found too many blocks!\n");
            return 0;
        }
        SetReplacement(s, b, static_cast<uint32_t>(cand));
        map[top - cand] = FFX3_REPLACES + b;
        cand--;
    }
    return result;
}

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    Ffx3MapBuffer map(m_api_p, MapEntries());
    if (map.Words() == nullptr) {
        Fail(EXC_SETUP, __LINE__, kFile, "Malloc is not successful.");
        return true;
    }
    const Ffx3Fields f = Ffx3ReserveFields();
    uint32_t* m = map.Words();
    return Ffx3BuildHeaders(
        f, m,
        [&](uint32_t s) {
            uint32_t top = BlockMapGenerate(static_cast<int>(s), m, true);
            if (top == 0)
                return false;
            m_bmp_phy_block[s] = top - 1;
            return true;
        },
        [](uint32_t) {});
}

BB_SCHEME(BBMgr_Datalight_v3, BBMgrDatalight_v3, 76, "Datalight FlashFX Pro 3.0");
