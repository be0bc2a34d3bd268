// XGLRender: images drawn by script code through the xgl calls, their size, depth, channels,
// domain and identity, and the requests a drawing node answers.
#include "ZuiFontLoader.h"
#include "ZuiXGLRender.h"
#include "font_packages.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A filled square with corners (10,10) and (20,20) in opaque red. Several tests build their
// expected identity or saved text from this constant, so those follow an edit here, but the
// domains and pixel counts written as numbers do not.
const char* redSquare = "xglColor4f(1,0,0,1); xglBegin(10); xglVertex2f(10,10); "
                        "xglVertex2f(20,10); xglVertex2f(20,20); xglVertex2f(10,20); xglEnd()";

// Each test builds its nodes from script text, then checks what the output reports: size, depth,
// domain, channels, identity or pixels.
class XglRender : public ScriptFxTest {
protected:
    // A drawing node of the document made from texts, and its output.
    ZuiIPlug* make(const char* w, const char* h, const char* bytes, const char* source,
                   const char* name = "A") {
        // The texts go between script quotes as they are, so a source holding a quote must bring
        // its own backslash, as the font test does. Sizes and depth are quoted too, which lets a
        // case pass "-5" or "9" unchanged.
        load(doc, std::string(name) + " = XGLRender(\"" + w + "\", \"" + h + "\", \"" + bytes +
                      "\", \"" + source + "\");\n");
        return outOf(doc, name);
    }
    // Gives null when the owner is of another class. The output itself must not be null, since its
    // owner is read first.
    static ZuiGLRenderX* node(ZuiIPlug* out) {
        return dynamic_cast<ZuiGLRenderX*>(out->getOwner());
    }
    // The identity expanded to its full text, so a test can compare it with a readable string.
    static std::string id(ZuiIPlug* out) { return out->getCacheId().expand().text(); }
};

TEST_F(XglRender, ARedSquare) {
    MessageCapture m;
    ZuiIPlug* out = make("100", "50", "1", redSquare);
    ASSERT_NE(out, nullptr) << m.text();
    EXPECT_EQ(out->getWidth(), 100);
    EXPECT_EQ(out->getHeight(), 50);
    EXPECT_EQ(out->getBytes(), 1);
    EXPECT_EQ(out->getDod(), ZuiIRect(10, 10, 20, 20));
    EXPECT_EQ(out->getActive(), 15);
    // The identity is the arguments, the source word for word, then a comment holding the plug
    // values the source read. This source reads none, so the comment is empty.
    EXPECT_EQ(id(out), std::string("XGLRender(100,50,1,") + redSquare + "/**/)");
    PulledFrame f = pullFrame(out);
    int red = 0;
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 100; x++) {
            bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            // Index 3 is red, 0 alpha and 2 green. The loop's other check looks at alpha alone, so
            // this count is what proves the colour: 10 columns by 10 rows give 100.
            red += f.at(x, y, 3) == 1 && f.at(x, y, 0) == 1 && f.at(x, y, 2) == 0;
            EXPECT_EQ(f.at(x, y, 0), inside ? 1 : 0) << x << "," << y;
        }
    EXPECT_EQ(red, 100);
    EXPECT_EQ(m.text(), "");
}

TEST_F(XglRender, SizeDepthChannelsAndDomain) {
    // One row per node: its texts, the pixel unit applied to both axes, and the values expected of
    // the output.
    struct Case {
        const char* what;
        const char *w, *h, *bytes, *source;
        float unit;
        int width, height, depth, active;
        ZuiIRect dod;
    } cases[] = {
        {"white: alpha and green", "100", "50", "1",
         "xglColor4f(1,1,1,1); xglBegin(10); xglVertex2f(10,10); xglVertex2f(20,10); "
         "xglVertex2f(20,20); xglVertex2f(10,20); xglEnd()",
         1, 100, 50, 1, 5, ZuiIRect(10, 10, 20, 20)},
        {"pixel units 0.5", "100", "50", "1", redSquare, 0.5f, 50, 25, 1, 15,
         ZuiIRect(5, 5, 10, 10)},
        {"a source that draws nothing", "100", "50", "1", "xglColor4f(1,0,0,1)", 1, 100, 50, 1,
         0, ZuiIRect()},
        {"bytes 3 is 2", "10", "10", "3", redSquare, 1, 10, 10, 2, 15, ZuiIRect(10, 10, 20, 20)},
        {"bytes 0 is 1", "10", "10", "0", redSquare, 1, 10, 10, 1, 15, ZuiIRect(10, 10, 20, 20)},
        {"bytes 9 is float", "10", "10", "9", redSquare, 1, 10, 10, 4, 15, ZuiIRect(10, 10, 20, 20)},
        {"the width is the ceiling, the height rounded", "1003", "1003", "1", redSquare, 0.1f, 101,
         100, 1, 15, ZuiIRect(1, 1, 2, 2)},
        {"a negative size is 0", "-5", "-5", "1", redSquare, 1, 0, 0, 1, 15,
         ZuiIRect(10, 10, 20, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiIPlug* out = make(c.w, c.h, c.bytes, c.source);
        ASSERT_NE(out, nullptr);
        // The units are set on the node after loading and before the first query. With 0.1, a size
        // of 1003 becomes 100.3: width 101, height 100.
        node(out)->getSettings()->xPixelUnit()->set(c.unit);
        node(out)->getSettings()->yPixelUnit()->set(c.unit);
        EXPECT_EQ(out->getWidth(), c.width);
        EXPECT_EQ(out->getHeight(), c.height);
        EXPECT_EQ(out->getBytes(), c.depth);
        EXPECT_EQ(out->getActive(), c.active);
        // The domain is that of the drawing, not clipped to the image: in a 10 by 10 image, or one
        // of size 0, the square still reports 10 to 20.
        EXPECT_EQ(out->getDod(), c.dod);
    }
}

TEST_F(XglRender, WhiteAtSixteenBitsAndFloatArgumentsFromScript) {
    ZuiIPlug* out = make("8", "4", "2",
                         "xglColor4f(1,1,1,1); xglBegin(10); xglVertex2f(1,0); xglVertex2f(3,0); "
                         "xglVertex2f(3,4); xglVertex2f(1,4); xglEnd(); xglBegin(10); "
                         "xglVertex2f(4.5,1); xglVertex2f(6.5,1); xglVertex2f(6.5,3); "
                         "xglVertex2f(4.5,3); xglEnd()");
    ASSERT_NE(out, nullptr);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 8, 4));
    ASSERT_TRUE(p.pullAll());
    for (int c = 0; c < 4; c++) {
        // The first square spans x 1 to 3 and y 0 to 4, so column 0 stays background.
        EXPECT_EQ(p.at<uint16_t>(1, 2, c), 65535);
        EXPECT_EQ(p.at<uint16_t>(2, 0, c), 65535);
        EXPECT_EQ(p.at<uint16_t>(0, 0, c), 0);
        // The second square lies on half pixels: its edge columns are half covered.
        EXPECT_EQ(p.at<uint16_t>(4, 1, c), 32768);
        // The second square runs from x 4.5 to 6.5, so column 5 is full while 4 and 6 get half of
        // 65535, rounded to 32768. Had the script cut 4.5 to 4, column 4 would be full.
        EXPECT_EQ(p.at<uint16_t>(5, 2, c), 65535);
        EXPECT_EQ(p.at<uint16_t>(6, 2, c), 32768);
        EXPECT_EQ(p.at<uint16_t>(6, 3, c), 0);
    }
}

TEST_F(XglRender, TheIdentityFollowsThePlugsTheSourceReads) {
    load(doc, "C = Color(\"4\", \"4\", \"4\", \"0.5\");\n"
              "A = XGLRender(\"30\", \"30\", \"1\", \"xglColor3f(1,1,1); xglBegin(10); "
              "xglVertex2f(0,0); xglVertex2f(C.red*10,0); xglVertex2f(0,5); xglEnd()\");\n"
              "B = XGLRender(\"30\", \"30\", \"1\", \"xglColor3f(1,1,1); xglBegin(10); "
              "xglVertex2f(0,0); xglVertex2f(C.red*10,0); xglVertex2f(0,5); xglEnd()\");\n");
    ZuiIPlug* a = outOf(doc, "A");
    ZuiIPlug* b = outOf(doc, "B");
    ASSERT_NE(a, nullptr);
    const std::string before = id(a);
    EXPECT_EQ(before,
              "XGLRender(30,30,1,xglColor3f(1,1,1); xglBegin(10); xglVertex2f(0,0); "
              "xglVertex2f(C.red*10,0); xglVertex2f(0,5); xglEnd()/*@0.5*/)");
    // Equal sources reading equal values share one identity; the node's name plays no part.
    EXPECT_EQ(id(b), before);
    EXPECT_EQ(a->getDod(), ZuiIRect(0, 0, 5, 5));
    // The source text stays the same after this edit, so only the recorded value tells the two
    // images apart. The vertex at C.red*10 moves from 5 to 7, and the domain with it.
    nodeOf(doc, "C")->getPlug("red")->set(0.7f);
    EXPECT_EQ(id(a), "XGLRender(30,30,1,xglColor3f(1,1,1); xglBegin(10); xglVertex2f(0,0); "
                     "xglVertex2f(C.red*10,0); xglVertex2f(0,5); xglEnd()/*@0.7*/)");
    EXPECT_EQ(a->getDod(), ZuiIRect(0, 0, 7, 5));
}

TEST_F(XglRender, ASourceThatFailsDrawsNothing) {
    // Capturing starts before the node is made, so an error is caught whether loading or the first
    // evaluation raises it.
    MessageCapture m;
    ZuiIPlug* out = make("20", "20", "1", "xglBegin(10); xglVertex2f(1,");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getDod(), ZuiIRect());
    EXPECT_EQ(out->getActive(), 0);
    EXPECT_NE(m.text().find("error"), std::string::npos) << m.text();
    PulledFrame f = pullFrame(out);
    EXPECT_EQ(f.at(1, 1, 0), 0);
}

TEST_F(XglRender, RequestsThatDrawNothing) {
    ZuiIPlug* out = make("30", "30", "1", redSquare);
    ASSERT_NE(out, nullptr);
    out->getDod();
    Puller p(out);
    // An empty region draws nothing and still answers.
    p.begin(ZuiIRect(5, 5, 5, 9));
    // The arguments are the first row and the number of rows. Getting the request's own address
    // back means it was answered.
    EXPECT_EQ(p.pull(5, 4), &p.req);
    // A request outside the drawing is the background.
    p.begin(ZuiIRect(0, 0, 5, 5));
    EXPECT_EQ(p.pull(0, 5), &p.req);
    EXPECT_EQ(p.at<uint8_t>(2, 2, 0), 0);
    // An interrupted request answers null.
    p.begin(ZuiIRect(0, 0, 30, 30));
    // The interrupt is static state shared by all nodes, so it must be cleared below or later
    // pulls would be interrupted too. EXPECT does not leave the test on failure, so the clearing
    // is still reached.
    ZuiNode::setInterrupt();
    EXPECT_EQ(p.pull(0, 30), nullptr);
    ZuiNode::clearInterrupt();
}

TEST_F(XglRender, TextFromTheSourceLandsInTheImage) {
    const std::string folder = dejavuSansFolder();
    ASSERT_FALSE(folder.empty()) << "fonts-dejavu-core is not installed";
    // The variable has to be set before the reset, so that the font path is looked up again with
    // this folder in it.
    setenv("ZU_FONT_PATH", folder.c_str(), 1);
    ZuiFontLoader::resetFontPath();
    MessageCapture m;
    ZuiIPlug* out = make("80", "60", "1",
                         "xglFont(\\\"DejaVu Sans\\\", 40, 40); xglColor3f(1,1,1); "
                         "xglCMove2f(10, 10); xglString(\\\"H\\\")");
    ASSERT_NE(out, nullptr) << m.text();
    // H of DejaVu Sans: its stems from 0.098 em, 0.729 em high; at 40, from (14, 10) to
    // about (38, 39).
    const ZuiIRect dod = out->getDod();
    EXPECT_EQ(out->getActive(), 5);
    // The domain is rounded outward to whole pixels: the left stem starts at 10 + 0.098*40 =
    // 13.92, giving 13, and the top is 10 + 0.729*40 = 39.16, giving 40.
    EXPECT_EQ(dod.x1, 13);
    EXPECT_EQ(dod.y1, 10);
    EXPECT_EQ(dod.y2, 40);
    PulledFrame f = pullFrame(out);
    EXPECT_EQ(f.at(15, 20, 2), 1);  // in the left stem
    EXPECT_EQ(f.at(25, 30, 2), 0);  // above the bar
    EXPECT_EQ(f.at(5, 20, 2), 0);
    EXPECT_EQ(m.text(), "");
    unsetenv("ZU_FONT_PATH");
    ZuiFontLoader::resetFontPath();
}

TEST_F(XglRender, SavedStatementsReload) {
    ZuiIPlug* a = make("100", "50", "2", redSquare);
    ASSERT_NE(a, nullptr);
    const std::string text = save(doc);
    // Numeric texts are saved as bare numbers, and the source between double braces instead of
    // quotes.
    EXPECT_NE(text.find(std::string("A = XGLRender(100, 50, 2, {{ ") + redSquare + " }});"),
              std::string::npos)
        << text;
    expectReloads(text, {"A"}, {a->getCacheId()});
}

} // namespace
