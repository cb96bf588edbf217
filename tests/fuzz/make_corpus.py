#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (tests/fuzz/corpus/<target>/)
from the small fixtures the tests use. Run from anywhere; the files it writes
are committed. Crash inputs found later are added by hand as regress-*
(a schemes input with its scheme's own ID, which keeps choosing that scheme
when the registry grows)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# ---- jobfile: the examples and the job texts of the tool's tests ----------
for ex in sorted(os.listdir(os.path.join(ROOT, "examples"))):
    if ex.endswith(".toml"):
        with open(os.path.join(ROOT, "examples", ex), "rb") as f:
            put("jobfile", "example-" + ex, f.read())
put("jobfile", "parts.toml",
    b'image = "image.bin"\nimage_parts = [{ block = 4095, file = "part.bin" }, '
    b'{ block = 2, file = "part.bin" }]\nfactory_mark_words = [0, 5]\nwork_space = 4096\nhost_flag_8 = false\n')
put("jobfile", "faults.toml",
    b'job = "program"\nsockets = [1, 2]\n[features]\n"Bad block handling type" = 1\n'
    b'[socket.2]\nfactory_bad = [7, 100]\nprogram_fail = [{ block = 300, page = 5 }]\n'
    b'erase_fail = [{ block = 20 }]\nstuck_busy = true\n')
put("jobfile", "stream.toml",
    b'job = "verify"\nimage = "image.bin"\nimage_source = "stream"\nwindow_blocks = 3\nfpga = "standard"\n'
    b'[text_features]\n"Name" = "x"\n')

# ---- statefile: a small part's files (64 blocks of 4 pages, 1024 + 32
# words, x16, host socket 2); byte 0 of each input says whether the target
# appends the trailer itself ----------------------------------------------
PAGE = 2112


def state_file(blocks, pages):
    ident = bytes([0xAD, 0xDC, 3, 0x10, 0x95, 0x54]).ljust(16, b"\0")
    body = ident
    for b, erases, flags in blocks:
        body += struct.pack("<III", b, erases, flags)
    for b, p, data, count in pages:
        body += struct.pack("<IHBBI", b, p, 1 if data else 0, 0, count)
        if data:
            body += data
    head = b"NPSOCKET" + struct.pack("<IIIIIIIIIIQQ", 1, 64, 64, 4, 1024, 32, 16, 2,
                                      len(blocks), len(pages), len(body), 0)
    return head + body


def stamped(b, p):
    page = bytearray((i + b + p) & 0xFF for i in range(PAGE))
    page[0:4] = struct.pack(">HH", b, p)
    return bytes(page)


for name, f in [("empty", state_file([], [])),
                ("pages", state_file([(7, 1, 0), (9, 2, 0)],
                                     [(9, 0, stamped(9, 0), 1), (9, 1, None, 1)]))]:
    put("statefile", name + "-whole", b"\0" + f + struct.pack("<I", zlib.crc32(f)))
    put("statefile", name + "-crc-added", b"\1" + f)

# ---- image: steps of (kind, block, length / 3, bytes) ----------------------
# The last step's bytes may be left short: the target fills the rest with a
# counting pattern.
def step(kind, block, length, fill, given=None):
    given = length if given is None else given
    return bytes([kind, block]) + struct.pack(">H", length) + bytes([fill]) * given


# 8 blocks of 2 pages of 2112 bytes: 4224 bytes a block.
put("image", "whole-and-part", bytes([2]) + step(0, 0, 300, 0x11) + step(1, 5, 5000, 0x22, 16))
put("image", "overlap", bytes([3]) + step(1, 2, 4225, 0x33, 16) + step(1, 3, 10, 0x44) + step(1, 7, 4224, 0x55, 16))
put("image", "past-the-end", bytes([2]) + step(1, 7, 4225, 0x66, 16) + step(0, 0, 33793, 0x77, 16))

# ---- markmap: width, main words, spare words, valid, offset, masks, edits -
put("markmap", "x16-large", bytes([1, 2, 31, 0x80, 0x80, 0x80, 0]) + b"\xff" * 256)
put("markmap", "x8-small-valid", bytes([0, 1, 15, 1, 6, 0x80, 0]) + b"\xff\xff\xff\xff\xff\x00" + b"\xff" * 64)
put("markmap", "x16-masks-high", bytes([1, 0, 7, 1, 2, 2, 1, 3, 6]) + b"\xff\xfe" * 40)
put("markmap", "offset-past-end", bytes([1, 2, 31, 1, 64, 0x80, 0]))

# ---- schemes: every registered ID with nothing set, and worked cases of
# the readers ----------------------------------------------------------------
ids = []
with open(os.path.join(ROOT, "bbm", "BBSchemeIndex.inc")) as f:
    for line in f:
        line = line.strip()
        if line.startswith("BB_SCHEME_ROW(") and "//" in line:
            ids.append(int(line.split("//")[1].split()[1], 16))
for i in ids:
    put("schemes", "id-%03X" % i, struct.pack(">H", i) + bytes([0x00, 0x08]))

# Lexmark RBA on 128 blocks of 64 pages of 2048 + 64 bytes, x16 (settings in
# the order it asks for them, NP_FUZZ_VERBOSE=1 shows it): IDs 0x2C/0xDA,
# 20 reserved blocks and bad block detection, so that the list page is read
# back; the list (fields little-endian, the default swap mode) holds bad 5 -> 127 and bad 9 -> 126 on every socket, or on
# socket 1 a block outside the device.
lex_settings = (bytes([0x80, 0x80, 0x80, 0x2C, 0x7F]) + struct.pack(">I", 0xDA) + bytes([20]) +
                bytes([0x80] * 5) + bytes([1]))
lst = bytearray(b"\xff" * PAGE)
lst[1024:1032] = struct.pack("<II", 5 << 16 | 127, 9 << 16 | 126)
lex_head = struct.pack(">H", 0xDE) + bytes([0x04, 0x28]) + lex_settings + struct.pack(">H", 0)
put("schemes", "lexmark-readback", lex_head + b"\0\0" + bytes(lst) * 4)
lst_out = bytearray(lst)
lst_out[1024:1028] = struct.pack("<I", 4000 << 16 | 127)
put("schemes", "lexmark-outside", lex_head + b"\0\0" + bytes(lst) + bytes(lst_out) + bytes(lst) * 2)


# ---- schemes: worked read-backs of the table schemes ------------------------
# Each seed holds the table pages the scheme's tests show being read back,
# scaled to the target's small devices. A page led by a fix byte (bits 0-3:
# the sockets whose pages get their code laid over them by the target; bits
# 4-5 the form; bit 6 lay the signature; bit 7 the mirror's) need not carry
# its code; the pages given with their codes carry the values the tests
# work out. NP_FUZZ_VERBOSE=1 shows what the scheme made of them.
UNSET = 0x80


def setting(v):
    """One answer to a setting: UNSET, a small value or a 32-bit one."""
    if v == UNSET:
        return bytes([UNSET])
    return bytes([v]) if v < 0x7F else bytes([0x7F]) + struct.pack(">I", v)


def scheme_seed(sid, form, limits, settings, pages, image=b"", tail=b""):
    return (struct.pack(">H", sid) + bytes([form, limits]) + b"".join(setting(v) for v in settings) +
            struct.pack(">H", len(image)) + image + pages + tail)


def swapped(page):
    out = bytearray(page)
    out[0::2], out[1::2] = page[1::2], page[0::2]
    return bytes(out)


ERASED, SAME, SHORT = 1, 2, 3   # page sources besides the input's bytes


def scan(fix, sources, *pages):
    """One page index of the table scan: the fix byte, the source byte
    (two bits per socket) and the pages given (device bytes; a SHORT page
    with its 16-bit length)."""
    src = 0
    for k, v in enumerate(sources):
        src |= v << (2 * k)
    out = bytes([fix, src])
    given = iter(pages)
    for v in sources:
        if v == SHORT:
            p = next(given)
            out += struct.pack(">H", len(p)) + p
        elif v == 0:
            out += next(given)
    assert next(given, None) is None, "a page no socket takes"
    return out


def icera_ecc(frag):
    """The fragment code of the header copies' pages."""
    b = 0
    x = 0
    for i, v in enumerate(frag):
        x ^= v
        if bin(v).count("1") & 1:
            b ^= i
    bit = [(x >> k) & 1 for k in range(8)]
    c0 = bit[0] ^ bit[1] ^ bit[5] ^ bit[6] ^ bit[7]
    c1 = bit[1] ^ bit[3] ^ bit[4] ^ bit[7]
    c2 = bit[0] ^ bit[1] ^ bit[2] ^ bit[4] ^ bit[6]
    c3 = bit[0] ^ bit[2] ^ bit[3] ^ bit[5]
    return (c0 | c1 << 1 | c2 << 2 | c3 << 3 | b << 4) & 0xFFFF


def icera_bitmap(main, spare, bad, flip=None):
    """A header copy's bitmap page in logical order with its codes."""
    page = bytearray(main) + bytearray(b"\xff" * spare)
    for e in bad:
        if e // 8 < main:
            page[e // 8] |= 1 << (e % 8)
    for j in range(len(page) // 528):
        at = main + 16 * j + 8
        page[at] = page[at + 1] = 0
        e = icera_ecc(page[528 * j:528 * j + 528])
        page[at], page[at + 1] = e & 0xFF, e >> 8
    if flip is not None:
        page[flip] ^= 0x40
    return bytes(page)


# BBM ICERA (0x98): four header copies, page 1 of blocks 0..3 the bitmap of
# bits for blocks 3 and 100 (past the device), settings left to their
# defaults but one bad block allowed among the header copies (block 3).
# 528-byte pages, so that a whole set of four fits: x8 (512 + 16)
# with the codes given, and x16 (256 + 8 words) with the codes given and
# swapped, once with sockets 0 and 1 only and a bad code on socket 1 of copy
# 2, and once with the codes left to the fix byte.
ICERA = 0x98
icera_settings = [UNSET] * 4 + [1] + [UNSET] * 12
good = icera_bitmap(512, 16, [3, 100])
bad = icera_bitmap(512, 16, [3, 100], flip=5)
put("schemes", "icera-x8", scheme_seed(ICERA, 0x01, 0x08, icera_settings,
                                       scan(0, [0, SAME, SAME, SAME], good) * 4))
put("schemes", "icera-x16", scheme_seed(ICERA, 0x02, 0x08, icera_settings,
                                        scan(0, [0, SAME, SAME, SAME], swapped(good)) * 4))
copies = b"".join(scan(0, [0, 0, ERASED, ERASED], swapped(good), swapped(bad if i == 2 else good))
                  for i in range(4))
put("schemes", "icera-x16-bad-code", scheme_seed(ICERA, 0x32, 0x08, icera_settings, copies))
unsigned = bytearray(512) + b"\xff" * 16
unsigned[0] = 0x08
unsigned[12] = 0x10
put("schemes", "icera-x8-fixed-up", scheme_seed(ICERA, 0x01, 0x08, icera_settings,
                                                scan(0x0F, [0, SAME, SAME, SAME], bytes(unsigned)) * 4))
put("schemes", "icera-x16-fixed-up", scheme_seed(ICERA, 0x02, 0x08, icera_settings,
                                                 scan(0x0F, [0, SAME, SAME, SAME], swapped(unsigned)) * 4))


def qmp(parts, fields=3):
    """The answers of "QMP Partition n Start/End/Length[/Attribute]" for
    n = 1..16, in the order they are asked; parts past the list unused."""
    out = []
    for n in range(16):
        if n < len(parts):
            out += list(parts[n])
        else:
            out += [0xFFFFFFFF, 0xFFFFFFFF, 0] + [0] * (fields - 3)
    return out


def bbt0_row(sig=b"Bbt0"):
    return sig + b"\x01\xff"


# "Bbt0" tables: the last four blocks (60..63 of 64), page 0, partitions
# 0..59 (20 data blocks) and 60..63 as in the table schemes' tests, 64 pages
# per block (limits 0x28).
BBT_PARTS = qmp([(0, 59, 20), (60, 63, 1)])
BBT_TAIL = [UNSET] * 3   # special mark valid, marker offset, mark masks
NONE4 = scan(0, [ERASED] * 4)

# Form B (173 and its IMX27 row 270) on 2048 + 64 bytes, x8, S = 512: as the
# form-B test reads them back, socket 0's table (block 5 bad) at block 63,
# socket 1's (block 63 bad) at block 62, socket 2 with the signature and a
# wrong code, socket 3 erased. The codes are left to the fix byte (form B:
# variant 2).
t5 = bytearray(b"\xff" * 512)
t5[1] = 0xF3
t63 = bytearray(b"\xff" * 512)
t63[15] = 0x3F
pb0 = bytes(t5) + bbt0_row()
pb1 = bytes(t63) + bbt0_row()
pb2 = bytes(t5) + bbt0_row() + b"\x00" * 5
formb = (NONE4 * 2 + scan(0x22, [ERASED, SHORT, ERASED, ERASED], pb1) +
         scan(0x21, [SHORT, ERASED, SHORT, ERASED], pb0, pb2))
put("schemes", "bbt0-formb-readback", scheme_seed(173, 0x03, 0x28, [0] + [UNSET] * 3 + BBT_PARTS + BBT_TAIL, formb))
# Form B on 1024 + 32 words, x16 (S = 256, the page swapped): the IMX27 row,
# the signature and codes laid by the fix byte on every socket's copy of
# socket 0's page, block 9 bad. The code of bytes 0 - 511 would lie inside
# them (at 262), so no such table could be read back: the set-up refuses
# the part.
t9 = bytearray(b"\xff" * 256)
t9[2] = 0xF3
put("schemes", "regress-bbt0-formb-code-inside-its-bytes",
    scheme_seed(270, 0x00, 0x28, [0] + [UNSET] * 3 + BBT_PARTS + BBT_TAIL,
                NONE4 * 3 + scan(0x6F, [SHORT, SAME, SAME, SAME], swapped(bytes(t9)))))

# Form A with the Reed-Solomon code (220), x8: at block 63 socket 0 the
# clean main table with the signature row the form's test gives (an erased
# second sector carries the erased code), socket 1 block 5 bad with the
# signature and codes laid by the fix byte, socket 2 the clean mirror row
# (no main signature: no table), socket 3 erased.
RS_MAIN = bytes([0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB])
RS_MIRROR = bytes([0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35])
clean = b"\xff" * 512 + RS_MAIN
mirror = b"\xff" * 512 + RS_MIRROR
forma = NONE4 * 3 + scan(0x42, [SHORT, SHORT, SHORT, ERASED], clean, bytes(t5), mirror)
put("schemes", "bbt0-forma-rs-readback",
    scheme_seed(220, 0x03, 0x28, [UNSET, 0] + [UNSET] * 3 + BBT_PARTS + BBT_TAIL, forma))
# The 16-bit clean page of the test (swapped, the row's first code byte
# kept at 518) on every socket, 1024 + 32 words, the IMX25 row (252).
RS_MAIN16 = bytes([0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xC8, 0x96, 0x5E, 0x5D, 0x0E, 0xC3, 0xAB, 0x0A, 0xD5, 0x71])
put("schemes", "bbt0-forma-rs-x16",
    scheme_seed(252, 0x00, 0x28, [UNSET] * 3 + BBT_PARTS + [UNSET],
                NONE4 * 3 + scan(0, [SHORT, SAME, SAME, SAME], b"\xff" * 512 + RS_MAIN16)))
# Form A with the 4-byte Hamming code (234): the clean table's code is all
# 0xFF; block 7 bad on socket 1 by the fix byte (variant 1).
t7 = bytearray(b"\xff" * 512)
t7[1] = 0x3F
ham = b"\xff" * 512 + bbt0_row() + b"\xff" * 10
put("schemes", "bbt0-forma-hamming-readback",
    scheme_seed(234, 0x03, 0x28, [UNSET, 0] + [UNSET] * 3 + BBT_PARTS + BBT_TAIL,
                NONE4 * 3 + scan(0x52, [SHORT, SHORT, ERASED, SAME], ham, bytes(t7))))

# Mixed style (156), x16 (1024 + 32 words), the three partitions of its jobs'
# test scaled to 64 blocks: 0..9 (8 data blocks, style 0, NO PADDING),
# 10..19 (4, skipped), 60..63 (2, the BB map skipped backwards from 63, so
# its data blocks 62 and 63 carry the table; one 528-byte sector covers the
# device). Per partition Start, End, Length, Attribute, Style, maxBB.
MIXED_SETTINGS = [UNSET] * 3
for part in [(0, 9, 8, 0xFFFF0080), (10, 19, 4), (60, 63, 2, 0xFFFF0002)] + [()] * 13:
    MIXED_SETTINGS += list(part) + [UNSET] * (6 - len(part))
MIXED_ERASED_PARITY = bytes([0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14])


def mixed_table(edits, sig, parity=MIXED_ERASED_PARITY):
    """Sector 0 of a table copy in logical order: the test's table page
    (data 0xFF but the edits, the signature at 514, the parity at 518; the
    erased data's parity unless the fix byte lays it)."""
    p = bytearray(b"\xff" * 528)
    for at, v in edits:
        p[at] = v
    p[514:518] = sig
    p[518:528] = parity
    return bytes(p)


# The tables the first job writes, read back by the next: host 1 (socket
# 3) block 2 bad, host 2 (socket 2) block 11, host 3 (socket 1) clean with
# the erased parity the test works out, host 4 (socket 0) block 63 (byte
# 15); "Bbt0" on block 63, "1tbB" on 62. The parity of the copies with bad
# blocks is laid by the fix byte.
mixed = b""
for sig in (b"1tbB", b"Bbt0"):
    mixed += scan(0x0D, [SHORT] * 4, *[swapped(mixed_table(e, sig)) for e in ([(15, 0x3F)], [], [(2, 0x3F)],
                                                                             [(0, 0xCF)])])
put("schemes", "mixed-style-readback", scheme_seed(156, 0x00, 0x08, MIXED_SETTINGS, mixed))
# One copy of socket 2 lost its parity: the table is not used there.
mixed_bad = (scan(0x0B, [SHORT, SAME, SHORT, SAME], swapped(mixed_table([(15, 0x3F)], b"1tbB")),
                  swapped(mixed_table([(2, 0x3F)], b"1tbB", bytes(10)))) +
             scan(0x0F, [SHORT, SAME, SAME, SAME], swapped(mixed_table([(15, 0x3F)], b"Bbt0"))))
put("schemes", "mixed-style-bad-parity", scheme_seed(156, 0x00, 0x08, MIXED_SETTINGS, mixed_bad))

# BCH4 multi-partition table (249), x16 (1024 + 32 words), its jobs' test
# scaled to 64 blocks: partition 0 blocks 0..5 (3 data blocks, in place by
# groups of 3), partition 1 from 6 (2 data blocks, 40 blocks); the table
# area from block 63 down 4 blocks, read from the top.
MBBS_SETTINGS = [UNSET] * 3 + [0, 6] + [UNSET] * 14 + [UNSET] * 5 + [3, 2, 6, 40]


def mbbs_table(bad, sig):
    """The table copy's device page before the 16-bit swap: sector i's 512
    bytes at 520i, its parity (laid by the fix byte) at 520i + 512, the
    signature at 2104, the version at 2108."""
    logical = bytearray(b"\xff" * 2112)
    for b in bad:
        logical[b // 4] &= ~(3 << (2 * (b % 4))) & 0xFF
    logical[2104:2108] = sig
    logical[2108] = 0x00
    dev = bytearray(b"\xff" * 2112)
    for i in range(4):
        dev[520 * i:520 * i + 512] = logical[512 * i:512 * i + 512]
    dev[2080:] = logical[2080:]
    return bytes(dev)


# Host 1 (socket 3) block 1 bad, host 2 (socket 2) block 6, host 4 (socket
# 0) its first table block 63 bad, so its copies are on 62 and 61; host 3
# clean. The next power-up's read takes each socket's first good copy.
mbbs = (scan(0x0E, [ERASED, SHORT, SHORT, SHORT], swapped(mbbs_table([], b"Bbt0")),
             swapped(mbbs_table([6], b"Bbt0")), swapped(mbbs_table([1], b"Bbt0"))) +
        scan(0x01, [SHORT, ERASED, ERASED, ERASED], swapped(mbbs_table([63], b"Bbt0"))))
put("schemes", "mbbs-bch4-readback", scheme_seed(249, 0x00, 0x08, MBBS_SETTINGS, mbbs))

# ---- schemes: the multi-partition schemes with the partitions of their
# tests, so that the fuzzer starts past the set-up's refusals -------------
# Settings are answered in the order the scheme asks (NP_FUZZ_VERBOSE=1
# lists it); a name the answers leave out is not set.
COMMON = ["Required good block area: Start block", "Required good block area: Number of blocks", "Spare area"]
MARKS = ["Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"]


def part_names(prefix="QMP", first=1, count=16, fields=("Start", "End", "Length")):
    return ["%s Partition %d %s" % (prefix, n, f) for n in range(first, first + count) for f in fields]


def part_values(parts, prefix="QMP", first=1, count=16, fields=("Start", "End", "Length")):
    """Partitions (start, end, length[, attribute]) as settings; the rest
    unused (Start and End all ones, Length and Attribute 0)."""
    values = {}
    for i in range(count):
        p = parts[i] if i < len(parts) else (0xFFFFFFFF, 0xFFFFFFFF, 0, 0)
        for k, f in enumerate(fields):
            values["%s Partition %d %s" % (prefix, first + i, f)] = p[k] if k < len(p) else 0
    return values


def answers(order, values):
    return [values.get(name, UNSET) for name in order]


def bad_lists(*lists):
    """The mark scan's bad blocks per socket, after the table scan."""
    return b"".join(bytes([len(l)] + list(l)) for l in lists)


# The generic multi-partition test's partitions: 0..9 with 8 data blocks,
# 10..19 with 5; host 4 (socket 0) block 2 bad, socket 1 block 11, socket 3
# blocks 0 and 19 (its first block and the second partition's last).
MPF_PARTS = [(0, 9, 8), (10, 19, 5)]
MPF_BAD = bad_lists([2], [11], [], [0, 19])
QMP_ORDER = COMMON + part_names()
mpf_seeds = [(sid, QMP_ORDER) for sid in (86, 105, 114, 116, 129)]
mpf_seeds += [(sid, QMP_ORDER + MARKS) for sid in (26, 153, 190, 217, 221, 231, 259, 261)]
mpf_seeds += [(219, QMP_ORDER + MARKS + ["BBM location Page within Block", "BBM location Pages",
                                         "BBM location in Main Area", "BBM bytes in Main Area"])]
for sid, order in mpf_seeds:
    put("schemes", "mpf-%03X-two-partitions" % sid,
        scheme_seed(sid, 0x00, 0x08, answers(order, part_values(MPF_PARTS)), b"", tail=MPF_BAD))
# The U-Boot scheme takes 8-bit parts of 2048 + 64 bytes only.
put("schemes", "mpf-0B8-two-partitions",
    scheme_seed(184, 0x03, 0x28, answers(QMP_ORDER, part_values(MPF_PARTS)), b"", tail=MPF_BAD))
# BTSS: every partition with its Attribute.
fields4 = ("Start", "End", "Length", "Attribute")
put("schemes", "mpf-0ED-two-partitions",
    scheme_seed(237, 0x00, 0x08, answers(COMMON + part_names(fields=fields4), part_values(MPF_PARTS, fields=fields4)),
                b"", tail=MPF_BAD))
# The Infineon-style names.
put("schemes", "mpf-088-two-partitions",
    scheme_seed(136, 0x00, 0x08, answers(COMMON + part_names("IMP"), part_values(MPF_PARTS, "IMP")), b"",
                tail=MPF_BAD))
# A counted table ("QMP Max Partitions" 3, partitions from 0, data at block
# offset 0).
counted = ["QMP Max Partitions", "QMP Data Offset"] + part_names(first=0, count=3) + ["BB Mark position"]
counted_values = dict(part_values(MPF_PARTS, first=0, count=3), **{"QMP Max Partitions": 3, "QMP Data Offset": 0})
for sid in (115, 182, 266):
    put("schemes", "mpf-%03X-two-partitions" % sid,
        scheme_seed(sid, 0x00, 0x08, answers(COMMON + counted, counted_values), b"", tail=MPF_BAD))
# The three-style MBBS scheme: partition 0 blocks 0..9 (8 data blocks),
# partition 1 from 10 (5 data blocks in 10).
mbbs_order = (COMMON + ["ALG_MBBS: Partition %d Start" % n for n in range(16)] +
              ["ALG_MBBS: BBS 0 partition", "ALG_MBBS: BBS 1 partition"] + MARKS +
              ["ALG_MBBS: Partition 0 Length", "ALG_MBBS: Partition 1 Length", "ALG_MBBS: Partition 0 Size",
               "ALG_MBBS: Partition 1 Size"])
mbbs_values = {"ALG_MBBS: Partition 0 Start": 0, "ALG_MBBS: Partition 1 Start": 10, "ALG_MBBS: Partition 0 Length": 8,
               "ALG_MBBS: Partition 0 Size": 10, "ALG_MBBS: Partition 1 Length": 5, "ALG_MBBS: Partition 1 Size": 10}
put("schemes", "mpf-0F3-two-partitions", scheme_seed(243, 0x00, 0x08, answers(mbbs_order, mbbs_values), b"",
                                                     tail=MPF_BAD))

# ---- pagepool: state directories of pool files and the socket files that
# list them (16 blocks of 4 pages of 32 bytes, x16); byte 0 the fix-ups
# (none: these files carry their own checksums) and bit 3 the save and
# reload, byte 1 the counts ---------------------------------------------------
PP = 32


def pool_file(pack, pages):
    head = b"NPPAGES\0" + struct.pack("<IIIIQ", 1, PP, len(pages), 0, pack)
    table = b"".join(struct.pack("<I", zlib.crc32(p)) for p in pages)
    return head + table + struct.pack("<I", zlib.crc32(head + table)) + b"".join(pages)


def pool_state(socket, packs, blocks, pages):
    """A version 2 socket file (version 1 when it lists no pool): pages are
    (block, page, data or (pool index, pool page), program count)."""
    body = bytes([0xAD, 0xBC, 0]).ljust(16, b"\0")
    body += b"".join(struct.pack("<Q", k) for k in packs)
    for b, erases, flags in blocks:
        body += struct.pack("<III", b, erases, flags)
    for b, p, data, count in pages:
        if isinstance(data, tuple):
            body += struct.pack("<IHBBI", b, p, 2, 0, count) + struct.pack("<II", *data)
        else:
            body += struct.pack("<IHBBI", b, p, 1, 0, count) + data
    head = b"NPSOCKET" + struct.pack("<IIIIIIIIIIQII", 2 if packs else 1, 64, 16, 4, 12, 4, 16, socket,
                                      len(blocks), len(pages), len(body), len(packs), 0)
    f = head + body
    return f + struct.pack("<I", zlib.crc32(f))


def state_dir(flags, pools, sockets):
    out = bytes([flags, len(pools) | (len(sockets) - 1) << 2])
    for pack, f in pools:
        out += bytes([pack]) + struct.pack(">H", len(f)) + f
    for f in sockets:
        out += struct.pack(">H", len(f)) + f
    return out


def pp_page(b, p):
    return bytes(((i * 7 + b * 4 + p) & 0xFF) for i in range(PP))


shared = [pp_page(1, 0), pp_page(1, 1)]
pool1 = pool_file(1, shared)
two = [pool_state(n, [1], [(1, 1, 0)], [(1, 0, (0, 0), 1), (1, 1, (0, 1), 1)]) for n in (1, 2)]
put("pagepool", "two-sockets-one-pool", state_dir(0x08, [(1, pool1)], two))
# Socket 1 keeps a page of its own beside the pooled ones; socket 2 holds a
# version 1 file; socket 3 lists a pool file that is not there.
own = pool_state(1, [1], [(1, 1, 0), (3, 2, 0)], [(1, 0, (0, 0), 1), (1, 1, (0, 1), 1), (3, 2, pp_page(3, 2), 1)])
v1 = pool_state(2, [], [(1, 1, 0)], [(1, 0, pp_page(1, 0), 1)])
missing = pool_state(3, [2], [], [(0, 0, (0, 0), 1)])
put("pagepool", "own-pages-v1-and-missing-pool", state_dir(0x08, [(1, pool1)], [own, v1, missing]))
# Two pool files, the second's page 1 not matching its checksum, a
# reference past the first's pages.
pool2 = bytearray(pool_file(2, [pp_page(5, 0), pp_page(5, 1)]))
pool2[-1] ^= 0x01
refs = pool_state(1, [1, 2], [], [(0, 0, (1, 0), 1), (0, 1, (1, 1), 1)])
past = pool_state(2, [1], [], [(0, 0, (0, 2), 1)])
put("pagepool", "bad-page-checksum-and-past-the-pool", state_dir(0x08, [(1, pool1), (2, bytes(pool2))], [refs, past]))
# The same directory as the first with every checksum left to the target.
zeroed = bytearray(pool1)
zeroed[32:32 + 12] = bytes(12)
put("pagepool", "checksums-fixed-up", state_dir(0x0B, [(1, bytes(zeroed))], [f[:-4] for f in two]))
