// The outline font model, the font registry and its search path, the TrueType reader on small
// fonts the tests write, and text layout on a context.
#include "ZuiFontLoader.h"
#include "ZuiGLContext.h"
#include "ZuiSys.h"
#include "ZuiTrueType.h"
#include "TestDir.h"
#include "capture.h"
#include "gl_kit.h"
#include "ttf_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// ---- The model -----------------------------------------------------------------------------

TEST(FontModel, OwnershipAndLookups) {
    // The count is in floats, two to a point. One float makes no point, a null array makes none
    // whatever its count, and five floats make two points with the odd one dropped.
    const float five[5] = {1, 2, 3, 4, 5};
    ZuiOutline one(five, 1), none(nullptr, 6), two(five, 5);
    EXPECT_EQ(one.nPoints, 0u);
    EXPECT_EQ(none.nPoints, 0u);
    ASSERT_EQ(two.nPoints, 2u);
    EXPECT_EQ(two.points[3], 4);

    ZuiFont empty;
    int map[256];
    for (int c = 0; c < 256; c++) map[c] = c;
    // A font defined with no glyphs counts as not loaded but still has an encoding. The map sends
    // 'A' to 65, which is past the zero glyphs, so the lookup gives -1.
    empty.defineChars(nullptr, 0, map);
    EXPECT_FALSE(empty.isLoaded());
    ASSERT_NE(empty.encoding, nullptr);
    EXPECT_EQ(empty.glyphIndex('A'), -1);

    // 150 glyphs without a map: code 200 is no glyph.
    ZuiFont f;
    ZuiFontChar* chars[150];
    for (int i = 0; i < 150; i++) chars[i] = new ZuiFontChar(ZuiName("g"), nullptr, 0, 0, 0, 0.5f);
    f.defineChars(chars, 150, nullptr);
    EXPECT_EQ(f.glyphIndex(200), -1);
    // Without a map a code is its own glyph index as long as it is below the 150 glyphs.
    EXPECT_EQ(f.glyphIndex(100), 100);
    // The first pair naming the next glyph wins; an empty list keeps the one there.
    const int kerns[4] = {5, -80, 5, -40};
    // The list is flat, glyph then thousandths of an em, and the count is in ints: 4 means two
    // pairs. Glyph 5 appears twice, and its -80 is read back as -0.08.
    f.chars[7]->setKerns(kerns, 4);
    f.chars[7]->setKerns(kerns, 0);
    EXPECT_FLOAT_EQ(f.chars[7]->kernBefore(5), -0.08f);
    EXPECT_EQ(f.chars[7]->kernBefore(6), 0);
    const int other[2] = {6, 10};
    // A list that is not empty replaces the old one as a whole, so the pair for glyph 5 is gone
    // afterwards.
    f.chars[7]->setKerns(other, 2);
    EXPECT_EQ(f.chars[7]->kernBefore(5), 0);
    EXPECT_FLOAT_EQ(f.chars[7]->kernBefore(6), 0.01f);
}

// ---- TrueType on fonts in memory -----------------------------------------------------------

struct BuiltFont {
    // Loading happens in the constructor and its result is only stored, so a test can examine a
    // refused font as well as a loaded one.
    explicit BuiltFont(const TtfSpec& s) : bytes(buildTtf(s)), file(bytes.data(), bytes.size()) {
        result = ZuiTrueTypeLoader::build(&font, file);
    }
    // The declaration order matters: members are initialised in this order, and file is
    // constructed from the data and size of bytes.
    std::string bytes;
    ZuiTrueTypeFile file;
    ZuiFont font;
    int result;
};

// The common starting font of these tests. Glyph numbers are the order of the push_back calls, and
// both cmap and kerns refer to them, so new glyphs belong at the end. An advance of 500 is
// expected to read as half an em.
TtfSpec letters() {
    TtfSpec s;
    s.glyphs.push_back(TtfGlyph());                       // 0 .notdef
    s.glyphs.push_back(squareGlyph(0, 0, 500, 500, 500)); // 1 A
    s.glyphs.push_back(squareGlyph(0, 0, 500, 500, 500)); // 2 V
    s.glyphs.push_back(squareGlyph(0, 0, 500, 500, 500)); // 3 a
    s.glyphs.push_back(squareGlyph(0, 0, 500, 500, 500)); // 4 b
    s.glyphs.push_back(squareGlyph(0, 0, 250, 250, 300)); // 5 the byte 200
    TtfGlyph o;                                            // 6 o: a quadratic ring
    // On-curve points sit at the middle of each side and off-curve points at the corners. The last
    // corner leads back to the first point, which makes four quadratic curves.
    o.contours = {{{0, 300, true}, {0, 0, false}, {300, 0, true}, {600, 0, false},
                   {600, 300, true}, {600, 600, false}, {300, 600, true}, {0, 600, false}}};
    o.advance = 600;
    s.glyphs.push_back(o);
    s.cmap = {{'A', 1}, {'V', 2}, {'a', 3}, {'b', 4}, {200, 5}, {'o', 6}};
    s.kerns = {{1, 2, -50}};
    return s;
}

// The extra glyphs are appended to letters() so that glyphs 0 to 6 keep their numbers. Each covers
// one contour rule or one way of having no outline.
TEST(TrueType, ContoursMetricsNamesAndKerning) {
    TtfSpec s = letters();
    TtfGlyph quads; // on, off, off, on
    quads.contours = {{{0, 0, true}, {100, 200, false}, {300, 200, false}, {400, 0, true}}};
    TtfGlyph offEnds; // off, on, off: starts at the midpoint of the last and the first
    offEnds.contours = {{{0, 0, false}, {100, 100, true}, {200, 0, false}}};
    TtfGlyph composite;
    composite.composite = true;
    composite.advance = 700;
    s.glyphs.push_back(quads);    // 7
    s.glyphs.push_back(offEnds);  // 8
    s.glyphs.push_back(composite); // 9
    s.glyphs.push_back(TtfGlyph()); // 10: no data, a space
    s.glyphs.back().advance = 250;
    BuiltFont b(s);
    ASSERT_EQ(b.result, 0);
    ZuiFont& f = b.font;
    EXPECT_EQ(f.nChars, 11u);
    EXPECT_EQ(f.glyphIndex('A'), 1);
    // A code that the map does not list falls back to glyph 0, not to -1.
    EXPECT_EQ(f.glyphIndex('Z'), 0);
    EXPECT_EQ(f.glyphIndex(200), 5);
    EXPECT_FLOAT_EQ(f.chars[1]->advance, 0.5f);
    EXPECT_FLOAT_EQ(f.chars[1]->kernBefore(2), -0.05f);

    const ZuiOutline* q = f.chars[7]->outlines[0];
    ASSERT_EQ(f.chars[7]->nOutlines, 1u);
    ASSERT_EQ(q->nPoints, 7u); // two quadratics through the implied midpoint (200, 200)
    // Each quadratic is raised to a cubic whose controls lie two thirds of the way from an end to
    // the off-curve point. For (0, 0), (100, 200), (200, 200) they are (66.7, 133.3) and (133.3,
    // 200). Two cubics sharing an end make 7 points.
    const float want[14] = {0, 0, 66.666667f, 133.33333f, 133.33333f, 200, 200, 200,
                            266.66667f, 200, 333.33333f, 133.33333f, 400, 0};
    for (int i = 0; i < 14; i++) EXPECT_NEAR(q->points[i] * 1000, want[i], 1e-3) << i;
    const ZuiOutline* e = f.chars[8]->outlines[0];
    ASSERT_EQ(e->nPoints, 7u);
    // The off-curve ends (200, 0) and (0, 0) have their midpoint at (100, 0), which is 0.1 em.
    // From there one curve runs to the on-curve point and a second runs back, again 7 points.
    EXPECT_NEAR(e->points[0], 0.1, 1e-6);
    EXPECT_NEAR(e->points[1], 0, 1e-6);
    EXPECT_NEAR(e->points[12], 0.1, 1e-6); // closed back at the start
    // A composite glyph gets no outline but keeps its place and its advance of 700 units.
    EXPECT_EQ(f.chars[9]->nOutlines, 0u);
    EXPECT_FLOAT_EQ(f.chars[9]->advance, 0.7f);
    EXPECT_EQ(f.chars[10]->nOutlines, 0u);
    EXPECT_FLOAT_EQ(f.chars[10]->advance, 0.25f);
    // post 3.0: the standard names by index.
    EXPECT_STREQ(f.chars[2]->name.text(), "CR");
    // Glyph 3 is mapped from 'a', yet it is called space: the name follows the glyph's position,
    // not the character map.
    EXPECT_STREQ(f.chars[3]->name.text(), "space");
    EXPECT_STREQ(ZuiTrueTypeLoader::fontName(b.file).text(), "Test Sans");
}

TEST(TrueType, TablesOfOtherForms) {
    // Each case changes a fresh letters() font, builds it and checks the result. The two steps are
    // plain function pointers, so their lambdas cannot capture anything.
    struct Case {
        const char* what;
        void (*change)(TtfSpec&);
        void (*check)(BuiltFont&);
    } cases[] = {
        {"units per em 2048: -150 kerns -73",
         [](TtfSpec& s) {
             // Kerning is kept in whole thousandths of an em: -150 * 1000 / 2048 is -73.2, stored
             // as -73. It is the second int of the first pair, hence kerns[1].
             s.unitsPerEm = 2048;
             s.kerns = {{1, 2, -150}};
         },
         [](BuiltFont& b) { EXPECT_EQ(b.font.chars[1]->kerns[1], -73); }},
        {"without a Macintosh map code 65 is glyph 65",
         [](TtfSpec& s) {
             // With no map a code is used as the glyph index. The font is padded to 70 glyphs so
             // that 65 exists while 80 does not.
             s.cmapFormat = -1;
             while (s.glyphs.size() < 70) s.glyphs.push_back(TtfGlyph());
         },
         [](BuiltFont& b) {
             EXPECT_EQ(b.font.glyphIndex(65), 65);
             EXPECT_EQ(b.font.glyphIndex(80), -1) << "past the glyphs";
         }},
        {"a map of format 6",
         [](TtfSpec& s) { s.cmapFormat = 6; },
         [](BuiltFont& b) {
             EXPECT_EQ(b.font.glyphIndex('V'), 2);
             EXPECT_EQ(b.font.glyphIndex(200), 5);
         }},
        {"map entries past the glyphs are no glyph",
         [](TtfSpec& s) { s.cmap['X'] = 99; },
         [](BuiltFont& b) { EXPECT_EQ(b.font.glyphIndex('X'), -1); }},
        {"post 2.0 names", [](TtfSpec& s) {
             // The names go by glyph number, starting with "zero" for glyph 0. Glyph 4 lies beyond
             // the three given and is expected to be .notdef.
             s.postVersion = 0x00020000;
             s.postNames = {"zero", "Alpha", "Vee"};
         },
         [](BuiltFont& b) {
             EXPECT_STREQ(b.font.chars[1]->name.text(), "Alpha");
             EXPECT_STREQ(b.font.chars[4]->name.text(), ".notdef");
         }},
        {"fewer metrics than glyphs repeat the last advance",
         [](TtfSpec& s) { s.numberOfHMetrics = 2; },
         [](BuiltFont& b) { EXPECT_FLOAT_EQ(b.font.chars[6]->advance, 0.5f); }},
        {"a kerning subtable shorter than 6 bytes kerns nothing",
         [](TtfSpec& s) { s.kernSubtableLength = 4; },
         [](BuiltFont& b) {
             // Only the pairs are lost; the font itself must still load.
             EXPECT_EQ(b.result, 0);
             EXPECT_EQ(b.font.chars[1]->nKerns, 0u);
         }},
        {"glyph data past the glyf table gives no outline",
         [](TtfSpec& s) { s.locaPastGlyf = true; },
         [](BuiltFont& b) {
             // Only the last glyph loses its outline: glyph 5 before it keeps its own, and the
             // build still succeeds.
             EXPECT_EQ(b.result, 0);
             EXPECT_EQ(b.font.chars[6]->nOutlines, 0u);
             EXPECT_EQ(b.font.chars[5]->nOutlines, 1u);
         }},
        {"no metrics: no font", [](TtfSpec& s) { s.numberOfHMetrics = 0; },
         [](BuiltFont& b) {
             // A refused build returns -1 and leaves the font object unloaded.
             EXPECT_EQ(b.result, -1);
             EXPECT_FALSE(b.font.isLoaded());
         }},
        {"units per em 0: no font", [](TtfSpec& s) { s.unitsPerEm = 0; },
         [](BuiltFont& b) { EXPECT_EQ(b.result, -1); }},
        {"names on platform 3 only: not a font", [](TtfSpec& s) { s.macName = false; },
         [](BuiltFont& b) { EXPECT_TRUE(ZuiTrueTypeLoader::fontName(b.file).isNull()); }},
    };
    for (const Case& c : cases) {
        // The trace adds the case's description to any failure, since the checks all report from
        // inside lambdas.
        SCOPED_TRACE(c.what);
        TtfSpec s = letters();
        c.change(s);
        BuiltFont b(s);
        c.check(b);
    }
}

TEST(TrueType, ContourEndsThatDoNotIncreaseDropTheGlyphsOutline) {
    TtfSpec s = letters();
    std::string bytes = buildTtf(s);
    // Glyph 1's two... its one contour end made larger than the points there are: the
    // outline is dropped, the glyph and the font stay.
    TtfGlyph two;
    // Two contours of three points each have the end points 2 and 5.
    two.contours = {{{0, 0, true}, {10, 0, true}, {10, 10, true}}, {{0, 0, true}, {5, 5, true}, {0, 5, true}}};
    s.glyphs[1] = two;
    bytes = buildTtf(s);
    // The first match is the tag in the table directory. A directory entry holds the tag, a
    // checksum, the offset and the length, four bytes each, so the offset is at +8, highest byte
    // first.
    const size_t glyfAt = bytes.find("glyf");
    ASSERT_NE(glyfAt, std::string::npos);
    const uint32_t offset = uint32_t(uint8_t(bytes[glyfAt + 8])) << 24 |
                            uint32_t(uint8_t(bytes[glyfAt + 9])) << 16 |
                            uint32_t(uint8_t(bytes[glyfAt + 10])) << 8 | uint8_t(bytes[glyfAt + 11]);
    // Glyph 0 is empty, so glyph 1 starts the table: its second end point (2 then 5) becomes 1.
    bytes[offset + 12] = 0;
    // The glyph header takes 10 bytes: the contour count and four bounds. The first end point is
    // at 10 and the second at 12, so the ends now read 2, 1.
    bytes[offset + 13] = 1;
    ZuiTrueTypeFile file(bytes.data(), bytes.size());
    ZuiFont f;
    ASSERT_EQ(ZuiTrueTypeLoader::build(&f, file), 0);
    // Only the damaged glyph loses its outline; its neighbour is read as usual.
    EXPECT_EQ(f.chars[1]->nOutlines, 0u);
    EXPECT_EQ(f.chars[2]->nOutlines, 1u);
}

// ---- The registry --------------------------------------------------------------------------

// A font path of the test's own: ZU_FONT_PATH set to its directories, the registry rebuilt.
struct FontPath {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // reset has to come after the change, so that the registry is rebuilt from the new path.
    explicit FontPath(const std::string& dirs) {
        const char* was = std::getenv("ZU_FONT_PATH");
        saved = was ? was : "";
        hadOne = was != nullptr;
        setenv("ZU_FONT_PATH", dirs.c_str(), 1);
        ZuiFontLoader::resetFontPath();
    }
    // hadOne tells an unset variable from an empty one, so the destructor restores exactly the
    // earlier state and then rebuilds the registry once more.
    ~FontPath() {
        if (hadOne)
            setenv("ZU_FONT_PATH", saved.c_str(), 1);
        else
            unsetenv("ZU_FONT_PATH");
        ZuiFontLoader::resetFontPath();
    }
    std::string saved;
    bool hadOne;
};

TEST(FontRegistry, TheSearchPath) {
    // The install and user folders come first, each closed by a semicolon; the variable's text
    // follows, then the system folders.
    const std::string head = std::string(ZuiSys::installPath()) + "fonts;" +
                             ZuiSys::userFilesPath().text() + "fonts;";
    const std::string system = ";/usr/lib/X11/fonts/Type1;/usr/lib/DPS/AFM";
    {
        FontPath p("/a/fonts:/b/fonts");
        // The variable's text is inserted as it stands, with its own colon between the folders.
        EXPECT_EQ(std::string(ZuiFontLoader::getFontPath().text()), head + "/a/fonts:/b/fonts" + system);
    }
    const char* was = std::getenv("ZU_FONT_PATH");
    std::string saved = was ? was : "";
    // FontPath can only set the variable, so the unset case is saved and restored by hand.
    unsetenv("ZU_FONT_PATH");
    ZuiFontLoader::resetFontPath();
    // With nothing between them, the semicolon ending head and the one starting system stand side
    // by side.
    EXPECT_EQ(std::string(ZuiFontLoader::getFontPath().text()), head + system);
    if (was) setenv("ZU_FONT_PATH", saved.c_str(), 1);
    ZuiFontLoader::resetFontPath();
}

TEST(FontRegistry, LocationLookupAndTheNameList) {
    TestDir one, two;
    TtfSpec test = letters();
    writeTtf(one / "testsans.ttf", test);
    writeTtf(two / "other.ttf", test); // the same name further along the path
    TtfSpec beta = letters();
    beta.name = "Beta Serif";
    writeTtf(two / "Beta.Serif.TTF", beta);
    TtfSpec broken = letters();
    broken.name = "Broken";
    broken.unitsPerEm = 0;
    writeTtf(two / "broken.ttf", broken);
    writeTtf(two / "gamma.otf", test); // the suffix decides: not looked at
    FontPath p(one.path() + ":" + two.path());

    // The list is sorted and names Test Sans once although two files carry it. Broken is listed
    // too, although it cannot be loaded.
    EXPECT_STREQ(ZuiFont::fontList().text(), "Beta Serif|Broken|Test Sans");
    ZuiFont* f = ZuiFont::findFont(ZuiName("Test Sans"));
    ASSERT_NE(f, nullptr);
    // Of two files with the same font name, the one in the earlier folder wins.
    EXPECT_EQ(std::string(f->fileName.text()), one / "testsans.ttf");
    EXPECT_TRUE(f->isLoaded());
    // The file's base name matches in any letter case, while the font's full name must match
    // exactly, so "test sans" finds nothing.
    EXPECT_EQ(ZuiFont::findFont(ZuiName("testsans")), f);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("TESTSANS")), f);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("test sans")), nullptr);
    ZuiFont* b = ZuiFont::findFont(ZuiName("beta.serif"));
    ASSERT_NE(b, nullptr);
    // Only the last suffix is removed, in either letter case, so the inner dot stays in the base
    // name.
    EXPECT_STREQ(b->baseName.text(), "Beta.Serif");
    // The second request checks that a failed load gives the same answer when repeated; the name
    // stays in the list afterwards.
    EXPECT_EQ(ZuiFont::findFont(ZuiName("Broken")), nullptr);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("Broken")), nullptr);
    EXPECT_STREQ(ZuiFont::fontList().text(), "Beta Serif|Broken|Test Sans");
    EXPECT_STREQ(xglFontList(), "Beta Serif|Broken|Test Sans");

    int seen = 0;
    // A nonzero return from the callback stops the enumeration. It does so at the third name, and
    // the expected result 2 leaves that name out of the count.
    EXPECT_EQ(ZuiFontLoader::enumFonts(&seen, [](void* d, const ZuiName&) {
                  return ++*static_cast<int*>(d) == 3 ? 1 : 0;
              }),
              2);

    ZuiGLContext c;
    MessageCapture m;
    // A failed request reports the name as it was given and leaves the context without a font.
    EXPECT_EQ(c.xglFont("test sans", 10, 10), -1);
    EXPECT_EQ(m.text(), "error: xglFont: unknown font test sans\n");
    EXPECT_EQ(c.getFont(), nullptr);
}

TEST(FontRegistry, NoFonts) {
    TestDir empty;
    FontPath p(empty.path());
    // With no fonts the list is a null name, not an empty text, and the enumeration returns 0.
    EXPECT_TRUE(ZuiFont::fontList().isNull());
    EXPECT_EQ(ZuiFontLoader::enumFonts(nullptr, [](void*, const ZuiName&) { return 1; }), 0);
}

// A loader of no format: making and destroying one rebuilds the registry.
class NoFormatLoader : public ZuiFontLoader {
public:
    int isFont(ZuiFont*) override { return -1; }
    int loadFont(ZuiFont*) override { return -1; }
};

TEST(FontRegistry, AFontHeldAcrossARebuildIsLookedUpAgain) {
    TestDir dir;
    writeTtf(dir / "testsans.ttf", letters());
    FontPath p(dir.path());
    ZuiGLContext c;
    ASSERT_EQ(c.xglFont("Test Sans", 100, 100), 0);
    // Noted before the loader below is made and destroyed within one block, so the comparison sees
    // the effect of both steps.
    const unsigned before = ZuiFontLoader::generation();
    { NoFormatLoader rebuild; }
    EXPECT_NE(ZuiFontLoader::generation(), before);
    c.xglCMove2f(10, 0);
    EXPECT_EQ(c.xglString("AA"), 0);
    // Two advances of 50 from x 10 give 110, which shows that the text was laid out with a usable
    // font after the rebuild.
    EXPECT_FLOAT_EQ(c.getTextX(), 110);
    ASSERT_NE(c.getFont(), nullptr);
    EXPECT_STREQ(c.getFont()->name.text(), "Test Sans");
}

// ---- Text layout ---------------------------------------------------------------------------

class TextLayout : public ::testing::Test {
protected:
    // The font file has to exist before FontPath is made, because its constructor rebuilds the
    // registry from the folder.
    void SetUp() override {
        writeTtf(dir / "testsans.ttf", letters());
        path.reset(new FontPath(dir.path()));
    }
    // The path is given up while dir still exists; the members are destroyed only after TearDown.
    void TearDown() override { path.reset(); }
    TestDir dir;
    std::unique_ptr<FontPath> path;
};

TEST_F(TextLayout, AdvancesKerningAndLines) {
    ZuiGLContext c;
    ASSERT_EQ(c.xglFont("Test Sans", 100, 100), 0);
    c.xglCMove2f(10, 0);
    c.xglString("AA");
    EXPECT_FLOAT_EQ(c.getTextX(), 110);
    c.xglFontKerning(100);
    c.xglCMove2f(10, 0);
    c.xglString("AA");
    // Kerning of 100 thousandths adds 10 at size 100 after each glyph, the last one included: 10 +
    // 2 * (50 + 10) = 130.
    EXPECT_FLOAT_EQ(c.getTextX(), 130);
    c.xglFontKerning(0);
    // The pair (A, V) of -50 thousandths: A advances 0.45 before V.
    EXPECT_FLOAT_EQ(c.xglStringWidth("AV"), 95);
    // Pairs depend on order: V before A has none, so both advances count in full.
    EXPECT_FLOAT_EQ(c.xglStringWidth("VA"), 100);
    // A byte above 127 goes through the map like any other.
    EXPECT_FLOAT_EQ(c.xglStringWidth("\xc8"), 30);
    // The width of several lines is that of the widest, here AA.
    EXPECT_FLOAT_EQ(c.xglStringWidth("AA\nA"), 100);

    ASSERT_EQ(c.xglFont("Test Sans", 20, 20), 0);
    c.xglFontLeading(1.5f);
    c.resetState();
    ASSERT_EQ(c.xglFont("Test Sans", 20, 20), 0);
    c.xglFontLeading(1.5f);
    c.xglCMove2f(7, 100);
    c.xglColor3f(1, 1, 1);
    c.xglString("a\nb");
    // b starts at the line-start x, 30 below a.
    EXPECT_FLOAT_EQ(c.getTextX(), 17);
    // The line step is size times leading, 20 * 1.5 = 30, taken downwards from y 100.
    EXPECT_FLOAT_EQ(c.getTextY(), 70);
    ZuiV3<float> box[2];
    c.getVBox(box);
    // The box runs from the baseline of b at 70 to the top of a, whose square reaches half an em,
    // 10, above its baseline at 100.
    EXPECT_FLOAT_EQ(box[0].y, 70);
    EXPECT_FLOAT_EQ(box[1].y, 110);

    c.xglFontLeading(1);
    ASSERT_EQ(c.xglFont("Test Sans", 10, 10), 0);
    // Three lines of size 10 at leading 1 measure 30; an empty string has no line at all.
    EXPECT_FLOAT_EQ(c.xglStringHeight("a\nb\nc"), 30);
    EXPECT_FLOAT_EQ(c.xglStringHeight(""), 0);
}

TEST_F(TextLayout, RightAlignedLinesEndAtTheStart) {
    GridContext g(110, 80);
    ASSERT_EQ(g.ctx.xglFont("Test Sans", 40, 40), 0);
    g.ctx.xglFontAlignment(XGL_ALIGN_RIGHT);
    // The pen marks the right end of both lines. At size 40 the second baseline lies 40 lower, at
    // y 10, so its square fills rows 10 to 29 and row 15 crosses it.
    g.ctx.xglCMove2f(100, 50);
    g.ctx.xglString("AA\nA");
    g.ctx.xglFlush();
    // Widths 40 and 20 at x 100: lines from 60 and from 80, each 20 high (half an em).
    EXPECT_EQ(g.grid.at(59, 55), 0);
    EXPECT_EQ(g.grid.at(60, 55), 1);
    EXPECT_EQ(g.grid.at(99, 69), 1);
    EXPECT_EQ(g.grid.at(79, 15), 0);
    EXPECT_EQ(g.grid.at(80, 15), 1);
    // Full coverage is 1 a pixel, so the sum is the area of three 20 by 20 squares, 1200.
    EXPECT_NEAR(g.grid.sum(), 20 * 40 + 20 * 20, 1e-3);
    // Centred: the line of width 40 from 80.
    g.grid.clear();
    g.ctx.xglFontAlignment(XGL_ALIGN_CENTER | XGL_ALIGN_TOP);
    g.ctx.xglCMove2f(100, 70);
    g.ctx.xglString("AA");
    g.ctx.xglFlush();
    EXPECT_EQ(g.grid.at(80, 31), 1); // the top at 70: baseline 30
    EXPECT_EQ(g.grid.at(79, 31), 0);
}

TEST_F(TextLayout, QualitySetsTheFlatnessOfCurves) {
    ZuiGLContext c;
    // The tolerance falls by powers of ten, from 0.1 at the low end through 0.01 at 0.5 to 0.001;
    // the values 2 and -1 are held to the ends of the range.
    c.xglFontQuality(2);
    EXPECT_FLOAT_EQ(c.getCurveTolerance(), 0.001f);
    c.xglFontQuality(-1);
    EXPECT_FLOAT_EQ(c.getCurveTolerance(), 0.1f);
    c.xglFontQuality(0.5f);
    EXPECT_FLOAT_EQ(c.getCurveTolerance(), 0.01f);
    unsigned counts[2];
    for (int q = 0; q < 2; q++) {
        // Every pass starts from the reset state, so the font and the quality have to be set again
        // before drawing.
        c.resetState();
        c.xglFont("Test Sans", 100, 100);
        c.xglFontQuality(float(q));
        c.xglString("o");
        counts[q] = c.getLastVertexCount();
    }
    EXPECT_GT(counts[1], counts[0]);
    // Even the lowest quality must give more vertices than the ring's four on-curve points, so its
    // curves are really divided.
    EXPECT_GT(counts[0], 4u);
}

TEST_F(TextLayout, TextCallsInsideAPrimitiveAreRefused) {
    ZuiGLContext c;
    c.xglBegin(XGL_POLYGON);
    MessageCapture m;
    EXPECT_EQ(c.xglString("A"), -1);
    // The refused call must not set the font either, which the checks after xglEnd rely on.
    EXPECT_EQ(c.xglFont("Test Sans", 1, 1), -1);
    c.xglEnd();
    EXPECT_EQ(m.text(), "error: xglString: invalid call between xglBegin/xglEnd\n"
                        "error: xglFont: invalid call between xglBegin/xglEnd\n");
    // No font: strings draw nothing and measure 0.
    EXPECT_EQ(c.xglString("A"), 0);
    EXPECT_EQ(c.xglStringWidth("A"), 0);
}

} // namespace
