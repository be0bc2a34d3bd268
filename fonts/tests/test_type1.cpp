// Type 1 fonts: the charstring interpreter on programs the tests encrypt themselves, the
// .pfa and .pfb files, the tokenizer's tables, and the AFM kerning pairs.
#include "ZuiFontLoader.h"
#include "ZuiMemPool.h"
#include "ZuiType1.h"
#include "TestDir.h"
#include "capture.h"
#include "t1_kit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A font loaded from a spec's .pfa text (and its messages).
struct LoadedT1 {
    // Both branches end in loadText with a writable text and its length. That text is freed or
    // goes out of scope before a test looks at the font, so a font that kept pointers into it
    // would break the later checks.
    explicit LoadedT1(const T1Spec& s, bool binary = false) {
        // Set before loading because the loader's messages carry it, as in "error: Test Roman:
        // error in font subrs table".
        font.name = ZuiName("Test Roman");
        MessageCapture m;
        if (binary) {
            const std::string b = buildPfb(s);
            unsigned n = 0;
            char* text = ZuiType1Loader::segmentsToText(
                reinterpret_cast<const unsigned char*>(b.data()), b.size(), n);
            // A .pfb that can't be turned into text counts as -1, the result the tests expect of a
            // failed load. The converted text belongs to the caller and goes back to ZuiMemPool.
            result = text ? ZuiType1Loader::loadText(&font, text, n) : -1;
            if (text) ZuiMemPool::t_free(text);
        } else {
            std::string text = buildPfa(s);
            result = ZuiType1Loader::loadText(&font, &text[0], text.size());
        }
        messages = m.text();
    }
    // Slots of the glyph table can be null and are skipped. An unknown name gives nullptr.
    const ZuiFontChar* glyph(const char* name) const {
        for (unsigned i = 0; i < font.nChars; i++)
            if (font.chars[i] && font.chars[i]->name == ZuiName(name)) return font.chars[i];
        return nullptr;
    }
    ZuiFont font;
    int result;
    std::string messages;
};

// Flattens an outline to x, y, x, y, hence two floats a point. A null glyph or a missing outline
// gives an empty vector, so a program that draws nothing is compared like the others.
std::vector<float> pointsOf(const ZuiFontChar* g, unsigned outline = 0) {
    if (!g || outline >= g->nOutlines) return {};
    const ZuiOutline* o = g->outlines[outline];
    return std::vector<float>(o->points, o->points + 2 * o->nPoints);
}

// The identity matrix leaves charstring numbers unscaled: "30 60 rlineto" ends at (30, 60), so
// expected points are written in the program's own numbers. The program becomes glyph G.
T1Spec unitMatrix(const std::string& program) {
    T1Spec s;
    s.fontMatrix = "[1 0 0 1 0 0]";
    s.subrs = {"return"};
    s.chars = {{".notdef", "0 0 hsbw endchar"}, {"G", program}};
    return s;
}

// A straight line is stored as a cubic curve: its start, the points at its thirds, its end. So 30
// 60 rlineto from the origin gives (0,0), (10,20), (20,40), (30,60). The next segment shares that
// end point, which is why two lines in one contour make 7 points and not 8.
TEST(Type1Charstrings, Programs) {
    struct Case {
        const char* what;
        const char* program;
        std::vector<float> points; // of the first outline; empty: no outline
        // Counts the whole glyph, while the points cover its first outline alone: the closepath
        // case has 2 outlines but lists 4 points.
        unsigned outlines;
    } cases[] = {
        {"a line from (0,0)", "0 0 hsbw 30 60 rlineto endchar", {0, 0, 10, 20, 20, 40, 30, 60}, 1},
        {"a moveto with a contour open only moves",
         "0 0 hsbw 30 0 rlineto 0 30 rmoveto 0 -30 rlineto endchar",
         {0, 0, 10, 0, 20, 0, 30, 0, 30, 20, 30, 10, 30, 0}, 1},
        {"closepath ends a contour; the next starts at the current point",
         "0 0 hsbw 30 0 rlineto closepath 0 30 rlineto endchar", {0, 0, 10, 0, 20, 0, 30, 0}, 2},
        {"div pushes its quotient over what lay below", "0 0 hsbw 7 2 3 div rlineto endchar",
         {0, 0, 7.f / 3, 2.f / 9, 14.f / 3, 4.f / 9, 7, 2.f / 3}, 1},
        {"othersubr operands come back in their order",
         "0 0 hsbw 5 9 2 3 callothersubr pop pop rlineto endchar",
         {0, 0, 5.f / 3, 3, 10.f / 3, 6, 5, 9}, 1},
        {"a callsubr number equal to the count is consumed and ignored",
         "0 0 hsbw 5 9 1 callsubr rlineto endchar", {0, 0, 5.f / 3, 3, 10.f / 3, 6, 5, 9}, 1},
        {"too few operands leave the stack for the next operator",
         "0 0 hsbw 3 0 3 0 3 rrcurveto 0 rrcurveto endchar", {0, 0, 3, 0, 6, 0, 9, 0}, 1},
        {"an undefined code is ignored", "0 0 hsbw 5 9 #2 rlineto endchar",
         {0, 0, 5.f / 3, 3, 10.f / 3, 6, 5, 9}, 1},
        {"a return without a caller is ignored", "0 0 hsbw 5 9 return rlineto endchar",
         {0, 0, 5.f / 3, 3, 10.f / 3, 6, 5, 9}, 1},
        {"a division by 0 is ignored", "0 0 hsbw 6 9 0 div rlineto endchar",
         {0, 0, 3, 0, 6, 0, 9, 0}, 1},
        {"a pop of an empty stack is ignored", "0 0 hsbw 5 9 pop rlineto endchar",
         {0, 0, 5.f / 3, 3, 10.f / 3, 6, 5, 9}, 1},
        {"a flex of five points draws nothing; the point is where the last move put it",
         "0 0 hsbw 0 1 callothersubr 10 0 rmoveto 0 2 callothersubr 10 0 rmoveto 0 2 "
         "callothersubr 10 0 rmoveto 0 2 callothersubr 10 0 rmoveto 0 2 callothersubr 10 0 "
         "rmoveto 0 2 callothersubr 50 50 0 3 0 callothersubr pop pop 0 10 rlineto endchar",
         {10, 0, 50, 10.f / 3, 50, 20.f / 3, 50, 10}, 1},
        {"a subroutine that calls itself stops at 10 levels", "0 0 hsbw 1 callsubr endchar", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T1Spec s = unitMatrix(c.program);
        // Replaces the one-entry table of unitMatrix. Subroutine 1 calls itself, which the last
        // case uses to reach the level limit.
        s.subrs = {"return", "1 callsubr return"};
        LoadedT1 f(s);
        ASSERT_EQ(f.result, 0) << f.messages;
        const ZuiFontChar* g = f.glyph("G");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nOutlines, c.outlines);
        const std::vector<float> got = pointsOf(g);
        // Must stop on a mismatch, since the loop indexes both vectors by one size. The tolerance
        // covers thirds, which floats can't hold exactly.
        ASSERT_EQ(got.size(), c.points.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.points[i], 1e-4) << i;
    }
}

TEST(Type1Charstrings, MetricsAndComposites) {
    T1Spec s;
    // hsbw takes the side bearing and the width. seac takes asb, adx, ady, then base and accent as
    // StandardEncoding codes: 65 is A, 194 acute, 193 grave. The order of the entries is part of
    // the test, and the swap below goes by index, so new glyphs belong at the end.
    s.chars = {{".notdef", "0 0 hsbw endchar"},
               {"space", "0 500 hsbw endchar"},
               {"A", "20 600 hsbw 0 0 rmoveto 500 0 rlineto 0 500 rlineto closepath endchar"},
               {"Aacute", "20 600 hsbw 0 100 500 65 194 seac endchar"},
               {"acute", "50 300 hsbw 0 600 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"},
               {"Agrave", "20 600 hsbw 0 100 500 65 193 seac endchar"},
               {"grave", "50 300 hsbw 0 600 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"}};
    // Agrave's accent comes before it only when grave is listed first: move it.
    std::swap(s.chars[5], s.chars[6]);
    // The spec's default matrix scales by 0.001, so a width of 500 becomes an advance of 0.5.
    LoadedT1 f(s);
    ASSERT_EQ(f.result, 0);
    const ZuiFontChar* space = f.glyph("space");
    EXPECT_EQ(space->nOutlines, 0u);
    EXPECT_FLOAT_EQ(space->advance, 0.5f);
    EXPECT_FLOAT_EQ(space->sideBearingX, 0);
    const ZuiFontChar* a = f.glyph("A");
    EXPECT_FLOAT_EQ(a->sideBearingX, 0.02f);
    EXPECT_FLOAT_EQ(a->advance, 0.6f);
    // The accent comes later in the table: the base alone.
    const ZuiFontChar* aacute = f.glyph("Aacute");
    ASSERT_EQ(aacute->nOutlines, 1u);
    EXPECT_EQ(pointsOf(aacute), pointsOf(a));
    // The accent before it: moved by (adx - asb, ady) = (100, 500) units.
    const ZuiFontChar* agrave = f.glyph("Agrave");
    ASSERT_EQ(agrave->nOutlines, 2u);
    // Outline 0 is the base, so the accent is outline 1. Its first point stands for the whole
    // shift: 100 and 500 units become 0.1 and 0.5.
    const std::vector<float> grave = pointsOf(f.glyph("grave")), moved = pointsOf(agrave, 1);
    ASSERT_EQ(moved.size(), grave.size());
    EXPECT_NEAR(moved[0] - grave[0], 0.1, 1e-6);
    EXPECT_NEAR(moved[1] - grave[1], 0.5, 1e-6);
}

// ---- Files ---------------------------------------------------------------------------------

TEST(Type1Files, SegmentsBecomeText) {
    // Block types 1, 2 and 3 are text, binary and end of file. Text is copied as it is, binary
    // turns into hex digits, and the end block adds nothing.
    std::string b;
    t1kit::segment(b, 1, "%!text\n");
    t1kit::segment(b, 2, std::string(40, '\xAB'));
    t1kit::segment(b, 3, "");
    unsigned n = 0;
    char* text = ZuiType1Loader::segmentsToText(reinterpret_cast<const unsigned char*>(b.data()),
                                                b.size(), n);
    ASSERT_NE(text, nullptr);
    // The 40 binary bytes don't fit one line: a break follows the first 32 bytes (64 digits), and
    // the other 8 form a short line with its own newline.
    std::string hexDigits;
    for (int i = 0; i < 32; i++) hexDigits += "AB";
    hexDigits += "\n";
    for (int i = 0; i < 8; i++) hexDigits += "AB";
    EXPECT_EQ(std::string(text, n), "%!text\n" + hexDigits + "\n");
    ZuiMemPool::t_free(text);

    // A block opens with the marker 0x80, a type byte and a 4-byte length, lowest byte first: 02
    // 00 00 00 is 2. Rows with zero bytes pass an explicit size, since a bare literal would end at
    // the first zero.
    struct Bad {
        std::string bytes;
        const char* message;
        // True where text comes back in spite of the message: the one row whose first block is
        // complete before the input breaks off. The others fail in their first block.
        bool text;
    } bad[] = {
        {"\x81\x01", "error: missing marker in pfb file\n", false},
        {std::string("\x80\x01\x02\0\0\0ab\x80", 9), "error: missing block type in pfb file\n", true},
        {std::string("\x80\x01\x02\0", 4), "error: missing block length in pfb file\n", false},
        {std::string("\x80\x01\x09\0\0\0ab", 8), "error: invalid block length in pfb file\n", false},
        {std::string("\x80\x01\xff\xff\xff\xff", 6), "error: invalid block length in pfb file\n", false},
        {std::string("\x80\x05\x02\0\0\0ab", 8), "error: invalid block type in pfb file\n", false},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.message);
        MessageCapture m;
        char* t = ZuiType1Loader::segmentsToText(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), n);
        EXPECT_EQ(m.text(), c.message);
        EXPECT_EQ(t != nullptr, c.text);
        if (t) {
            EXPECT_EQ(std::string(t, n), "ab"); // the text so far is kept
            ZuiMemPool::t_free(t);
        }
    }
}

// Balanced inner parentheses stay in the name, and a bare word is accepted too. An unclosed or
// empty string gives the null name. The row with zero bytes in its block header shows that the
// search goes by size and doesn't stop at a zero.
TEST(Type1Files, FullNames) {
    struct Case {
        std::string bytes;
        const char* name; // null: no font
    } cases[] = {
        {"%!\n/FullName (Times Roman) readonly def\n", "Times Roman"},
        {"%!\n/FullName (A (b) c) readonly def\n", "A (b) c"},
        {"%!\n/FullName Bold readonly def\n", "Bold"},
        {std::string("\x80\x01\x20\0\0\0/FullName\t(Nul Safe) def \n", 32), "Nul Safe"},
        {"%!\n/FontName /Times def\n", nullptr},
        {"%!\n/FullName (Open", nullptr},
        {"%!\n/FullName ()\n          ", nullptr},
        {"%!\n/FullName ", nullptr}, // the key among the last 10 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ZuiName n = ZuiType1Loader::fullName(c.bytes.data(), c.bytes.size());
        if (c.name)
            EXPECT_STREQ(n.text(), c.name);
        else
            EXPECT_TRUE(n.isNull());
    }
    // Beyond the first 4096 bytes the key is not looked for.
    TestDir dir;
    // The padding puts the key's slash at offset 4096, right on the limit.
    std::ofstream(dir / "late.pfa") << std::string(4096, ' ') << "/FullName (Late) def\n";
    ZuiFont late;
    // isFont gets only the font, so the file has to be reached through fileName; -1 means the
    // loader doesn't take it.
    late.fileName = ZuiName((dir / "late.pfa").c_str());
    ZuiType1ALoader a;
    EXPECT_EQ(a.isFont(&late), -1);
}

TEST(Type1Files, TablesOfTheFontText) {
    struct Case {
        const char* what;
        // Plain function pointers, so the lambdas can capture nothing: change edits the spec
        // before the font is built, check sees the loaded result.
        void (*change)(T1Spec&);
        void (*check)(LoadedT1&);
    } cases[] = {
        {"StandardEncoding: code 39 is quotesingle where the font has it",
         [](T1Spec& s) { s.chars.push_back({"quotesingle", "0 191 hsbw endchar"}); },
         [](LoadedT1& f) { EXPECT_EQ(f.font.chars[f.font.glyphIndex(39)]->name, ZuiName("quotesingle")); }},
        {"else quoteright", [](T1Spec&) {},
         [](LoadedT1& f) { EXPECT_EQ(f.font.chars[f.font.glyphIndex(39)]->name, ZuiName("quoteright")); }},
        {"no /Encoding is StandardEncoding", [](T1Spec& s) { s.encoding = ""; },
         [](LoadedT1& f) { EXPECT_EQ(f.font.chars[f.font.glyphIndex(39)]->name, ZuiName("quoteright")); }},
        {"an interrupted /Encoding keeps the codes before",
         [](T1Spec& s) {
             // Codes the Windows layout leaves empty, so the font's own encoding shows.
             s.encoding = "dup 129 /quoteright put\ndup 141 /A put\nreadonly\ndup 143 /A put\n";
         },
         [](LoadedT1& f) {
             // 129 and 141 stand before the bare readonly, which ends the reading. 143 comes after
             // it and has no glyph, which glyphIndex reports as -1.
             EXPECT_EQ(f.font.chars[f.font.glyphIndex(129)]->name, ZuiName("quoteright"));
             EXPECT_EQ(f.font.chars[f.font.glyphIndex(141)]->name, ZuiName("A"));
             EXPECT_EQ(f.font.glyphIndex(143), -1);
         }},
        {"codes of 256 or more are refused",
         [](T1Spec& s) {
             // Code 270 is not just skipped: reading ends there, so 129 before it is kept and 141
             // after it is lost.
             s.encodingSize = 300;
             s.encoding = "dup 129 /A put\ndup 270 /A put\ndup 141 /A put\n";
         },
         [](LoadedT1& f) {
             EXPECT_EQ(f.font.chars[f.font.glyphIndex(129)]->name, ZuiName("A"));
             EXPECT_EQ(f.font.glyphIndex(141), -1);
         }},
        {"a second /FontMatrix is ignored",
         [](T1Spec& s) { s.privateMatrix = "[0.002 0 0 0.002 0 0]"; },
         [](LoadedT1& f) { EXPECT_FLOAT_EQ(f.glyph("A")->advance, 0.6f); }},
        {"an unparsable first one leaves the default",
         [](T1Spec& s) {
             // The x spoils this matrix, yet it still counts as the first, so the second stays
             // unused. A's 600 units give 0.6 at the default 0.001; the second matrix would give
             // 1.2.
             s.fontMatrix = "[0.002 0 0 x 0 0]";
             s.privateMatrix = "[0.002 0 0 0.002 0 0]";
         },
         [](LoadedT1& f) { EXPECT_FLOAT_EQ(f.glyph("A")->advance, 0.6f); }},
        {"lenIV 0: programs start after the separator",
         [](T1Spec& s) {
             // lenIV is the number of leading bytes dropped from each decrypted program. With 0
             // the first byte already belongs to hsbw, and losing it would spoil the advance.
             s.lenIV = 0;
             s.writeLenIV = true;
         },
         [](LoadedT1& f) { EXPECT_FLOAT_EQ(f.glyph("A")->advance, 0.6f); }},
        {"a negative lenIV: unencrypted programs",
         [](T1Spec& s) {
             // The programs are then stored as they are, and decrypting them would garble A's
             // width.
             s.lenIV = -1;
             s.writeLenIV = true;
         },
         [](LoadedT1& f) { EXPECT_FLOAT_EQ(f.glyph("A")->advance, 0.6f); }},
        {"/CharStrings 300 with 3 readable entries: 3 glyphs, no message",
         [](T1Spec& s) { s.charsCount = 300; },
         [](LoadedT1& f) {
             // nChars is the number of entries read, not the declared count.
             EXPECT_EQ(f.font.nChars, 3u);
             EXPECT_EQ(f.messages, "");
         }},
        {"an entry longer than the text is dropped, never read",
         [](T1Spec& s) { s.afterChars = "/B 90000 RD xyz"; s.charsCount = 4; },
         [](LoadedT1& f) { EXPECT_EQ(f.font.nChars, 3u); }},
        {"an incomplete /Subrs is reported",
         [](T1Spec& s) {
             // Three subroutines are declared but the base spec has one. With no glyph table
             // either, the load ends in -1, and the subrs message is the only one.
             s.subrsCount = 3;
             s.charStrings = false;
         },
         [](LoadedT1& f) {
             EXPECT_EQ(f.messages, "error: Test Roman: error in font subrs table\n");
             EXPECT_EQ(f.result, -1);
         }},
        {"no readable glyph is reported",
         [](T1Spec& s) {
             s.chars.clear();
             s.charsCount = 2;
         },
         [](LoadedT1& f) {
             EXPECT_EQ(f.messages, "error: Test Roman: error in font charstrings table\n");
             EXPECT_EQ(f.result, -1);
         }},
    };
    for (int binary = 0; binary < 2; binary++)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (binary ? " (pfb)" : " (pfa)"));
            // A fresh spec for each run keeps one case's change out of the next. The change comes
            // after the base glyphs, so it can extend or clear them.
            T1Spec s;
            s.subrs = {"return"};
            s.chars = {{".notdef", "0 0 hsbw endchar"},
                       {"A", "20 600 hsbw 0 0 rmoveto 500 0 rlineto 0 500 rlineto endchar"},
                       {"quoteright", "0 278 hsbw endchar"}};
            c.change(s);
            LoadedT1 f(s, binary != 0);
            c.check(f);
        }
}

// ---- AFM and the registry ------------------------------------------------------------------

T1Spec kerned() {
    // The order sets the glyph indices the kerning tests rely on: .notdef 0, A 1, B 2, V 3, W 4.
    T1Spec s;
    s.chars = {{".notdef", "0 0 hsbw endchar"}, {"A", "0 600 hsbw endchar"},
               {"B", "0 600 hsbw endchar"},     {"V", "0 600 hsbw endchar"},
               {"W", "0 600 hsbw endchar"}};
    return s;
}

// Kerns are a flat list of the second glyph's index and the value: "KPX A V -80" becomes 3, -80. A
// later run for the same glyph replaces the earlier one, so A's pairs split by a B line leave 4,
// -60. KP keeps x and drops y, KPY is ignored, and an unknown second glyph is stored as -1.
TEST(Type1Kerning, Pairs) {
    struct Case {
        const char* afm;
        std::vector<int> a, b;
    } cases[] = {
        {"StartKernPairs 3\nKPX A V -80\nKPX A W -60\nKPX B A -10\nEndKernPairs\n",
         {3, -80, 4, -60}, {1, -10}},
        {"StartKernPairs 3\nKPX A V -80\nKPX B A -10\nKPX A W -60\nEndKernPairs\n", {4, -60}, {1, -10}},
        {"StartKernPairs 1\nKP A V -80 -5\nEndKernPairs\n", {3, -80}, {}},
        {"StartKernPairs 3\nKPX A V -80\nKPX Agrave V -70\nKPX A W -60\n", {4, -60}, {}},
        {"StartKernPairs 2\nKPY A V 30\nKPX B Zed 20\n", {}, {-1, 20}},
        {"KPX A V -80\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afm);
        LoadedT1 f(kerned());
        ASSERT_EQ(f.result, 0);
        ZuiType1Loader::readKerning(&f.font, c.afm);
        const ZuiFontChar* a = f.glyph("A");
        const ZuiFontChar* b = f.glyph("B");
        // nKerns counts ints, not pairs, so it bounds the list directly.
        EXPECT_EQ(std::vector<int>(a->kerns, a->kerns + a->nKerns), c.a);
        EXPECT_EQ(std::vector<int>(b->kerns, b->kerns + b->nKerns), c.b);
    }
    // KPX Agrave V -70 split A's run: A kept its first pairs until the new run replaced them.
    LoadedT1 f(kerned());
    ZuiType1Loader::readKerning(&f.font, "StartKernPairs\nKPX A V -80\nKPX Agrave V -70\n");
    EXPECT_EQ(f.glyph("A")->nKerns, 2u);
}

struct T1FontPath {
    explicit T1FontPath(const std::string& dirs) {
        const char* was = std::getenv("ZU_FONT_PATH");
        had = was != nullptr;
        // Copied because setenv may invalidate the pointer from getenv. The separate flag tells an
        // unset variable from an empty one, so the destructor can restore either.
        saved = was ? was : "";
        setenv("ZU_FONT_PATH", dirs.c_str(), 1);
        ZuiFontLoader::resetFontPath();
    }
    ~T1FontPath() {
        if (had)
            setenv("ZU_FONT_PATH", saved.c_str(), 1);
        else
            unsetenv("ZU_FONT_PATH");
        ZuiFontLoader::resetFontPath();
    }
    bool had;
    std::string saved;
};

TEST(Type1Registry, NamesSuffixesAndMetricsFiles) {
    TestDir dir, other, here;
    T1Spec times = kerned();
    times.fullName = "(Times Roman)";
    std::ofstream(dir / "times.pfa") << buildPfa(times);
    T1Spec bold = kerned();
    bold.fullName = "(Bold Face)";
    // The suffix is matched in upper case too, and only the last one is cut, leaving Times.Roman
    // as the base name that the metrics file shares.
    std::ofstream(dir / "Times.Roman.PFB", std::ios::binary) << buildPfb(bold);
    // Times.pfa's metrics: a file named times (no .afm) further along the path.
    std::ofstream(other / "times") << "StartKernPairs\nKPX A V -80\nEndKernPairs\n";
    // Bold's: Times.Roman.afm in the current directory wins over the one on the path.
    std::ofstream(other / "Times.Roman.afm") << "StartKernPairs\nKPX A W -1\nEndKernPairs\n";
    std::ofstream(here / "Times.Roman.afm") << "StartKernPairs\nKPX A W -50\nEndKernPairs\n";
    // Declared after the folders, so the old path is back before their objects are destroyed.
    T1FontPath p(dir.path() + ":" + other.path());
    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(here.path().c_str()), 0);

    EXPECT_STREQ(ZuiFont::fontList().text(), "Bold Face|Times Roman");
    ZuiFont* t = ZuiFont::findFont(ZuiName("Times Roman"));
    ASSERT_NE(t, nullptr);
    // Base names match in either case and lead to the same font object, while the full name must
    // match exactly: "times roman" finds nothing.
    EXPECT_EQ(ZuiFont::findFont(ZuiName("times")), t);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("TIMES")), t);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("times roman")), nullptr);
    EXPECT_FLOAT_EQ(t->chars[1]->kernBefore(3), -0.08f);
    ZuiFont* b = ZuiFont::findFont(ZuiName("Bold Face"));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->baseName.text(), "Times.Roman");
    // A before W: -50 units from the current directory's file give -0.05, where the file on the
    // path would give -0.001.
    EXPECT_FLOAT_EQ(b->chars[1]->kernBefore(4), -0.05f);
    EXPECT_EQ(chdir(cwd), 0);
}

} // namespace
