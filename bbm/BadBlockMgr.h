// The bad-block scheme: the abstract base of every bad-block management
// scheme, with the registry that builds one by its unique ID.
//
// The NAND algorithm owns exactly one scheme object, built at job set-up by
// Construct() from the special feature "Bad block handling type", and talks
// to it only through the virtual operations below. A scheme decides, per
// socket, which device block receives which image block, how many blocks are
// programmed and read, which words of a page are written and what data goes
// into each page; it is told about bad blocks and may refuse a socket. A
// scheme never calls the NAND algorithm.
//
// Order in which the algorithm drives a scheme:
//   set-up:     Construct, GetBadBlockMarkOffset, Initialize, NewImageDataNotify,
//               BB_QueryStyle, BBMDisturbBlankCheck, GetNumBlocksPreProg,
//               NumBlocksProgGet
//   power-up:   BB_InitialHandleBBMark, the page-check or table protocol,
//               BB_GetBadBlockInfo, HasSpecialBBmark/GetSpecialBBmark during
//               the mark scan, GetBlocksToMarkBad, NewDevicesNotify,
//               ReportBadBlock per bad block (ascending), ReportBackBadBlock,
//               PostBadBlockInfo, BadBlocksReadNotify
//   program:    FillBadBlocksWithZeros, GetNumBlocksPreProg/GetPreProgBlock,
//               then per image block NumBlocksProgGet (bound),
//               BlockNumTranslate, QueryExpOnChipECCState and per page
//               NumWordsProgPerPageGet, PageDataGet
//   verify:     as program, with ErrorBitsAllowedPerSector and
//               TotallyErrorBitsAllowedInBlock
//   read:       NumBlocksReadGet, NumWordsReadPerPageGet, PageDataGetRead,
//               NewImageDataNotify
//   power-down: CleanUpGetBlocksToMarkBad; teardown: DeleteObj
//
// Socket index s (0..3) is bit s of every socket mask; texts and host socket
// calls use the host's number HostSocketOf(s) = SocketNumChange(s + 1) = 4 - s.
//
// Scheme objects live in LM_Phapi's aligned buffer pool. Pool memory is not
// cleared, so every constructor sets each of its pointer members.
//
// A scheme class is written on SchemeClass (SchemeClass.h), which gives it
// its constructor, Construct, destructor trace and registration. The rules
// every scheme shares are the services below (the bounded bad-block lists,
// the active sockets, refusing a socket, settings with their range, block
// selection); a scheme uses them rather than the members they keep.
#ifndef BBM_BADBLOCKMGR_H
#define BBM_BADBLOCKMGR_H

#include <stddef.h>
#include <stdint.h>

#include "AlgorithmTypes.h"
#include "FlashAlg64.h"
#include "ProgAPI.h"
#include "SocketNumber.h"
#include "TablePage.h"

// What BB_QueryStyle answers: who finds the bad blocks at power-up.
enum BBMARK_STYLE_E {
    BBMARK_DEFAULT = 0,     // the algorithm reads the marks, through the scheme's mark map if any
    BBMARK_PAGECHECK = 1,   // the scheme names pages, expected values and masks
    BBMARK_TABLE = 2        // the scheme names table pages and analyses what was read
};

class BadBlockMgr {
public:
    // The values the NAND algorithm hands to the chosen scheme's Construct.
    struct BB_SCHEME_PARAMS {
        uint32_t dev_blocks;        // blocks of the device
        uint32_t img_blocks;        // blocks of the image
        uint32_t pages_per_blk;
        uint32_t blk_bad_max;       // most bad blocks allowed per socket
        uint32_t main_words;        // main-area words per page
        uint32_t spare_words;       // spare-area words per page
        FlashProgAPI* api_p;        // the host interface
        uint32_t data_width;        // bus width in bits, 8 or 16
        uint32_t die_avail_start;   // per-die size check, bytes
        uint32_t die_img_start;
        uint32_t die_avail_end;
        uint32_t die_img_end;
        uint32_t dev_avail_size;    // whole available size, bytes; 0: single-die check
    };

    // One entry of a socket's bad-block list.
    struct BadBlkTable {
        uint32_t block;        // the bad block
        uint32_t repl_block;   // its replacement; remapping schemes only
    };

    // How PageDataGet filled its four data pointers.
    enum DATA_MODE_E {
        DATA_MODE_COMMON = 0,       // pointer 0 serves every socket
        DATA_MODE_PER_SOCKET = 1    // pointer s serves socket s; NULL leaves it out
    };

    // The questions a scheme file's query function answers.
    enum BB_SUPPORT_QUERY_E {
        BB_QUERY_NAME = 0,
        BB_QUERY_ID = 1,
        BB_QUERY_FILENAME = 2,
        BB_QUERY_CTOR = 3
    };

    // Tag of the pool form of operator new; the value is not looked at.
    enum ALIGNED_BUF_E { ALIGNED_BUF = 1 };

    typedef bool (*BBQueryFunc)(BB_SUPPORT_QUERY_E, void**);
    typedef BadBlockMgr* (*BBSchemeCtor)(BB_SCHEME_PARAMS*);

    // Every scheme constructor takes these fourteen values and passes them
    // on unchanged. The constructor stores and derives; it calls no host
    // operation and allocates nothing.
    BadBlockMgr(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                uint32_t die_img_end, uint32_t dev_avail_size, uint32_t bb_mark_offset);

    // ---- Virtual operations, in the order of the class's table ----------

    // Reads the required-good-block area, logs the spare-area setting and
    // makes the per-socket lists. Every override calls it, as a rule first.
    // May be called again on the same object; the lists are then reused.
    virtual void Initialize();
    // dev_block[s] receives the device block of img_block on socket s. The
    // algorithm presets all four to img_block and asks only for image blocks
    // below NumBlocksProgGet (NumBlocksReadGet when reading). A block that
    // cannot be placed ends the operation with 40.
    virtual void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) = 0;
    // Image blocks that program, erase and blank check visit.
    virtual uint32_t NumBlocksProgGet() = 0;
    // Blocks that read and read-verify visit.
    virtual uint32_t NumBlocksReadGet() = 0;
    // Words written for the page; above m_main_words the spare is included.
    virtual uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page);
    virtual uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page);
    // The data of a page of image block `block`. COMMON: data[0] holds the
    // page, words as they go on the bus, for every socket (NULL: the page is
    // written nowhere). PER_SOCKET: data[s] holds socket s's page or is NULL
    // to leave socket s out. The engine consumes the page before it asks for
    // the next one.
    virtual void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                             ImagePageInfo& win);
    // The buffer a read operation fills for the page.
    virtual void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win);
    // Called once per bad block, in ascending block order, after
    // NewDevicesNotify; `mask` has bit s set when the block is bad on socket
    // s. A nonzero result stops the job set-up.
    virtual int ReportBadBlock(uint16_t mask, uint32_t block);
    virtual int ReportBackBadBlock(uint8_t* info);
    // A new set of devices: the lists are emptied before their bad blocks
    // are reported.
    virtual void NewDevicesNotify();
    // All bad blocks are reported: check each socket, refuse those that
    // cannot take the image. Return true to stop the job.
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    // Nonzero: its low 8 bits replace the algorithm's bad-block mark offset.
    virtual uint32_t GetBadBlockMarkOffset();
    // One event-log line set per socket listing its bad blocks.
    virtual void PostBadBlockInfo();
    // New bad blocks to mark after power-up: counts[4], lists[4], one mark
    // page and the pages per block to write. 2: nothing to mark.
    virtual int GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* mark_buf, int* page_count);
    virtual void CleanUpGetBlocksToMarkBad(int* counts, uint32_t** lists);
    virtual int FillBadBlocksWithZeros();
    virtual int EraseBadBlockBeforeFillWithZeros();
    // Nonzero when GetSpecialBBmark gives a mark map (BBmarkMap.h).
    virtual int HasSpecialBBmark();
    virtual uint16_t* GetSpecialBBmark();
    virtual int GetNumBlocksPreProg();
    // The image block at `index` of the pre-program list, dev_block[4] its
    // device blocks; -1: none.
    virtual int GetPreProgBlock(uint32_t index, uint32_t* dev_block);
    // Image block n from `start` on lands on the good block with n - start
    // good blocks before it since start; blocks below start map to
    // themselves. A result past the device on an active socket: 40.
    virtual void BlockNumTranslate_Skip(uint32_t img_block, uint32_t* dev_block, uint32_t start);
    // Copies count bytes (0: a page) from src to dst (NULL: in place),
    // reversing the bytes inside each unit of `bits` (0: the bus width).
    // dst is src or does not overlap it.
    virtual void BBMgr_SwapEndian(uint8_t* src, uint32_t count, uint8_t* dst, uint8_t bits);
    virtual int BBMDisturbBlankCheck();
    // Copies a table of 16-bit words held in bus order (high byte first)
    // into the device's form: 16 bits, 2 * words bytes unchanged; 8 bits,
    // the low byte of each word (byte 2k + 1).
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t words, uint8_t bits);
    virtual int BB_QueryStyle();
    virtual int BB_InitialHandleBBMark();
    virtual int BB_MarkQueryPage(int index, int block, int& page, uint16_t* expect, uint16_t* mask);
    // High byte: sockets decided; low byte: sockets found bad.
    virtual int BB_MarkAnalyzePageResult(int index, int block, uint16_t* data);
    virtual int BB_MarkGetNumPages(int block);
    virtual int BB_TableQueryPage(int index, int& block, int& page);
    // data[s]: the table page read on socket index s, page words long, as
    // bytes in bus order (bus word w is bytes 2w, high, and 2w + 1, low) on
    // every byte order; BBTable_Flexmemcpy takes it as it stands.
    virtual int BB_TableAnalyzeResult(int index, uint16_t** data);
    virtual int BB_TableGetNumPages();
    // True when the scheme filled the bad-block info array itself.
    virtual int BB_GetBadBlockInfo(uint8_t* info);
    virtual int GetPIValue(uint32_t* value, uint32_t index);
    // Nonzero: the block is written with the device's on-chip ECC.
    virtual int QueryExpOnChipECCState(int block);
    virtual int NeedBBMStyleErase();
    // -1: no limit from the scheme.
    virtual int ErrorBitsAllowedPerSector(int block);
    virtual int TotallyErrorBitsAllowedInBlock(int block);
    virtual ~BadBlockMgr();

    // ---- Shared helpers -------------------------------------------------

    // Reads a required special feature; a missing one ends with 553
    // "Missing parameter: %s", raised at the caller's line and file.
    bool SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file);
    // Posts a text to the event log; one longer than 85 characters goes out
    // in lines ending after the last comma within their first 84 characters.
    // buf_len is the size of the buffer that holds the text.
    void MgrLogMsg(const char* text, int buf_len);
    // The image size (host info text 18) when it fits in max_bytes, else 41.
    uint32_t UserDataSizeCheck(uint32_t max_bytes);
    // The socket's listed bad blocks in m_BBTableTmp; returns their count.
    uint32_t GetBadBlockTable(uint32_t socket, uint32_t** table);
    // Host socket number from socket index + 1: 5 - n.
    static uint32_t SocketNumChange(uint32_t n) { return HostSocketOf(n - 1); }

    // ---- Construction and destruction in the pool -----------------------

    // noexcept: when the pool has no block (no host registered yet), the new
    // expression yields NULL instead of constructing.
    static void* operator new(size_t size, ALIGNED_BUF_E tag) noexcept;
    // Gives the block back when the constructor does not complete.
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    static void operator delete(void* p);
    // Runs the destructor, then gives the block back to the pool.
    void DeleteObj();

    // ---- Registry -------------------------------------------------------

    // Appends a scheme file's query function; -1 when the registry is full.
    static int AddBBScheme(BBQueryFunc query);
    // Prints the registry to the debug console; returns its entry count.
    static int GetAllBBSchemes();
    // Builds the scheme whose ID the special feature `feature` (NULL: "Bad
    // block handling type") names, and logs "Bad blocking scheme = " with its
    // display name. Every failure ends with 553.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p, const char* feature);
    // Services for a scheme that builds other registered schemes inside.
    static bool GetBBSchemeCallBack(int id, BBQueryFunc* query);
    static bool BBSchemeGetName(BBQueryFunc query, const char** name);
    static bool BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* p, BadBlockMgr** made);
    // The answer of a scheme file's query function from its registration
    // statics (BB_SCHEME, SchemeClass.h).
    static bool AnswerQuery(BB_SUPPORT_QUERY_E q, void** answer, const char* name, uint32_t id,
                            const char* file, BBSchemeCtor ctor);

    // What this class's destructor prints; every scheme class names its own
    // (SchemeClass.h).
    static constexpr const char* kDtorText = "BadBlockMgr: dtor\n";

    // Names of special features shared by several schemes.
    static const char* m_spec_func_RBA_start;
    static const char* m_spec_func_RBA_size;
    static const char* m_spec_func_UBA_start;
    static const char* m_spec_func_BB_type;
    static const char* m_spec_func_spare_area_type;
    static const char* m_spec_func_needed_good_blk_start;
    static const char* m_spec_func_needed_good_blk_size;

protected:
    // ---- Services for schemes ------------------------------------------
    //
    // The rules every scheme shares, kept in one place. A scheme reads its
    // bad blocks, refuses sockets, reads settings and selects blocks through
    // these, not through the members behind them.

    // A socket's listed bad blocks: ascending, each block once, never more
    // than the list holds (m_blk_bad_max + 1 entries, one past the maximum
    // so that an over-full socket shows). Valid until the next set of
    // devices is reported.
    //   for (uint32_t b : BadBlocks(s)) ...      BadBlocks(s).Count()
    class BadBlockList {
    public:
        class Iterator {
        public:
            explicit Iterator(const BadBlkTable* p) : m_p(p) {}
            uint32_t operator*() const { return m_p->block; }
            Iterator& operator++()
            {
                ++m_p;
                return *this;
            }
            bool operator!=(const Iterator& o) const { return m_p != o.m_p; }

        private:
            const BadBlkTable* m_p;
        };

        BadBlockList(const BadBlkTable* entries, uint32_t count) : m_entries(entries), m_count(entries ? count : 0) {}
        uint32_t Count() const { return m_count; }
        // Entry i, i below Count().
        uint32_t operator[](uint32_t i) const { return m_entries[i].block; }
        Iterator begin() const { return Iterator(m_entries); }
        Iterator end() const { return Iterator(m_entries + m_count); }

    private:
        const BadBlkTable* m_entries;
        uint32_t m_count;
    };
    BadBlockList BadBlocks(uint32_t s) const;
    // Points a table page's list at socket s's listed bad blocks
    // (TablePage.h), in list order.
    void BadBlocksAsList(uint32_t s, TableValues& v) const;
    // Socket s's listed bad blocks in first .. end - 1.
    uint32_t BadCountIn(uint32_t s, uint64_t first, uint64_t end) const;
    // True when `block` is listed bad on socket s.
    bool IsListed(uint32_t s, uint32_t block) const;

    // Bit s set: socket index s takes part in the job.
    uint16_t ActiveSockets() const;
    bool IsActive(uint32_t s) const;

    // The image page of BadBlockMgr::PageDataGet for the sockets in `placed`
    // only (bit s: socket index s has a device block for the image block):
    // the others get no page; with none placed the image is not asked.
    void PlacedPageDataGet(uint8_t placed, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                           ImagePageInfo& win);
    // Hands the page out per socket and takes it from the sockets outside
    // `placed` (all four placed: left as it is).
    static void LeaveOutSockets(uint8_t placed, DATA_MODE_E& mode, uint8_t** data);
    // In a program job a page whose bytes from p are all 0xFF goes to no
    // socket: the four data pointers cleared and "Page Skip on Blk = %u,
    // Page = %u" traced. p NULL, or another operation: left as it is.
    void SkipBlankProgramPage(const uint8_t* p, uint32_t block, uint32_t page, uint8_t** data);
    // The page of BadBlockMgr::PageDataGetRead, only when every active
    // socket is in `placed`; else none (NULL).
    void PlacedPageDataGetRead(uint8_t placed, uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win);

    // Refuses socket s: posts `text` to the event log (NULL: no line),
    // reports the socket to the host (operation `op`, address, info word)
    // and keeps it in the refusal mask until the next set of devices, so
    // that it takes no further part (IsRefused; the skip translation does
    // not end the job for it). Returns true when the host asks to stop the
    // job.
    bool RefuseSocket(uint32_t s, const char* text, uint32_t info = REFUSE_INFO, uint64_t address = 0,
                      uint32_t op = AlgorithmTypes::DEV_OP_READ);
    // RefuseSocket with the standard line "<reason> on Skt<n>", n the host
    // socket number.
    bool RefuseSocketFor(uint32_t s, const char* reason);
    bool IsRefused(uint32_t s) const;
    // The standard info word of a refusal.
    enum { REFUSE_INFO = 1 };

    // The special feature `name`: its value when the job sets it, `dflt`
    // when not. A value outside lo .. hi ends the set-up with 553 and
    // `bad_text` (NULL: Invalid setting for "<name>"), raised at the
    // caller's line and file.
    uint32_t SettingGet(const char* name, uint32_t dflt, uint32_t lo = 0, uint32_t hi = 0xFFFFFFFFu,
                        const char* bad_text = 0, uint16_t line = __builtin_LINE(), const char* file = __builtin_FILE());
    // A required one: missing, it ends the set-up with 553 and
    // `missing_text` (NULL: "Missing parameter: <name>"); then as SettingGet.
    // Returns 0 when refused.
    uint32_t SettingRequire(const char* name, uint32_t lo = 0, uint32_t hi = 0xFFFFFFFFu, const char* bad_text = 0,
                            const char* missing_text = 0, uint16_t line = __builtin_LINE(),
                            const char* file = __builtin_FILE());

    // Which job operations a block selection applies to (a mask).
    enum SELECT_E { SELECT_ERASE = 1, SELECT_PROGRAM = 2 };
    // Selects (on) or deselects image blocks first .. end - 1 for the
    // operations in `kinds` (program covers verify, blank check and read
    // too) and commits the selection to the host (commit false: leaves the
    // commit to a later selection).
    void SelectBlocks(uint32_t kinds, uint32_t first, uint32_t end, bool on, bool commit = true);

    // "Bad Block Marker Offset" 1 moves the algorithm's bad-block mark
    // offset to `offset` on a page of 2048 main words; on any other page it
    // is refused with 553 "Invalid setting for "BB Marker Offset"". Other
    // values leave the offset alone. For a constructor: the algorithm asks
    // for the offset before Initialize.
    void LargePageMarkOffsetSet(uint32_t offset, uint16_t line = __builtin_LINE(), const char* file = __builtin_FILE());

    // The standard check of every socket's list, BadBlocksReadNotify's: a
    // socket with more than the most bad blocks ("To many bad blocks on
    // Skt<n>, need:<listed + 1> blocks"; its list is cut to the most), with
    // bad block 0 when block0_refuses ("Block 0 is bad on Skt<n>") or with
    // a bad block other than 0 in the required good block area ("Bad block
    // in Required good block area on Skt<n>") is refused. True when the host
    // asks to stop.
    bool RefuseByListRules(bool block0_refuses);

    // ---- Skip translation ------------------------------------------------

    // The skip translation of every socket. check_all: a result past the
    // device fails with 40 on any socket; otherwise only on an active socket
    // that is not refused.
    void SkipTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start, bool check_all);
    // Blocks a whole-device skip programs: min(image blocks, device blocks -
    // most bad blocks), unsigned, so that the image may use every block but
    // the worst-case number of bad blocks.
    uint32_t SkipBlocksProg() const
    {
        uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    // Ends the operation with `code` and `text` (NULL: none) through the host.
    void Fail(uint32_t code, uint16_t line, const char* file, const char* text);
    // The device block of img_block on socket s by the skip from `start`,
    // unbounded: the caller compares it with the device's end.
    uint64_t SkipPlace(uint32_t s, uint64_t img_block, uint32_t start) const;
    // The backward skip from `top` down: block j (at most top) lands on the
    // good block with top - j good blocks above it up to top, on socket s.
    // Negative when no such block is left.
    int64_t SkipPlaceBackward(uint32_t s, uint32_t j, uint32_t top) const;
    // Refuses every active socket, not refused already, on which img_block,
    // skipped from `start`, would land at or past `limit`: its good blocks
    // cannot hold the image although its bad blocks are within the maximum.
    // True when the host asks to stop.
    bool RefuseUnplaceable(uint32_t img_block, uint32_t start, uint32_t limit);
    // Lists `block` for socket s: in ascending place, once, while the list
    // has room. ReportBadBlock's rule, for schemes that list blocks
    // themselves.
    void ListBadBlock(uint32_t s, uint32_t block);

    uint32_t m_dev_blocks;
    uint32_t m_img_blocks;
    uint32_t m_die_avail_start;
    uint32_t m_die_img_start;
    uint32_t m_dev_avail_size;
    uint32_t m_die_avail_end;
    uint32_t m_die_img_end;
    uint32_t m_pages_per_blk;
    uint32_t m_main_words;
    uint32_t m_main_words_copy;
    uint32_t m_spare_words;
    uint32_t m_page_words;
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    uint32_t m_page_bytes_copy;
    uint32_t m_page_sz_bytes;
    uint32_t m_dev_word_size;     // bytes per bus word, 1 or 2
    uint32_t m_data_width;        // 8 or 16
    uint32_t m_spare_enabled;     // 1 from Initialize on
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start;
    uint32_t m_needed_good_blk_size;   // 0: no required-good area
    bool m_initialized;
    FlashProgAPI* m_api_p;
    BadBlkTable* m_BBList[4];     // per socket, m_blk_bad_max + 1 entries
    uint32_t* m_BBTableTmp;       // m_blk_bad_max + 1 block numbers
    uint32_t m_BBListed[4];       // entries held in m_BBList[s]
    uint32_t m_BBFound[4];        // bad blocks reported, also those not held
    uint32_t m_bb_mark_offset;
    uint32_t m_post_count;        // PostBadBlockInfo calls since Initialize
    // Entries each list can hold: m_blk_bad_max + 1, but never more than one
    // per device block plus one, so that an absurd maximum cannot ask for an
    // absurd list.
    uint32_t m_list_entries;
    // Sockets refused since the last NewDevicesNotify (RefuseSocket).
    uint8_t m_refused_mask;
    // Set by DeleteObj, which only a whole object reaches: the classes above
    // BadBlockMgr print their destructor trace only then, so that a scheme
    // whose constructor failed prints BadBlockMgr's line alone.
    bool m_built;

    // The partition table that the multi-partition schemes hold as a member
    // works on its owner's geometry and bad-block lists.
    friend class QmpPartitionTable;
};

// A scheme file's registration is BB_SCHEME (SchemeClass.h).

// The registry's globals: query functions in registration order.
enum { BBQ_MAX_ENTRIES = 256 };
extern BadBlockMgr::BBQueryFunc BBQ_Ptrs[BBQ_MAX_ENTRIES];
extern int iNumBBQEntries;

#endif
