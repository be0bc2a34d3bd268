// Debian's DejaVu fonts (fonts-dejavu-core) through the TrueType reader and the text layout,
// checked against known values and against FreeType (libfreetype-dev) reading the same
// files: the glyph and advance of every code of the Macintosh map, and glyphs drawn unhinted
// at 100 pixels.
//
// Per pixel the two drawings differ by FreeType's outline precision (points rounded to 1/64
// pixel, so a straight edge moves up to 0.016 pixel), its 8-bit levels and, on curves, by its
// coarser flattening (its chords stray from the curve by up to a fraction of a pixel; ours,
// at the reset quality, by 0.001 object unit, here a thousandth of a pixel). Straight-edged
// glyphs agree within 0.03 a pixel, curved ones within 0.1 (0.083 seen on '@'); both cover
// the exact area of their outlines, so the sums agree within 0.5 %.
#include "ZuiFontLoader.h"
#include "ZuiGLContext.h"
#include "ZuiTrueType.h"
#include "capture.h"
#include "font_packages.h"
#include "gl_kit.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class DejaVu : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dejavuSansFolder();
        ASSERT_FALSE(folder.empty()) << "fonts-dejavu-core is not installed";
        const char* was = std::getenv("ZU_FONT_PATH");
        hadPath = was != nullptr;
        savedPath = was ? was : "";
        setenv("ZU_FONT_PATH", folder.c_str(), 1);
        ZuiFontLoader::resetFontPath();
    }
    void TearDown() override {
        if (hadPath)
            setenv("ZU_FONT_PATH", savedPath.c_str(), 1);
        else
            unsetenv("ZU_FONT_PATH");
        ZuiFontLoader::resetFontPath();
    }
    std::string folder, savedPath;
    bool hadPath = false;
};

TEST_F(DejaVu, KnownValues) {
    ZuiFont* f = ZuiFont::findFont(ZuiName("DejaVu Sans"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("dejavusans")), f);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("DEJAVUSANS")), f);
    EXPECT_EQ(ZuiFont::findFont(ZuiName("dejavu sans")), nullptr);
    EXPECT_NE(std::string(ZuiFont::fontList().text()).find("DejaVu Sans|"), std::string::npos);

    const int a = f->glyphIndex('A');
    EXPECT_EQ(a, 36);
    EXPECT_STREQ(f->chars[a]->name.text(), "A");
    EXPECT_FLOAT_EQ(f->chars[a]->advance, 1401.0f / 2048);
    EXPECT_GT(f->chars[a]->nOutlines, 0u);
    const ZuiFontChar* space = f->glyph(f->glyphIndex(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_FLOAT_EQ(space->advance, 651.0f / 2048);
    EXPECT_EQ(space->nOutlines, 0u);
    EXPECT_FLOAT_EQ(f->chars[a]->kernBefore(f->glyphIndex('V')), -0.064f);
    EXPECT_FLOAT_EQ(f->glyph(f->glyphIndex('T'))->kernBefore(f->glyphIndex('o')), -0.170f);

    ZuiGLContext c;
    ASSERT_EQ(c.xglFont("DejaVu Sans", 100, 100), 0);
    c.xglString("AV");
    EXPECT_NEAR(c.getTextX(), 130.416, 1e-3);
}

// ---- Against FreeType ----------------------------------------------------------------------

struct FreeType {
    FreeType() { ok = FT_Init_FreeType(&lib) == 0; }
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (ok) FT_Done_FreeType(lib);
    }
    bool open(const std::string& path) {
        return ok && FT_New_Face(lib, path.c_str(), 0, &face) == 0 &&
               FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN) == 0;
    }
    FT_Library lib{};
    FT_Face face = nullptr;
    bool ok = false;
};

TEST_F(DejaVu, EveryCodeHasFreeTypesGlyphAndAdvance) {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        SCOPED_TRACE(file);
        FreeType ft;
        ASSERT_TRUE(ft.open(folder + "/" + file));
        ZuiFont* f = ZuiFont::findFont(ZuiName(file).prefix(0, '.'));
        ASSERT_NE(f, nullptr);
        for (int code = 0; code < 256; code++) {
            const int theirs = int(FT_Get_Char_Index(ft.face, FT_ULong(code)));
            const int ours = f->glyphIndex(static_cast<unsigned char>(code));
            ASSERT_EQ(ours, theirs) << code;
            ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(theirs), FT_LOAD_NO_SCALE), 0);
            EXPECT_FLOAT_EQ(f->chars[ours]->advance,
                            float(ft.face->glyph->metrics.horiAdvance) / ft.face->units_per_EM)
                << code;
        }
    }
}

TEST_F(DejaVu, GlyphsCoverWhatFreeTypeCovers) {
    FreeType ft;
    ASSERT_TRUE(ft.open(folder + "/DejaVuSans.ttf"));
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, 100), 0);
    const int ox = 20, oy = 40; // the pen, in whole pixels of our surface
    const struct {
        char ch;
        double perPixel;
    } glyphs[] = {{'A', 0.03}, {'T', 0.03}, {'g', 0.1}, {'O', 0.1}, {'&', 0.1}, {'@', 0.1},
                  {'S', 0.1}};
    for (const auto& gl : glyphs) {
        const char ch = gl.ch;
        SCOPED_TRACE(ch);
        const FT_UInt index = FT_Get_Char_Index(ft.face, FT_ULong(static_cast<unsigned char>(ch)));
        ASSERT_EQ(FT_Load_Glyph(ft.face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;

        GridContext g(160, 160);
        ASSERT_EQ(g.ctx.xglFont("DejaVu Sans", 100, 100), 0);
        g.ctx.xglCMove2f(float(ox), float(oy));
        const char text[2] = {ch, 0};
        g.ctx.xglString(text);
        g.ctx.xglFlush();

        double theirs = 0, worst = 0;
        for (unsigned r = 0; r < bm.rows; r++)
            for (unsigned col = 0; col < bm.width; col++) {
                const double t = bm.buffer[r * unsigned(bm.pitch) + col] / 255.0;
                theirs += t;
                const int x = ox + slot->bitmap_left + int(col);
                const int y = oy + slot->bitmap_top - int(r) - 1;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < 160 && y < 160);
                worst = std::max(worst, std::fabs(g.grid.at(x, y) - t));
            }
        const double ours = g.grid.sum();
        EXPECT_NEAR(ours, theirs, 0.005 * theirs);
        EXPECT_LT(worst, gl.perPixel);
    }
}

} // namespace
