// Color and Black: the description of a one-colour image (size, depth, channels, domain and
// identity of the colour held at the output depth), its fill, and its script functions.
#include "ZuiColor.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ColorGen : public ScriptFxTest {
protected:
    // The identity is expanded before it is read as text, so a test can compare it with the whole
    // statement-like string. The returned string is a copy of its own.
    static std::string id(ZuiIPlug* out) { return out->getCacheId().expand().text(); }
};

// Each row ties a call to the description it must give. Components are rounded to the output depth
// first: 0.5 at 8 bits becomes 128/255 = 0.501960814, and 0.001 becomes 0.255 of a level, so 0,
// which turns the image into Black with an empty domain. At 16 bits 0.001 is 65.535 levels, held
// as 66/65535 = 0.001007095.
TEST_F(ColorGen, Descriptions) {
    struct Case {
        const char* what;
        const char* call;
        // The pixel unit for both axes. It scales the size with rounding: 725 * 0.5 = 362.5 gives
        // 363, and 1003 * 0.1 = 100.3 gives 100.
        float unit;
        // The active value is a bit mask: 1 for alpha, 14 for the three colour components, 16 for
        // depth. Equal red, green and blue need green alone, so an opaque grey has 4 + 1 = 5.
        int width, height, bytes, active;
        ZuiIRect dod;
        const char* identity;
    } cases[] = {
        {"red", "Color(\"100\",\"50\",\"1\",\"1\",\"0\",\"0\",\"1\",\"0\")", 1, 100, 50, 1, 15,
         ZuiIRect(0, 0, 100, 50), "Color(100,50,1,1,0,0,1,0)"},
        {"grey", "Color(\"100\",\"50\",\"1\",\"0.5\",\"0.5\",\"0.5\",\"1\",\"0\")", 1, 100, 50, 1,
         5, ZuiIRect(0, 0, 100, 50), "Color(100,50,1,0.501960814,0.501960814,0.501960814,1,0)"},
        {"depth alone", "Color(\"10\",\"10\",\"4\",\"0\",\"0\",\"0\",\"0\",\"1\")", 1, 10, 10, 4,
         16, ZuiIRect(0, 0, 10, 10), "Color(10,10,4,0,0,0,0,1)"},
        {"red 0.5 is held at the 8-bit level",
         "Color(\"100\",\"50\",\"1\",\"0.5\",\"0\",\"0\",\"1\",\"0\")", 1, 100, 50, 1, 15,
         ZuiIRect(0, 0, 100, 50), "Color(100,50,1,0.501960814,0,0,1,0)"},
        {"red 0.001 at 8 bits is black", "Color(\"100\",\"50\",\"1\",\"0.001\")", 1, 100, 50, 1,
         0, ZuiIRect(), "Black(100,50,1)"},
        {"red 0.001 at 16 bits is not", "Color(\"100\",\"50\",\"2\",\"0.001\")", 1, 100, 50, 2, 14,
         ZuiIRect(0, 0, 100, 50), "Color(100,50,2,0.001007095445,0,0,0,0)"},
        {"alpha alone", "Color(\"4\",\"4\",\"4\",\"0\",\"0\",\"0\",\"0.25\")", 1, 4, 4, 4, 1,
         ZuiIRect(0, 0, 4, 4), "Color(4,4,4,0,0,0,0.25,0)"},
        {"black", "Black(\"720\",\"486\",\"1\")", 1, 720, 486, 1, 0, ZuiIRect(), "Black(720,486,1)"},
        {"bytes 3 is 2", "Black(\"8\",\"8\",\"3\")", 1, 8, 8, 2, 0, ZuiIRect(), "Black(8,8,2)"},
        {"bytes 0 is 1", "Black(\"8\",\"8\",\"0\")", 1, 8, 8, 1, 0, ZuiIRect(), "Black(8,8,1)"},
        {"bytes -1 is 1", "Black(\"8\",\"8\",\"-1\")", 1, 8, 8, 1, 0, ZuiIRect(), "Black(8,8,1)"},
        {"bytes 8 is 4", "Black(\"8\",\"8\",\"8\")", 1, 8, 8, 4, 0, ZuiIRect(), "Black(8,8,4)"},
        {"725 at half resolution is 363", "Black(\"725\",\"486\",\"1\")", 0.5f, 363, 243, 1, 0,
         ZuiIRect(), "Black(363,243,1)"},
        {"1003 at a tenth is 100 (rounded)", "Color(\"1003\",\"1003\",\"1\",\"1\")", 0.1f, 100,
         100, 1, 14, ZuiIRect(0, 0, 100, 100), "Color(100,100,1,1,0,0,0,0)"},
        {"a negative width is 0", "Black(\"-5\",\"4\",\"1\")", 1, 0, 4, 1, 0, ZuiIRect(),
         "Black(0,4,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row assigns A again in the same document, so the plug is looked up afresh after
        // the load.
        load(doc, std::string("A = ") + c.call + ";\n");
        ZuiIPlug* out = outOf(doc, "A");
        ASSERT_NE(out, nullptr);
        ZuiColor* node = dynamic_cast<ZuiColor*>(out->getOwner());
        ASSERT_NE(node, nullptr);
        // The unit is set once the node exists, so the getters below must follow the settings as
        // they are now.
        node->getSettings()->xPixelUnit()->set(c.unit);
        node->getSettings()->yPixelUnit()->set(c.unit);
        EXPECT_EQ(out->getWidth(), c.width);
        EXPECT_EQ(out->getHeight(), c.height);
        EXPECT_EQ(out->getBytes(), c.bytes);
        EXPECT_EQ(out->getActive(), c.active);
        EXPECT_EQ(out->getDod(), c.dod);
        EXPECT_EQ(id(out), c.identity);
    }
}

TEST_F(ColorGen, TheFillIsTheColourAtEveryDepthForAnyWorkers) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        load(doc, std::string("A = Color(\"9\",\"7\",\"") + bytes +
                      "\",\"0.25\",\"0.5\",\"0.75\",\"1\",\"2\");\n");
        ZuiIPlug* out = outOf(doc, "A");
        ASSERT_NE(out, nullptr);
        // The grain is set by a static call, not on this document, so it is put back to 0 before
        // the next pull.
        ZuiThread::setForkGrain(1);
        expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 9, 7), {7, 3, 1}, false);
        ZuiThread::setForkGrain(0);
        // 31 is the four colour channels (15) plus depth (16); without the 16, channel 4 could not
        // be checked below.
        PulledFrame f = pullFrame(out, 31);
        const int b = out->getBytes();
        for (int c = 0; c < 4; c++) {
            // Channels are stored alpha first, then blue, green and red, the reverse of the call's
            // order.
            const double want[4] = {1, 0.75, 0.5, 0.25};
            // Integer depths may be off by half a level. Float must match exactly, which it can
            // because these four values have exact binary forms.
            EXPECT_NEAR(f.at(8, 6, c), want[c], b == 1 ? 0.5 / 255 : b == 2 ? 0.5 / 65535 : 0) << c;
        }
        // Depth keeps its 2 at each pixel size; it is not clamped to 1 as a stored colour level
        // would be.
        EXPECT_EQ(f.at(3, 3, 4), 2);
    }
}

TEST_F(ColorGen, RequestsThatFillNothing) {
    load(doc, "A = Color(\"4\",\"4\",\"1\",\"1\",\"1\",\"1\",\"1\");\n");
    ZuiIPlug* out = outOf(doc, "A");
    ASSERT_NE(out, nullptr);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 4, 4), 0);
    // With an empty channel mask the answer is the request's own buffer, handed back with its
    // pixels unwritten.
    EXPECT_EQ(p.pull(0, 4), &p.req);
    EXPECT_TRUE(p.untouched(1, 1));
    // A null buffer is answered as it is.
    ZuiColor* node = dynamic_cast<ZuiColor*>(out->getOwner());
    ZuiIPlug* clip = node->getClip();
    // A full mask makes the null buffer, not an empty mask, the reason nothing is filled.
    clip->mask()->set(15);
    clip->iBuf()->set(static_cast<void*>(nullptr));
    EXPECT_EQ(clip->oBuf()->asPtr(), nullptr);
}

TEST_F(ColorGen, ANodeBuiltDirectlyIsBlack) {
    ZuiColor* c = new ZuiColor;
    c->setParent(top);
    ZuiIPlug* out = c->getPublicOut();
    EXPECT_EQ(id(out), "Black(720,486,1)");
    EXPECT_EQ(out->getDod(), ZuiIRect());
    EXPECT_EQ(out->getActive(), 0);
}

TEST_F(ColorGen, SavedStatementsReload) {
    load(doc, "B = Black(\"720\", \"486\", \"1\");\n"
              "C = Color(\"100\", \"50\", \"2\", \"1\", \"0.5\", \"0\", \"1\", \"0\");\n");
    ZuiIPlug* b = outOf(doc, "B");
    ZuiIPlug* c = outOf(doc, "C");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    const std::string text = save(doc);
    // Black is saved as a Color with five zero components, which on reloading must give the same
    // Black identity.
    EXPECT_NE(text.find("B = Color(720, 486, 1, 0, 0, 0, 0, 0);"), std::string::npos) << text;
    // The statement keeps the 0.5 that was typed, not the 16-bit level that the identity holds.
    EXPECT_NE(text.find("C = Color(100, 50, 2, 1, 0.5, 0, 1, 0);"), std::string::npos) << text;
    expectReloads(text, {"B", "C"}, {b->getCacheId(), c->getCacheId()});
}

} // namespace
