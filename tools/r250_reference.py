#!/usr/bin/env python3
"""Reference values for the R250 generator's tests (services/tests/r250_test.cpp), worked out
from the published algorithm on its own: 250 words from a linear congruential generator
(1664525, 1013904223), the top bit set by a second pass when the next value exceeds 2^30, 32
words made linearly independent (word 3 + 7k keeps its low 32 - k bits and gets bit 31 - k), then
x[n] = x[n - 250] ^ x[n - 147]. The Gaussian draw is the polar method in single precision,
returning the first value and keeping the second."""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


class R250:
    def __init__(self, seed):
        lcg = seed
        self.w = []
        for _ in range(250):
            lcg = (lcg * 1664525 + 1013904223) & 0xFFFFFFFF
            self.w.append(lcg)
        for i in range(250):
            lcg = (lcg * 1664525 + 1013904223) & 0xFFFFFFFF
            if lcg > 0x40000000:
                self.w[i] |= 0x80000000
        for k in range(32):
            i = 3 + 7 * k
            self.w[i] = (self.w[i] & (0xFFFFFFFF >> k)) | (0x80000000 >> k)
        self.i = 0
        self.saved = None

    def next(self):
        j = self.i - 147 if self.i >= 147 else self.i + 103
        v = self.w[self.i] ^ self.w[j]
        self.w[self.i] = v
        self.i = 0 if self.i == 249 else self.i + 1
        return v

    def gaussian(self):
        if self.saved is not None:
            s, self.saved = self.saved, None
            return s
        while True:
            u1 = f32(self.next() * 2.0 ** -32 * 2.0 - 1.0)
            u2 = f32(self.next() * 2.0 ** -32 * 2.0 - 1.0)
            s = f32(f32(u1 * u1) + f32(u2 * u2))
            if 0.0 < s < 1.0:
                break
        f = math.sqrt(-2.0 * math.log(s) / s)
        self.saved = f32(u2 * f)
        return f32(u1 * f)


if __name__ == '__main__':
    r = R250(12345)
    print('first five of seed 12345:', [r.next() for _ in range(5)])
    w = R250(12345)
    for _ in range(300):
        w.next()
    print('after 300:', [w.next() for _ in range(3)])
    g = R250(1)
    print('gaussians of seed 1:', [repr(g.gaussian()) for _ in range(4)])
