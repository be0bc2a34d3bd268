// Script code draws through the xgl calls its start-up declarations bind by name: float
// arguments reach the calls intact, and the current context is the one the script pushed.
#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "capture.h"
#include "gl_kit.h"

#include <gtest/gtest.h>

namespace {

GridContext* g_scriptGrid = nullptr;

} // namespace

// The context the test scripts draw with.
extern "C" void* zuglTestContext() {
    return g_scriptGrid ? &g_scriptGrid->ctx : nullptr;
}

namespace {

TEST(XglScript, ScriptCodeDrawsOnThePushedContext) {
    ZuiCmplr::initialize();
    GridContext g(8, 8);
    g_scriptGrid = &g;
    MessageCapture messages;
    ZuiValue v;
    ZuiScope own(ZuiScope::getGlobal(), 0);
    ZuiCmplr c;
    const char* text = "extern void *zuglTestContext();\n"
                       "xglPushContext(zuglTestContext());\n"
                       "xglColor4f(1, 0.5, 0.25, 1);\n"
                       "xglBegin(10);\n"
                       "xglVertex2f(2.5, 2); xglVertex2f(3.5, 2);\n"
                       "xglVertex3f(3.5, 3, 0); xglVertex2f(2.5, 3);\n"
                       "xglEnd();\n"
                       "xglTranslatef(0.25, 4, 0);\n"
                       "xglPointSize(0.5);\n"
                       "xglPoint2f(1.5, 1.5);\n"
                       "xglFlush();\n"
                       "xglPopContext();\n"
                       "xglBegin(1);\n";
    EXPECT_EQ(c.execute(&own, ZuiType::null, v, ZuiName(text), ZuiName("draw")), 0)
        << messages.text();
    g_scriptGrid = nullptr;
    EXPECT_NEAR(g.grid.at(2, 2), 0.5, 1e-6);
    EXPECT_NEAR(g.grid.at(3, 2), 0.5, 1e-6);
    EXPECT_EQ(g.grid.last.color[1], 0.25f); // blue
    EXPECT_EQ(g.grid.last.color[2], 0.5f);  // green
    // The point at (1.75, 5.5) of size 0.5 lies in pixel (1, 5) with a quarter of its area.
    EXPECT_NEAR(g.grid.at(1, 5), 0.25, 1e-6);
    EXPECT_NEAR(g.grid.sum(), 1.25, 1e-6);
    // After the pop no context is current.
    EXPECT_EQ(messages.text(), "error: xglBegin: no current XGL context\n");
}

} // namespace
