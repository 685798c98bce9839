#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers into a directory (one subdirectory per
fuzzer): valid zips of every common shape for fuzz_pack, path-like strings for
fuzz_paths, a few operation sequences for fuzz_memory_file, small packs of the simple
formats for fuzz_formats (each without its signature, which the fuzzer puts back by
the first byte).

    python3 fuzz/make_seeds.py build/fuzz/seeds
"""
import bz2
import io
import lzma
import os
import random
import struct
import sys
import zipfile
import zlib

TEXT = b"".join(b"line %d of a text file that compresses well\n" % i for i in range(40))


# ---- Archives written with Python's zipfile ---------------------------------------

def with_zipfile(build, compression=zipfile.ZIP_STORED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        build(archive)
    return out.getvalue()


def stored(archive):
    archive.writestr("a.txt", b"alpha")
    archive.writestr("Dir/B.TXT", b"bravo " * 10)
    archive.writestr("dir/", b"")


def deflated(archive):
    archive.writestr("text/readme.txt", TEXT)
    archive.writestr("one.bin", bytes(range(256)))
    archive.writestr("empty.txt", b"")


def commented(archive):
    archive.comment = b"an archive comment"
    info = zipfile.ZipInfo("noted.txt")
    info.comment = b"an entry comment"
    archive.writestr(info, b"noted")


def utf8_names(archive):
    archive.writestr("caf\u00e9/na\u00efve.txt", b"utf-8 name")
    archive.writestr("\u00c4rger.TXT", b"capital outside ascii")


def zip64_local(archive):
    with archive.open("big.txt", "w", force_zip64=True) as entry:
        entry.write(TEXT)


def other_methods():
    """bzip2 and lzma entries, when this Python has the modules."""
    seeds = {}
    for name, method in (("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
        try:
            seeds[name] = with_zipfile(lambda a: a.writestr("packed.txt", TEXT), method)
        except (RuntimeError, ImportError):
            pass
    return seeds


# ---- Archives written field by field ----------------------------------------------

class Entry:
    def __init__(self, name, data, method=0, flags=0, declared=None, zip64_central=False):
        self.name = name              # bytes, as stored
        self.data = data              # uncompressed contents
        self.method = method          # 0 stored, 8 deflated, 12 bzip2, 14 LZMA, 93 Zstandard,
                                      # 95 xz (any other: stored bytes)
        self.flags = flags            # general-purpose flags
        self.declared = declared      # uncompressed size to declare instead of the real one
        self.zip64_central = zip64_central  # sizes and offset in a central Zip64 extra


def zstd_frame(data):
    """A Zstandard frame of raw blocks (no compression: Python has no encoder),
    stating its content size, that libzstd decodes."""
    frame = bytearray(b"\x28\xb5\x2f\xfd")
    frame += bytes((0xA0,)) + struct.pack("<I", len(data))  # single segment, 4-byte size
    pieces = [data[i:i + 0x1FFFF] for i in range(0, len(data), 0x1FFFF)] or [b""]
    for i, piece in enumerate(pieces):
        header = (len(piece) << 3) | (1 if i == len(pieces) - 1 else 0)
        frame += struct.pack("<I", header)[:3] + piece
    return bytes(frame)


def lzma_zip_form(data):
    """Method 14's form: version 9.20, the properties' size, the properties and the
    raw LZMA1 stream with its end marker (general-purpose bit 1)."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    properties = lzma._encode_filter_properties(filters[0])
    return bytes((9, 20)) + struct.pack("<H", len(properties)) + properties + raw


def compress(entry):
    if entry.method == 8:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        return packer.compress(entry.data) + packer.flush()
    if entry.method == 12:
        return bz2.compress(entry.data)
    if entry.method == 14:
        return lzma_zip_form(entry.data)
    if entry.method == 93:
        return zstd_frame(entry.data)
    if entry.method == 95:
        return lzma.compress(entry.data, format=lzma.FORMAT_XZ, preset=1)
    return entry.data


def build(entries, comment=b"", prefix=b"", zip64_end=False):
    """The archive's bytes; prefix is data in front of it (a self-extractor's stub)."""
    out = bytearray(prefix)
    central = bytearray()
    for entry in entries:
        packed = compress(entry)
        crc = zlib.crc32(entry.data) & 0xFFFFFFFF
        size = len(entry.data) if entry.declared is None else entry.declared
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, entry.flags, entry.method, 0, 0x21,
                           crc, len(packed), size, len(entry.name), 0)
        out += entry.name + packed
        extra = b""
        sizes = (len(packed), size, offset)
        if entry.zip64_central:
            extra = struct.pack("<HHQQQ", 1, 24, size, len(packed), offset)
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45 if extra else 20,
                               45 if extra else 20, entry.flags, entry.method, 0, 0x21, crc,
                               sizes[0], sizes[1], len(entry.name), len(extra), 0, 0, 0, 0,
                               sizes[2])
        central += entry.name + extra
    start = len(out)
    out += central
    count = len(entries)
    if zip64_end:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                           len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                           0xFFFFFFFF, len(comment))
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start,
                           len(comment))
    return bytes(out + comment)


def pack_seeds():
    seeds = {
        "stored.zip": with_zipfile(stored),
        "deflated.zip": with_zipfile(deflated, zipfile.ZIP_DEFLATED),
        "empty.zip": with_zipfile(lambda archive: None),
        "comments.zip": with_zipfile(commented, zipfile.ZIP_DEFLATED),
        "utf8-names.zip": with_zipfile(utf8_names),
        "zip64-local.zip": with_zipfile(zip64_local, zipfile.ZIP_DEFLATED),
    }
    for name, data in other_methods().items():
        seeds[name + ".zip"] = data
    two = [Entry(b"a.txt", b"alpha"), Entry(b"sub/b.txt", TEXT, method=8)]
    seeds.update({
        "zip64-central.zip": build([Entry(b"a.txt", b"alpha", zip64_central=True),
                                    Entry(b"b.txt", TEXT, method=8, zip64_central=True)],
                                   zip64_end=True),
        "zip64-sfx.zip": build(two, prefix=b"MZ" + bytes(62), zip64_end=True),
        "sfx.zip": build(two, prefix=b"#!/bin/sh\nexit 0\n"),
        "encrypted-flag.zip": build([Entry(b"secret.txt", b"ciphertext?", flags=1)]),
        "huge-declared.zip": build([Entry(b"four.bin", b"four", declared=0xFFFFFFF0)]),
        "cp437-name.zip": build([Entry(b"filename_with_\x91o\x86.txt", b"dos name")]),
        "odd-method.zip": build([Entry(b"m98.bin", b"not PPMd at all", method=98)]),
        "every-method.zip": build([Entry(b"s.txt", b"stored"), Entry(b"d.txt", TEXT, method=8),
                                   Entry(b"b.txt", TEXT, method=12),
                                   Entry(b"l.txt", TEXT, method=14, flags=2),
                                   Entry(b"z.txt", TEXT, method=93),
                                   Entry(b"x.txt", TEXT, method=95),
                                   Entry(b"empty-z.txt", b"", method=93)]),
        "comment-with-end-signature.zip": build(two, comment=b"PK\x05\x06 looks like an end record"),
    })
    return seeds


# ---- Strings for the path helpers ------------------------------------------------

def wide(text):
    """The fuzzer's decoding reversed: ASCII as is, other code points in three bytes."""
    out = bytearray()
    for char in text:
        code = ord(char)
        if 0 < code < 0x80:
            out.append(code)
        else:
            out += bytes((0x80 | (code >> 16), (code >> 8) & 0xFF, code & 0xFF))
    return bytes(out)


def path_seeds():
    pairs = [
        ("C:/Data//Sub/File.TXT", "\\a.txt"),
        ("C:\\Data\\/Sub\\File.TXT", "//x"),
        ("\\\\server\\share\\", "data\\x:y.txt"),
        ("a/b/", ""),
        ("/", "\u00c4rger.TXT"),
        ("", "\\\\two"),
        ("d\u00e9j\u00e0/VU//\U0001F600.Txt", "DATA/File.txt"),
    ]
    return {"pair%d" % i: wide(a) + b"\0" + wide(b) for i, (a, b) in enumerate(pairs)}


def memory_seeds():
    rng = random.Random(20240101)
    return {"ops%d" % i: bytes(rng.randrange(256) for _ in range(n))
            for i, n in enumerate((8, 32, 64, 128, 256))}


def vfs_name_seeds():
    names = [b"a.txt", b"Sub/B.TXT", b"pk/x/y.txt", b"pk\\X\\z.txt", b"../outside.txt",
             b"sub/../../outside.txt", b"/etc/passwd", b"C:\\x", b"new/dir/save.sav",
             "caf\u00e9.txt".encode("utf-8"), b"nul", b"pk", b"", b"a.txt\0\xffb"]
    return {"names%d" % i: name for i, name in enumerate(names)}


def field(name, size):
    return name[:size].ljust(size, b"\0")


def data_then_directory(entries, record):
    data = b"".join(body for _, body in entries)
    directory = b""
    offset = 12
    for name, body in entries:
        directory += record(name, offset, len(body))
        offset += len(body)
    return data, directory


def pak(entries):
    data, directory = data_then_directory(
        entries, lambda name, at, size: field(name, 56) + struct.pack("<II", at, size))
    return struct.pack("<II", 12 + len(data), len(directory)) + data + directory


def wad(entries):
    data, directory = data_then_directory(
        entries, lambda name, at, size: struct.pack("<II", at, size) + field(name, 8))
    return struct.pack("<II", len(entries), 12 + len(data)) + data + directory


def grp(entries):
    return (struct.pack("<I", len(entries)) +
            b"".join(field(name, 12) + struct.pack("<I", len(body)) for name, body in entries) +
            b"".join(body for _, body in entries))


def hog(entries):
    return b"".join(field(name, 13) + struct.pack("<I", len(body)) + body
                    for name, body in entries)


def format_seeds():
    entries = [(b"a.txt", b"alpha"), (b"sub/b.dat", TEXT[:300]), (b"E1M1", b""),
               (b"../x", b"never")]
    # The fuzzer's first byte picks the signature: 1 PACK, 2 IWAD, 3 PWAD,
    # 4 KenSilverman, 5 DHF.
    return {"pak": b"\x01" + pak(entries), "iwad": b"\x02" + wad(entries),
            "pwad": b"\x03" + wad(entries[:2]), "grp": b"\x04" + grp(entries),
            "hog": b"\x05" + hog(entries)}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py OUTPUT_DIRECTORY")
    for fuzzer, seeds in (("fuzz_pack", pack_seeds()), ("fuzz_zip_differential", pack_seeds()),
                          ("fuzz_paths", path_seeds()),
                          ("fuzz_memory_file", memory_seeds()),
                          ("fuzz_vfs_names", vfs_name_seeds()),
                          ("fuzz_formats", format_seeds())):
        directory = os.path.join(sys.argv[1], fuzzer)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(data)
        print("%s: %d seeds in %s" % (fuzzer, len(seeds), directory))


if __name__ == "__main__":
    main()
