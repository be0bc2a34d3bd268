// The Tiger digest against published test vectors (and vectors of an independent
// implementation where the padding changes: 55, 56, 119 and 120 bytes), the TEA-like hashes
// against values worked out from their definition, and the Mersenne Twister against the C++
// library's engine started from the same linearly seeded state.
#include "ZuiMDA.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The digest as the usual hex text: the bytes of each word, least significant first.
std::string tigerHex(const std::string& message) {
    unsigned long long d[3];
    ZuiMDA::tiger192(reinterpret_cast<const unsigned char*>(message.data()),
                     unsigned(message.size()), d);
    std::string hex;
    char two[3];
    for (unsigned long long w : d)
        for (int i = 0; i < 8; i++) {
            snprintf(two, sizeof two, "%02x", unsigned(w >> (8 * i)) & 0xFF);
            hex += two;
        }
    return hex;
}

std::string digits(size_t n) {
    std::string s;
    while (s.size() < n) s += char('0' + s.size() % 10);
    return s;
}

TEST(Tiger, PublishedVectors) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
        {"abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
        {"message digest", "d981f8cb78201a950dcf3048751e441c517fca1aa55a29f6"},
        // 64 bytes: one whole block, then a block of padding only.
        {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham",
         "8a866829040a410c729ad23f5ada711603b3cdd357e4c15e"},
    };
    for (const Case& c : cases) EXPECT_EQ(tigerHex(c.message), c.digest) << '"' << c.message << '"';
}

TEST(Tiger, PaddingBoundaries) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        // 55 bytes: the 0x01 and the length still fit the last block.
        {std::string(55, 'x'), "083baeba1a02a81f13087c08721a481c45e0e9e4fe2081a7"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnop",
         "8db1a3ae86e878e26f9bca7f5e38308832d2de02bf30a348"},
        // 56 bytes: the length moves to a further block (a published vector).
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "0f7bf9a19b9c58f2b7610df7e84f0ac3a71c631e7b53f78e"},
        // The same boundary after a whole block.
        {digits(119), "b2047efe0fce6930cea0a2afd0ba03f2f3c7fb099d383612"},
        {digits(120), "588d12c6dfb7f5ef2a3415941893d11fbb29ba2f23bd1969"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tigerHex(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(TeaHash, ValuesOfTheDefinitionAndTheTwoWidthsAgree) {
    struct Case {
        unsigned a[6];
        unsigned x, y;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0x46d8ed67, 0xcee1566f},
        {{1, 2, 3, 4, 5, 6}, 0x64f239c0, 0x8c1ef69d},
        {{0xFFFFFFFF, 0x12345678, 0x5AFF0155, 0xC143B2A7, 0x9ABCDEF0, 0x0F0F0F0F},
         0x8756a2e3,
         0x2022f9e0},
    };
    for (const Case& c : cases) {
        const unsigned* a = c.a;
        unsigned long long h64 = ZuiMDA::teaHash64(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_EQ(h64, (static_cast<unsigned long long>(c.x) << 32) | c.y);
        unsigned h32 = ZuiMDA::teaHash32(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_EQ(h32, c.x ^ c.y);
        EXPECT_EQ(h32, unsigned(h64 >> 32) ^ unsigned(h64));
    }
}

// A row's hashes, eight at a time where the processor can, are each pixel's own: runs of
// every length past a few steps, from x near the top of the word (x + i wraps to 0), under
// keys and rows of all bits.
TEST(TeaHash, RunsOfHashesAreTheHashesOneByOne) {
    const unsigned keys[][4] = {{0, 0, 0, 0},
                                {0x9e3779b9u, 0x7f4a7c15u, 0x85ebca6bu, 0xc2b2ae35u},
                                {0xFFFFFFFFu, 0x80000000u, 1, 0x5AFF0155u}};
    for (const auto& k : keys)
        for (unsigned x : {0u, 12345u, 0xFFFFFFF0u})
            for (unsigned y : {0u, 777u, 0xFFFFFFFFu})
                for (int n = 0; n <= 41; n++) {
                    std::vector<unsigned> got(size_t(n) + 1, 0xDEADBEEFu);
                    ZuiMDA::teaHash32Run(x, y, k[0], k[1], k[2], k[3], got.data(), n);
                    for (int i = 0; i < n; i++)
                        ASSERT_EQ(got[size_t(i)],
                                  ZuiMDA::teaHash32(x + unsigned(i), y, k[0], k[1], k[2], k[3]))
                            << "x " << x << " + " << i << ", y " << y << ", " << n << " hashes";
                    ASSERT_EQ(got[size_t(n)], 0xDEADBEEFu) << "written past the run";
                }
}

// The library's engine, loaded with the state that the linear seeding makes; its first
// output regenerates the whole state, as ZuiRand's does.
std::mt19937 referenceEngine(unsigned seed) {
    std::ostringstream state;
    uint32_t w = seed ? seed : 4357u;
    for (int i = 0; i < 624; i++) {
        state << w << ' ';
        w *= 69069u;
    }
    std::mt19937 engine;
    std::istringstream in(state.str());
    in >> engine;
    return engine;
}

TEST(Rand, TheTwisterWithLinearSeeding) {
    for (unsigned seed : {1u, 4357u, 0xDEADBEEFu}) {
        ZuiRand r(seed);
        std::mt19937 ref = referenceEngine(seed);
        // Three regenerations of the state.
        for (int i = 0; i < 2000; i++) ASSERT_EQ(r.sample(), ref()) << seed << " sample " << i;
    }
    // The first number of seed 4357, as the generator's authors published it.
    ZuiRand first(4357);
    EXPECT_EQ(first.sample(), 3510405877u);
}

TEST(Rand, SeedZeroIsSeed4357AndReseedingRestarts) {
    ZuiRand zero(0), other(4357), third(99);
    for (int i = 0; i < 700; i++) ASSERT_EQ(zero.sample(), other.sample()) << i;
    unsigned a = third.sample();
    third.sample();
    third.seed(99);
    EXPECT_EQ(third.sample(), a);
}

} // namespace
