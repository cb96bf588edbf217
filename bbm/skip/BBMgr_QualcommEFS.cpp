// "Qualcomm MSM6100 EFS style": writes nothing of its own. Per socket:
//   image blocks 0 .. code-1            skip bad blocks from device block 0
//   image blocks code .. EFS image-1    the gap: not programmed, placed nowhere
//   image blocks from the EFS image on  skip bad blocks from the device FS start
// code = "EFS: Boot/Code Partition Size" (900), EFS image = "EFS: Image Start
// block" (1023), device FS start = "EFS: Device Start block" (1023). The
// blocks between the code and the device FS start are the code's padding: a
// socket with more bad blocks up to the FS start than padding, or a bad FS
// start block, is refused.
#include "BBMgr_QualcommEFS.h"

#include <stdio.h>

static const char* const kFile = "BBMgr_QualcommEFS.cpp";



void BBMgr_QualcommEFS::Initialize()
{
    BadBlockMgr::Initialize();
    m_efs_dev_start = SettingGet(m_sf_dev_start_name, m_efs_dev_start);
    m_efs_img_start = SettingGet(m_sf_img_start_name, m_efs_img_start);
    m_code_size = SettingGet(m_sf_code_size_name, m_code_size);
    if (m_efs_img_start > m_efs_dev_start) {
        Fail(EXC_SETUP, __LINE__, kFile, "Device FS start is less than the Image FS start.");
        return;
    }
    // Settings the device cannot hold are refused before anything is placed.
    if (m_efs_dev_start >= m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"EFS: Device Start block\"");
        return;
    }
    if (m_code_size > m_efs_dev_start) {
        Fail(EXC_SETUP, __LINE__, kFile, "Invalid setting for \"EFS: Boot/Code Partition Size\"");
        return;
    }
    uint32_t efs_first = m_code_size > m_efs_img_start ? m_code_size : m_efs_img_start;
    uint32_t n = NumBlocksProgGet();
    uint32_t efs_blocks = n > efs_first ? n - efs_first : 0;
    if (static_cast<uint64_t>(m_efs_dev_start) + efs_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "The EFS image does not fit the device from \"EFS: Device Start block\"");
        return;
    }
    m_padding_blocks = m_efs_dev_start - m_code_size;
    m_block_map.Take(m_api_p, m_dev_blocks);
    SelectBlocks(SELECT_PROGRAM, m_code_size, m_efs_img_start, false);
}

void BBMgr_QualcommEFS::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        dev_block[s] = m_block_map.Get(s, img_block);
}

uint32_t BBMgr_QualcommEFS::BadUpToFsStart(uint32_t s) const
{
    return BadCountIn(s, 0, static_cast<uint64_t>(m_efs_dev_start) + 1);
}

bool BBMgr_QualcommEFS::PaddingRefused(uint32_t s, char* text, size_t size)
{
    uint32_t n = HostSocketOf(s);
    if (IsListed(s, m_efs_dev_start)) {
        snprintf(text, size, "Device FS Start block is bad on DUT %u.", n);
        return true;
    }
    if (BadUpToFsStart(s) > m_padding_blocks) {
        snprintf(text, size,
                 "There are too many bad blocks before the FS start on the device need:%u blocks of padding on "
                 "DUT%u \n",
                 m_padding_blocks, n);
        return true;
    }
    return false;
}

bool BBMgr_QualcommEFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        char text[160];
        if (PaddingRefused(s, text, sizeof(text)) && RefuseSocket(s, text))
            stop = true;
    }
    if (!stop)
        MapBlocks();
    return stop;
}

void BBMgr_QualcommEFS::MapGap(uint32_t s, uint32_t&, uint32_t&)
{
    for (uint32_t k = m_code_size; k < m_efs_img_start; k++)
        m_block_map.Set(s, k, SocketBlockMap::UNMAPPED);
}

void BBMgr_QualcommEFS::MapBlocks()
{
    uint32_t n = NumBlocksProgGet();
    uint16_t active = ActiveSockets();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        BadBlockList bad = BadBlocks(s);
        m_block_map.Clear(s);
        uint32_t d = 0;
        uint32_t pos = 0;
        for (uint32_t k = 0; k < m_code_size; k++) {
            while (pos < bad.Count() && bad[pos] == d) {
                d++;
                pos++;
            }
            m_block_map.Set(s, k, d);
            d++;
        }
        MapGap(s, d, pos);
        d = m_efs_dev_start;
        uint32_t k = m_code_size > m_efs_img_start ? m_code_size : m_efs_img_start;
        for (; k < n; k++) {
            // Entries below the device block the code area did not reach
            // are passed over.
            while (pos < bad.Count() && bad[pos] < d)
                pos++;
            while (pos < bad.Count() && bad[pos] == d) {
                d++;
                pos++;
            }
            if (d >= m_dev_blocks) {
                // The socket's good blocks cannot hold the EFS image: it is
                // refused on its own and never addressed past the device.
                if ((active & (1u << s)) && !IsRefused(s))
                    RefuseSocketFor(s, "Not enough good blocks for the image");
                break;
            }
            m_block_map.Set(s, k, d);
            d++;
        }
    }
    // The selections the gaps made.
    m_api_p->BlockSelectCommit();
}

BB_SCHEME(BBMgr_QualcommEFS, BBMgr_QualcommEFS, 9, "Qualcomm MSM6100 EFS style");
