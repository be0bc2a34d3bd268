// The xgl C calls on the current context: the context stack and every misuse, with its
// message and its effect.
#include "capture.h"
#include "gl_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Each misuse case runs on its own grid and context, pushed as the current one, and is judged by
// the last result, the complete printed text and the pixels touched. The other tests push and pop
// contexts directly, including ones destroyed while still on the stack, and check that an
// accumulation call arrives at the grid. The context stack is shared by all of them, so a test
// that pushes must also pop.
struct MisuseCase {
    const char* what;
    std::function<int()> calls; // made with a fresh current context drawing into a grid
    const char* message;        // the whole text printed
    int result;                 // of the last call
    int touched;                // pixels drawn afterwards
};

// Gives the four corners of a unit square, which covers exactly one pixel when x and y are whole
// numbers. It must be called between xglBegin and xglEnd.
void square(float x, float y) {
    xglVertex2f(x, y);
    xglVertex2f(x + 1, y);
    xglVertex2f(x + 1, y + 1);
    xglVertex2f(x, y + 1);
}

TEST(XglCalls, MisuseIsReportedWithTheCallsName) {
    const MisuseCase cases[] = {
        {"type 12 is refused", [] { return xglBegin(12); },
         "error: xglBegin: invalid primitive type (0xc)\n", -1, 0},
        {"type 5 collects and draws nothing",
         [] {
             xglBegin(5);
             square(2, 2);
             return xglEnd();
         },
         "", 0, 0},
        {"a matrix call inside a primitive",
         [] {
             xglBegin(XGL_POLYGON);
             // The result is kept because xglEnd still has to close the primitive, and its own
             // result would hide the refusal.
             int r = xglTranslatef(1, 0, 0);
             xglEnd();
             return r;
         },
         "error: xglTranslatef: invalid call between xglBegin/xglEnd\n", -1, 0},
        {"a vertex outside a primitive", [] { return xglVertex2f(1, 1); },
         "error: xglVertex2f: invalid call outside xglBegin/xglEnd\n", -1, 0},
        {"xglEnd outside a primitive", [] { return xglEnd(); },
         "error: xglEnd: invalid call outside xglBegin/xglEnd\n", -1, 0},
        {"a polygon contour of two vertices is dropped, the next one drawn",
         [] {
             xglBegin(XGL_POLYGON);
             xglVertex2f(0, 0);
             xglVertex2f(5, 5);
             xglNextContour();
             square(2, 2);
             // The 0 is the result of xglEnd: a contour that is too short costs only itself, not
             // the whole primitive.
             return xglEnd();
         },
         "error: xglNextContour: not enough vertices (2)\n", 0, 1},
        {"a Bezier contour of 6 vertices",
         [] {
             xglBegin(XGL_BEZIER);
             square(2, 2);
             // Two more vertices after the square make 6. The counts 4 and 7 pass below, as a
             // chain of cubics needs four points for the first curve and three for each further
             // one.
             xglVertex2f(2, 2);
             xglVertex2f(2, 2);
             return xglEnd();
         },
         "error: xglEnd: bad number of vertices (6) for bezier outline\n", 0, 0},
        {"a Bezier contour of 4 vertices draws",
         [] {
             xglBegin(XGL_BEZIER);
             xglVertex2f(1, 1);
             xglVertex2f(9, 1);
             xglVertex2f(9, 9);
             xglVertex2f(1, 9);
             return xglEnd();
         },
         "", 0, -1},
        {"a Bezier contour of 7 vertices draws",
         [] {
             xglBegin(XGL_BEZIER);
             // Seven x, y pairs make two cubics that share the fourth point (9, 9) and end where
             // they began, at (1, 1).
             const float p[] = {1, 1, 9, 1, 9, 1, 9, 9, 9, 9, 1, 9, 1, 1};
             for (int i = 0; i < 14; i += 2) xglVertex2f(p[i], p[i + 1]);
             return xglEnd();
         },
         "", 0, -1},
        {"accumulation op 4", [] { return xglAccum(4, 1); },
         "error: xglAccum: invalid accumulation buffer op (0x4)\n", -1, 0},
        {"matrix mode 3", [] { return xglMatrixMode(3); },
         "error: xglMatrixMode: invalid matrix mode (3)\n", -1, 0},
        {"a null vertex pointer",
         [] {
             xglBegin(XGL_POLYGON);
             int r = xglVertex2v(nullptr);
             // The refused vertex leaves the polygon empty, and ending it adds no second message.
             xglEnd();
             return r;
         },
         "error: xglVertex2v: no vertex given\n", -1, 0},
        {"a null matrix pointer", [] { return xglMultMatrix(nullptr); },
         "error: xglMultMatrix: no matrix given\n", -1, 0},
        {"a pop on a fresh matrix stack", [] { return xglPopMatrix(); },
         "error: xglPopMatrix: stack underlow\n", -1, 0},
        {"a point pending ends at the next call that needs the outside",
         [] {
             xglPointSize(1);
             // The point covers 2 to 3 in both directions, which is pixel (2, 2). There is no
             // xglEnd; xglFlush finishes the point.
             xglPoint2f(2.5f, 2.5f);
             return xglFlush();
         },
         "", 0, 1},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.what);
        GridContext g;
        ASSERT_EQ(xglPushContext(&g.ctx), 0);
        // Made anew for each case and after the push, so the text holds only what the case's own
        // calls print.
        MessageCapture capture;
        EXPECT_EQ(c.calls(), c.result);
        EXPECT_EQ(capture.text(), c.message);
        // A negative count asks for at least one pixel, for curves whose exact coverage is not
        // fixed here.
        if (c.touched >= 0)
            EXPECT_EQ(g.grid.touched(), c.touched);
        else
            EXPECT_GT(g.grid.touched(), 0);
        // The 0 also shows that the context was still current after the misuse.
        EXPECT_EQ(xglPopContext(), 0);
    }
}

TEST(XglCalls, TheContextStack) {
    {
        MessageCapture capture;
        EXPECT_EQ(xglBegin(1), -1);
        EXPECT_EQ(xglPopContext(), -1);
        EXPECT_EQ(capture.text(), "error: xglBegin: no current XGL context\n"
                                  "error: xglPopContext: no current XGL context\n");
    }
    // A valid address that holds no context must be refused just as null is.
    int notAContext = 0;
    for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(&notAContext)}) {
        MessageCapture capture;
        EXPECT_EQ(xglPushContext(bad), -1);
        EXPECT_EQ(capture.text(), "error: xglPushContext: invalid context\n");
        EXPECT_EQ(ZuiGLContext::current(), nullptr);
    }
    ZuiGLContext a, b;
    EXPECT_EQ(xglPushContext(&a), 0);
    EXPECT_EQ(xglPushContext(&b), 0);
    EXPECT_EQ(ZuiGLContext::current(), &b);
    EXPECT_EQ(xglPopContext(), 0);
    EXPECT_EQ(ZuiGLContext::current(), &a);
    EXPECT_EQ(xglPopContext(), 0);
    EXPECT_EQ(ZuiGLContext::current(), nullptr);

    // A context that dies while current, or saved, is never reached again.
    {
        // Here the dying context is the current one, above a. Nothing is current afterwards: a is
        // not brought back, and the next pop fails.
        ZuiGLContext gone;
        xglPushContext(&a);
        xglPushContext(&gone);
    }
    EXPECT_EQ(ZuiGLContext::current(), nullptr);
    {
        // Keeps the expected error text out of the test's output; the text itself is not compared.
        MessageCapture capture;
        EXPECT_EQ(xglPopContext(), -1);
    }
    {
        // Now the dying context is saved beneath a. The current one stays a, and popping it
        // succeeds but leaves nothing current.
        ZuiGLContext gone;
        xglPushContext(&gone);
        xglPushContext(&a);
    }
    EXPECT_EQ(ZuiGLContext::current(), &a);
    EXPECT_EQ(xglPopContext(), 0);
    EXPECT_EQ(ZuiGLContext::current(), nullptr);
}

TEST(XglCalls, AccumulationOpsReachTheSurface) {
    GridContext g;
    // Called as a member, so no context has to be pushed. Op 3 is accepted, while op 4 is refused
    // in the table above.
    EXPECT_EQ(g.ctx.xglAccum(3, 0.5f), 0);
    EXPECT_EQ(g.grid.accumOp, 3);
    EXPECT_EQ(g.grid.accumValue, 0.5f);
}

} // namespace
