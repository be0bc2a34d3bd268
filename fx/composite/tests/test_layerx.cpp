// LayerX through the script compiler: a table of expressions with the kind each channel takes
// (unchanged, lookup, constant, per pixel, in error) and the pixels they make at every depth
// from a Foreground and a Background; what each input is asked for, the domain, the grey rule,
// missing channels, sliders in the identity, the scope sets, over-long texts, and the saved
// statement loaded back.
#include "ZuiExprLookup.h"
#include "ZuiLayerX.h"
#include "script_kit.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

// The two pixels and the position an expression sees.
struct LayerIn {
    double a, b, g, r, z, x, y, a2, b2, g2, r2, z2;
};
typedef std::function<double(const LayerIn&)> LayerFn;

class LayerXTest : public ScriptFxTest {
protected:
    // A 7x5 Foreground with every channel over (1,1)-(6,4), a Background with its own pattern
    // over (2,0)-(7,3), and a LayerX of them made by a statement.
    ZuiLayerX* layerX(int bytes, const std::string& texts, const std::string& bgChannels = "31") {
        delete doc;
        doc = new ZuiScript;
        const std::string b = std::to_string(bytes);
        load(doc, "F = KitGen(\"7\", \"5\", \"" + b +
                      "\", \"31\", \"2\", \"1\", \"1\", \"6\", \"4\", \"0.5\", \"0.25\", "
                      "\"0.75\", \"0.125\", \"3\");\n"
                      "B = KitGen(\"7\", \"5\", \"" +
                      b + "\", \"" + bgChannels +
                      "\", \"5\", \"2\", \"0\", \"7\", \"3\", \"1\", \"0.5\", \"0.5\", \"0.25\", "
                      "\"7\");\n"
                      "Knob = KitGen(\"1\", \"1\", \"1\", \"15\", \"\", \"\", \"\", \"\", \"\", "
                      "\"\", \"\", \"\", \"\", \"\", float k = 0.25);\n"
                      "L = LayerX(F, B, " +
                      texts + ");\n");
        return nodeOf<ZuiLayerX>(doc, "L");
    }
};

TEST_F(LayerXTest, ExpressionsSortedByKindAndComputedAtEveryDepth) {
    const LayerFn R = [](const LayerIn& p) { return p.r; };
    const LayerFn G = [](const LayerIn& p) { return p.g; };
    const LayerFn B = [](const LayerIn& p) { return p.b; };
    const LayerFn A = [](const LayerIn& p) { return p.a; };
    const LayerFn Z = [](const LayerIn& p) { return p.z; };
    const LayerFn mean = [](const LayerIn& p) { return (p.r + p.g + p.b) / 3; };
    const struct {
        const char* texts;
        int computed, lookup, constant;
        LayerFn r, g, b, a, z;
    } rows[] = {
        {"\"r\", \"g\", \"b\", \"a\", \"z\"", 0, 0, 0, R, G, B, A, Z},
        {"\"1-r\", \"g\", \"b\", \"a\", \"z\"", 0, 8, 0, [](const LayerIn& p) { return 1 - p.r; },
         G, B, A, Z},
        {"\"r\", \"g\", \"b\", \"1\", \"z\"", 1, 0, 1, R, G, B, [](const LayerIn&) { return 1.0; },
         Z},
        {"\"r2\", \"g\", \"b\", \"a\", \"z\"", 8, 0, 0, [](const LayerIn& p) { return p.r2; }, G, B,
         A, Z},
        {"\"(r+g+b)/3\", \"(r+g+b)/3\", \"(r+g+b)/3\", \"a\", \"z\"", 14, 0, 0, mean, mean, mean, A,
         Z},
        // Swapped: every variable is read before a channel is written.
        {"\"b\", \"g\", \"r\", \"a\", \"z\"", 10, 0, 0, B, G, R, A, Z},
        // Out of range: stored full and 0 at 8 and 16 bits, as they are in float.
        {"\"r2*0+1.5\", \"g2*0-0.2\", \"b\", \"a*a2\", \"z+z2\"", 29, 0, 0,
         [](const LayerIn&) { return 1.5; }, [](const LayerIn&) { return -0.2; }, B,
         [](const LayerIn& p) { return p.a * p.a2; }, [](const LayerIn& p) { return p.z + p.z2; }},
        // Full scale loads as exactly 1 at every depth (the Background's alpha is full outside
        // its domain).
        {"\"r\", \"g\", \"b\", \"(a2 == 1)*0.5 + (a2 < 1)*0.25\", \"z\"", 1, 0, 0, R, G, B,
         [](const LayerIn& p) { return p.a2 == 1 ? 0.5 : 0.25; }, Z},
        // A plug outside the node: per pixel reading another channel, a lookup reading its own.
        {"\"g+Knob.k\", \"g*Knob.k\", \"b\", \"a\", \"z\"", 8, 4, 0,
         [](const LayerIn& p) { return p.g + 0.25; }, [](const LayerIn& p) { return p.g * 0.25; },
         B, A, Z},
        {"\"r+\", \"g\", \"b\", \"a\", \"z\"", 0, 0, 0, R, G, B, A, Z},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.texts) + " at " + std::to_string(bytes) + " bytes");
            MessageCapture m;
            ZuiLayerX* n = layerX(bytes, row.texts);
            ASSERT_NE(n, nullptr) << m.text();
            ZuiIPlug *f = outOf(doc, "F"), *b = outOf(doc, "B");
            EXPECT_EQ(n->getComputedMask(), row.computed);
            EXPECT_EQ(n->getLookupMask(), row.lookup);
            EXPECT_EQ(n->getConstMask(), row.constant);
            if (!row.computed) {
                EXPECT_EQ(n->getLOut()->getCacheId(), f->getCacheId());
            }
            const PulledFrame fi = pullFrame(f, 31), bi = pullFrame(b, 31);
            const PulledFrame out = pullFrame(n->getOut(), 31);
            ASSERT_EQ(out.v.size(), fi.v.size());
            const ZuiIRect dod = n->getOut()->getDod();
            const ZuiBPixel bg = n->getOut()->getBPixel();
            const double tolerance = bytes == 4 ? 1e-5 : 1.01 / (bytes == 1 ? 255 : 65535);
            for (int y = 0; y < fi.height; y++)
                for (int x = 0; x < fi.width; x++) {
                    const bool inside = x >= dod.x1 && x < dod.x2 && y >= dod.y1 && y < dod.y2;
                    const LayerIn p{fi.at(x, y, 0), fi.at(x, y, 1), fi.at(x, y, 2), fi.at(x, y, 3),
                                    fi.at(x, y, 4), x + 0.5,        y + 0.5,        bi.at(x, y, 0),
                                    bi.at(x, y, 1), bi.at(x, y, 2), bi.at(x, y, 3), bi.at(x, y, 4)};
                    const LayerFn* fns[5] = {&row.a, &row.b, &row.g, &row.r, &row.z};
                    for (int c = 0; c < 4; c++) {
                        const double want = inside ? storedAt(bytes, (*fns[c])(p))
                                                   : storedAt(bytes, bg.channel(c));
                        EXPECT_NEAR(out.at(x, y, c), want, tolerance)
                            << "pixel " << x << "," << y << " channel " << c;
                    }
                    EXPECT_NEAR(out.at(x, y, 4), inside ? row.z(p) : bg.z, 1e-5)
                        << "depth " << x << "," << y;
                }
            if (std::string(row.texts).find("r+\"") == std::string::npos) {
                EXPECT_EQ(m.text(), "");
            }
        }
}

TEST_F(LayerXTest, InputsDomainAndBackground) {
    MessageCapture m;
    // Red from the Background's red alone; a grey Background is asked for green.
    ZuiLayerX* n = layerX(1, "\"r2\", \"g\", \"b\", \"a\", \"z\"");
    pullFrame(n->getOut(), 8);
    EXPECT_EQ(n->getIn2()->getMask(), ZuiIBuf::Red);
    EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(1, 0, 7, 4));
    n = layerX(1, "\"r2\", \"g\", \"b\", \"a\", \"z\"", "20");
    pullFrame(n->getOut(), 8);
    EXPECT_EQ(n->getIn2()->getMask(), ZuiIBuf::Green);
    // A constant alpha: not active, in the background, filled full.
    n = layerX(2, "\"r\", \"g\", \"b\", \"1\", \"z\"");
    EXPECT_EQ(n->getOut()->getActive(), 0x1e);
    EXPECT_EQ(n->getOut()->getBPixel().a, 1.0f);
    const PulledFrame alpha = pullFrame(n->getOut(), 1);
    for (int x = 0; x < 7; x++) EXPECT_EQ(alpha.at(x, 4, 0), 1.0);
    // A position: the whole frame, a zero background.
    n = layerX(1, "\"r\", \"x/100\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(0, 0, 7, 5));
    EXPECT_EQ(n->getOut()->getBPixel(), ZuiBPixel());
    // Grey only when the three colour channels are computed.
    n = layerX(1, "\"(r+g+b)/3\", \"(r+g+b)/3\", \"(r+g+b)/3\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getActive(), 0x15);
    EXPECT_EQ(m.text(), "");
    n = layerX(1, "\"r+\", \"r+\", \"r+\", \"a\", \"z\"");
    EXPECT_EQ(n->getOut()->getActive(), 31);
}

TEST_F(LayerXTest, MissingChannelsTakeTheirInputsBackground) {
    MessageCapture m;
    // A Background without alpha whose background alpha is 1 reads alpha 1 everywhere.
    for (int bytes : {1, 4}) {
        ZuiLayerX* n = layerX(bytes, "\"r\", \"g\", \"b\", \"a2\", \"z\"", "14");
        const PulledFrame out = pullFrame(n->getOut(), 15);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) EXPECT_EQ(out.at(x, y, 0), 1.0) << x << "," << y;
    }
    EXPECT_EQ(m.text(), "");
}

TEST_F(LayerXTest, PlugsReadOutsideTheNodeAreInTheIdentity) {
    MessageCapture m;
    ZuiLayerX* n = layerX(1, "\"g+Knob.k\", \"g\", \"b\", \"a\", \"z\"");
    ASSERT_NE(n, nullptr) << m.text();
    const std::string id = ZuiName::fromAtom(n->getLOut()->getCacheId()).text();
    EXPECT_NE(id.find(",g+Knob.k/*@0.25*/,g,b,a,z)"), std::string::npos) << id;
    const ZuiName before = n->getOut()->getCacheId();
    nodeOf<ZuiNode>(doc, "Knob")->getPlug("k")->set(0.5f);
    EXPECT_NE(n->getOut()->getCacheId(), before);
    // Its own channel and a plug: a lookup curve of x, the identity part its name.
    n = layerX(1, "\"r+Knob.k\", \"g\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getLookupMask(), 8);
    EXPECT_EQ(n->getLookup()->exprPlug(3)->asExpr(), ZuiName("x+Knob.k"));
    EXPECT_EQ(n->getLOut()->getCacheId(), outOf(doc, "F")->getCacheId());
    EXPECT_EQ(m.text(), "");
}

TEST_F(LayerXTest, ScopeSetsFollowTheWorkersAndTheTexts) {
    MessageCapture m;
    ZuiLayerX* n = layerX(1, "\"g2\", \"r\", \"b\", \"a\", \"z\"");
    EXPECT_EQ(n->getScopeCount(), 0);
    ZuiThread::setMaxThread(8);
    pullFrame(n->getOut(), 31);
    EXPECT_EQ(n->getScopeCount(), 8);
    n->exprPlug(3)->set("b2");
    const PulledFrame bi = pullFrame(outOf(doc, "B"), 31), out = pullFrame(n->getOut(), 31);
    EXPECT_EQ(out.at(3, 2, 3), bi.at(3, 2, 1));
    n->setLayerXThreading(false);
    n->bgnExec();
    EXPECT_EQ(n->getScopeCount(), 1);
    EXPECT_EQ(pullFrame(n->getOut(), 31).v, out.v);
    // A new worker count without a pass: the next request makes the sets again.
    n->setLayerXThreading(true);
    ZuiThread::setMaxThread(3);
    EXPECT_EQ(pullFrame(n->getOut(), 31).v, out.v);
    EXPECT_EQ(n->getScopeCount(), 3);
    EXPECT_EQ(m.text(), "");
}

TEST_F(LayerXTest, ARunStoppedByAnErrorKeepsTheInputValue) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    // Compiles, then fails at every pixel and for the background: green keeps the
    // Foreground's value, red (reading green) is still computed.
    ZuiLayerX* n = layerX(1, "\"g2+g\", \"r2 + *(float*)0\", \"b\", \"a\", \"z\"");
    ASSERT_NE(n, nullptr) << m.text();
    EXPECT_EQ(n->getComputedMask(), 12);
    EXPECT_NEAR(n->getOut()->getBPixel().g, storedAt(1, outOf(doc, "F")->getBPixel().g), 1e-6);
    const PulledFrame fi = pullFrame(outOf(doc, "F"), 31), bi = pullFrame(outOf(doc, "B"), 31);
    const PulledFrame out = pullFrame(n->getOut(), 31);
    for (int x = 2; x < 6; x++) {
        EXPECT_EQ(out.at(x, 2, 2), fi.at(x, 2, 2)) << x;
        EXPECT_NEAR(out.at(x, 2, 3), storedAt(1, bi.at(x, 2, 2) + fi.at(x, 2, 2)), 1.01 / 255)
            << x;
    }
    EXPECT_NE(m.text().find("null pointer"), std::string::npos) << m.text();
}

TEST_F(LayerXTest, OverLongTextsGiveDistinctIdentities) {
    MessageCapture m;
    const std::string comment(260000, 'c');
    ZuiIPlug* f = KitGen("6", "4", "1", "15", "", "", "", "", "", "", "", "", "", "");
    const std::string a = "g2 /*" + comment + "a*/", b = "g2 /*" + comment + "b*/";
    ZuiIPlug* la = LayerX(f, f, a.c_str(), "g", "b", "a", "z");
    ZuiIPlug* lb = LayerX(f, f, b.c_str(), "g", "b", "a", "z");
    EXPECT_NE(la->getCacheId(), lb->getCacheId());
    EXPECT_EQ(pullFrame(la, 31).v, pullFrame(lb, 31).v);
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text().substr(0, 300);
}

TEST_F(LayerXTest, SavedStatementLoadsBackToTheSameImage) {
    MessageCapture m;
    // A text with a comma inside parentheses, and one with a quote, a parenthesis, a comma
    // and a backslash in a comment, read back the same.
    layerX(2, "\"max(r,r2)\", \"(g+g2)/2\", \"1-b\", \"1\", \"z /* \\\"), \\\\ */ +z2\"");
    ASSERT_NE(outOf(doc, "L"), nullptr) << m.text();
    const ZuiName id = outOf(doc, "L")->getCacheId();
    const std::string text = save(doc);
    EXPECT_NE(text.find("L = LayerX(F, B, max(r,r2), (g+g2)/2, 1-b, 1, z /* \"), \\ */ +z2);"),
              std::string::npos)
        << text;
    expectReloads(text, {"F", "B", "Knob", "L"},
                  {outOf(doc, "F")->getCacheId(), outOf(doc, "B")->getCacheId(),
                   outOf(doc, "Knob")->getCacheId(), id});
}

TEST_F(LayerXTest, APlugDeletedAndMadeAgainIsReadAnew) {
    MessageCapture m;
    ZuiThread::setMaxThread(2);
    ZuiLayerX* n = layerX(4, "\"g2*Knob.k\", \"g\", \"b\", \"a\", \"z\"");
    ASSERT_NE(n, nullptr) << m.text();
    pullFrame(n->getOut(), 31);
    // The evaluators compiled with the old plug must not read it once it is gone.
    ZuiNode* knob = nodeOf<ZuiNode>(doc, "Knob");
    delete knob->getPlug("k");
    knob->addPlug(ZuiName("k"), ZuiPlug::FloatType, ZuiPlug::Input)->set(3.0f);
    EXPECT_FLOAT_EQ(n->getOut()->getBPixel().r, outOf(doc, "B")->getBPixel().g * 3);
    const PulledFrame bi = pullFrame(outOf(doc, "B"), 31), out = pullFrame(n->getOut(), 31);
    for (int x = 2; x < 6; x++) EXPECT_FLOAT_EQ(out.at(x, 1, 3), bi.at(x, 1, 2) * 3) << x;
    EXPECT_EQ(m.text(), "");
}

} // namespace
