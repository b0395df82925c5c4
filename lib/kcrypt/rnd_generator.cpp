// The scrambler's pseudo-random generator: a lagged subtractive sequence of 55 words behind a
// 256-word shuffle table refilled by a congruential step, with byte-permuting masks.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"

namespace {

// Holds the state of one global generator that the functions below share. rnd_init() must run
// first: it copies the values in force, fills both tables by congruential steps and picks the
// start index. Each rnd_u() then subtracts two lagged words, lets the difference choose a shuffle
// slot and a mask row, and refills the slot. The other draws build on rnd_u(), so each of them
// moves the sequence on.
struct Generator {
    uint32_t lagged[55];
    uint32_t shuffle[256];
    int index;
    uint32_t lcg;
    uint32_t multiplier, addend;
    uint32_t masks[16][4];
    uint64_t mantissa_mask;
};

Generator g;

uint32_t lcg_step() { return g.lcg = g.lcg * g.multiplier + g.addend; }

// n must be 1 to 31, as shifting a 32-bit word by 32 is undefined.
uint32_t rotr(uint32_t w, int n) { return w >> n | w << (32 - n); }
uint32_t rotl(uint32_t w, int n) { return w << n | w >> (32 - n); }

// The bits of a double's mantissa, found by adding ever smaller halves to 1.0.
uint64_t find_mantissa_mask() {
    volatile double sum = 1.0, half = 0.5;
    int bits = 0;
    // With IEEE doubles, 2^-1 to 2^-52 still change 1.0 and 2^-53 rounds away, giving 52 bits.
    while (sum + half != sum && sum + half < 2.0) {
        ++bits;
        half = half / 2;
    }
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

// A double in [1, 2) from two generator words.
double unit_double() {
    uint64_t high = rnd_u(), low = rnd_u();
    uint64_t one;
    double d = 1.0;
    memcpy(&one, &d, sizeof one);
    uint64_t bits = one | ((high << 32 | low) & g.mantissa_mask);
    memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

extern "C" {

void rnd_init(unsigned seed) {
    const CryptValues *v = crypt_values();
    if (!v) return;
    g.multiplier = v->lcg_multiplier;
    g.addend = v->lcg_addend;
    memcpy(g.masks, v->mask_rows, sizeof g.masks);
    // Seed 90 uses word 90 % 32 = 26. Mixing the seed in keeps it apart from seed 58, which has
    // the same word.
    g.lcg = seed < 32 ? v->start_words[seed] : seed ^ v->start_words[seed % 32];
    for (int i = 54; i >= 0; --i) g.lagged[i] = lcg_step();
    for (int i = 255; i >= 0; --i) g.shuffle[i] = lcg_step();
    g.index = static_cast<int>(g.lcg % 55);
    g.mantissa_mask = find_mantissa_mask();
}

unsigned rnd_u(void) {
    int i = g.index;
    // Once the table has gone round, slot i is 55 draws old and the other one 24.
    uint32_t x = g.lagged[i] - g.lagged[(i + 31) % 55];
    g.lagged[i] = x;
    g.index = (i + 1) % 55;
    uint32_t &slot = g.shuffle[x >> 24];
    uint32_t w = slot;
    slot = lcg_step();
    // Bits 2 to 5 of x select the row: 0x14 gives 20 / 4 = 5.
    const uint32_t *m = g.masks[(x & 0x3C) / 4];
    return (w & m[0]) | (rotr(w, 8) & m[1]) | (rotl(w, 16) & m[2]) | (rotl(w, 8) & m[3]);
}

int rnd_i(void) { return static_cast<int>(rnd_u() & 0x7FFFFF); }

int rnd_ri(int n) {
    if (n <= 0) return 0;
    long v, top;
    do {
        v = rnd_i();
        top = static_cast<long>(n) * (v / n + 1);
    } while (top > 0x7FFFFFE);
    // Equals n - 1 - v % n, so it lies in 0 to n - 1: v = 100 with n = 93 gives 186 - 100 - 1 =
    // 85.
    return static_cast<int>(top - v - 1);
}

double rnd_01d(void) { return unit_double() - 1.0; }

// The logarithm's argument lies in (0, 1], so it is never log(0).
double rnd_ned(double rate) { return -std::log(2.0 - unit_double()) / rate; }

}  // extern "C"
