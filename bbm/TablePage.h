// Table pages as data: a page a scheme writes (a bad-block table, a record, a
// marker, a partition table, a header) is described by its fixed fields, and
// one engine writes it.
//
// The description is a static table of fields, each an offset, a width, a
// byte order and the source of its value, as a bad-block-table descriptor
// describes where a table sits and what it holds:
//
//   // page of the table block, per socket:
//   //   0..12    "NAND128MMODE4"
//   //   13       00
//   //   16       entries + 1, modulo 256
//   //   17..18   00 00
//   //   19 + 2i  bad block i, u16 little-endian
//   enum { SLOT_COUNT = 0 };
//   static const TableField kMode4Fields[] = {
//       TableText(0, "NAND128MMODE4", 13),
//       TableConst(13, 1, 0x00),
//       TableSlot(16, 1, SLOT_COUNT),
//       TableConst(17, 2, 0x0000),
//       TableList(19, 2, TABLE_LE),
//   };
//   static const TableLayout kMode4 = TABLE_LAYOUT(0xFF, kMode4Fields);
//
//   TableValues v;
//   v.slot[SLOT_COUNT] = n + 1;
//   v.list = blocks;
//   v.list_count = n;
//   TableResult r = TablePage::Write(page, page_bytes, kMode4, v);
//
// What Write does, in this order:
//   1. every byte of the page gets the layout's fill;
//   2. each field is written in table order: CONST its value, TEXT `width`
//      bytes of its text, SLOT the value of the slot it names, LIST one
//      number of `width` bytes per list entry from its offset on;
//   3. CHECK fields last, each the value of the page's check function over
//      bytes 0 .. slot[value] - 1 of the page as written so far.
// A number is `width` bytes (1 to 4) in the field's byte order, built byte
// by byte, so the same bytes come out on a big-endian controller and on a
// PC; a value wider than the field keeps its low bytes. A field's offset is
// counted from the start of the page, from the byte after the last list entry
// written (TABLE_AT_LIST_END), or from the value of a slot (its slot number).
// A field, or a list entry, that would reach past the page is not written at
// all: nothing is ever written past the page, and the result counts what was
// left out. The page bytes are the caller's buffer; Write keeps nothing.
#ifndef BBM_TABLEPAGE_H
#define BBM_TABLEPAGE_H

#include <stdint.h>

// Byte order of a number in a page.
enum TABLE_ORDER_E { TABLE_BE = 0, TABLE_LE = 1 };

// Where a field's value comes from.
enum TABLE_SOURCE_E {
    TABLE_SRC_CONST = 0,   // the field's `value`
    TABLE_SRC_TEXT = 1,    // `width` bytes of the field's `text`
    TABLE_SRC_SLOT = 2,    // slot `value` of the page's TableValues
    TABLE_SRC_LIST = 3,    // the page's list, one number per entry
    TABLE_SRC_CHECK = 4    // the page's check over bytes 0 .. slot[`value`] - 1
};

// Where a field's offset counts from; 0 and up: from the value of that slot.
enum { TABLE_AT_START = -1, TABLE_AT_LIST_END = -2 };

enum { TABLE_SLOTS = 8 };

// One fixed field of a page.
struct TableField {
    TABLE_SOURCE_E source;
    uint32_t off;          // byte offset, counted from `from`
    uint32_t width;        // bytes: 1 to 4 for a number or a list entry; a text's length
    TABLE_ORDER_E order;   // numbers and list entries
    uint32_t value;        // CONST: the value; SLOT, CHECK: a slot number
    const char* text;      // TEXT: at least `width` bytes
    int32_t from;          // TABLE_AT_START, TABLE_AT_LIST_END or a slot number
};

// A page's description: the fill of every byte no field writes, and the
// fields.
struct TableLayout {
    uint8_t fill;
    const TableField* fields;
    uint32_t count;
};
#define TABLE_LAYOUT(fill, fields) \
    TableLayout { (fill), (fields), static_cast<uint32_t>(sizeof(fields) / sizeof((fields)[0])) }

// What one page holds besides its constants.
struct TableValues {
    uint32_t slot[TABLE_SLOTS];
    // LIST: list_count 32-bit values, the first at `list`, each
    // list_stride bytes after the one before (4: an array of uint32_t;
    // BadBlockMgr::BadBlocksAsList points it at a socket's bad blocks).
    const void* list;
    uint32_t list_count;
    uint32_t list_stride;
    uint32_t list_mask;   // each list value ANDed with this before it is written
    // CHECK: the check value (a CRC, a sum) of `bytes` bytes of the page.
    uint32_t (*check)(const uint8_t* data, uint32_t bytes);

    TableValues() : slot(), list(0), list_count(0), list_stride(4), list_mask(0xFFFFFFFFu), check(0) {}
};

struct TableResult {
    uint32_t listed;   // list entries written
    uint32_t left;     // fields and list entries not written: they did not fit the page
    bool Complete() const { return left == 0; }
};

constexpr TableField TableConst(uint32_t off, uint32_t width, uint32_t value, TABLE_ORDER_E order = TABLE_BE,
                                int32_t from = TABLE_AT_START)
{
    return TableField{TABLE_SRC_CONST, off, width, order, value, 0, from};
}
constexpr TableField TableText(uint32_t off, const char* text, uint32_t width, int32_t from = TABLE_AT_START)
{
    return TableField{TABLE_SRC_TEXT, off, width, TABLE_BE, 0, text, from};
}
constexpr TableField TableSlot(uint32_t off, uint32_t width, uint32_t slot, TABLE_ORDER_E order = TABLE_BE,
                               int32_t from = TABLE_AT_START)
{
    return TableField{TABLE_SRC_SLOT, off, width, order, slot, 0, from};
}
constexpr TableField TableList(uint32_t off, uint32_t width, TABLE_ORDER_E order, int32_t from = TABLE_AT_START)
{
    return TableField{TABLE_SRC_LIST, off, width, order, 0, 0, from};
}
// The check over bytes 0 .. slot[covered_slot] - 1.
constexpr TableField TableCheck(uint32_t off, uint32_t width, uint32_t covered_slot, TABLE_ORDER_E order,
                                int32_t from = TABLE_AT_START)
{
    return TableField{TABLE_SRC_CHECK, off, width, order, covered_slot, 0, from};
}

class TablePage {
public:
    // Writes `layout` with `values` into the page of `bytes` bytes at `page`
    // (see the top of this file). A NULL page writes nothing and leaves
    // every field out.
    static TableResult Write(uint8_t* page, uint32_t bytes, const TableLayout& layout, const TableValues& values);
    // As Write, without the fill: only the layout's fields change, every
    // other byte keeps what the page held (fields patched into an image
    // page).
    static TableResult Patch(uint8_t* page, uint32_t bytes, const TableLayout& layout, const TableValues& values);
};

#endif
