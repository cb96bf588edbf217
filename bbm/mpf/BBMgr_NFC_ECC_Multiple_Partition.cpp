// "NFC MPF": "Generic Multiple Partition" with the bad blocks filled with
// zeros at the first program after power-up, and a mark map of its own,
// always offered: 8-bit entries 0 and 53 = 3, end at 54; 16-bit entries 0
// and 5 = 1, end at 6.
#include "BBMgr_GenericMPF.h"

#include "dbgcon.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_NFC_ECC_Multiple_Parition() override { m_nfc_marks.Release(m_api_p); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return BB_SCHEME_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition, p);
    }

    void Initialize() override;
    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return m_nfc_marks.Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_nfc_marks.Codes(); }

private:
    SpecialBBmarkMap m_nfc_marks;
};

static const char* _BBSchemeName = "NFC MPF";
static const char* _BBFileName = "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp";
static uint32_t _BBUniqueID = 129;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_NFC_ECC_Multiple_Parition::Construct;
BB_SCHEME_REGISTRATION(BBMgr_NFC_ECC_Multiple_Partition)

static const QmpPartitionTable::FixedMarks kMarks8 = {55, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {53, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

void BBMgr_NFC_ECC_Multiple_Parition::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    QmpPartitionTable::BuildFixedMarks(m_nfc_marks, m_api_p, m_dev_word_size, kMarks8, kMarks16);
}
