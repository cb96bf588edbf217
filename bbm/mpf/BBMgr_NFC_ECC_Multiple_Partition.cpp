// "NFC MPF": "Generic Multiple Partition" with the bad blocks filled with
// zeros at the first program after power-up, and a mark map of its own,
// always offered: 8-bit entries 0 and 53 = 3, end at 54; 16-bit entries 0
// and 5 = 1, end at 6.
#include "BBMgr_GenericMPF.h"

#include "dbgcon.h"

class BBMgr_NFC_ECC_Multiple_Parition : public SchemeClass<BBMgr_NFC_ECC_Multiple_Parition, BBMgr_GenericMPF> {
public:
    static constexpr const char* kDtorText = nullptr;
    BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS) {}

    void Initialize() override;
    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return m_nfc_marks.Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return m_nfc_marks.Codes(); }

private:
    SpecialBBmarkMap m_nfc_marks;
};

static const QmpPartitionTable::FixedMarks kMarks8 = {
    55, 2, {{0, BBMARK_CODE_LOBYTE_AND}, {53, BBMARK_CODE_LOBYTE_AND}}};
static const QmpPartitionTable::FixedMarks kMarks16 = {7, 2, {{0, BBMARK_CODE_WORD_AND}, {5, BBMARK_CODE_WORD_AND}}};

void BBMgr_NFC_ECC_Multiple_Parition::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    QmpPartitionTable::BuildFixedMarks(m_nfc_marks, m_api_p, m_dev_word_size, kMarks8, kMarks16);
}

BB_SCHEME(BBMgr_NFC_ECC_Multiple_Partition, BBMgr_NFC_ECC_Multiple_Parition, 129, "NFC MPF");
