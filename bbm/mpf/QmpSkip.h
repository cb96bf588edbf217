// The face of the sixteen-partition skips that place the image by their
// partition table alone: translation, the pages handed to the sockets, the
// map made after each power-up scan and the mark map all come from the
// scheme's QmpPartitionTable. `Text` is the style of the line that reports a
// socket short of good blocks in a partition; `OffersMarks` false keeps the
// table's mark map to the scheme itself (the engine is offered none). A
// scheme derives from QmpSkip<itself, style>, reads its settings into `m_qmp`
// in Initialize, and overrides what its layout changes.
#ifndef BBM_MPF_QMPSKIP_H
#define BBM_MPF_QMPSKIP_H

#include "SchemeClass.h"
#include "mpf/QmpPartitionTable.h"
#include "skip/BBMgr_Qualcomm.h"

template <class Derived, QmpPartitionTable::SOCKET_TEXT_E Text, bool OffersMarks = true>
class QmpSkip : public SchemeClass<Derived, BBMgr_Qualcomm> {
public:
    QmpSkip(BB_SCHEME_CTOR_PARAMS) : SchemeClass<Derived, BBMgr_Qualcomm>(BB_SCHEME_CTOR_ARGS), m_qmp(*this) {}

    void BlockNumTranslate(uint32_t img, uint32_t* dev) override { m_qmp.Translate(img, dev); }
    uint32_t NumBlocksProgGet() override { return this->m_dev_blocks; }
    void PageDataGet(uint32_t b, uint32_t p, BadBlockMgr::DATA_MODE_E& m, uint8_t** d, ImagePageInfo& w) override
    {
        m_qmp.PageData(b, p, m, d, w);
    }
    void PageDataGetRead(uint32_t b, uint32_t p, uint8_t*& d, ImagePageInfo& w) override
    {
        m_qmp.PageDataRead(b, p, d, w);
    }
    bool BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify() || m_qmp.MapSkip(Text, 0); }
    // A scheme that builds no mark map answers 0, as a scheme without one does.
    int HasSpecialBBmark() override { return OffersMarks && m_qmp.Marks().Exists() ? 1 : 0; }
    uint16_t* GetSpecialBBmark() override { return OffersMarks ? m_qmp.Marks().Codes() : nullptr; }

protected:
    QmpPartitionTable m_qmp;
};

#endif
