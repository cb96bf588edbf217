// The relocation-table schemes' common part: a pool of R reserved blocks,
// a replacement for every bad block of a socket taken from that pool, and
// the relocation table (NRRelocTable) in the last page of block 0 of each
// socket. The registered schemes on it differ only in their settings, in
// where the pool starts and which way it is used, and in what the table
// page carries in its spare area.
//
// NRRelocTable, page P - 1 of block 0, per socket; offsets in the device's
// byte stream (on a 16-bit bus the two bytes of every bus word are exchanged
// in the page buffer, so the device gets the same stream as an 8-bit one):
//   0        0x4E 'N'
//   1        0x52 'R'
//   2..3     n, the socket's bad blocks, u16 little-endian
//   4 + 4j   bad block j (list order, ascending), u16 little-endian
//   6 + 4j   its replacement, u16 little-endian; 0xFFFF for a block that
//            no image block is placed on (inside the pool or among the last
//            R blocks of the device)
//   4 + 4n .. 4 + 4R - 1   0xFF
//   4 + 4R .. page end     the image's own bytes of that page, main and
//                          spare, but for the spare bytes the scheme's code
//                          writes (TableSpareSet)
//
// Replacement rule: the bad block of rank r (r - 1 listed blocks below it)
// takes the r-th unlisted block counted down from the pool's end - 1, or,
// for a pool used upwards, counted up from its start. Every listed block
// has a rank, pool blocks included, so a bad pool block uses up one
// replacement that the table shows as 0xFFFF.
//
// Image block b goes to device block b, or to its replacement when b is bad
// on that socket. The last R blocks of the device and the pool are never
// programmed: both are deselected at set-up.
#ifndef BBM_REMAP_MONAHANSRELOC_H
#define BBM_REMAP_MONAHANSRELOC_H

#include <stdint.h>

#include "BadBlockMgr.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"

class MonahansReloc : public BadBlockMgr {
public:
    // `trace_name` heads the set-up's debug line; `file` is the registered
    // scheme's source file, named by its 553 and 40 errors.
    MonahansReloc(BB_SCHEME_CTOR_PARAMS, const char* trace_name, const char* file);

    // The settings of the "MON:" schemes, in their order: reserve count,
    // "Spare area", force-FF and the pool's end; then the deselection and
    // the per-socket buffers.
    void Initialize() override;
    // dev_block[s] = the replacement when img_block is bad on socket s, else
    // img_block. A result past the device: 40.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - R).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // The image page, but for the table page (each socket its own) and,
    // with force-FF, the pages P - 24 .. P - 2 of block 0 (written nowhere).
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks; then every socket gets its replacements and its
    // table, or is refused for too many bad blocks.
    bool BadBlocksReadNotify() override;

protected:
    // ---- Hooks of the registered schemes -------------------------------

    // Settings read right after the base set-up, before any other.
    virtual void ReadEarlySettings() {}
    // Settings read right after "Spare area".
    virtual void ReadSpareSettings() {}
    // The spare bytes the scheme writes into socket s's table page: called at
    // every request for the table page, after the table and the image's
    // bytes from 4R + 4 on are in place.
    virtual void TableSpareSet(uint8_t* page) = 0;
    // False when the spare bytes TableSpareSet writes do not fit this page
    // form; set-up then refuses the job.
    virtual bool TableSpareFits() const { return true; }

    // ---- Set-up steps shared with schemes of their own order -----------

    // A spare area of other than 64 bytes: 553.
    void RequireLargePage();
    // The table must fit the main area: 4R + 4 < main bytes, else 553.
    void RequireTableSpace();
    // Deselects the last R blocks of the device and the pool, and commits.
    void DeselectReserve();
    // The replacement lists and the table pages of the four sockets.
    void TakeBuffers();

    // Spare byte `off` of the device stream into the page buffer: on a
    // 16-bit bus the pair's other byte.
    void PutSpareStream(uint8_t* page, uint32_t off, uint8_t v) const;
    // The 6-byte two-lane Hamming code of every 512-byte sector j of the
    // page's main area at spare stream bytes 40 + 6j .. 45 + 6j.
    void PutSixByteCodes(uint8_t* page) const;
    bool SixByteCodesFit() const { return 40 + 6 * Sectors() <= m_spare_words * m_dev_word_size; }
    // The on-chip engine's field of every 512-byte sector j, spare bytes
    // 8 + 16j .. 15 + 16j, erased (0xFF) on both bus widths.
    void EraseOnChipFields(uint8_t* page) const;
    // Fits 16 spare bytes per sector.
    bool OnChipFieldsFit() const { return 16 * Sectors() <= m_spare_words * m_dev_word_size; }
    uint32_t MainBytes() const { return m_main_words * m_dev_word_size; }
    uint32_t PageBytes() const { return (m_main_words + m_spare_words) * m_dev_word_size; }
    uint32_t Sectors() const { return MainBytes() / 512; }

    // The pool: PoolLow() .. PoolEnd() - 1.
    uint32_t PoolEnd() const { return m_next_rsv_blk; }
    uint32_t PoolLow() const { return m_next_rsv_blk - m_rsv_blocks; }
    // True for a block no image block is placed on: its table entry is 0xFFFF.
    bool Unplaced(uint32_t block) const;

    const char* m_file_p;
    const char* m_trace_name_p;

    uint32_t m_rsv_blocks;      // R
    uint32_t m_next_rsv_blk;    // the pool's end (exclusive)
    uint32_t m_rba_start;       // the pool's start when it is used upwards
    uint8_t m_update_ecc;       // "Spare area" nonzero: the table page carries its code
    uint8_t m_force_ff;         // pages P - 24 .. P - 2 of block 0 stay erased
    uint8_t m_rsv_descending;   // 1: replacements counted down from the end
    SocketBlockMap m_repl;      // per socket: replacement of each list entry
    SocketPages m_table_page;   // per socket: the table page, PB bytes

private:
    // Replacements and table of socket s; true when the host asks to stop.
    bool PlaceSocket(uint32_t s);
    void BuildTable(uint32_t s);
    BadListView<BadBlockList> List(uint32_t s) const;
};

#endif
