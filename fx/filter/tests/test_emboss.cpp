// Emboss: flat images, vertical and horizontal edges under lights from several sides, the
// shade of a colour image's luminance against the definition worked out here at every depth,
// unclamped float shades, the channels and background, the identity and the saved form.
#include "ZuiEmboss.h"
#include "capture.h"
#include "mlines_kit.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Emboss nodes are built here from script-style text parameters over generated images, pulled, and
// compared with shades known from the formula. The flat-image and edge tests use grey frames from
// `edge`. The depth test uses a patterned colour frame and works its expected pixels out through
// `shadeValue`. The last test checks the node's identity and that a saved script reloads to the
// same one.
class EmbossTest : public ScriptFxTest {
protected:
    // The builder returns the output plug, so the node itself is reached through the plug's owner.
    // The cast gives null if that owner is of another class.
    ZuiEmboss* emboss(TestGen* g, const char* gain, const char* azimuth, const char* elevation) {
        return dynamic_cast<ZuiEmboss*>(Emboss(g->getOut(), gain, azimuth, elevation)->getOwner());
    }
    // A grey image of 10 x 8 whose level is `left` left of column 5 (or below row 4 when
    // `horizontal`), `right` elsewhere; levels in the depth's units.
    static GenParams edge(int bytes, double left, double right, bool horizontal) {
        GenParams g;
        g.width = 10;
        g.height = 8;
        g.bytes = bytes;
        g.active = 15;
        g.dod = ZuiIRect(0, 0, 10, 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 10; x++) {
                // Vertical edge: columns 0 to 4 take `left`. Horizontal edge: rows 0 to 3 take it.
                const double v = (horizontal ? y < 4 : x < 5) ? left : right;
                // Five values go in per pixel, in the order alpha, blue, green, red, depth, with x
                // running fastest. Alpha is full scale for the depth in use, and equal colours
                // keep the image grey.
                g.pixels.insert(g.pixels.end(), {1.0 * (bytes == 1 ? 255 : bytes == 2 ? 65535 : 1), v, v, v, 0});
            }
        return g;
    }
    // The green of a pulled 8-bit image at (x, y).
    static int green(const Puller& p, int x, int y) { return p.at<uint8_t>(x, y, 2); }
};

TEST_F(EmbossTest, AFlatImageHasTheShadeOfTheElevation) {
    const GenParams g = edge(1, 120, 120, false);
    TestGen* gen = makeGen(g);
    for (const auto& k : {std::make_pair("90", 255), std::make_pair("0", 0),
                          std::make_pair("45", int(ZuiF2Bn(float(std::sin(M_PI / 4)))))}) {
        Puller p(emboss(gen, "3", "30", k.first)->getOut());
        p.begin(ZuiIRect(0, 0, 10, 8), 15);
        ASSERT_TRUE(p.pullAll());
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 10; x++) ASSERT_EQ(green(p, x, y), k.second) << k.first;
    }
}

// A step of 150 levels is a slope of about 0.588 at gain 1. By the formula in `shadeValue`, light
// at 45 degrees from the bright side gives about 0.97, from the dark side about 0.25, and flat
// ground 0.707.
TEST_F(EmbossTest, EdgesAnswerTheLightFromTheirSide) {
    TestGen* vertical = makeGen(edge(1, 200, 50, false));
    TestGen* horizontal = makeGen(edge(1, 200, 50, true));
    const int flat = ZuiF2Bn(float(std::sin(M_PI / 4)));
    auto shadeAt = [&](TestGen* gen, const char* azimuth, int x, int y) {
        Puller p(emboss(gen, "1", azimuth, "45")->getOut());
        p.begin(ZuiIRect(0, 0, 10, 8), 15);
        EXPECT_TRUE(p.pullAll());
        // Pixel (1, 1) has neighbours only in rows and columns 0 to 2, so neither edge reaches it
        // and every light must leave it at the flat shade.
        EXPECT_EQ(green(p, 1, 1), flat) << "away from the edge";
        return green(p, x, y);
    };
    // A vertical edge, bright on the left: lit from +x (azimuth 0), dark from -x.
    EXPECT_GT(shadeAt(vertical, "0", 4, 3), flat);
    // The slope is taken between the two neighbours of a pixel, so the columns on both sides of
    // the edge, 4 and 5, see the full step.
    EXPECT_GT(shadeAt(vertical, "0", 5, 3), flat);
    EXPECT_LT(shadeAt(vertical, "180", 4, 3), flat);
    // Light along the edge has no component across it, so its two opposite directions agree.
    EXPECT_EQ(shadeAt(vertical, "90", 4, 3), shadeAt(vertical, "270", 4, 3));
    // A horizontal edge, bright below: lit from azimuth 90 (+y), not from azimuth 0.
    EXPECT_GT(shadeAt(horizontal, "90", 3, 4), flat);
    EXPECT_LT(shadeAt(horizontal, "270", 3, 4), flat);
    // Light along the edge still darkens it a little, because the slope lengthens the normal that
    // the shade is divided by: about 0.61 against 0.707 flat. That change must stay smaller than
    // the one made by light across the edge.
    const int side = shadeAt(horizontal, "0", 3, 4);
    EXPECT_LT(side, shadeAt(horizontal, "90", 3, 4));
    EXPECT_LT(std::abs(side - flat), std::abs(shadeAt(horizontal, "90", 3, 4) - flat));
}

// The shade at (x, y): the luminance of the window (edges copied), as the definition says.
double shadeValue(const GenParams& g, double gain, double az, double el, int x, int y) {
    auto lum = [&](int i, int j) {
        const float r = float(windowValue(g, 0, i, j, 3)), gg = float(windowValue(g, 0, i, j, 2)),
                    b = float(windowValue(g, 0, i, j, 1));
        // The weights add up to one, so a grey pixel's luminance is its own level.
        return double(0.3f * r + 0.59f * gg + 0.11f * b);
    };
    // The angles and the light's components are cut to float at each step, and only the slope and
    // the final quotient are worked out in double.
    const double k = double(float(M_PI) * (1.0f / 180.0f));
    const double a = double(float(az) * float(k)), e = double(float(el) * float(k));
    const double lx = double(float(std::cos(a)) * float(std::cos(e)));
    const double ly = double(float(std::sin(a)) * float(std::cos(e)));
    const double lz = double(float(std::sin(e)));
    // A slope is positive when the lower coordinate is brighter, which makes a side that falls
    // away towards +x face a light at azimuth 0.
    const double dx = gain * (lum(x - 1, y) - lum(x + 1, y));
    const double dy = gain * (lum(x, y - 1) - lum(x, y + 1));
    // This is the unit light vector dotted with the normal (dx, dy, 1) over its length. It cannot
    // exceed 1 in size, but is negative where the surface turns away from the light.
    return (dx * lx + dy * ly + lz) / std::sqrt(dx * dx + dy * dy + 1);
}

template <class T> class EmbossDepthTest : public EmbossTest {};
TYPED_TEST_SUITE(EmbossDepthTest, AllDepths);

TYPED_TEST(EmbossDepthTest, AColourImageShadesItsLuminanceAndKeepsItsAlpha) {
    typedef TypeParam T;
    GenParams g;
    g.width = 19;
    g.height = 13;
    g.bytes = Depth<T>::bytes;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, 19, 13);
    g.seed = 5;
    g.bg = ZuiBPixel(0.5f, 0.2f, 0.4f, 0.6f, 7.0f);
    TestGen* gen = this->makeGen(g);
    ZuiEmboss* e = this->emboss(gen, "2.5", "30", "50");
    // The three colours collapse into one grey carried in green, while alpha and depth stay
    // active.
    EXPECT_EQ(e->getOut()->getActive(), ZuiIBuf::Green | ZuiIBuf::Alpha | ZuiIBuf::Depth);
    const ZuiBPixel bg = e->getOut()->getBPixel();
    // The background is a flat area, so its colour becomes the sine of the elevation whatever the
    // gain. Its alpha and depth pass through, and the expected pixel is quantized to the image's
    // depth before the comparison.
    const float lz = float(std::sin(double(50.0f * (float(M_PI) * (1.0f / 180.0f)))));
    ZuiBPixel want(0.5f, lz, lz, lz, 7.0f);
    want.quantize(Depth<T>::bytes);
    EXPECT_EQ(bg, want);
    Puller p(e->getOut());
    p.begin(ZuiIRect(0, 0, 19, 13), ZuiIBuf::Green | ZuiIBuf::Alpha | ZuiIBuf::Depth, 1, 2, 1);
    // Strips of five rows split the 13 rows, so the shades next to a strip's border need the row
    // beyond it.
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_TRUE(p.sparesUntouched());
    for (int y = 0; y < 13; y++)
        for (int x = 0; x < 19; x++) {
            const double s = shadeValue(g, 2.5, 30, 50, x, y);
            const double got = double(p.at<T>(x, y, 2));
            // Float shades are compared as they are. Integer ones are first converted to levels
            // and may be one level off.
            const double expected = ZuiChannel<T>::isFloat ? s : double(unitValue<T>(s));
            ASSERT_NEAR(got, expected, ZuiChannel<T>::isFloat ? 1e-5 : 1.0) << x << ", " << y;
            ASSERT_EQ(p.at<T>(x, y, 0), unitValue<T>(genValue(g, x, y, 0))) << x << ", " << y;
            ASSERT_EQ(p.z(x, y), float(genValue(g, x, y, 4)));
        }
}

// A full step at gain 50 lit from the dark side gives (-49.24 + 0.17) / 50.01, about -0.98, which
// an integer depth could not hold. Away from the edge the shade is the sine of 10 degrees.
TEST_F(EmbossTest, FloatShadesAreNotClamped) {
    TestGen* gen = makeGen(edge(4, 1.0, 0.0, false));
    Puller p(emboss(gen, "50", "180", "10")->getOut());
    p.begin(ZuiIRect(0, 0, 10, 8), 4);
    ASSERT_TRUE(p.pullAll());
    EXPECT_LT(p.at<float>(4, 3, 2), -0.5f);
    EXPECT_NEAR(p.at<float>(1, 1, 2), std::sin(10 * M_PI / 180), 1e-6);
}

TEST_F(EmbossTest, IdentityAndSavedForm) {
    GenParams g;
    TestGen* gen = makeGen(g);
    EXPECT_EQ(std::string(emboss(gen, "1", "0", "45")->getOut()->getCacheId().expand().text()),
              "Emboss(" + std::string(gen->getOut()->getCacheId().expand().text()) + ",1,0,45)");
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "E = Emboss(A, \"2\", \"135\", \"width\");\n");
    ZuiEmboss* n = nodeOf<ZuiEmboss>(doc, "E");
    ASSERT_NE(n, nullptr) << m.text();
    // The elevation is an expression: it evaluates to the input's width of 32, yet the saved text
    // must keep the word `width` and not the number.
    EXPECT_FLOAT_EQ(n->getElevation()->asFloat(), 32.0f);
    const std::string text = save(doc);
    EXPECT_NE(text.find("E = Emboss(A, 2, 135, width);"), std::string::npos) << text;
    expectReloads(text, {"E"}, {n->getOut()->getCacheId()});
}

} // namespace
