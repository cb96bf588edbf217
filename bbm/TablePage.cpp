#include "TablePage.h"

#include <string.h>

namespace {

// Writes the low `width` bytes of v at off in `order`, when they fit.
bool PutNumber(uint8_t* page, uint32_t bytes, uint64_t off, uint32_t width, TABLE_ORDER_E order, uint32_t v)
{
    if (width == 0 || width > 4 || off > bytes || width > bytes - off)
        return false;
    for (uint32_t k = 0; k < width; k++) {
        uint32_t shift = order == TABLE_LE ? 8 * k : 8 * (width - 1 - k);
        page[off + k] = static_cast<uint8_t>(v >> shift);
    }
    return true;
}

// List entry n: the 32-bit value list_stride * n bytes after the first.
uint32_t ListEntry(const TableValues& v, uint32_t n)
{
    uint32_t x;
    memcpy(&x, static_cast<const uint8_t*>(v.list) + static_cast<size_t>(n) * v.list_stride, sizeof(x));
    return x & v.list_mask;
}

bool Fits(uint32_t bytes, uint64_t off, uint64_t width) { return off <= bytes && width <= bytes - off; }

}   // namespace

TableResult TablePage::Write(uint8_t* page, uint32_t bytes, const TableLayout& layout, const TableValues& values)
{
    if (page != 0)
        memset(page, layout.fill, bytes);
    return Patch(page, bytes, layout, values);
}

TableResult TablePage::Patch(uint8_t* page, uint32_t bytes, const TableLayout& layout, const TableValues& values)
{
    TableResult r = {0, 0};
    if (page == 0) {
        r.left = layout.count + values.list_count;
        return r;
    }
    // 64 bits: an offset from a slot plus a field offset must not wrap back
    // into the page.
    uint64_t list_end = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (uint32_t i = 0; i < layout.count; i++) {
            const TableField& f = layout.fields[i];
            bool check = f.source == TABLE_SRC_CHECK;
            if (check != (pass == 1))
                continue;
            uint64_t base = 0;
            if (f.from == TABLE_AT_LIST_END)
                base = list_end;
            else if (f.from >= 0)
                base = f.from < TABLE_SLOTS ? values.slot[f.from] : UINT64_MAX / 2;
            uint64_t off = base + f.off;
            bool ok = false;
            switch (f.source) {
            case TABLE_SRC_CONST: ok = PutNumber(page, bytes, off, f.width, f.order, f.value); break;
            case TABLE_SRC_SLOT:
                ok = f.value < TABLE_SLOTS && PutNumber(page, bytes, off, f.width, f.order, values.slot[f.value]);
                break;
            case TABLE_SRC_TEXT:
                ok = f.text != 0 && Fits(bytes, off, f.width);
                if (ok)
                    memcpy(page + off, f.text, f.width);
                break;
            case TABLE_SRC_LIST: {
                uint32_t n = 0;
                while (n < values.list_count && values.list != 0 &&
                       PutNumber(page, bytes, off + static_cast<uint64_t>(n) * f.width, f.width, f.order,
                                 ListEntry(values, n)))
                    n++;
                r.listed += n;
                r.left += values.list_count - n;
                list_end = off + static_cast<uint64_t>(n) * f.width;
                ok = true;
                break;
            }
            case TABLE_SRC_CHECK: {
                uint32_t covered = f.value < TABLE_SLOTS ? values.slot[f.value] : 0;
                ok = values.check != 0 && covered <= bytes && Fits(bytes, off, f.width);
                if (ok)
                    ok = PutNumber(page, bytes, off, f.width, f.order, values.check(page, covered));
                break;
            }
            }
            if (!ok)
                r.left++;
        }
    }
    return r;
}
