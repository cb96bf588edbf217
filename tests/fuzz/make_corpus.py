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
put("schemes", "lexmark-readback", lex_head + bytes(lst) * 4)
lst_out = bytearray(lst)
lst_out[1024:1028] = struct.pack("<I", 4000 << 16 | 127)
put("schemes", "lexmark-outside", lex_head + bytes(lst) + bytes(lst_out) + bytes(lst) * 2)
