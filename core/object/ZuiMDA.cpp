// The Tiger digest, the TEA-like integer hashes and the Mersenne Twister.
//
// Tiger's four S-boxes (4 x 256 words of 64 bits) are not written out as a table: they are
// built once, on first use, by the procedure that defines them, which starts from the
// identity permutation in every byte column and shuffles the columns with bytes of the
// digest state while running the compression function over a fixed 64-byte text. The
// digest tests check the result against the published test vectors.
#include "ZuiMDA.h"

#include "ZuiMemPool.h"
#include "ZuCpu.h"

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

typedef uint64_t Word;

struct SBoxes {
    Word t[4 * 256];
    SBoxes();
};

inline unsigned byteOf(Word w, int i) {
    return unsigned(w >> (8 * i)) & 0xFF;
}

inline void round(const Word* t, Word& a, Word& b, Word& c, Word x, Word mul) {
    c ^= x;
    a -= t[byteOf(c, 0)] ^ t[256 + byteOf(c, 2)] ^ t[512 + byteOf(c, 4)] ^ t[768 + byteOf(c, 6)];
    b += t[768 + byteOf(c, 1)] ^ t[512 + byteOf(c, 3)] ^ t[256 + byteOf(c, 5)] ^ t[byteOf(c, 7)];
    b *= mul;
}

inline void pass(const Word* t, Word& a, Word& b, Word& c, const Word* x, Word mul) {
    round(t, a, b, c, x[0], mul);
    round(t, b, c, a, x[1], mul);
    round(t, c, a, b, x[2], mul);
    round(t, a, b, c, x[3], mul);
    round(t, b, c, a, x[4], mul);
    round(t, c, a, b, x[5], mul);
    round(t, a, b, c, x[6], mul);
    round(t, b, c, a, x[7], mul);
}

void keySchedule(Word* x) {
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ull;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ (~x[1] << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ (~x[4] >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ (~x[7] << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ (~x[2] >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFull;
}

// One 64-byte block into the state, with the given S-boxes.
void compress(const Word* t, const unsigned char* block, Word* state) {
    Word x[8];
    for (int i = 0; i < 8; i++) {
        x[i] = 0;
        for (int j = 7; j >= 0; j--) x[i] = (x[i] << 8) | block[8 * i + j];
    }
    Word a = state[0], b = state[1], c = state[2];
    pass(t, a, b, c, x, 5);
    keySchedule(x);
    pass(t, c, a, b, x, 7);
    keySchedule(x);
    pass(t, b, c, a, x, 9);
    state[0] = a ^ state[0];
    state[1] = b - state[1];
    state[2] = c + state[2];
}

const Word initialState[3] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0xF096A5B4C3B2E187ull};

SBoxes::SBoxes() {
    static const char text[] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
    static_assert(sizeof text == 65, "the text fills one block");
    for (int i = 0; i < 1024; i++) {
        Word v = Word(i & 255);
        t[i] = v * 0x0101010101010101ull;
    }
    Word state[3] = {initialState[0], initialState[1], initialState[2]};
    int abc = 2;
    for (int cycle = 0; cycle < 5; cycle++) {
        for (int i = 0; i < 256; i++) {
            for (int box = 0; box < 1024; box += 256) {
                if (++abc == 3) {
                    abc = 0;
                    compress(t, reinterpret_cast<const unsigned char*>(text), state);
                }
                // Byte column col of entry i swaps with the same column of the entry that the
                // state's byte col names.
                for (int col = 0; col < 8; col++) {
                    int other = box + int(byteOf(state[abc], col));
                    Word mask = Word(0xFF) << (8 * col);
                    Word mine = t[box + i] & mask;
                    Word theirs = t[other] & mask;
                    t[box + i] = (t[box + i] & ~mask) | theirs;
                    t[other] = (t[other] & ~mask) | mine;
                }
            }
        }
    }
}

const Word* sboxes() {
    static const SBoxes boxes;
    return boxes.t;
}

} // namespace

void ZuiMDA::tiger192(const unsigned char* data, unsigned length, unsigned long long digest[3]) {
    const Word* t = sboxes();
    Word state[3] = {initialState[0], initialState[1], initialState[2]};
    unsigned done = 0;
    for (; length - done >= 64; done += 64) compress(t, data + done, state);

    // The tail, the padding and the length in bits: one block, or two when fewer than 8
    // bytes remain after the 0x01.
    unsigned char last[128];
    unsigned rest = length - done;
    if (rest) memcpy(last, data + done, rest);
    last[rest] = 0x01;
    unsigned blocks = rest + 1 + 8 <= 64 ? 1 : 2;
    unsigned end = 64 * blocks;
    memset(last + rest + 1, 0, end - 8 - (rest + 1));
    uint64_t bits = uint64_t(length) << 3;
    for (int i = 0; i < 8; i++) last[end - 8 + i] = (unsigned char)(bits >> (8 * i));
    for (unsigned b = 0; b < blocks; b++) compress(t, last + 64 * b, state);

    for (int i = 0; i < 3; i++) digest[i] = state[i];
}

namespace {

// The rounds shared by both hashes; x and y are updated in place.
inline void teaRounds(uint32_t& x, uint32_t& y, uint32_t k0, uint32_t k1, uint32_t k2,
                      uint32_t k3) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; i++) {
        sum += 0x9E3779B9u;
        x += ((y << 4) + k0) ^ (y + sum) ^ ((y >> 5) + k1);
        y += ((x << 7) + k2) ^ (x + sum) ^ ((x >> 6) + k3);
    }
}

} // namespace

unsigned ZuiMDA::teaHash32(unsigned x, unsigned y, unsigned k0, unsigned k1, unsigned k2,
                           unsigned k3) {
    uint32_t a = x, b = y;
    teaRounds(a, b, k0, k1, k2, k3);
    return a ^ b;
}

#if defined(__GNUC__) && defined(__x86_64__)
namespace {

// teaRounds on eight (x, y) at once; answers x ^ y.
__attribute__((target("avx2"))) int teaEights(unsigned x, unsigned y, unsigned k0, unsigned k1,
                                              unsigned k2, unsigned k3, unsigned* out, int n) {
    const __m256i key0 = _mm256_set1_epi32(int(k0)), key1 = _mm256_set1_epi32(int(k1));
    const __m256i key2 = _mm256_set1_epi32(int(k2)), key3 = _mm256_set1_epi32(int(k3));
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i a = _mm256_add_epi32(_mm256_set1_epi32(int(x + unsigned(i))), step);
        __m256i b = _mm256_set1_epi32(int(y));
        uint32_t sum = 0;
        for (int r = 0; r < 4; r++) {
            sum += 0x9E3779B9u;
            const __m256i s = _mm256_set1_epi32(int(sum));
            a = _mm256_add_epi32(
                a,
                _mm256_xor_si256(_mm256_xor_si256(_mm256_add_epi32(_mm256_slli_epi32(b, 4), key0),
                                                  _mm256_add_epi32(b, s)),
                                 _mm256_add_epi32(_mm256_srli_epi32(b, 5), key1)));
            b = _mm256_add_epi32(
                b,
                _mm256_xor_si256(_mm256_xor_si256(_mm256_add_epi32(_mm256_slli_epi32(a, 7), key2),
                                                  _mm256_add_epi32(a, s)),
                                 _mm256_add_epi32(_mm256_srli_epi32(a, 6), key3)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(a, b));
    }
    return i;
}

} // namespace
#endif

void ZuiMDA::teaHash32Run(unsigned x, unsigned y, unsigned k0, unsigned k1, unsigned k2,
                          unsigned k3, unsigned* out, int n) {
    int i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (zuHaveAvx2()) i = teaEights(x, y, k0, k1, k2, k3, out, n);
#endif
    for (; i < n; i++) out[i] = teaHash32(x + unsigned(i), y, k0, k1, k2, k3);
}

unsigned long long ZuiMDA::teaHash64(unsigned x, unsigned y, unsigned k0, unsigned k1, unsigned k2,
                                     unsigned k3) {
    uint32_t a = x, b = y;
    teaRounds(a, b, k0, k1, k2, k3);
    return (static_cast<unsigned long long>(a) << 32) | b;
}

// ---------------------------------------------------------------------------------------
// ZuiRand

ZuiRand::ZuiRand(unsigned seed)
    : m_index(N), m_state(static_cast<uint32_t*>(ZuiMemPool::p_malloc(N * sizeof(uint32_t)))),
      m_seed(seed) {
    this->seed(seed);
}

ZuiRand::~ZuiRand() {
    ZuiMemPool::p_free(m_state);
}

void ZuiRand::seed(unsigned s) {
    m_seed = s;
    m_state[0] = s ? s : 4357u;
    for (unsigned i = 1; i < N; i++) m_state[i] = m_state[i - 1] * 69069u;
    m_index = N;
}

unsigned ZuiRand::sample() {
    const unsigned M = 397;
    const uint32_t upper = 0x80000000u, lower = 0x7FFFFFFFu;
    if (m_index >= N) {
        for (unsigned i = 0; i < N; i++) {
            uint32_t y = (m_state[i] & upper) | (m_state[(i + 1) % N] & lower);
            m_state[i] = m_state[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        m_index = 0;
    }
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
