"""Tiny, structurally valid media files for the demo replays.

They are not playable clips, only well-formed containers a few hundred bytes
long, so downloads can be checked byte for byte and a player at least
recognises the type.
"""

import struct


def _box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def _mvhd(duration_s):
    timescale = 1000
    payload = struct.pack(
        ">B3sIIII", 0, b"\0\0\0", 0, 0, timescale, int(duration_s * timescale))
    payload += struct.pack(">IH", 0x00010000, 0x0100)  # rate 1.0, volume 1.0
    payload += b"\0" * 10                              # reserved
    payload += struct.pack(">9I", 0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000)
    payload += b"\0" * 24                              # pre-defined
    payload += struct.pack(">I", 1)                    # next track id
    return _box(b"mvhd", payload)


def tiny_mp4(label, duration_s=1):
    """An ISO base media file: ftyp, moov with a movie header, a free box
    carrying label, and an empty mdat."""
    ftyp = _box(b"ftyp", b"isom" + struct.pack(">I", 0x200) + b"isomiso2avc1mp41")
    moov = _box(b"moov", _mvhd(duration_s))
    note = ("ZelWall demo replay: " + label).encode("utf-8")
    free = _box(b"free", note + b"\0" * (160 - len(note) % 64))
    return ftyp + moov + free + _box(b"mdat", b"")


def _ebml_size(n):
    # Sizes below 2^56 - 1 fit the 8-byte form; demo payloads are tiny.
    if n < 0x7F:
        return bytes([0x80 | n])
    if n < 0x3FFF:
        return struct.pack(">H", 0x4000 | n)
    return b"\x01" + struct.pack(">Q", n)[1:]


def _ebml(element_id, payload):
    return element_id + _ebml_size(len(payload)) + payload


def tiny_webm(label):
    """An EBML header declaring "webm" and a segment with an Info element
    (timecode scale 1 ms) and a Void element carrying label."""
    header = b"".join([
        _ebml(b"\x42\x86", b"\x01"),     # EBMLVersion
        _ebml(b"\x42\xF7", b"\x01"),     # EBMLReadVersion
        _ebml(b"\x42\xF2", b"\x04"),     # EBMLMaxIDLength
        _ebml(b"\x42\xF3", b"\x08"),     # EBMLMaxSizeLength
        _ebml(b"\x42\x82", b"webm"),     # DocType
        _ebml(b"\x42\x87", b"\x04"),     # DocTypeVersion
        _ebml(b"\x42\x85", b"\x02"),     # DocTypeReadVersion
    ])
    info = _ebml(b"\x15\x49\xA9\x66", _ebml(b"\x2A\xD7\xB1", b"\x0F\x42\x40"))
    note = ("ZelWall demo replay: " + label).encode("utf-8")
    void = _ebml(b"\xEC", note + b"\0" * 128)
    return _ebml(b"\x1A\x45\xDF\xA3", header) + _ebml(b"\x18\x53\x80\x67", info + void)
