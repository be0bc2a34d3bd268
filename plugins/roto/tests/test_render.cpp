// RotoShape's image: its identity, the background of build mode, coverage of filled shapes
// and feathers against exact areas, the drawing order and the motion-blur sample count, at
// every depth.
#include "ZuiAnim.h"
#include "ZuiGlobals.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "fx_kit.h"
#include "TestDir.h"
#include "path_fill_kit.h"
#include "script_kit.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

class RotoRenderTest : public ScriptFxTest {
protected:
    ZuitpRotoShape* roto(int bytes) {
        ZuitpRotoShape* r = new ZuitpRotoShape;
        r->setParent(ZuiNode::getRoot());
        r->getWidth()->set(40);
        r->getHeight()->set(30);
        r->getBytes()->set(bytes);
        for (ZuiPlug* p : {r->getXPan(), r->getYPan(), r->getAngle()}) p->set(0.0f);
        for (ZuiPlug* p : {r->getAspectRatio(), r->getXScale(), r->getYScale()}) p->set(1.0f);
        r->getXCenter()->set(20.0f);
        r->getYCenter()->set(15.0f);
        return r;
    }
    // A straight square (tangent lengths 0) from (x, y) of side s, its soft edge w out.
    static void square(ZuitpRotoShape* r, float x, float y, float s, float w, float red = 1) {
        r->createShape();
        const int shape = r->getNbShapes() - 1;
        r->setCurrentShape(shape);
        const float corners[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
        const float out[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
        for (int i = 0; i < 4; i++) {
            ZuitpVertex::VData d;
            std::memset(&d, 0, sizeof d);
            for (int ring = 0; ring < 3; ring++) {
                float* v = d.values() + 8 * ring;
                v[0] = corners[i][0] + (ring == 2 ? out[i][0] : 0);
                v[1] = corners[i][1] + (ring == 2 ? out[i][1] : 0);
                v[2] = 1, v[4] = 1;
            }
            d.values()[24] = 1;
            r->createVertex(unsigned(i))->setKey(0, d, 0);
        }
        r->getShape(shape)->colorValues[0] = red;
    }
    static double alphaSum(const PulledFrame& f) {
        double sum = 0;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) sum += f.at(x, y, 0);
        return sum;
    }
};

TEST(RotoIdentity, TextOfTheDigest) {
    const unsigned long long digest[3] = {1, 0x200000003ull, 0};
    EXPECT_EQ(ZuitpRotoShape::identityText("RotoShape", 720, 486, 1, 1, digest),
              "RotoShape(720,486,1,1 /*0 1 2 3 0 0*/)");
    EXPECT_EQ(ZuitpRotoShape::identityText("RotoShape", 720, 486, 1, 0, nullptr),
              "RotoShape(720,486,1,0 /**/)");
}

TEST_F(RotoRenderTest, EmptyAndBuildModeBackgrounds) {
    for (int bytes : {1, 2, 4}) {
        ZuitpRotoShape* r = roto(bytes);
        PulledFrame empty = pullFrame(r->getOut());
        EXPECT_EQ(alphaSum(empty), 0.0) << bytes;
        square(r, 5, 5, 10, 0);
        r->getShapeMode()->set(1);
        PulledFrame covered = pullFrame(r->getOut());
        EXPECT_EQ(alphaSum(covered), 40.0 * 30) << bytes;
        r->getShapeMode()->set(0);
        r->getFillMode()->set(1);
        EXPECT_EQ(alphaSum(pullFrame(r->getOut())), 40.0 * 30) << bytes;
        delete r;
    }
}

// A straight square of side s with its soft edge w pixels out: s^2 + 2sw + 4w^2/3; with
// coincident rings s^2 alone. Moving one soft-edge point brings the feather back.
TEST_F(RotoRenderTest, CoverageOfFillAndFeather) {
    struct Case {
        float w;
        double area;
    } cases[] = {{0, 100}, {4, 100 + 2 * 10 * 4 + 4 * 16 / 3.0}};
    for (const Case& c : cases) {
        ZuitpRotoShape* r = roto(4);
        square(r, 12, 8, 10, c.w);
        const PulledFrame f = pullFrame(r->getOut());
        EXPECT_NEAR(alphaSum(f), c.area, c.area * 0.005) << c.w;
        if (c.w > 0) {
            // Along the middle of the bottom side, j pixels out: 1 - (j + 0.5)/w.
            for (int j = 0; j < 4; j++) {
                EXPECT_NEAR(f.at(17, 7 - j, 0), 1 - (j + 0.5) / 4, 0.02) << j;
            }
        }
        delete r;
    }
}

TEST_F(RotoRenderTest, DrawingOrderAndIdentity) {
    ZuitpRotoShape* r = roto(1);
    square(r, 5, 5, 10, 0, 1);
    square(r, 10, 10, 10, 0, 0);
    const ZuiName first = r->getResult()->getCacheId();
    // Order [0, 1]: shape 1 (red 0) is drawn last, on top.
    PulledFrame f = pullFrame(r->getOut());
    EXPECT_EQ(f.at(12, 12, 3), 0.0); // red of shape 1
    r->moveFront(0);
    EXPECT_EQ(r->getLayerOrder(), (std::vector<int>{1, 0}));
    f = pullFrame(r->getOut());
    EXPECT_EQ(f.at(12, 12, 3), 1.0);
    EXPECT_NE(r->getResult()->getCacheId(), first);
    r->getShape(1)->colorValues[1] = 0.5f;
    r->dirty();
    const ZuiName coloured = r->getResult()->getCacheId();
    EXPECT_NE(coloured, first);
    EXPECT_EQ(r->getResult()->getCacheId(), coloured); // unchanged: the same identity
    delete r;
}

// 100 output pixels of motion over the shutter with amount 1: 20 samples at 8 bits; a
// still shape, or no blur, one.
TEST_F(RotoRenderTest, MotionBlurSamples) {
    ZuiPlug* blur = ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1);
    ZuiPlug* shutter = ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1);
    ZuiPlug* offset = ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1);
    blur->set(1.0f);
    shutter->set(1.0f);
    offset->set(0.0f);
    struct Case {
        float amount;
        const char* pan;
        unsigned samples;
    } cases[] = {{1, ":time*100", 20}, {1, "0", 1}, {0, ":time*100", 1}};
    for (const Case& c : cases) {
        ZuitpRotoShape* r = roto(1);
        square(r, 5, 5, 10, 0);
        r->getMotionBlur()->set(c.amount);
        r->getShutterTiming()->set(1.0f);
        r->getXPan()->set(c.pan);
        r->getResult()->getCacheId();
        EXPECT_EQ(r->getSampleCount(), c.samples) << c.pan << " " << c.amount;
        delete r;
    }
}

// A smooth shape with coincident soft edge covers (float alpha) the area its cubic contour
// encloses, integrated here from the vertices' control points.
TEST_F(RotoRenderTest, SmoothShapeCoversItsCubicArea) {
    ZuitpRotoShape* r = roto(4);
    r->createShape();
    const float points[5][2] = {{8, 6}, {30, 5}, {33, 20}, {20, 25}, {6, 18}};
    for (int i = 0; i < 5; i++) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        for (int ring = 0; ring < 3; ring++) {
            float* v = d.values() + 8 * ring;
            v[0] = points[i][0], v[1] = points[i][1], v[2] = 1, v[4] = 1, v[6] = 1, v[7] = 1;
        }
        d.values()[24] = 1;
        r->createVertex(unsigned(i))->setKey(0, d, 0);
    }
    const double alpha = alphaSum(pullFrame(r->getOut()));
    // The area by Green's theorem over each cubic segment, finely stepped.
    double area = 0;
    for (unsigned i = 0; i < 5; i++) {
        const ZuitpVertex::VData a = *r->getVertex(i, 0)->getCvs(1);
        const ZuitpVertex::VData b = *r->getVertex(i + 1, 0)->getCvs(1);
        const double px[4] = {a.f[0], a.f[4], b.f[2], b.f[0]}, py[4] = {a.f[1], a.f[5], b.f[3], b.f[1]};
        auto at = [&](const double* c, double u) {
            const double v = 1 - u;
            return v * v * v * c[0] + 3 * v * v * u * c[1] + 3 * v * u * u * c[2] + u * u * u * c[3];
        };
        const int steps = 2000;
        for (int k = 0; k < steps; k++) {
            const double u0 = double(k) / steps, u1 = double(k + 1) / steps;
            area += at(px, u0) * at(py, u1) - at(px, u1) * at(py, u0);
        }
    }
    area = std::fabs(area) / 2;
    EXPECT_NEAR(alpha, area, area * 0.005);
    delete r;
}

// ImageMagick fills the same cubic path: the coverages agree within 1 % of the area. (Its
// fill covers about a third of a pixel more along the outline, so the shape is made large.)
TEST_F(RotoRenderTest, ImageMagicksFillOfTheSamePath) {
    const int W = 256, H = 256;
    ZuitpRotoShape* r = roto(1);
    r->getWidth()->set(W);
    r->getHeight()->set(H);
    const float points[4][2] = {{40, 40}, {200, 48}, {216, 200}, {56, 184}};
    for (int i = 0; i < 4; i++) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        for (int ring = 0; ring < 3; ring++) {
            float* v = d.values() + 8 * ring;
            v[0] = points[i][0], v[1] = points[i][1], v[2] = 1, v[4] = 1, v[6] = 1, v[7] = 1;
        }
        d.values()[24] = 1;
        r->createVertex(unsigned(i))->setKey(0, d, 0);
    }
    const double ours = alphaSum(pullFrame(r->getOut()));
    std::vector<PathVertex> path;
    for (unsigned i = 0; i < 4; i++) {
        const ZuitpVertex::VData c = *r->getVertex(i, 0)->getCvs(1);
        path.push_back({c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]});
    }
    const double theirs = convertPathCoverage(path, W, H);
    ASSERT_GE(theirs, 0) << "ImageMagick's convert (imagemagick) is needed";
    EXPECT_NEAR(ours, theirs, 0.01 * theirs);
    delete r;
}

// The identity changes with any change of what is drawn, and stays while nothing changes.
TEST_F(RotoRenderTest, IdentityFollowsEveryChange) {
    ZuitpRotoShape* r = roto(1);
    square(r, 5, 5, 10, 2);
    square(r, 12, 9, 8, 1);
    std::vector<ZuiName> seen = {r->getResult()->getCacheId()};
    EXPECT_EQ(r->getResult()->getCacheId(), seen[0]);
    const std::vector<std::function<void()>> changes = {
        [&] { r->moveVertex(1, 0, 1, 16, 5, 0, -1, 0); },
        [&] { r->getShape(1)->colorValues[2] = 0.25f, r->dirty(); },
        [&] { r->moveFront(0); },
        [&] {
            ZuitpVertex::VData d = *r->getVertex(2, 0)->getCvs(1);
            d.values()[1] += 0.5f; // a key at the frame drawn
            r->getVertex(2, 0)->setKey(1, d, 1);
            r->dirty();
        },
        [&] { r->getXPan()->set(":time*5+3"); }, // moving, so that blur draws differently
        [&] { r->getMotionBlur()->set(1.0f); },
        [&] { r->getWidth()->set(41); },
    };
    for (size_t i = 0; i < changes.size(); i++) {
        changes[i]();
        const ZuiName id = r->getResult()->getCacheId();
        for (const ZuiName& before : seen) {
            EXPECT_NE(id, before) << i;
        }
        seen.push_back(id);
    }
    delete r;
}

// A moving shape's samples add up: in float its alpha sums to the still shape's; at 8 and 16
// bits a pixel under every sample is exactly full.
TEST_F(RotoRenderTest, MotionBlurCoverageAddsUp) {
    ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1)->set(1.0f);
    ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1)->set(1.0f);
    ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1)->set(0.0f);
    for (int bytes : {1, 2, 4}) {
        ZuitpRotoShape* still = roto(bytes);
        square(still, 8, 8, 14, 0);
        const double area = alphaSum(pullFrame(still->getOut()));
        ZuitpRotoShape* moving = roto(bytes);
        square(moving, 8, 8, 14, 0);
        moving->getMotionBlur()->set(1.0f);
        moving->getShutterTiming()->set(1.0f);
        moving->getXPan()->set(":time*6");
        const PulledFrame f = pullFrame(moving->getOut());
        EXPECT_GT(moving->getSampleCount(), 1u) << bytes;
        if (bytes == 4) {
            EXPECT_NEAR(alphaSum(f), area, 1e-3) << bytes;
        } else {
            EXPECT_EQ(f.at(24, 14, 0), 1.0) << bytes; // under every sample (frame 1: pan 6 to 12)
        }
        delete still;
        delete moving;
    }
}

// The damaged region covers every segment's control polygon in the node's transform, widened
// to whole pixels; retimePlugs moves every key.
TEST_F(RotoRenderTest, DamagedRegionAndRetime) {
    ZuitpRotoShape* r = roto(1);
    square(r, 5.5f, 5.25f, 10, 2);
    r->getXScale()->set(2.0f);
    r->getYScale()->set(2.0f);
    const ZuiIRect* d = static_cast<const ZuiIRect*>(r->getDamagedRegion()->asPtr());
    ASSERT_NE(d, nullptr);
    // The soft edge spans 3.5 .. 17.5 by 3.25 .. 17.25, scaled by 2 about (20, 15).
    EXPECT_EQ(d->x1, -13);
    EXPECT_EQ(d->y1, -9);
    EXPECT_EQ(d->x2, 15);
    EXPECT_EQ(d->y2, 20);
    ZuitpVertex* v = r->getVertex(0, 0);
    ZuitpVertex::VData data = *v->getCvs(0);
    v->setKey(3, data, 1);
    r->getShape(0)->setCenterX(100, 3, 1);
    r->retimePlugs(10);
    ZuiIArray<float> times;
    ASSERT_EQ(v->getNBkeys(times), 1);
    EXPECT_EQ(times[0], 13.0f);
    EXPECT_EQ(r->getShape(0)->centerKeys(0).getTimes(times), 1);
    EXPECT_EQ(times[0], 13.0f);
    delete r;
}

} // namespace
