// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style", with
// the gap's image blocks placed behind the code on the good blocks below the
// device FS start; a gap block that would reach it is placed nowhere and
// taken out of erasing. No test of the FS start block itself: it counts in
// the padding test like any bad block up to the FS start.
#include "BBMgr_QualcommSkipEFS.h"

#include <stdio.h>

#include "dbgcon.h"

static const char* _BBSchemeName = "Qualcomm MSM EFS Skip";
static const char* _BBFileName = "..\\BBMgr_QualcommSkipEFS.cpp";
static uint32_t _BBUniqueID = 43;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_QualcommSkipEFS::Construct;
BB_SCHEME_REGISTRATION(BBMgr_QualcommSkipEFS)

BBMgr_QualcommSkipEFS::BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS) {}

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

BadBlockMgr* BBMgr_QualcommSkipEFS::Construct(BB_SCHEME_PARAMS* p)
{
    return BB_SCHEME_CONSTRUCT(BBMgr_QualcommSkipEFS, p);
}

bool BBMgr_QualcommSkipEFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    if (BadUpToFsStart(s) <= m_padding_blocks)
        return false;
    snprintf(text, size,
             "There are too many bad blocks before the FS start on the device need:%u blocks of padding on DUT%u \n",
             m_padding_blocks, SocketNumChange(s + 1));
    return true;
}

void BBMgr_QualcommSkipEFS::MapGap(uint32_t s, uint32_t& d, uint32_t& pos)
{
    const BadBlkTable* list = m_BBList[s];
    uint32_t listed = Listed(s);
    for (uint32_t k = m_code_size; k < m_efs_img_start; k++) {
        if (pos < listed && list[pos].block == d) {
            // At or above the FS start the list position stays: one step.
            do {
                if (d < m_efs_dev_start)
                    pos++;
                d++;
            } while (pos < listed && list[pos].block == d);
        }
        m_block_map.Set(s, k, d);
        if (d >= m_efs_dev_start) {
            m_api_p->BlockSelectSet(0, k, false);
            m_block_map.Set(s, k, SocketBlockMap::UNMAPPED);
        }
        d++;
    }
}
