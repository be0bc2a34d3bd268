// Digests, integer hashes and random numbers.
//
// ZuiMDA digests a byte block into 192 bits (image operators digest their parameter blocks,
// matrices and kernels into their identity texts) and hashes six 32-bit words into 32 or 64
// bits (grain, noise, motion blur, random images and paint strokes take their randomness from
// it, so the same pixel gets the same value whatever thread computes it). ZuiRand is a seeded
// generator of 32-bit numbers for the few users that want a sequence.
#pragma once

#include <cstdint>

class ZuiMDA {
public:
    // The 192-bit Tiger digest of length bytes, as three 64-bit words: the message is padded
    // with one byte 0x01, zero bytes up to 56 bytes into the last 64-byte block (a further
    // block when fewer than 8 bytes remain) and the length in bits, least significant byte
    // first.
    static void tiger192(const unsigned char* data, unsigned length, unsigned long long digest[3]);

    // Four rounds of a TEA-like mix of (x, y) under the key (k0, k1, k2, k3); teaHash32 answers
    // x ^ y, teaHash64 the final x in the high half and the final y in the low half.
    static unsigned teaHash32(unsigned x, unsigned y, unsigned k0, unsigned k1, unsigned k2,
                              unsigned k3);
    static unsigned long long teaHash64(unsigned x, unsigned y, unsigned k0, unsigned k1,
                                        unsigned k2, unsigned k3);
    // teaHash32 of (x + i, y) for i = 0 .. n - 1 into out[i], eight at a time in 32-byte
    // vectors where the processor has them: a row of pixels' hashes.
    static void teaHash32Run(unsigned x, unsigned y, unsigned k0, unsigned k1, unsigned k2,
                             unsigned k3, unsigned* out, int n);
};

// The Mersenne Twister MT19937 with linear seeding: the seed (4357 for 0) starts the state,
// each further word is the previous one times 69069. The state comes from the plain pool.
class ZuiRand {
public:
    explicit ZuiRand(unsigned seed);
    ~ZuiRand();
    ZuiRand(const ZuiRand&) = delete;
    ZuiRand& operator=(const ZuiRand&) = delete;

    void seed(unsigned s);
    // The next 32-bit number.
    unsigned sample();

private:
    static const unsigned N = 624;
    unsigned m_index;
    uint32_t* m_state;
    unsigned m_seed;
};
