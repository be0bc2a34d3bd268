// Debian's URW base 35 Type 1 fonts (fonts-urw-base35: a folder of .pfb files and one of .afm
// files, found through the package's list of files) through the Type 1 loaders: every font
// loads, known values of Nimbus Sans, and every glyph's advance and outline points against
// FreeType's reading of the same .pfb files.
#include "ZuiFontLoader.h"
#include "ZuiGLContext.h"
#include "font_packages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The package's files with a suffix (".pfb", ".afm").
std::vector<std::string> urwFiles(const std::string& suffix) {
    return packageFiles("fonts-urw-base35", suffix);
}

// A name without a slash comes back whole, since rfind then gives npos.
std::string folderOf(const std::string& file) {
    return file.substr(0, file.rfind('/'));
}

class Urw : public ::testing::Test {
protected:
    void SetUp() override {
        pfbs = urwFiles(".pfb");
        const std::vector<std::string> afms = urwFiles(".afm");
        // Must stop here when the list is empty, because the path below is built from the first
        // file of each list.
        ASSERT_FALSE(pfbs.empty()) << "fonts-urw-base35 is not installed";
        ASSERT_FALSE(afms.empty());
        const char* was = std::getenv("ZU_FONT_PATH");
        hadPath = was != nullptr;
        savedPath = was ? was : "";
        // Fonts and metrics lie in separate folders, so both go on the path; without the second
        // one the kerning values would not be found. The reset makes the loader take up the new
        // path.
        setenv("ZU_FONT_PATH", (folderOf(pfbs[0]) + ":" + folderOf(afms[0])).c_str(), 1);
        ZuiFontLoader::resetFontPath();
    }
    void TearDown() override {
        if (hadPath)
            setenv("ZU_FONT_PATH", savedPath.c_str(), 1);
        else
            unsetenv("ZU_FONT_PATH");
        ZuiFontLoader::resetFontPath();
    }
    std::vector<std::string> pfbs;
    std::string savedPath;
    bool hadPath = false;
};

TEST_F(Urw, EveryFontLoadsAndNimbusSansHasItsValues) {
    std::vector<ZuiName> names;
    // The callback captures nothing and so reaches the vector through the void pointer.
    ZuiFontLoader::enumFonts(&names, [](void* d, const ZuiName& n) {
        static_cast<std::vector<ZuiName>*>(d)->push_back(n);
        return 0;
    });
    // One name for each .pfb: a font that was missed or listed twice would show here.
    EXPECT_EQ(names.size(), pfbs.size());
    for (const ZuiName& n : names) {
        ZuiFont* f = ZuiFont::findFont(n);
        ASSERT_NE(f, nullptr) << n.text();
        EXPECT_GT(f->nChars, 100u) << n.text();
    }
    ZuiFont* f = ZuiFont::findFont(ZuiName("Nimbus Sans"));
    ASSERT_NE(f, nullptr);
    const ZuiFontChar* a = f->glyph(f->glyphIndex('A'));
    ASSERT_NE(a, nullptr);
    // Advances and kerns are fractions of the em: 667 units of 1000 are 0.667.
    EXPECT_FLOAT_EQ(a->advance, 0.667f);
    EXPECT_FLOAT_EQ(a->kernBefore(f->glyphIndex('V')), -0.071f);
    EXPECT_FLOAT_EQ(f->glyph(f->glyphIndex('T'))->kernBefore(f->glyphIndex('o')), -0.091f);
    const ZuiFontChar* q = f->glyph(f->glyphIndex(39));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->name.text(), "quotesingle");
    EXPECT_FLOAT_EQ(q->advance, 0.191f);
    ZuiGLContext c;
    ASSERT_EQ(c.xglFont("Nimbus Sans", 100, 100), 0);
    c.xglString("AV");
    // At size 100, A advances 66.7, the pair pulls V back by 7.1, and V adds 66.7, which makes
    // 126.3.
    EXPECT_NEAR(c.getTextX(), 66.7 - 7.1 + 66.7, 1e-3);
}

// A glyph's contour count and the box of every point of its outline (controls included), in
// font units.
struct Shape {
    unsigned contours = 0;
    // Least x, least y, greatest x, greatest y. It starts inside out so that the first point sets
    // all four; without points it stays that way.
    float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    void add(float x, float y) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
};

TEST_F(Urw, GlyphsAgreeWithFreeType) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    int glyphs = 0;
    for (const std::string& file : pfbs) {
        SCOPED_TRACE(file);
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
        // Looked up by base name, so both readers are sure to have the same file.
        ZuiFont* f = ZuiFont::findFont(ZuiFontLoader::baseNameOf(file.c_str()));
        ASSERT_NE(f, nullptr);
        for (unsigned i = 0; i < f->nChars; i++) {
            const ZuiFontChar* g = f->chars[i];
            if (!g) continue;
            const FT_UInt index = FT_Get_Name_Index(face, g->name.text());
            // FreeType answers 0 both for an unknown name and for .notdef itself, so 0 is believed
            // for .notdef alone.
            if (index == 0 && g->name != ZuiName(".notdef")) continue;
            // Without scaling or hinting the points stay in the font's own units, and ours are
            // multiplied by 1000 to match.
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            const FT_Outline& o = face->glyph->outline;
            EXPECT_NEAR(g->advance * 1000, float(face->glyph->metrics.horiAdvance), 1e-2)
                << g->name.text();
            Shape theirs, ours;
            theirs.contours = unsigned(o.n_contours);
            for (int p = 0; p < o.n_points; p++)
                theirs.add(float(o.points[p].x), float(o.points[p].y));
            ours.contours = g->nOutlines;
            // The point lists can't be compared one to one, because our lines carry extra points
            // at their thirds. Those lie between the line's ends and never widen the box.
            for (unsigned k = 0; k < g->nOutlines; k++)
                for (unsigned p = 0; p < g->outlines[k]->nPoints; p++)
                    ours.add(g->outlines[k]->points[2 * p] * 1000,
                             g->outlines[k]->points[2 * p + 1] * 1000);
            EXPECT_EQ(ours.contours, theirs.contours) << g->name.text();
            // A blank glyph such as the space has no points, so its box holds only the starting
            // values.
            if (theirs.contours) {
                for (int b = 0; b < 4; b++)
                    EXPECT_NEAR(ours.box[b], theirs.box[b], 0.05) << g->name.text();
            }
            glyphs++;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    // Guards against the skips above passing over nearly everything: 35 fonts at 200 glyphs each
    // is 7000.
    EXPECT_GT(glyphs, 35 * 200);
}

} // namespace
