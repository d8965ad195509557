#!/usr/bin/env python3
"""Reads what the VST3 module saved, after the public formats, for the tests.

read_vst3_state.py board FILE: for each VST3 state of each module of a board file (the state's
base64 text of zlib-compressed bytes, its checksum: the sum of the compressed bytes taken as
signed 8-bit values, and its uncompressed size), one line
  <module id> <key> <size> <first four bytes> <hex of the rest>
after checking checksum and size (a failed check is a line "<module id> <key> damaged").

read_vst3_state.py preset FILE: the ".vstpreset" file's class id and chunks, one line each
  class <32 digits> / <chunk id> <size> <first four bytes> <hex of the rest>
"""

import base64
import re
import struct
import sys
import zlib


def describe(data):
    return "%d %s %s" % (len(data), data[:4].decode("latin-1"), data[4:].hex())


def board(path):
    text = open(path, encoding="latin-1").read()
    for module in re.finditer(r'<Zimble id="([^"]*)".*?</Zimble>', text, re.S):
        values = dict(re.findall(r'<CustomData name="([^"]*)">([^<]*)</CustomData>',
                                 module.group(0)))
        for key in ("VST3ComponentState", "VST3ControllerState"):
            if key not in values:
                continue
            packed = base64.b64decode(values[key])
            checksum = sum(b - 256 if b > 127 else b for b in packed)
            data = zlib.decompress(packed)
            if checksum != int(values[key + "CheckSum"]) or len(data) != int(values[key + "Size"]):
                print(module.group(1), key, "damaged")
                continue
            print(module.group(1), key, describe(data))


def preset(path):
    data = open(path, "rb").read()
    magic, version, class_id, list_at = struct.unpack_from("<4si32sq", data, 0)
    assert magic == b"VST3" and version == 1, (magic, version)
    print("class", class_id.decode("ascii"))
    assert data[list_at:list_at + 4] == b"List"
    (count,) = struct.unpack_from("<i", data, list_at + 4)
    for i in range(count):
        chunk, offset, size = struct.unpack_from("<4sqq", data, list_at + 8 + 20 * i)
        print(chunk.decode("ascii"), describe(data[offset:offset + size]))


if __name__ == "__main__":
    {"board": board, "preset": preset}[sys.argv[1]](sys.argv[2])
