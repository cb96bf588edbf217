// "QMP with Special BB Mark": "Qualcomm Multiple Partition style" on parts
// whose bad-block mark lies in the main area. The power-up scan reads pages
// "BBM location Page within Block" (default 0) onward, "BBM location Pages"
// of them (default 2), and compares "BBM bytes in Main Area" bytes (default
// one bus word) at bus word "BBM location in Main Area" (default 0) with the
// erased value: a block is bad on a socket where any of them differs on any
// of these pages. Placement, selection, reports and the mark map are the
// core's.
#include <new>
#include <stdio.h>
#include <string.h>

#include "BBMgr_QualcommMPF.h"
#include "dbgcon.h"

static const char* const kFile = "BBMgr_QMPwithSpecialBBM.cpp";

class BBMgr_QMP_spBBM : public SchemeClass<BBMgr_QMP_spBBM, BBMgr_QualcommMPF> {
public:
    static constexpr const char* kDtorText = "BBMgr_QMP_spBBM Destruct()\n";
    BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS),
          m_BBTable(0),
          m_bbm_page(0),
          m_bbm_pages(2),
          m_bbm_main_offset(0),
          m_bbm_main_bytes(0)
    {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    ~BBMgr_QMP_spBBM() override
    {
        delete[] m_BBTable;
        m_BBTable = 0;
    }

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* expect, uint16_t* mask) override;
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* data) override;
    int BB_MarkGetNumPages(int) override { return m_bbm_pages; }
    int BB_GetBadBlockInfo(uint8_t* info) override;

private:
    // Main-area entries of the mark: bytes on an 8-bit part, words on 16.
    uint32_t MarkEntries() const { return m_dev_word_size == 1 ? m_bbm_main_bytes : (m_bbm_main_bytes + 1u) / 2u; }
    bool WidthKnown() const;
    void ReadOptional(const char* name, uint16_t& value, uint32_t limit, bool inclusive);

    uint8_t* m_BBTable;   // per device block, bit s: bad on socket s
    uint16_t m_bbm_page;
    uint16_t m_bbm_pages;
    uint16_t m_bbm_main_offset;   // bus words
    uint16_t m_bbm_main_bytes;
};

void BBMgr_QMP_spBBM::ReadOptional(const char* name, uint16_t& value, uint32_t limit, bool inclusive)
{
    uint32_t v = 0;
    if (!m_api_p->SFValueGet(name, &v))
        return;
    // Out of range: the default stays (the event log shows what is in force).
    if (inclusive ? v <= limit : v < limit)
        value = static_cast<uint16_t>(v);
}

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable == 0) {
        m_BBTable = new (std::nothrow) uint8_t[m_dev_blocks ? m_dev_blocks : 1];
        if (m_BBTable == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Not Enough Available Memory., NULL == m_BBTable\n");
            return;
        }
        memset(m_BBTable, 0, m_dev_blocks);
    }
    m_bbm_page = 0;
    m_bbm_pages = 2;
    m_bbm_main_offset = 0;
    m_bbm_main_bytes = static_cast<uint16_t>(m_dev_word_size);
    ReadOptional("BBM location Page within Block", m_bbm_page, m_pages_per_blk, false);
    ReadOptional("BBM location Pages", m_bbm_pages, m_pages_per_blk - m_bbm_page, true);
    ReadOptional("BBM location in Main Area", m_bbm_main_offset, m_main_words, false);
    ReadOptional("BBM bytes in Main Area", m_bbm_main_bytes, (m_main_words - m_bbm_main_offset) * m_dev_word_size,
                 true);
    char line[160];
    m_api_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
    snprintf(line, sizeof(line),
             "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
             static_cast<int>(m_bbm_main_offset), static_cast<int>(m_bbm_main_bytes));
    m_api_p->EvtLogPost(line);
    snprintf(line, sizeof(line), "In page #%d to #%d, (0 based) of each block\n", static_cast<int>(m_bbm_page),
             static_cast<int>(m_bbm_page) + static_cast<int>(m_bbm_pages) - 1);
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("----------------------------------------------\n");
}

bool BBMgr_QMP_spBBM::WidthKnown() const
{
    if (m_dev_word_size == 1 || m_dev_word_size == 2)
        return true;
    m_api_p->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
    return false;
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    if (m_BBTable)
        memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, uint16_t* expect, uint16_t* mask)
{
    page = index + m_bbm_page;
    if (!WidthKnown())
        return 1;
    // Every main-area entry erased and left out of the compare, but the mark.
    for (uint32_t w = 0; w < m_main_words; w++) {
        expect[w] = 0xFFFF;
        mask[w] = 0xFFFF;
    }
    if (m_dev_word_size == 1) {
        for (uint32_t i = 0; i < m_bbm_main_bytes; i++)
            mask[m_bbm_main_offset + i] = 0xFF00;
    } else {
        for (uint32_t i = 0; i < m_bbm_main_bytes; i += 2)
            mask[m_bbm_main_offset + i / 2] = i + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00;
    }
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, uint16_t* data)
{
    if (!WidthKnown())
        return 0;
    uint16_t bits = 0;
    const uint32_t n = MarkEntries();
    for (uint32_t i = 0; i < n; i++)
        bits = static_cast<uint16_t>(bits | data[m_bbm_main_offset + i]);
    bits &= 0x0F;
    if (m_BBTable && block >= 0 && static_cast<uint32_t>(block) < m_dev_blocks)
        m_BBTable[block] = static_cast<uint8_t>(m_BBTable[block] | bits);
    return bits;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(uint8_t* info)
{
    if (m_BBTable == 0)
        return 0;
    memcpy(info, m_BBTable, m_dev_blocks);
    return 1;
}

// The registry names this scheme's file after its display name.
BB_SCHEME_FILED(BBMgr_QMP_spBBM, BBMgr_QMP_spBBM, 219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp");
