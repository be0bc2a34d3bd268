// Grad and Ramp: the bent blend between the corners at every depth, the channels and domain,
// the identity, requests beyond the frame or for some channels, one worker or eight, and the
// saved statements.
#include "ZuiGrad.h"

#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class GradTest : public ScriptFxTest {
protected:
    // A Grad of the texts, in the creator's order.
    ZuiGrad* grad(const std::vector<std::string>& t) {
        std::vector<const char*> texts(25, "0");
        for (size_t i = 0; i < t.size(); i++) texts[i] = t[i].c_str();
        ZuiGrad* g = new ZuiGrad;
        g->setParent(ZuiNode::getRoot());
        ZuiPArray<ZuiPlug> args = g->getArguments();
        for (unsigned i = 0; i < args.getCount() && i < 25; i++) args[i]->set(texts[i]);
        return g;
    }
    // The image's values at (x, y): channel c of the internal order (4 depth), 0..1.
    static PulledFrame frameOf(ZuiGrad* g) { return pullFrame(g->getOut(), 31); }
    static double valueAt(const PulledFrame& f, int x, int y, int c) {
        return c == 4 ? double(f.z[size_t(y) * size_t(f.width) + size_t(x)]) : f.at(x, y, c);
    }
};

TEST_F(GradTest, CornersAndTheBentBlend) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        // Red 0 on the left and 1 on the right; green 0 at the bottom and 1 at the top.
        ZuiGrad* g = grad({"101", "3", std::to_string(bytes), "0.25", "0.5", "0", "0", "0", "1",
                           "0", "1", "0", "0", "1", "0", "1", "1", "0", "1", "0", "0", "1", "0",
                           "1", "0"});
        const PulledFrame f = frameOf(g);
        ASSERT_EQ(f.width, 101);
        // xMid 0.25: one half at column 25, the square root of a half at column 50.
        EXPECT_NEAR(valueAt(f, 25, 0, 3), storedAt(bytes, 0.5), 1e-6);
        EXPECT_NEAR(valueAt(f, 50, 0, 3), storedAt(bytes, std::sqrt(0.5)), 1e-6);
        EXPECT_NEAR(valueAt(f, 0, 0, 3), 0, 1e-6);
        EXPECT_NEAR(valueAt(f, 100, 2, 3), 1, 1e-6);
        // yMid 0.5: linear over three rows, the lower corners on row 0.
        EXPECT_NEAR(valueAt(f, 7, 0, 2), 0, 1e-6);
        EXPECT_NEAR(valueAt(f, 7, 1, 2), storedAt(bytes, 0.5), 1e-6);
        EXPECT_NEAR(valueAt(f, 7, 2, 2), 1, 1e-6);
        EXPECT_EQ(g->getOut()->getActive(), ZuiIBuf::RGB | ZuiIBuf::Alpha);
        EXPECT_EQ(g->getOut()->getDod(), ZuiIRect(0, 0, 101, 3));
    }
}

TEST_F(GradTest, MidpointsAtTheirEnds) {
    struct Case {
        const char* xMid;
        int width;
        double left, middle, right; // red at column 0, the middle, the last
    };
    const Case cases[] = {
        {"0.5", 5, 0, 0.5, 1},
        {"0", 5, 1, 1, 1},   // the right corners everywhere
        {"-3", 5, 1, 1, 1},
        {"1", 5, 0, 0, 0},   // the left ones
        {"0.5", 1, 0.5, 0.5, 0.5}, // one column: the mean
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xMid) + ", " + std::to_string(c.width) + " columns");
        ZuiGrad* g = grad({std::to_string(c.width), "2", "4", c.xMid, "0.5", "0", "0", "0", "0",
                           "0", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "0"});
        const PulledFrame f = frameOf(g);
        EXPECT_NEAR(valueAt(f, 0, 0, 3), c.left, 1e-6);
        EXPECT_NEAR(valueAt(f, c.width / 2, 1, 3), c.middle, 1e-6);
        EXPECT_NEAR(valueAt(f, c.width - 1, 1, 3), c.right, 1e-6);
    }
}

TEST_F(GradTest, ChannelsDomainAndIdentity) {
    // Grey corners: green alone; zero colour: none; alpha and depth only where not all 0.
    ZuiGrad* grey = grad({"4", "4", "1", "0.5", "0.5", "0.5", "0.5", "0.5", "0", "0", "1", "1",
                          "1", "0", "2"});
    EXPECT_EQ(grey->getOut()->getActive(), ZuiIBuf::Green | ZuiIBuf::Depth);
    ZuiGrad* none = grad({"4", "4", "1"});
    EXPECT_EQ(none->getOut()->getActive(), 0);
    EXPECT_EQ(none->getOut()->getDod(), ZuiIRect());
    ZuiGrad* g = grad({"8", "6", "2", "0.3", "0.7", "0.1"});
    EXPECT_EQ(g->getOut()->getCacheId(),
              ZuiFx::makeIdentity("Grad(8,6,2,%.10g,%.10g,%.10g%s)", double(0.3f), double(0.7f),
                                  double(0.1f), ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    const ZuiName before = g->getOut()->getCacheId();
    g->getXMid()->set(0.4f);
    EXPECT_NE(g->getOut()->getCacheId(), before);
}

TEST_F(GradTest, FloatsAreNotClampedAndChannelRequestsAgree) {
    ZuiGrad* g = grad({"3", "1", "4", "0.5", "0.5", "-1", "0", "0", "0.25", "3", "3", "0", "0",
                       "0.75", "5", "3", "0", "0", "0.75", "5", "-1", "0", "0", "0.25", "3"});
    const PulledFrame f = frameOf(g);
    EXPECT_NEAR(valueAt(f, 0, 0, 3), -1, 1e-6);
    EXPECT_NEAR(valueAt(f, 2, 0, 3), 3, 1e-6);
    ZuiGrad* b = grad({"3", "1", "1", "0.5", "0.5", "-1", "0", "0", "0.25", "3", "3", "0", "0",
                       "0.75", "5", "3", "0", "0", "0.75", "5", "-1", "0", "0", "0.25", "3"});
    const PulledFrame f8 = frameOf(b);
    EXPECT_NEAR(valueAt(f8, 0, 0, 3), 0, 1e-6);
    EXPECT_NEAR(valueAt(f8, 2, 0, 3), 1, 1e-6);
    // Alpha alone and depth alone give the values of a full request; no channels, nothing.
    for (int mask : {int(ZuiIBuf::Alpha), int(ZuiIBuf::Depth), 0}) {
        SCOPED_TRACE(mask);
        Puller p(g->getOut());
        p.begin(ZuiIRect(0, 0, 3, 1), mask);
        ASSERT_TRUE(p.pullAll());
        for (int x = 0; x < 3; x++) {
            if (mask == ZuiIBuf::Alpha) {
                EXPECT_NEAR(p.at<float>(x, 0, 0), valueAt(f, x, 0, 0), 1e-6);
            }
            if (mask == ZuiIBuf::Depth) {
                EXPECT_NEAR(p.z(x, 0), valueAt(f, x, 0, 4), 1e-6);
            }
            if (mask == 0) {
                EXPECT_TRUE(p.untouched(x, 0));
            }
        }
    }
    // A region beyond the frame: the zero background there.
    Puller wide(g->getOut());
    wide.begin(ZuiIRect(-2, -1, 5, 2), 31);
    ASSERT_TRUE(wide.pullAll());
    EXPECT_EQ(wide.at<float>(-2, 0, 3), 0.0f);
    EXPECT_EQ(wide.at<float>(4, 1, 0), 0.0f);
    EXPECT_NEAR(wide.at<float>(0, 0, 3), -1, 1e-6);
}

TEST_F(GradTest, OneWorkerOrEight) {
    for (int bytes : {1, 2, 4}) {
        ZuiGrad* g = grad({"37", "21", std::to_string(bytes), "0.3", "0.8", "0.2", "0.4", "0.6",
                           "1", "2", "0.9", "0.1", "0.3", "0.5", "4", "0.5", "0.5", "0", "0",
                           "3", "1", "0", "1", "0.25", "1"});
        expectSameOnOneAndEightWorkers(g->getOut(), ZuiIRect(0, 0, 37, 21), {21, 3, 1}, false);
    }
}

TEST_F(GradTest, RampIsTwoColours) {
    load(doc, "V = Ramp(4, 5, 1, 0, 0.5, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0);\n"
              "H = Ramp(5, 2, 1, -1, 0.5, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0);\n"
              "G = Ramp(4, 4, 1, 0, 0.5, 0.2, 0.2, 0.2, 0, 0, 0.8, 0.8, 0.8, 0, 0);\n"
              "E = Ramp(4, 4, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0);\n");
    ZuiIPlug* v = outOf(doc, "V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getOwner()->className(), ZuiName("Ramp"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Ramp")), ZuiName("ZuiGrad"));
    // Bottom to top: red on row 0, green on the last row, linear between.
    const PulledFrame fv = pullFrame(v);
    EXPECT_NEAR(fv.at(2, 0, 3), 1, 1e-6);
    EXPECT_NEAR(fv.at(2, 4, 2), 1, 1e-6);
    EXPECT_NEAR(fv.at(0, 2, 3), storedAt(1, 0.5), 1e-6);
    // A negative orientation runs left to right.
    const PulledFrame fh = pullFrame(outOf(doc, "H"));
    EXPECT_NEAR(fh.at(0, 1, 3), 1, 1e-6);
    EXPECT_NEAR(fh.at(4, 0, 2), 1, 1e-6);
    // Two greys without alpha: green alone.
    EXPECT_EQ(outOf(doc, "G")->getActive(), ZuiIBuf::Green);
    // center 0: colour 2 everywhere.
    const PulledFrame fe = pullFrame(outOf(doc, "E"));
    EXPECT_NEAR(fe.at(1, 0, 2), 1, 1e-6);
    EXPECT_NEAR(fe.at(1, 0, 3), 0, 1e-6);
    EXPECT_EQ(std::string(v->getCacheId().expand().text()).rfind("Ramp(4,5,1,0.5,0.5,", 0), 0u)
        << v->getCacheId().expand().text();
}

TEST_F(GradTest, SavedStatementsReload) {
    load(doc, "A = Grad(8, 6, 2, 0.3, 0.7, 0.1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, "
              "0, 1, 0);\nR = Ramp(8, 6, 1, 1, 0.25, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("R=Ramp(8,6,1,1,0.25,1,0,0,1,0,0,0,1,1,0);"), std::string::npos)
        << saved;
    expectReloads(saved, {"A", "R"}, {outOf(doc, "A")->getCacheId(), outOf(doc, "R")->getCacheId()});
}

} // namespace
