// "EMP File System for SDKR2A": writes nothing of its own; places as "Skip
// Bad Blocks". Its mark map, 9 entries: 3, 3, 0, 0, 0, 3, end: a block is
// bad only when spare values 0, 1 and 5 (low bytes) are all marked. Block 0
// (the MBBS block) and block 1 (the IFBS block) must be good.
#include <stdio.h>

#include "BBmarkMap.h"
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_EMP_SDKR2A : public SchemeClass<BBMgr_EMP_SDKR2A, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_EMP_SDKR2A:\tdtor\n";

    void Initialize() override;
    // The base checks, then a bad block 0 or 1 refuses the socket.
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    SpecialBBmarkMap m_mark_map;
};

static const char* const kFile = "BBMgr_EMP_SDKR2A.cpp";

enum { MARK_MAP_ENTRIES = 9 };

static const uint16_t kMarkCodes[] = {BBMARK_CODE_LOBYTE_AND, BBMARK_CODE_LOBYTE_AND, BBMARK_CODE_SKIP,
                                      BBMARK_CODE_SKIP,       BBMARK_CODE_SKIP,       BBMARK_CODE_LOBYTE_AND,
                                      BBMARK_CODE_END};

void BBMgr_EMP_SDKR2A::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mark_map.Exists())
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Fail(EXC_SETUP, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
        return;
    }
    m_mark_map.Create(m_api_p, MARK_MAP_ENTRIES);
    for (uint32_t i = 0; i < sizeof(kMarkCodes) / sizeof(kMarkCodes[0]); i++)
        m_mark_map.Set(i, kMarkCodes[i]);
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        for (uint32_t b : BadBlocks(s)) {
            if (b > 1)
                break;
            char text[48];
            snprintf(text, sizeof(text), b == 0 ? "\tMBBS block of DUT%u\tis bad\n" : "\tIFBS block of DUT%u\tis bad\n",
                     s + 1);
            if (RefuseSocket(s, text, 0))
                stop = true;
        }
    }
    return stop;
}

int BBMgr_EMP_SDKR2A::HasSpecialBBmark() { return m_mark_map.Exists() ? 1 : 0; }

uint16_t* BBMgr_EMP_SDKR2A::GetSpecialBBmark() { return m_mark_map.Codes(); }

BB_SCHEME(BBMgr_EMP_SDKR2A, BBMgr_EMP_SDKR2A, 146, "EMP File System for SDKR2A");
