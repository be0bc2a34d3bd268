// The RotoShape node: the forms of its script function, its editor toggles, its matrix and
// the geometry helpers of the editor.
#include "ZuiDigits.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "capture.h"
#include "script_kit.h"

#include <cstring>

namespace {

// Builds RotoShape nodes from one-line scripts and reads their plugs back. The tests that use a
// node load a single assignment to Roto1 into the fixture's document, fetch the node by that name,
// compare its settings and delete it before they end. The last test also applies the node's matrix
// to points and then calls the free geometry functions, which need no node.
class RotoShapeTest : public ScriptFxTest {
protected:
    ZuitpRotoShape* fromScript(const std::string& call) {
        load(doc, "Roto1 = " + call + ";\n");
        return nodeOf<ZuitpRotoShape>(doc, "Roto1");
    }
    // A shape-data digit text holding `text` and its NUL.
    static std::string shapeData(const std::string& text) {
        // The size passed below is one more than the text's length, so the terminating NUL is
        // compressed with it and the reader gets a C string back.
        ZuiDigits::Options o;
        o.lastWordLittle = true;
        std::string out;
        ZuiDigits::deflateCounted(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1,
                                  out, o);
        return out;
    }
};

TEST_F(RotoShapeTest, ArgumentForms) {
    // Example: with (100, 50, 1, 0, 0, 0, 1, 2) the eighth argument is xScale 2, the missing
    // yScale becomes 2 as well, and the centre is 50, 25. With a version as fourth argument,
    // xScale moves to the ninth place.
    struct Case {
        const char* call;
        float xScale, yScale, xCenter, yCenter;
        const char* version;
        int shapeMode;
    } cases[] = {
        // Defaults: yScale follows xScale, the centre is half the size.
        {"RotoShape()", 1, 1, 360, 243, "0", 1},
        {"RotoShape(100, 50, 1, 0, 0, 0, 1, 2)", 2, 2, 50, 25, "0", 1},
        {"RotoShape(720, 486, 1)", 1, 1, 360, 243, "0", 1},
        // The versioned form shifts the settings by one.
        {"RotoShape(720, 486, 1, \"v1.1\", 0, 0, 0, 1, 3, 4, 5, 6, 0, 0.5, 0, 0, \"\")", 3, 4, 5, 6,
         "v1.1", 1},
    };
    for (const Case& c : cases) {
        // Must exist before the script is loaded, so that messages raised during the call are in
        // it for the check at the end of the loop.
        MessageCapture m;
        ZuitpRotoShape* r = fromScript(c.call);
        ASSERT_NE(r, nullptr) << c.call << m.text();
        EXPECT_FLOAT_EQ(r->getXScale()->asFloat(), c.xScale) << c.call;
        EXPECT_FLOAT_EQ(r->getYScale()->asFloat(), c.yScale) << c.call;
        EXPECT_FLOAT_EQ(r->getXCenter()->asFloat(), c.xCenter) << c.call;
        EXPECT_FLOAT_EQ(r->getYCenter()->asFloat(), c.yCenter) << c.call;
        EXPECT_STREQ(r->getVersion()->asString().text(), c.version) << c.call;
        EXPECT_EQ(r->getShapeMode()->asInt(), c.shapeMode) << c.call;
        EXPECT_EQ(r->getNbShapes(), 1);
        EXPECT_STREQ(r->getShape(0)->getName().text(), "shape1");
        // A node made without shape data still has one shape, so its layer order holds the single
        // index 0.
        EXPECT_EQ(r->getLayerOrder(), std::vector<int>{0});
        EXPECT_EQ(r->getEditgroup()->asInt(), 1);
        EXPECT_EQ(r->getTangentShow()->asInt(), 2);
        EXPECT_EQ(r->getXFormShow()->asInt(), 1);
        EXPECT_EQ(m.text(), "") << c.call;
        delete r;
    }
}

// The old form with 17 arguments sets shapeKeys from the sixteenth; a state with a shape-data
// text sets the toggles, with an empty text only build mode.
TEST_F(RotoShapeTest, StateAndShapeKeys) {
    const std::string data = shapeData("v4n|");
    // The state is a bit set in the order of the first eight toggle fields, pForward being bit 0.
    // 37 is 1 + 4 + 32: pForward, shapeMode and tangentShow. 200 is 8 + 64 + 128: fillMode,
    // tangentLock and xFormShow. With the empty text the same 37 leaves pForward at 0 and
    // tangentShow at its default 2.
    struct Case {
        std::string call;
        int pForward, pBackward, shapeMode, fillMode, tangentMode, tangentShow, tangentLock,
            xFormShow, shapeKeys;
    } cases[] = {
        {"RotoShape(720, 486, 1, 0, 0, 0, 1, 1, 1, 360, 243, 0, 0.5, 0, 37, 7, \"" + data + "\")",
         1, 0, 1, 0, 0, 1, 0, 0, 7},
        {"RotoShape(720, 486, 1, 0, 0, 0, 1, 1, 1, 360, 243, 0, 0.5, 0, 37, 7, \"\")", 0, 0, 1, 0,
         0, 2, 0, 1, 7},
        {"RotoShape(720, 486, 1, \"v1.1\", 0, 0, 0, 1, 1, 1, 360, 243, 0, 0.5, 0, 200, \"" + data +
             "\")",
         0, 0, 0, 1, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        MessageCapture m;
        ZuitpRotoShape* r = fromScript(c.call);
        ASSERT_NE(r, nullptr) << c.call << m.text();
        // Must keep the same order as the wanted values below, because a failure prints only the
        // index: toggle 5 is tangentShow, toggle 8 shapeKeys.
        const int got[] = {r->getPForward()->asInt(),   r->getPBackward()->asInt(),
                           r->getShapeMode()->asInt(),  r->getFillMode()->asInt(),
                           r->getTangentMode()->asInt(), r->getTangentShow()->asInt(),
                           r->getTangentLock()->asInt(), r->getXFormShow()->asInt(),
                           r->getShapeKeys()->asInt()};
        const int want[] = {c.pForward,   c.pBackward,   c.shapeMode, c.fillMode, c.tangentMode,
                            c.tangentShow, c.tangentLock, c.xFormShow, c.shapeKeys};
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(got[i], want[i]) << c.call << " toggle " << i;
        }
        EXPECT_EQ(m.text(), "") << c.call;
        delete r;
    }
}

// One edit toggle set to 1 clears the others; Editmode follows the last one written. Edit
// mode with an empty last shape stays build mode.
TEST_F(RotoShapeTest, EditTogglesAndShapeMode) {
    ZuitpRotoShape* r = fromScript("RotoShape(720, 486, 1)");
    ASSERT_NE(r, nullptr);
    // The position in this array is the Editmode value expected for the toggle, so the order
    // matters: Editmain at index 3 gives mode 3.
    ZuiPlug* const toggles[] = {r->getEditgroup(), r->getEditblur(), r->getEdithole(),
                                r->getEditmain(), r->getEditall()};
    for (int mode = 0; mode < 5; mode++) {
        toggles[mode]->set(1);
        EXPECT_EQ(r->getEditmode()->asInt(), mode);
        for (int other = 0; other < 5; other++) {
            EXPECT_EQ(toggles[other]->asInt(), other == mode ? 1 : 0) << mode << " " << other;
        }
    }
    r->getEditmain()->set(1);
    // Clearing the active toggle does not fall back to another mode: Editmode stays 3 while all
    // five toggles read 0.
    r->getEditmain()->set(0);
    EXPECT_EQ(r->getEditmode()->asInt(), 3);
    for (ZuiPlug* t : toggles) {
        EXPECT_EQ(t->asInt(), 0);
    }
    r->getShapeMode()->set(0);
    EXPECT_EQ(r->getShapeMode()->asInt(), 1);
    delete r;
}

TEST_F(RotoShapeTest, MatrixAndGeometry) {
    ZuitpRotoShape* r = fromScript("RotoShape(720, 486, 1, 5, 7, 0, 1, 1, 1, 10, 0)");
    ASSERT_NE(r, nullptr);
    const float now = r->getResult()->getTime();
    ZuiM4f m;
    // The pan of 5, 7 is multiplied by the units 2, 3, so the point (1, 1) moves by (10, 21) to
    // (11, 22).
    r->getMatrix(m, 2, 3, now);
    ZuiV2<float> p{1, 1};
    m.transform(p);
    EXPECT_FLOAT_EQ(p.x, 11); // pan scaled by the pixel units
    EXPECT_FLOAT_EQ(p.y, 22);
    r->getAngle()->set(90.0f);
    // With the pan at zero only the rotation about the centre (10, 0) is left. The point (11, 0)
    // lies 1 to the right of it, and a turn of 90 degrees puts it 1 along y, at (10, 1).
    r->getXPan()->set(0.0f);
    r->getYPan()->set(0.0f);
    r->getMatrix(m, 1, 1, now);
    p = {11, 0};
    m.transform(p);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    delete r;

    // The first pair is the corner of the angle, the next two pairs are the ends of its arms. With
    // 0 as last argument the same points give 0.
    EXPECT_FLOAT_EQ(getAngle(0, 0, 1, 0, 0, 1, 1), 90);
    EXPECT_FLOAT_EQ(getAngle(0, 0, 1, 0, 0, 1, 0), 0);
    EXPECT_FLOAT_EQ(getlength(0, 0, 3, 4), 5);
    double x = 0, y = 0;
    // Polar form, angle in degrees and length, from the start point (1, 1): length 2 at 90 degrees
    // ends at (1, 3).
    setXYfrAL(90, 2, 1, 1, &x, &y);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 3, 1e-6);
    // Turns (11, 0) about (10, 0) to 90 degrees and keeps its distance of 1, which gives (10, 1).
    setAngle(90, 10, 0, 11, 0, &x, &y);
    EXPECT_NEAR(x, 10, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);
}

} // namespace
