// ColorX through the script compiler: a table of expressions with the kind each channel
// takes (pass-through, lookup, constant, per pixel) and the pixels it makes at every depth;
// the channels asked of the input, the grey rule, positions, sliders in the identity, the
// scope sets, expressions in error, over-long texts, and the saved statement loaded back.
#include "ZuiColorX.h"
#include "ZuiExprLookup.h"
#include "script_kit.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

// The input pixel (a, b, g, r, z) and its position as a per-pixel expression sees them.
struct PixelIn {
    double a, b, g, r, z, x, y;
};
typedef std::function<double(const PixelIn&)> ChannelFn;

class ColorXTest : public ScriptFxTest {
protected:
    // A 7x5 plate and a ColorX on it made by a statement (so that a slider can be declared
    // with it). The plate's other arguments (channels, seed, domain, background) are `plate`:
    // by default every channel, its domain a part of the frame.
    ZuiColorX* colorX(int bytes, const std::string& texts,
                      const std::string& plate = "\"31\", \"2\", \"1\", \"1\", \"6\", \"4\", "
                                                 "\"0.5\", \"0.25\", \"0.75\", \"0.125\", \"3\"") {
        delete doc;
        doc = new ZuiScript;
        load(doc, "Plate = KitGen(\"7\", \"5\", \"" + std::to_string(bytes) + "\", " + plate +
                      ");\nC = ColorX(Plate, " + texts + ");\n");
        return nodeOf<ZuiColorX>(doc, "C");
    }
    ZuiIPlug* plate() { return outOf(doc, "Plate"); }
};

TEST_F(ColorXTest, ExpressionsSortedByKindAndComputedAtEveryDepth) {
    const ChannelFn R = [](const PixelIn& p) { return p.r; };
    const ChannelFn G = [](const PixelIn& p) { return p.g; };
    const ChannelFn B = [](const PixelIn& p) { return p.b; };
    const ChannelFn A = [](const PixelIn& p) { return p.a; };
    const ChannelFn Z = [](const PixelIn& p) { return p.z; };
    const ChannelFn mean = [](const PixelIn& p) { return (p.r + p.g + p.b) / 3; };
    const struct {
        const char* texts;
        int pixel, lookup, constant;
        ChannelFn r, g, b, a, z;
    } rows[] = {
        {"\"r\", \"g\", \"b\", \"a\", \"z\"", 0, 0, 0, R, G, B, A, Z},
        {"\"r*0.5\", \"g\", \"b\", \"a\", \"z\"", 0, 8, 0,
         [](const PixelIn& p) { return p.r * 0.5; }, G, B, A, Z},
        {"\"r*2\", \"1-g\", \"b\", \"a\", \"z\"", 0, 12, 0,
         [](const PixelIn& p) { return p.r * 2; }, [](const PixelIn& p) { return 1 - p.g; }, B, A,
         Z},
        {"\"g\", \"g\", \"b\", \"a\", \"z\"", 8, 0, 0, G, G, B, A, Z},
        {"\"r\", \"g\", \"b\", \"1\", \"z\"", 1, 0, 1, R, G, B, [](const PixelIn&) { return 1.0; },
         Z},
        {"\"r\", \"g\", \"b\", \"a\", \"z*2\"", 16, 0, 0, R, G, B, A,
         [](const PixelIn& p) { return p.z * 2; }},
        {"\"x/100\", \"y/10\", \"b\", \"a\", \"z\"", 12, 0, 0,
         [](const PixelIn& p) { return p.x / 100; }, [](const PixelIn& p) { return p.y / 10; }, B,
         A, Z},
        {"\"(r+g+b)/3\", \"(r+g+b)/3\", \"(r+g+b)/3\", \"a\", \"z\"", 14, 0, 0, mean, mean, mean, A,
         Z},
        {"\"b\", \"g\", \"r\", \"a*r\", \"z+r\"", 27, 0, 0, B, G, R,
         [](const PixelIn& p) { return p.a * p.r; }, [](const PixelIn& p) { return p.z + p.r; }},
        // In error: the channel passes.
        {"\"r+\", \"g\", \"b\", \"a\", \"z\"", 0, 0, 0, R, G, B, A, Z},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.texts) + " at " + std::to_string(bytes) + " bytes");
            MessageCapture m;
            ZuiColorX* n = colorX(bytes, row.texts);
            ASSERT_NE(n, nullptr) << m.text();
            EXPECT_EQ(n->getPixelMask(), row.pixel);
            EXPECT_EQ(n->getLookupMask(), row.lookup);
            EXPECT_EQ(n->getConstMask(), row.constant);
            if (!row.pixel) {
                EXPECT_EQ(n->getLOut()->getCacheId(), plate()->getCacheId());
            }
            if (!row.pixel && !row.lookup) {
                EXPECT_EQ(n->getOut()->getCacheId(), plate()->getCacheId());
            }
            const PulledFrame in = pullFrame(plate(), 31), out = pullFrame(n->getOut(), 31);
            ASSERT_EQ(out.v.size(), in.v.size());
            const double tolerance = bytes == 4 ? 1e-5 : 1.01 / (bytes == 1 ? 255 : 65535);
            const bool positional = row.pixel == 12;
            for (int y = 0; y < in.height; y++)
                for (int x = 0; x < in.width; x++) {
                    const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
                    // Outside the input's domain: the output's background pixel, except for
                    // a position-dependent image, whose domain is the whole frame.
                    if (!inside && !positional) {
                        const ZuiBPixel bg = n->getOut()->getBPixel();
                        for (int c = 0; c < 4; c++)
                            EXPECT_NEAR(out.at(x, y, c), storedAt(bytes, bg.channel(c)), tolerance);
                        EXPECT_FLOAT_EQ(out.at(x, y, 4), bg.z);
                        continue;
                    }
                    // Elsewhere the input's pixel as the input delivers it.
                    const PixelIn p{in.at(x, y, 0), in.at(x, y, 1), in.at(x, y, 2), in.at(x, y, 3),
                                    in.at(x, y, 4), x + 0.5,        y + 0.5};
                    const ChannelFn* fns[4] = {&row.a, &row.b, &row.g, &row.r};
                    for (int c = 0; c < 4; c++)
                        EXPECT_NEAR(out.at(x, y, c), storedAt(bytes, (*fns[c])(p)), tolerance)
                            << "pixel " << x << "," << y << " channel " << c;
                    EXPECT_NEAR(out.at(x, y, 4), row.z(p), 1e-5) << "depth " << x << "," << y;
                }
            if (std::string(row.texts).find("r+\"") == std::string::npos) {
                EXPECT_EQ(m.text(), "");
            }
        }
}

TEST_F(ColorXTest, DescriptionFollowsTheKinds) {
    MessageCapture m;
    // A constant alpha: not active, in the background, and filled in every requested row.
    ZuiColorX* n = colorX(1, "\"r\", \"g\", \"b\", \"1\", \"z\"");
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getActive(), 0x1e);
    EXPECT_EQ(out->getBPixel().a, 1.0f);
    EXPECT_FLOAT_EQ(out->getBPixel().r, 32.0f / 255);
    const PulledFrame alpha = pullFrame(out, 1);
    for (int x = 0; x < 7; x++) EXPECT_EQ(alpha.at(x, 0, 0), 1.0);

    // A position: the whole frame defined, the background zero.
    n = colorX(2, "\"x/100\", \"g\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(0, 0, 7, 5));
    EXPECT_EQ(n->getOut()->getBPixel(), ZuiBPixel());

    // Three equal colour texts, all computed: grey.
    n = colorX(1, "\"(r+g+b)/3\", \"(r+g+b)/3\", \"(r+g+b)/3\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getActive(), 0x15);
    EXPECT_EQ(m.text(), "");
    // Three equal texts in error keep the colour.
    n = colorX(1, "\"r+\", \"r+\", \"r+\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getActive(), 31);
    // The background through the expressions.
    n = colorX(4, "\"r*2\", \"r+g\", \"b\", \"a\", \"z-1\"");
    const ZuiBPixel bg = n->getOut()->getBPixel();
    EXPECT_FLOAT_EQ(bg.r, 0.25f);
    EXPECT_FLOAT_EQ(bg.g, 0.875f);
    EXPECT_FLOAT_EQ(bg.z, 2.0f);
}

TEST_F(ColorXTest, TheInputIsAskedForWhatTheExpressionsRead) {
    MessageCapture m;
    ZuiColorX* n = colorX(1, "\"g\", \"g\", \"b\", \"a\", \"z\"");
    {
        // Read while the frame's puller is there: a producer let go of is asked for nothing.
        Puller red(n->getOut());
        red.begin(ZuiIRect(0, 0, 7, 5), ZuiIBuf::Red);
        ASSERT_TRUE(red.pullAll());
        EXPECT_EQ(n->getIn()->getMask(), ZuiIBuf::Green);
    }
    // Depth alone, its expression reading red: the colour rows come from the scratch rows.
    n = colorX(4, "\"r\", \"g\", \"b\", \"a\", \"z+r\"");
    const PulledFrame in = pullFrame(plate(), 31);
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 7, 5), ZuiIBuf::Depth);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(n->getIn()->getMask(), ZuiIBuf::Red | ZuiIBuf::Depth);
    for (int x = 1; x < 6; x++)
        EXPECT_FLOAT_EQ(p.z(x, 2), float(in.at(x, 2, 4) + in.at(x, 2, 3))) << x;
    EXPECT_EQ(m.text(), "");
}

// A grey input carries its colour in green: red and blue passed through unchanged are its
// green, and the input is asked for it even when no expression reads it.
TEST_F(ColorXTest, RedAndBluePassedThroughFromAGreyInputAreItsGreen) {
    MessageCapture m;
    for (int bytes : {1, 2, 4}) {
        ZuiColorX* n = colorX(bytes, "\"r\", \"0.5\"", "\"5\", \"2\"");
        const PulledFrame in = pullFrame(plate(), 5);
        const PulledFrame out = pullFrame(n->getOut(), 15);
        ASSERT_EQ(out.v.size(), size_t(7 * 5 * 4)) << bytes;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) {
                EXPECT_DOUBLE_EQ(out.at(x, y, 3), in.at(x, y, 2)) << bytes << " red " << x << y;
                EXPECT_DOUBLE_EQ(out.at(x, y, 1), in.at(x, y, 2)) << bytes << " blue " << x << y;
                EXPECT_NEAR(out.at(x, y, 2), 0.5, 0.5 / 255) << bytes << " green " << x << y;
                EXPECT_DOUBLE_EQ(out.at(x, y, 0), in.at(x, y, 0)) << bytes << " alpha " << x << y;
            }
    }
    EXPECT_EQ(m.text(), "");
}

// An input without alpha, alpha set to a constant and read by the red expression: red reads
// the input's background alpha, whatever the rows held before (the puller's guard bytes).
TEST_F(ColorXTest, AChannelReadButSetToAConstantIsCompletedFromTheBackground) {
    MessageCapture m;
    for (int bytes : {1, 2, 4}) {
        ZuiColorX* n = colorX(bytes, "\"a*0.5+0.25\", \"g\", \"b\", \"0.75\"",
                              "\"14\", \"2\", \"\", \"\", \"\", \"\", \"0.5\"");
        ASSERT_EQ(plate()->getActive() & ZuiIBuf::Alpha, 0) << bytes;
        const double bgAlpha = plate()->getBPixel().a;
        const PulledFrame out = pullFrame(n->getOut(), 15);
        ASSERT_EQ(out.v.size(), size_t(7 * 5 * 4)) << bytes;
        const double tolerance = bytes == 4 ? 1e-6 : bytes == 2 ? 1.0 / 65535 : 1.0 / 255;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) {
                EXPECT_NEAR(out.at(x, y, 3), bgAlpha * 0.5 + 0.25, tolerance)
                    << bytes << " red " << x << "," << y;
                EXPECT_NEAR(out.at(x, y, 0), 0.75, tolerance) << bytes << " alpha " << x << y;
            }
    }
    EXPECT_EQ(m.text(), "");
}

TEST_F(ColorXTest, SlidersInTheIdentity) {
    MessageCapture m;
    ZuiColorX* n = colorX(1, "\"g*gain\", \"g\", \"b\", \"a\", \"z\", float gain = 2");
    ASSERT_NE(n, nullptr) << m.text();
    EXPECT_EQ(n->getPixelMask(), 8);
    const std::string id = ZuiName::fromAtom(n->getLOut()->getCacheId()).text();
    EXPECT_NE(id.find(",g*gain/*@2*/,g,b,a,z)"), std::string::npos) << id;
    const ZuiName before = n->getOut()->getCacheId();
    n->getPlug("gain")->set(0.5f);
    EXPECT_NE(n->getOut()->getCacheId(), before);
    const PulledFrame in = pullFrame(plate()), out = pullFrame(n->getOut());
    EXPECT_NEAR(out.at(2, 2, 3), storedAt(1, in.at(2, 2, 2) * 0.5), 1.01 / 255);

    // Reading its own channel and a slider: a lookup curve of x.
    n = colorX(1, "\"r*gain\", \"g\", \"b\", \"a\", \"z\", float gain = 2");
    EXPECT_EQ(n->getLookupMask(), 8);
    EXPECT_EQ(n->getLookup()->exprPlug(3)->asExpr(), ZuiName("x*gain"));
    EXPECT_EQ(n->getLookup()->defId(3)->asString(), ZuiName("Lookupx*gain@2"));
    EXPECT_EQ(m.text(), "");
}

TEST_F(ColorXTest, TheLookupRewriteTakesOnlyLoneChannelNames) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"r*0.5", "x*0.5"},   {"red+r", "red+x"}, {"(g)", "(x)"},
                {"r_1+b2", "r_1+b2"}, {"a", "x"},         {"gain*g", "gain*x"}};
    for (const auto& r : rows)
        EXPECT_EQ(ZuiColorX::lookupRewrite(ZuiName(r.in)), ZuiName(r.out)) << r.in;
}

TEST_F(ColorXTest, ScopeSetsFollowTheWorkersAndTheThreadingSwitch) {
    MessageCapture m;
    ZuiColorX* n = colorX(1, "\"g\", \"r\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getScopeCount(), 0);
    // A request before any render pass finds its sets made.
    ZuiThread::setMaxThread(8);
    const PulledFrame first = pullFrame(n->getOut());
    EXPECT_EQ(n->getScopeCount(), 8);
    // A new text after the pass is what the workers evaluate.
    n->exprPlug(3)->set("b");
    const PulledFrame in = pullFrame(plate()), out = pullFrame(n->getOut());
    EXPECT_EQ(out.at(3, 2, 3), in.at(3, 2, 1));
    n->setColorXThreading(false);
    n->bgnExec();
    EXPECT_EQ(n->getScopeCount(), 1);
    const PulledFrame single = pullFrame(n->getOut());
    for (size_t i = 0; i < out.v.size(); i++)
        if (single.v[i] != out.v[i]) {
            ADD_FAILURE() << "value " << i << ": " << single.v[i] << " instead of " << out.v[i];
            break;
        }
    ZuiThread::setMaxThread(3);
    n->setColorXThreading(true);
    EXPECT_EQ(pullFrame(n->getOut()).v, out.v);
    EXPECT_EQ(n->getScopeCount(), 3);
    EXPECT_EQ(m.text(), "");
}

TEST_F(ColorXTest, ExpressionsInErrorAreReportedAndPass) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    ZuiColorX* n = colorX(1, "\"r+\", \"g\", \"b\", \"a\", \"z\"");
    n->bgnExec();
    const PulledFrame in = pullFrame(plate()), out = pullFrame(n->getOut());
    EXPECT_EQ(out.v, in.v);
    for (const char* source : {"C.rExpr.evaluator,", "C.rExpr.evaluator1,", "C.rExpr.evaluator2,"})
        EXPECT_NE(m.text().find(source), std::string::npos) << source << "\n" << m.text();
}

TEST_F(ColorXTest, ARunStoppedByAnErrorKeepsTheInputValue) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    // Compiles, then fails at every pixel: green keeps the input's value.
    ZuiColorX* n = colorX(1, "\"g\", \"r + *(float*)0\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getPixelMask(), 12);
    const PulledFrame in = pullFrame(plate()), out = pullFrame(n->getOut());
    for (int x = 1; x < 6; x++) {
        EXPECT_EQ(out.at(x, 2, 2), in.at(x, 2, 2)) << x;
        EXPECT_EQ(out.at(x, 2, 3), in.at(x, 2, 2)) << x;
    }
    EXPECT_NE(m.text().find("null pointer"), std::string::npos) << m.text();
}

TEST_F(ColorXTest, OverLongTextsGiveDistinctIdentities) {
    MessageCapture m;
    const std::string comment(260000, 'c');
    ZuiIPlug* p = KitGen("6", "4", "1", "15", "", "", "", "", "", "", "", "", "", "");
    const std::string a = "g /*" + comment + "a*/", b = "g /*" + comment + "b*/";
    ZuiIPlug* ca = ColorX(p, a.c_str(), "g", "b", "a", "z");
    ZuiIPlug* cb = ColorX(p, b.c_str(), "g", "b", "a", "z");
    EXPECT_NE(ca->getCacheId(), cb->getCacheId());
    EXPECT_EQ(pullFrame(ca).v, pullFrame(cb).v);
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text().substr(0, 300);
}

TEST_F(ColorXTest, SavedStatementLoadsBackToTheSameImage) {
    MessageCapture m;
    colorX(2, "\"g*gain\", \"r*0.5\", \"b\", \"1\", \"z*2\", float gain = 2");
    ASSERT_NE(outOf(doc, "C"), nullptr) << m.text();
    const ZuiName id = outOf(doc, "C")->getCacheId(), plateId = plate()->getCacheId();
    const std::string text = save(doc);
    EXPECT_NE(text.find("C = ColorX(Plate, g*gain, r*0.5, b, 1, z*2"), std::string::npos) << text;
    expectReloads(text, {"Plate", "C"}, {plateId, id});
}

TEST_F(ColorXTest, ASliderDeletedAndMadeAgainIsReadAnew) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    ZuiColorX* n = colorX(4, "\"g*gain\", \"g\", \"b\", \"a\", \"z\", float gain = 2");
    ASSERT_NE(n, nullptr) << m.text();
    pullFrame(n->getOut());
    // The evaluators compiled with the old slider must not read it once it is gone.
    delete n->getPlug("gain");
    n->addPlug(ZuiName("gain"), ZuiPlug::FloatType, ZuiPlug::Input)->set(5.0f);
    EXPECT_FLOAT_EQ(n->getOut()->getBPixel().r, plate()->getBPixel().g * 5);
    const PulledFrame in = pullFrame(plate()), out = pullFrame(n->getOut());
    for (int x = 1; x < 6; x++) EXPECT_FLOAT_EQ(out.at(x, 2, 3), in.at(x, 2, 2) * 5) << x;
    EXPECT_EQ(m.text(), "");
}

} // namespace
