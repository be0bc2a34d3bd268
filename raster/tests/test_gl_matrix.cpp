// The rasteriser's matrices and matrix stacks through the context's members: the order of
// building steps, rotations, the copy-on-write stack and its limits, perspective and the
// divide by w, and clipping in front of the eye.
#include "capture.h"
#include "gl_kit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

ZuiV3<float> mapped(const ZuiGLContext& c, float x, float y, float z = 0) {
    ZuiV3<float> out;
    c.getMatrix(XGL_MODELVIEW).xForm(out, ZuiV3<float>{x, y, z});
    return out;
}

TEST(GlMatrix, BuildingStepsActInTheOrderIssued) {
    struct Case {
        const char* what;
        std::function<void(ZuiGLContext&)> steps;
        ZuiV3<float> from, to;
        int type;
    } cases[] = {
        {"translate then scale",
         [](ZuiGLContext& c) {
             c.xglTranslatef(10, 0, 0);
             c.xglScalef(2, 2, 1);
         },
         {1, 0, 0}, {22, 0, 0}, 5},
        {"scale then translate",
         [](ZuiGLContext& c) {
             c.xglScalef(2, 2, 1);
             c.xglTranslatef(10, 0, 0);
         },
         {1, 0, 0}, {12, 0, 0}, 5},
        {"rotate 90 about z", [](ZuiGLContext& c) { c.xglRotatef(90, 0, 0, 1); }, {1, 0, 0},
         {0, 1, 0}, 2},
        {"rotate 450 about z", [](ZuiGLContext& c) { c.xglRotatef(450, 0, 0, 3); }, {1, 0, 0},
         {0, 1, 0}, 2},
        {"rotate -90 about z", [](ZuiGLContext& c) { c.xglRotatef(-90, 0, 0, 1); }, {1, 0, 0},
         {0, -1, 0}, 2},
        {"rotate 360 is nothing", [](ZuiGLContext& c) { c.xglRotatef(360, 0, 0, 1); },
         {1, 2, 3}, {1, 2, 3}, 0},
        {"a zero axis is nothing", [](ZuiGLContext& c) { c.xglRotatef(30, 0, 0, 0); },
         {1, 2, 3}, {1, 2, 3}, 0},
        {"rotate about a point: translate(-p), rotate, translate(p)",
         [](ZuiGLContext& c) {
             c.xglTranslatef(-5, -5, 0);
             c.xglRotatef(90, 0, 0, 1);
             c.xglTranslatef(5, 5, 0);
         },
         {6, 5, 0}, {5, 6, 0}, 3},
        {"a perspective of fov 90 leaves z = 0 in place",
         [](ZuiGLContext& c) { c.xglPerspective(90, 1, 0, 0, 100, 100); }, {30, 70, 0},
         {30, 70, 0}, 9},
        {"element 14 sends points through the divide",
         [](ZuiGLContext& c) {
             float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.01f, 1};
             c.xglMultMatrix(m);
         },
         {10, 20, 50}, {10 / 1.5f, 20 / 1.5f, 50 / 1.5f}, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiGLContext c;
        k.steps(c);
        ZuiV3<float> p = mapped(c, k.from.x, k.from.y, k.from.z);
        EXPECT_NEAR(p.x, k.to.x, 1e-4);
        EXPECT_NEAR(p.y, k.to.y, 1e-4);
        EXPECT_NEAR(p.z, k.to.z, 1e-4);
        EXPECT_EQ(c.getMatrix(XGL_MODELVIEW).type, k.type);
    }
}

TEST(GlMatrix, PerspectivePointsAwayFromTheScreenShrinkTowardsTheCentre) {
    ZuiGLContext c;
    c.xglPerspective(90, 1, 0, 0, 100, 100);
    // The eye is 50 in front of the plane (the height spans 90 degrees): a point 50 behind
    // the plane is drawn at half its distance from the centre.
    ZuiV3<float> p = mapped(c, 100, 50, -50);
    EXPECT_NEAR(p.x, 75, 1e-3);
    EXPECT_NEAR(p.y, 50, 1e-3);
}

TEST(GlMatrix, TheStackIsCopiedOnWriteAndHoldsThirtyTwoLevels) {
    ZuiGLContext c;
    MessageCapture capture;
    for (int i = 1; i <= 31; i++) {
        ASSERT_EQ(c.xglPushMatrix(), 0);
        ASSERT_EQ(c.xglTranslatef(1, 0, 0), 0);
        ASSERT_NEAR(mapped(c, 0, 0).x, i, 1e-4);
    }
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(c.xglPushMatrix(), -1);
    EXPECT_EQ(capture.text(), "error: xglPushMatrix: stack overflow\n");
    // The refused level shares the top: the change shows there, and its pop undoes only the
    // count.
    c.xglTranslatef(100, 0, 0);
    EXPECT_NEAR(mapped(c, 0, 0).x, 131, 1e-4);
    EXPECT_EQ(c.xglPopMatrix(), 0);
    EXPECT_NEAR(mapped(c, 0, 0).x, 131, 1e-4);
    for (int i = 30; i >= 0; i--) {
        ASSERT_EQ(c.xglPopMatrix(), 0);
        ASSERT_NEAR(mapped(c, 0, 0).x, i, 1e-4);
    }
    EXPECT_EQ(c.xglPopMatrix(), -1);
    EXPECT_EQ(capture.text(),
              "error: xglPushMatrix: stack overflow\nerror: xglPopMatrix: stack underlow\n");

    // A push and pop without a change leave the stack as it was, and a pushed level keeps
    // its value while the one above changes.
    c.xglTranslatef(3, 0, 0);
    c.xglPushMatrix();
    c.xglPopMatrix();
    EXPECT_NEAR(mapped(c, 0, 0).x, 3, 1e-4);
    c.xglPushMatrix();
    c.xglLoadIdentity();
    EXPECT_NEAR(mapped(c, 0, 0).x, 0, 1e-4);
    c.xglPopMatrix();
    EXPECT_NEAR(mapped(c, 0, 0).x, 3, 1e-4);
}

TEST(GlMatrix, TheModesSelectThreeStacks) {
    ZuiGLContext c;
    c.xglMatrixMode(XGL_PROJECTION);
    c.xglTranslatef(1, 0, 0);
    c.xglMatrixMode(XGL_MATRIX_2);
    c.xglScalef(2, 2, 2);
    c.xglMatrixMode(XGL_MODELVIEW);
    c.xglTranslatef(0, 5, 0);
    EXPECT_EQ(c.getMatrix(XGL_MODELVIEW).m[7], 5);
    EXPECT_EQ(c.getMatrix(XGL_PROJECTION).m[3], 1);
    EXPECT_EQ(c.getMatrix(XGL_MATRIX_2).m[0], 2);
    // Vertices pass the model-view and then the projection, never the third stack.
    GridContext g(20, 20);
    g.ctx.xglMatrixMode(XGL_PROJECTION);
    g.ctx.xglTranslatef(1, 0, 0);
    g.ctx.xglMatrixMode(XGL_MATRIX_2);
    g.ctx.xglScalef(3, 3, 3);
    g.ctx.xglMatrixMode(XGL_MODELVIEW);
    g.ctx.xglScalef(2, 2, 1);
    g.polygon({{1, 1, 2, 1, 2, 2, 1, 2}});
    EXPECT_EQ(g.grid.sum(), 4);
    EXPECT_EQ(g.grid.at(3, 2), 1);
    EXPECT_EQ(g.grid.at(4, 3), 1);
    // A reset brings the identities and the model-view stack back.
    g.ctx.resetState();
    for (int m = 0; m < 3; m++) EXPECT_EQ(g.ctx.getMatrix(m).type, 0);
    g.ctx.xglTranslatef(1, 0, 0);
    EXPECT_EQ(g.ctx.getMatrix(XGL_MODELVIEW).m[3], 1);
}

TEST(GlMatrix, AQuadCrossingTheEyePlaneIsClippedNeverMirrored) {
    GridContext g(12, 12);
    // w = 1 - z / 10: z = 20 lies behind the eye.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.1f, 1};
    g.ctx.xglMatrixMode(XGL_PROJECTION);
    g.ctx.xglMultMatrix(m);
    g.ctx.xglMatrixMode(XGL_MODELVIEW);
    g.ctx.xglBegin(XGL_POLYGON);
    g.ctx.xglVertex3f(2, 2, 0);
    g.ctx.xglVertex3f(8, 2, 0);
    g.ctx.xglVertex3f(8, 8, 20);
    g.ctx.xglVertex3f(2, 8, 20);
    g.ctx.xglEnd();
    EXPECT_GT(g.grid.at(5, 5), 0.99);
    // The part in front runs away up and right; a mirrored part would come back below and
    // left of the near edge.
    for (int x = 0; x < 12; x++)
        for (int y = 0; y < 12; y++) {
            if (x < 2 || y < 2) {
                EXPECT_EQ(g.grid.at(x, y), 0) << x << "," << y;
            }
        }
    // All behind the eye: nothing is drawn, and the box does not grow.
    g.grid.clear();
    g.ctx.resetState();
    g.ctx.xglMatrixMode(XGL_PROJECTION);
    g.ctx.xglMultMatrix(m);
    g.ctx.xglMatrixMode(XGL_MODELVIEW);
    g.ctx.xglBegin(XGL_POLYGON);
    for (float p : {0.f, 1.f, 2.f}) g.ctx.xglVertex3f(p, p * p, 20);
    g.ctx.xglEnd();
    ZuiV3<float> box[2];
    g.ctx.getVBox(box);
    EXPECT_EQ(box[0].x, box[1].x);
    EXPECT_EQ(g.grid.touched(), 0);
}

} // namespace
