// "Qualcomm MSM6280 EFS style": the layout and placement of "Qualcomm
// MSM6100 EFS style"; a socket is refused when it lists more bad blocks,
// wherever they lie, than the padding between the code and the device FS
// start. A bad FS start block is skipped like any other.
#include "BBMgr_Qualcomm6280EFS.h"

#include <stdio.h>

#include "dbgcon.h"

static const char* _BBSchemeName = "Qualcomm MSM6280 EFS style";
static const char* _BBFileName = "..\\BBMgr_Qualcomm6280EFS.cpp";
static uint32_t _BBUniqueID = 56;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Qualcomm6280EFS::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Qualcomm6280EFS)

BBMgr_Qualcomm6280EFS::BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm6280EFS::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm6280EFS, p);
}

bool BBMgr_Qualcomm6280EFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    if (m_BBListed[s] <= m_padding_blocks)
        return false;
    snprintf(text, size, "Reserved block array too small, need:%u blocks on DUT%u \n", m_BBListed[s],
             SocketNumChange(s + 1));
    return true;
}
