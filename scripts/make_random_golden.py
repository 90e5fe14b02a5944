#!/usr/bin/env python3
"""Writes tests/data/random_int_639.txt: the first 50 RandomInt(639) after
SeedRandom(0) and after SeedRandom(200), from a model of the generator written
apart from the C++ code. The model's generation pass is first checked against
the published ISAAC reference output (standard initialisation, second pass).
Usage: scripts/make_random_golden.py > tests/data/random_int_639.txt
"""

M = 0xFFFFFFFF
GOLDEN = 0x9E3779B9
REFERENCE_START = [0xF650E4C8, 0xE448E96D, 0x98DB2FB4, 0xF5FAD54F,
                   0x433F1AFB, 0xEDEC154A, 0xD8370487, 0x46CA4F9A]


class Isaac:
    def __init__(self):
        self.results = [0] * 256
        self.memory = [0] * 256
        self.a = self.b = self.c = 0

    def refill(self):
        self.c = (self.c + 1) & M
        self.b = (self.b + self.c) & M
        a, b, mm = self.a, self.b, self.memory
        for i in range(256):
            x = mm[i]
            step = i % 4
            if step == 0:
                a ^= (a << 13) & M
            elif step == 1:
                a ^= a >> 6
            elif step == 2:
                a ^= (a << 2) & M
            else:
                a ^= a >> 16
            a = (a + mm[(i + 128) % 256]) & M
            y = (mm[(x >> 2) % 256] + a + b) & M
            mm[i] = y
            b = (mm[(y >> 10) % 256] + x) & M
            self.results[i] = b
        self.a, self.b = a, b
        return self.results[0]


def mix(w):
    a, b, c, d, e, f, g, h = w
    a ^= (b << 11) & M; d = (d + a) & M; b = (b + c) & M
    b ^= c >> 2;        e = (e + b) & M; c = (c + d) & M
    c ^= (d << 8) & M;  f = (f + c) & M; d = (d + e) & M
    d ^= e >> 16;       g = (g + d) & M; e = (e + f) & M
    e ^= (f << 10) & M; h = (h + e) & M; f = (f + g) & M
    f ^= g >> 4;        a = (a + f) & M; g = (g + h) & M
    g ^= (h << 8) & M;  b = (b + g) & M; h = (h + a) & M
    h ^= a >> 9;        c = (c + h) & M; a = (a + b) & M
    return [a, b, c, d, e, f, g, h]


def finish_init(state, w):
    """The published initialisation from the given mixing words on."""
    for _ in range(4):
        w = mix(w)
    for source in (state.results, state.memory):
        for i in range(0, 256, 8):
            w = mix([(w[j] + source[i + j]) & M for j in range(8)])
            state.memory[i:i + 8] = w
    state.refill()


def seed_runtime(seed):
    state = Isaac()
    w = [GOLDEN] * 8
    for i in range(0, 256, 8):
        w[0] = (w[0] + (seed & M)) & M
        w = mix(w)
        state.memory[i:i + 8] = w
    finish_init(state, w)
    return state


def random_int(state, n):
    if n < 1:
        return 0
    return state.refill() % ((n & M) + 1)


def main():
    reference = Isaac()
    finish_init(reference, [GOLDEN] * 8)
    reference.refill()
    if reference.results[:8] != REFERENCE_START:
        raise SystemExit("generation pass disagrees with the ISAAC reference output")

    print("# First 50 RandomInt(639) after SeedRandom(seed): the seed, then the draws.")
    for seed in (0, 200):
        state = seed_runtime(seed)
        print(" ".join([str(seed)] + [str(random_int(state, 639)) for _ in range(50)]))


if __name__ == "__main__":
    main()
