#!/usr/bin/env python3
"""Writes fuzz_mpeg4_adapter/key_then_anchors: the first three VOPs of the
committed plain 176x144 stream as a key group and two anchor groups, each
followed by a picture take-out, in the operation format of the target."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
stream = open(os.path.join(here, '../../tests/data/mpeg4/plain.m4v'), 'rb').read()
starts = [i for i in range(len(stream) - 3) if stream[i:i + 4] == b'\x00\x00\x01\xb6']
vops = [stream[0:starts[1]], stream[starts[1]:starts[2]], stream[starts[2]:starts[3]]]
out = b''
for k, vop in enumerate(vops):
    record = struct.pack('<HHIIbbbbI', 0x1003 if k == 0 else 0x1004, 7, 0, 0, 15, 2, 0, 0, len(vop)) + vop
    mode = 1 if k == 0 else 3
    out += bytes([0, mode | (1 << 3)]) + struct.pack('<HBHHH', k, 40, 176, 144, len(record)) + record
    out += bytes([1])
os.makedirs(os.path.join(here, 'fuzz_mpeg4_adapter'), exist_ok=True)
open(os.path.join(here, 'fuzz_mpeg4_adapter', 'key_then_anchors'), 'wb').write(out)
