// The transform operators: their registration, public plugs and names, the creators'
// arguments (Move3D's older layout), Move4x4's explicit matrix, the routes scripts take
// (whole and fractional pans, scale, rotation, perspective, folding), a quarter turn against
// Orient, and the saved statements.
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiMoveMove2D.h"
#include "ZuiMovePan.h"
#include "ZuiOrient.h"
#include "ZuiResampler.h"
#include "ZuiTransforms.h"
#include "script_kit.h"

namespace {

// Checks the transform nodes from two sides: by calling the C++ creators directly and by loading
// script text into the fixture's document. The creator tests wrap an output plug with moveOf to
// reach the node behind it and then read its plugs. The script tests find nodes by name, run
// bgnExec so that a node has settled on its inner node, and then inspect that inner node or pull
// pixels through it. The last test saves a document and passes the text on with the cache ids from
// the first load. The two static helpers hold no state.
class TransformsTest : public ScriptFxTest {
protected:
    // Joins the names with commas and no leading comma, so one string comparison catches a
    // missing, extra, renamed or reordered argument.
    static std::string argumentNames(ZuiFx* n) {
        std::string s;
        for (ZuiPlug* p : n->getArguments())
            s += std::string(s.empty() ? "" : ",") + p->getName().text();
        return s;
    }
    // Yields null when the owner is some other kind of node; the plug itself must not be null, as
    // it is dereferenced first.
    static ZuiMove* moveOf(ZuiIPlug* out) { return dynamic_cast<ZuiMove*>(out->getOwner()); }
};

TEST_F(TransformsTest, RegisteredPlugsAndArguments) {
    TestGen* gen = makeGen(GenParams());
    ZuiIPlug* in = gen->getOut();
    const char* z = "0";
    // The creators run while this table is initialised, so all seven nodes exist before the loop
    // starts. Code after the loop picks rows by index (1 is Move3D, 2 is Move4x4, 3 is Pan), so a
    // new row belongs at the end.
    const struct {
        const char* name;
        ZuiIPlug* out;
        const char* arguments;
    } cases[] = {
        {"Move2D",
         Move2D(in, z, z, z, "1", "1", "1", z, z, "width/2", "height/2", "default", "default",
                "trsx", z, z, "1", z, z, "time"),
         "xPan,yPan,angle,aspectRatio,xScale,yScale,xShear,yShear,xCenter,yCenter,xFilter,"
         "yFilter,transformationOrder,inverseTransform,motionBlur,shutterTiming,shutterOffset,"
         "useReference,referenceFrame"},
        {"Move3D",
         Move3D(in, z, z, z, z, z, z, "1", "1", "1", "1", "width/2", "height/2", z, z, "default",
                "default", "trsx", z, z, "1", z, z, "time"),
         "xPan,yPan,zPan,xAngle,yAngle,zAngle,aspectRatio,xScale,yScale,zScale,xCenter,yCenter,"
         "zCenter,fieldOfView,xFilter,yFilter,transformationOrder,inverseTransform,motionBlur,"
         "shutterTiming,shutterOffset,useReference,referenceFrame"},
        {"Move4x4",
         Move4x4(in, "1", z, z, z, z, "1", z, z, z, z, "1", z, z, z, z, "1", "default", "default",
                 z, z, "1", z, z, "time"),
         "m00,m01,m02,m03,m10,m11,m12,m13,m20,m21,m22,m23,m30,m31,m32,m33,xFilter,yFilter,"
         "inverseTransform,motionBlur,shutterTiming,shutterOffset,useReference,referenceFrame"},
        {"Pan", Pan(in, "10", "3", z, "1", z), "xPan,yPan,motionBlur,shutterTiming,shutterOffset"},
        {"Rotate", Rotate(in, "30", "1", "width/2", "height/2", z, "1", z),
         "angle,aspectRatio,xCenter,yCenter,motionBlur,shutterTiming,shutterOffset"},
        {"Scale", Scale(in, "0.5", "0.5", "width/2", "height/2", z, "1", z),
         "xScale,yScale,xCenter,yCenter,motionBlur,shutterTiming,shutterOffset"},
        {"Shear", Shear(in, "0.2", z, "width/2", "height/2", z, "1", z),
         "xShear,yShear,xCenter,yCenter,motionBlur,shutterTiming,shutterOffset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiMove* m = moveOf(c.out);
        // Fatal, because the lines below dereference m.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->className(), ZuiName(c.name));
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(c.name)), ZuiName("ZuiMove"));
        EXPECT_EQ(m->getParent(), top);
        EXPECT_EQ(argumentNames(m), c.arguments);
    }
    // Pan keeps the other base plugs private at their defaults.
    ZuiMove* pan = moveOf(cases[3].out);
    // The angle is not among Pan's arguments, yet the base accessor still reaches it.
    EXPECT_EQ(pan->getAngle()->asFloat(), 0.0f);
    EXPECT_EQ(pan->getXPan()->asFloat(), 10.0f);
    // Move3D has no angleX; Move4x4's m30 and m31 keep their places' defaults.
    EXPECT_EQ(cases[1].out->getOwner()->getPlug("angleX"), nullptr);
    // The table's Move4x4 was given "0" for m30 and m31, which hides their defaults, so a new
    // instance is made to read them.
    ZuiNode* fresh = cases[2].out->getOwner()->instantiate();
    fresh->setParent(top);
    EXPECT_EQ(std::string(fresh->getPlug("m30")->asExpr().text()), "width/2");
    EXPECT_EQ(std::string(fresh->getPlug("m31")->asExpr().text()), "height/2");
    // Move4x4's m03 and m13 are the translation.
    ZuiIPlug* moved = Move4x4(in, "1", z, z, "7", z, "1", z, "-2", z, z, "1", z, z, z, z, "1",
                              "default", "default", z, z, "1", z, z, "time");
    ZuiM4d m;
    moveOf(moved)->evalMatrix(m, 0, 0);
    // The matrix is stored row by row, four to a row: m03 is element 0*4+3 = 3, and m13 is element
    // 1*4+3 = 7.
    EXPECT_EQ(m[3], 7.0);
    EXPECT_EQ(m[7], -2.0);
}

TEST_F(TransformsTest, Move3DReadsTheOlderLayout) {
    TestGen* gen = makeGen(GenParams());
    const char* z = "0";
    // Old: no zScale; the 13th is the field of view, the 14th "default" the first filter.
    ZuiMove* old = moveOf(Move3D(gen->getOut(), "1", "2", "3", "4", "5", "6", "1", "2", "3",
                                 "width/2", "height/2", z, "45", "default", "default", "trsx", z,
                                 z, "1", z, z, "time", "time"));
    // With no value supplied for it, zScale holds an expression that follows yScale.
    EXPECT_EQ(std::string(old->getZScale()->asExpr().text()), "yScale");
    EXPECT_EQ(old->getFieldOfView()->asFloat(), 45.0f);
    EXPECT_EQ(old->getYScale()->asFloat(), 3.0f);
    EXPECT_EQ(old->getTransformationOrder()->asString(), ZuiName("trsx"));
    // Old, known by its inverse flag alone: a 0 written as a number arrives as a null text.
    ZuiMove* flagged = moveOf(Move3D(gen->getOut(), "1", "2", "3", "4", "5", "6", "1", "2", "3",
                                     "width/2", "height/2", z, "45", "box", "box", "t r", nullptr,
                                     z, "1", z, z, "time", "time"));
    EXPECT_EQ(std::string(flagged->getZScale()->asExpr().text()), "yScale");
    EXPECT_EQ(flagged->getFieldOfView()->asFloat(), 45.0f);
    // The 15th value must end up in the 16th place; read unshifted, yFilter would be "t r".
    EXPECT_EQ(flagged->getYFilter()->asString(), ZuiName("box"));
    // New: read as it comes, even ending in "time".
    ZuiMove* now = moveOf(Move3D(gen->getOut(), "1", "2", "3", "4", "5", "6", "1", "2", "3", "4",
                                 "width/2", "height/2", z, "30", "default", "sinc", "trsx", z, z,
                                 "1", z, z, "time"));
    EXPECT_EQ(now->getZScale()->asFloat(), 4.0f);
    EXPECT_EQ(now->getFieldOfView()->asFloat(), 30.0f);
    EXPECT_EQ(now->getYFilter()->asString(), ZuiName("sinc"));
}

TEST_F(TransformsTest, ScriptsRenderThroughTheRightNodes) {
    // These match the size and seed given to KitGen in the script, because genValue works out the
    // expected pixels from g. Change both together.
    GenParams g;
    g.width = 40;
    g.height = 40;
    g.dod = ZuiIRect(0, 0, 40, 40);
    g.seed = 5;
    MessageCapture msg;
    load(doc, "A = KitGen(\"40\", \"40\", \"1\", \"15\", \"5\");\n"
              "P = Pan(A, \"10\", \"3\");\n"
              "Q = Pan(A, \"10.5\", \"0\");\n"
              "S = Scale(A, \"0.5\", \"0.5\");\n"
              "R = Rotate(A, \"30\");\n"
              "T = Move3D(A, 0, 0, 0, 20, 0, 0, 1, 1, 1, 1, width/2, height/2, 0, 45);\n"
              "Q90 = Rotate(A, \"90\");\n"
              "O = Orient(A, \"1\", \"0\", \"0\");\n"
              "F1 = Pan(A, \"4\", \"0\");\n"
              "F2 = Rotate(F1, \"10\");\n");
    // Leaving off the first letter matches both "Error" and "error".
    ASSERT_EQ(msg.text().find("rror"), std::string::npos) << msg.text();
    const struct {
        const char* node;
        const char* inner;
    } routes[] = {{"P", "ZuiMovePan"},    {"Q", "ZuiMovePan"},       {"S", "ZuiMoveScale"},
                  {"R", "ZuiMoveMove2D"}, {"T", "ZuiMoveCornerPin"}, {"F2", "ZuiMoveMove2D"}};
    for (const auto& r : routes) {
        SCOPED_TRACE(r.node);
        ZuiMove* m = nodeOf<ZuiMove>(doc, r.node);
        ASSERT_NE(m, nullptr);
        // The inner node is looked at only after bgnExec. The checks below on P, Q and F2 rely on
        // this pass having run for them.
        m->bgnExec();
        ASSERT_NE(m->getInner(), nullptr);
        EXPECT_EQ(m->getInner()->className(), ZuiName(r.inner));
    }
    // A whole-pixel pan moves the pixels exactly and filters nothing; another only moves the
    // window.
    ZuiMove* p = nodeOf<ZuiMove>(doc, "P");
    ZuiMovePan* pan = static_cast<ZuiMovePan*>(p->getInner());
    EXPECT_EQ(pan->getResampler()->getFilterType()->asInt(), 0);
    // An equal cache id means the pan's result is A's own image, not a newly filtered one.
    EXPECT_EQ(pan->getResult()->getCacheId(), outOf(doc, "A")->getCacheId());
    // (The puller lives as long as the graph it set its region on.)
    Puller moved(p->getOut());
    moved.begin(ZuiIRect(0, 0, 40, 40), 15);
    ASSERT_TRUE(moved.pullAll(9));
    // Output pixel (10, 3) must equal A's pixel (0, 0), hence the subtraction.
    EXPECT_TRUE(pixelsMatch<uint8_t>(moved, 15, [&](int x, int y, int c) {
        return genValue(g, x - 10, y - 3, c);
    }));
    // Changing the pan and running again must keep the same inner node and the same cached image.
    p->getXPan()->set(12.0f);
    p->bgnExec();
    EXPECT_EQ(p->getInner(), pan);
    EXPECT_EQ(pan->getResult()->getCacheId(), outOf(doc, "A")->getCacheId());
    // The window is in source coordinates, so a shift of 12 to the right starts it at -12.
    EXPECT_EQ(pan->getCache()->getCrop()->getWindow().x1, -12);
    // A fractional pan resamples.
    ZuiMove* q = nodeOf<ZuiMove>(doc, "Q");
    EXPECT_NE(static_cast<ZuiMovePan*>(q->getInner())->getResampler()->getFilterType()->asInt(), 0);
    // Two moves fold into one render: the rotation's inner node reads the pan's input.
    ZuiMove* f2 = nodeOf<ZuiMove>(doc, "F2");
    EXPECT_EQ(f2->getFolded().size(), 1u);
    // Rotate takes no pan argument, so a nonzero xPan on the inner node is taken as the sign of
    // F1's 4 pixels; the exact value is not checked.
    EXPECT_EQ(static_cast<ZuiMoveMove2D*>(f2->getInner())->getXPan()->asFloat() != 0, true);
    // A quarter turn about the centre at quality 0 is Orient's turn.
    ZuiMove* q90 = nodeOf<ZuiMove>(doc, "Q90");
    // Set before bgnExec so that the run sees it. Q90 is not in the routes table and has not been
    // run by the loop.
    q90->getSettings()->quality()->set(0);
    q90->bgnExec();
    Puller a(q90->getOut()), b(outOf(doc, "O"));
    a.begin(ZuiIRect(0, 0, 40, 40), 15);
    b.begin(ZuiIRect(0, 0, 40, 40), 15);
    ASSERT_TRUE(a.pullAll(7));
    ASSERT_TRUE(b.pullAll(7));
    // The buffers compare directly because both pulls use the same region and channels, and a 40
    // by 40 square turned about its centre covers the same square.
    EXPECT_EQ(a.color, b.color);
}

TEST_F(TransformsTest, SavedStatementsLoadBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"40\", \"30\", \"1\", \"15\");\n"
              "M2 = Move2D(A, 3, 1, 20);\n"
              "M3 = Move3D(M2, 0, 0, 0, 10);\n"
              "M4 = Move4x4(A, 1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 0, 0, 0, 0, 1);\n"
              "P = Pan(A, 2.5, 1);\n"
              "R = Rotate(A, 15);\n"
              "S = Scale(A, 0.5, 2);\n"
              "H = Shear(A, 0.1);\n");
    const std::vector<const char*> names = {"M2", "M3", "M4", "P", "R", "S", "H"};
    // Runs parallel to names, entry for entry, and is filled before saving so that the ids belong
    // to the first load.
    std::vector<ZuiName> ids;
    for (const char* n : names) {
        ZuiIPlug* o = outOf(doc, n);
        ASSERT_NE(o, nullptr) << n << ": " << m.text();
        ids.push_back(o->getCacheId());
    }
    const std::string text = save(doc);
    // The script gave Pan two values; the saved statement also spells out motionBlur 0,
    // shutterTiming 1 and shutterOffset 0.
    EXPECT_NE(squeezed(text).find("P=Pan(A,2.5,1,0,1,0);"), std::string::npos) << text;
    // The match stops at the comma after m33, so the filters and later arguments are left open.
    EXPECT_NE(squeezed(text).find("M4=Move4x4(A,1,0,0,2,0,1,0,3,0,0,1,0,0,0,0,1,"),
              std::string::npos)
        << text;
    expectReloads(text, names, ids);
}

} // namespace
