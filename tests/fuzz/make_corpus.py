#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (tests/fuzz/corpus/<target>/)
from the small fixtures the tests use. Run from anywhere; the files it writes
are committed. Crash inputs found later are added by hand as regress-*."""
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
    for k, p in enumerate(pages):
        out += struct.pack(">H", len(p)) + p if sources[k] == SHORT else p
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
