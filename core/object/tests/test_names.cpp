// Interned names: one handle per text, the text operations, 6-bit digits and atoms, and
// interning from many threads at once.
#include "ZuiCache.h"
#include "ZuiName.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

ZuiName N(const char* s) {
    return ZuiName::getString(s);
}
ZuiName N(const std::string& s) {
    return ZuiName::getString(s.data(), unsigned(s.size()));
}

TEST(Names, EveryEmptyTextIsTheNullName) {
    const char buf[] = "xyz";
    ZuiName forms[] = {ZuiName::getString(static_cast<const char*>(nullptr)),
                       ZuiName::getString(""),
                       ZuiName::getString(buf, 0),
                       ZuiName::getString(nullptr, 5),
                       ZuiName(),
                       ZuiName::nullName,
                       ZuiName(static_cast<const char*>(nullptr))};
    for (const ZuiName& n : forms) {
        EXPECT_EQ(n, ZuiName::nullName);
        EXPECT_EQ(n.text(), ZuiName::null);
        EXPECT_EQ(n.length(), 0u);
        EXPECT_STREQ(n.text(), "");
        EXPECT_TRUE(n.isNull());
    }
}

TEST(Names, EqualTextsAreOneHandle) {
    char a[] = "abc", b[] = "xxabcxx";
    ZuiName n1 = ZuiName::getString(a), n2 = ZuiName::getString(b + 2, 3);
    EXPECT_EQ(n1.text(), n2.text());
    EXPECT_NE(n1, N("ABC"));
    EXPECT_EQ(n1.length(), 3u);
    EXPECT_EQ(n1.text()[3], '\0');
    // A name with an explicit length may hold NUL bytes; it is a text of its own.
    ZuiName withNul = ZuiName::getString("a\0b", 3);
    EXPECT_EQ(withNul.length(), 3u);
    EXPECT_NE(withNul, N("a"));
    EXPECT_EQ(withNul, ZuiName::getString("a\0b", 3));
}

TEST(Names, Numbers) {
    EXPECT_EQ(ZuiName::getString(-100), N("-100"));
    EXPECT_EQ(ZuiName::getString(100), N("100"));
    EXPECT_EQ(ZuiName::getString(0), N("0"));
    EXPECT_EQ(ZuiName::getString(INT_MIN), N("-2147483648"));
    EXPECT_EQ(ZuiName::getString(INT_MAX), N("2147483647"));
    EXPECT_EQ(ZuiName::getString(-101), N("-101"));
    EXPECT_EQ(ZuiName::getString(0.1f), N("0.1"));
    EXPECT_EQ(ZuiName::getString(1.0f / 3), N("0.3333333"));
    EXPECT_EQ(ZuiName::getString(1.0 / 3), N("0.3333333333333333"));
    EXPECT_EQ(ZuiName::printFloat(1.0f / 3), N("0.333333"));
    EXPECT_EQ(ZuiName::sprintf("%s-%03d", "f", 7), N("f-007"));
}

TEST(Names, HashReadsBytesAsSigned) {
    // Reference values worked out by hand from the published algorithm, with each byte
    // sign-extended and the length as initial value.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"a", 0x75f1faad},
        {"abc", 0xd8cbf737},
        {"hello world!", 0xece6ee42},
        {"The quick brown fox", 0x0ab82309},
        {"\x80\xff\xfe", 0x9d204fa6},
        {"caf\xc3\xa9 au lait, s'il vous pla\xc3\xaet", 0xc13ecf0a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuiName::hash(c.text, unsigned(strlen(c.text))), c.hash) << c.text;
}

TEST(Names, ChunkBoundary) {
    // With a 16-byte entry header, a text of 10207 bytes fills a chunk exactly and one of
    // 10208 bytes gets a block of its own.
    const size_t chunkBlock = ZuiCache::blockSizeFor(10224);
    std::string a(10207, 'a'), b(10207, 'b'), c(10208, 'c');
    N(a); // leaves no room in the current chunk
    size_t before = ZuiCache::plainInUse();
    ZuiName nb = N(b);
    EXPECT_EQ(ZuiCache::plainInUse() - before, chunkBlock);
    before = ZuiCache::plainInUse();
    ZuiName nc = N(c);
    EXPECT_EQ(ZuiCache::plainInUse() - before, ZuiCache::blockSizeFor(10232));
    EXPECT_EQ(nb.length(), 10207u);
    EXPECT_EQ(nc.length(), 10208u);
    EXPECT_EQ(nc, N(c));
    EXPECT_EQ(std::string(nc.text()), c);
}

TEST(Names, SprintfOverflowIsCut) {
    std::string big(300000, 'x');
    MessageCapture cap;
    int errors = ZuiSys::errorCount();
    ZuiName n = ZuiName::sprintf("%s", big.c_str());
    EXPECT_EQ(n.length(), 255999u);
    EXPECT_EQ(cap.text(), "internal error: buffer overflow in ZuiName::sprintf()\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
}

TEST(Names, SuffixAndPrefix) {
    struct Case {
        const char* text;
        int mode;
        const char* suffix;
        const char* prefix;
    } cases[] = {
        // clang-format off
        {"a.b.c", 1, "c", "a.b"},
        {"abc", 1, "", "abc"},
        {"abc.", 1, "", "abc."},
        {".abc", 1, "abc", ""},
        {"file.tif", 0, "tif", "file"},
        {"file.t1f", 0, "", "file.t1f"},
        {"file2tif", 0, "", "file2tif"},
        {"tif", 0, "", "tif"},
        {"a.b.TIF", 0, "TIF", "a.b"},
    }; // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(N(c.text).suffix(c.mode, '.'), N(c.suffix)) << c.text << " mode " << c.mode;
        EXPECT_EQ(N(c.text).prefix(c.mode, '.'), N(c.prefix)) << c.text << " mode " << c.mode;
    }
}

TEST(Names, TextOperations) {
    EXPECT_EQ(N(" \t\n").removeSpaces(3), ZuiName::nullName);
    EXPECT_EQ(N("a \t").removeSpaces(2), N("a"));
    EXPECT_EQ(N("  a b  ").removeSpaces(1), N("a b  "));
    EXPECT_EQ(N("  a b  ").removeSpaces(2), N("  a b"));
    EXPECT_EQ(N("  a b  ").removeSpaces(3), N("a b"));
    EXPECT_EQ(N(" \t").removeSpaces(2), ZuiName::nullName);

    EXPECT_EQ(N("a").addSep(N("b"), '.'), N("a.b"));
    EXPECT_EQ(ZuiName().addSep(N("b"), '.'), N("b"));
    EXPECT_EQ(N("a").addSep(ZuiName(), '.'), N("a"));

    EXPECT_EQ(N("a\\b\\c").replace('\\', '/'), N("a/b/c"));
    EXPECT_EQ(N("MiXeD 1\xc9").lowerCase(), N("mixed 1\xc9"));
    EXPECT_EQ(N("MiXeD 1\xe9").upperCase(), N("MIXED 1\xe9"));

    EXPECT_EQ(N("abc").strcmp(N("abc")), 0);
    EXPECT_LT(ZuiName().strcmp(N("a")), 0);
    EXPECT_GT(N("a").strcmp(ZuiName()), 0);
    EXPECT_LT(N("abc").strcmp(N("abd")), 0);
    EXPECT_GT(N("b").strcmp(N("abc")), 0);

    ZuiName n = N("ab");
    EXPECT_EQ(n + N("cd"), N("abcd"));
    EXPECT_EQ(n + "cd", N("abcd"));
    EXPECT_EQ(n + 12, N("ab12"));
    EXPECT_EQ(n + 'c', N("abc"));
    EXPECT_EQ("x" + n, N("xab"));
    EXPECT_EQ(-3 + n, N("-3ab"));
    EXPECT_EQ('z' + n, N("zab"));
    EXPECT_EQ(n + ZuiName(), n);
    ZuiName m;
    m += n;
    EXPECT_EQ(m, n);
    m += N("!");
    EXPECT_EQ(m, N("ab!"));
    EXPECT_EQ(n, N("ab"));
}

TEST(Names, TextDigits) {
    struct Case {
        unsigned value;
        const char* digits;
    } cases[] = {
        {0, "00000"},
        {63, "@0000"},
        {64, "01000"},
        {(1u << 30) - 1, "@@@@@"},
        {62 + (10u << 6), "#A000"},
        {36u << 24, "0000a"},
    };
    for (const Case& c : cases) {
        char out[6] = {0};
        ZuiName::encodeIdx(out, c.value);
        EXPECT_STREQ(out, c.digits) << c.value;
        EXPECT_EQ(ZuiName::decodeIdx(c.digits), c.value) << c.digits;
    }
    // Bits 30 and 31 are dropped; a byte outside the alphabet reads as 63.
    char out[6] = {0};
    ZuiName::encodeIdx(out, 0xC0000001u);
    EXPECT_STREQ(out, "10000");
    EXPECT_EQ(ZuiName::decodeIdx("!0000"), 63u);
    EXPECT_EQ(ZuiName::decodeIdx("0~000"), 63u << 6);
}

TEST(Names, AtomsStandForTheirName) {
    ZuiName a = N("Blur(FileIn(a.tif),10)"), b = N("Over(x,y)");
    ZuiName atom = a.compress();
    EXPECT_EQ(atom.length(), 6u);
    EXPECT_EQ(ZuiName::getAtomSize(), 6u);
    EXPECT_TRUE(atom.isAtom());
    EXPECT_EQ(atom.text()[0], 0x17);
    EXPECT_FALSE(a.isAtom());
    EXPECT_EQ(atom.expand(), a);
    EXPECT_EQ(a.compress(), atom);
    EXPECT_EQ(ZuiName().compress().expand(), ZuiName());

    // A text holding the atoms of two names expands with both spelled out; so does an atom
    // of that text, through two levels.
    ZuiName outer = ZuiName::sprintf("Mix(%s,%s,0.5)", a.compress().text(), b.compress().text());
    EXPECT_EQ(outer.length(), strlen("Mix(,,0.5)") + 12);
    ZuiName spelled = N("Mix(Blur(FileIn(a.tif),10),Over(x,y),0.5)");
    EXPECT_EQ(outer.compress().expand(), spelled);
    ZuiName twoLevels = ZuiName::sprintf("Grade(%s)", outer.compress().text());
    EXPECT_EQ(twoLevels.compress().expand(), N("Grade(Mix(Blur(FileIn(a.tif),10),Over(x,y),0.5))"));

    // A name that is not an atom comes back unchanged, atoms inside it included.
    EXPECT_EQ(outer.expand(), outer);
    EXPECT_EQ(N("abc").expand(), N("abc"));
}

TEST(Names, ForgedAtomsExpandToThemselves) {
    // An atom naming a position that no entry has yet, and a text that holds such an atom,
    // stay as they are rather than reading outside the table.
    ZuiName forged = ZuiName::getString("\x17@@@@@", 6);
    ASSERT_TRUE(forged.isAtom());
    EXPECT_EQ(forged.expand(), forged);
    ZuiName holder = ZuiName::sprintf("x%sy", forged.text());
    EXPECT_EQ(holder.compress().expand(), holder);
    // A lone marker byte near the end is plain text.
    ZuiName tail = ZuiName::getString("ab\x17"
                                      "12",
                                      5);
    EXPECT_EQ(tail.compress().expand(), tail);
}

TEST(Names, ScriptBuiltins) {
    struct Case {
        const char* s;
        int start, len;
        const char* result;
    } cases[] = {
        // clang-format off
        {"abcdef", 2, 3, "cde"},
        {"abc", -5, 2, "ab"},
        {"abc", 2, 10, "c"},
        {"abc", 1, 0, ""},
        {"abc", 7, 2, ""},
        {nullptr, 0, 3, ""},
        {"abc", 0, 3, "abc"},
        {"abc", 1, -1, ""},
    }; // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(strsub(c.s, c.start, c.len), N(c.result))
            << (c.s ? c.s : "(null)") << " " << c.start << " " << c.len;
    EXPECT_EQ(stringf("%s=%d", "n", 4), N("n=4"));
}

TEST(Names, StatsReport) {
    MessageCapture cap;
    ZuiName::stats();
    std::string t = cap.text();
    const char* lines[] = {"\nzuiname entries per bucket stats\n",
                           "min        ",
                           "max        ",
                           "mean       ",
                           "mean dev   ",
                           "variance   ",
                           "std dev    ",
                           "max : mean "};
    size_t at = 0;
    for (const char* l : lines) {
        size_t p = t.find(l, at);
        ASSERT_NE(p, std::string::npos) << l;
        at = p;
    }
    EXPECT_EQ(t.substr(t.size() - 2), "\n\n");
}

TEST(Names, ManyThreadsInternTheSameNewTexts) {
    const int nThread = 8, nText = 20000;
    std::vector<std::string> texts;
    for (int i = 0; i < nText; i++) texts.push_back("concurrent/" + std::to_string(i) + "/name");
    std::vector<std::vector<const char*>> got(nThread, std::vector<const char*>(nText));
    unsigned before = ZuiName::nEntry();
    std::vector<std::thread> threads;
    for (int t = 0; t < nThread; t++) {
        threads.emplace_back([&, t] {
            // Each thread walks the texts in its own order, so insertions really collide.
            for (int k = 0; k < nText; k++) {
                int i = (k * 7919 + t * 104729) % nText;
                got[t][i] = N(texts[i]).text();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(ZuiName::nEntry() - before, unsigned(nText));
    for (int i = 0; i < nText; i++) {
        for (int t = 1; t < nThread; t++) ASSERT_EQ(got[t][i], got[0][i]) << texts[i];
        ASSERT_EQ(got[0][i], N(texts[i]).text());
        ASSERT_EQ(ZuiName::getString(got[0][i]).compress().expand().text(), got[0][i]);
    }
}

// The report describes the chains of a 131072-bucket table: its mean is the entry count over
// that bucket count, and its minimum and maximum bracket that mean.
TEST(Names, StatsDescribeChainsOverTheFixedBuckets) {
    for (int i = 0; i < 5000; i++) N("stats/" + std::to_string(i));
    MessageCapture cap;
    ZuiName::stats();
    std::string t = cap.text();
    double mean = 0, lo = -1, hi = -1;
    ASSERT_EQ(sscanf(t.c_str() + t.find("min"), "min %lf", &lo), 1);
    ASSERT_EQ(sscanf(t.c_str() + t.find("max  "), "max %lf", &hi), 1);
    ASSERT_EQ(sscanf(t.c_str() + t.find("mean  "), "mean %lf", &mean), 1);
    EXPECT_NEAR(mean, ZuiName::nEntry() / 131072.0, 1e-5 * mean);
    EXPECT_LE(lo, mean);
    EXPECT_GE(hi, mean);
    EXPECT_GE(hi, 1);
}

// Readers keep finding the names they know, with the same handle, while another thread adds
// enough names to make the table grow several times.
TEST(Names, LookupsDuringGrowthFindEveryName) {
    const int nKnown = 1000, nNew = 300000, nReader = 4;
    std::vector<const char*> known(nKnown);
    for (int i = 0; i < nKnown; i++) known[i] = N("grow/known/" + std::to_string(i)).text();
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < nReader; r++) {
        readers.emplace_back([&, r] {
            do {
                for (int i = 0; i < nKnown; i++) {
                    int k = (i * 7 + r) % nKnown;
                    if (N("grow/known/" + std::to_string(k)).text() != known[k]) mismatches++;
                }
            } while (!done.load());
        });
    }
    std::vector<const char*> added(nNew);
    for (int i = 0; i < nNew; i++) added[i] = N("grow/new/" + std::to_string(i)).text();
    done = true;
    for (std::thread& th : readers) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int i = 0; i < nNew; i++) ASSERT_EQ(N("grow/new/" + std::to_string(i)).text(), added[i]);
}

} // namespace
