// "EMP File System for SDKR2A": writes nothing of its own; places as "Skip
// Bad Blocks". Its mark map, 9 entries: 3, 3, 0, 0, 0, 3, end: a block is
// bad only when spare values 0, 1 and 5 (low bytes) are all marked. Block 0
// (the MBBS block) and block 1 (the IFBS block) must be good.
#include "BBMgr_EMP_SDKR2A.h"

#include <stdio.h>

#include "dbgcon.h"

static const char* const kFile = "BBMgr_EMP_SDKR2A.cpp";

static const char* _BBSchemeName = "EMP File System for SDKR2A";
static const char* _BBFileName = "..\\BBMgr_EMP_SDKR2A.cpp";
static uint32_t _BBUniqueID = 146;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_EMP_SDKR2A::Construct;
BB_SCHEME_REGISTRATION(BBMgr_EMP_SDKR2A)

enum { MARK_MAP_ENTRIES = 9 };

static const uint16_t kMarkCodes[] = {BBMARK_CODE_LOBYTE_AND, BBMARK_CODE_LOBYTE_AND, BBMARK_CODE_SKIP,
                                      BBMARK_CODE_SKIP,       BBMARK_CODE_SKIP,       BBMARK_CODE_LOBYTE_AND,
                                      BBMARK_CODE_END};

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A()
{
    dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
    m_mark_map.Release(m_api_p);
}

BadBlockMgr* BBMgr_EMP_SDKR2A::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_EMP_SDKR2A, p); }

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
        for (uint32_t i = 0; i < m_BBListed[s] && i < m_list_entries; i++) {
            uint32_t b = m_BBList[s][i].block;
            if (b > 1)
                continue;
            char text[48];
            snprintf(text, sizeof(text), b == 0 ? "\tMBBS block of DUT%u\tis bad\n" : "\tIFBS block of DUT%u\tis bad\n",
                     s + 1);
            m_api_p->EvtLogPost(text);
            if (!m_api_p->SocketFailReport(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 0))
                stop = true;
        }
    }
    return stop;
}

int BBMgr_EMP_SDKR2A::HasSpecialBBmark() { return m_mark_map.Exists() ? 1 : 0; }

uint16_t* BBMgr_EMP_SDKR2A::GetSpecialBBmark() { return m_mark_map.Codes(); }
