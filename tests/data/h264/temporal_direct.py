#!/usr/bin/env python3
"""Sets direct_spatial_mv_pred_flag to 0 (temporal direct) in every B slice
of an Annex B H.264 stream of frame pictures.

x264 codes a B picture whose list 1 anchor is an I picture with spatial
direct prediction; with the flag cleared the slice stays a legal stream
whose direct macroblocks predict from intra co-located blocks (zero
vectors), which is what the constrained decoder must match.

usage: temporal_direct.py IN.264 OUT.264
"""
import sys


class Bits:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((self.data[self.pos >> 3] >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return v

    def ue(self):
        zeros = 0
        while self.u(1) == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.u(zeros)


def unescape(ebsp):
    out, zeros = bytearray(), 0
    for b in ebsp:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return out


def escape(rbsp):
    out, zeros = bytearray(), 0
    for b in rbsp:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return out


def split_nals(data):
    starts, i = [], 0
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    nals = []
    for k, s in enumerate(starts):
        e = starts[k + 1] - 3 if k + 1 < len(starts) else len(data)
        while k + 1 < len(starts) and e > s and data[e - 1] == 0:
            e -= 1
        nals.append(bytes(data[s:e]))
    return nals


def main():
    data = open(sys.argv[1], "rb").read()
    out = bytearray()
    frame_bits = poc_bits = None
    poc_bottom = 0
    changed = 0
    for nal in split_nals(data):
        kind = nal[0] & 31
        rbsp = unescape(nal[1:])
        if kind == 7:
            b = Bits(rbsp)
            b.u(24)
            b.ue()
            frame_bits = b.ue() + 4
            if b.ue() != 0:
                sys.exit("temporal_direct.py: order count type other than 0")
            poc_bits = b.ue() + 4
        elif kind == 8:
            b = Bits(rbsp)
            b.ue()
            b.ue()
            b.u(1)
            poc_bottom = b.u(1)
        elif kind == 1:
            b = Bits(rbsp)
            b.ue()
            if b.ue() % 5 == 1:
                b.ue()
                b.u(frame_bits)
                b.u(poc_bits)
                if poc_bottom:
                    b.ue()
                at = b.pos
                if rbsp[at >> 3] & (0x80 >> (at & 7)):
                    rbsp[at >> 3] &= ~(0x80 >> (at & 7)) & 0xFF
                    changed += 1
                nal = nal[:1] + bytes(escape(rbsp))
        out += b"\x00\x00\x00\x01" + nal
    open(sys.argv[2], "wb").write(out)
    if changed == 0:
        sys.exit("temporal_direct.py: no B slice with spatial direct prediction")


main()
