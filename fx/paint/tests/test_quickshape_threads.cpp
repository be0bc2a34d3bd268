// QuickShape drawn by every worker at once: the image of one worker, at every depth, with
// and without motion-blur samples.
#include "ZuiQuickShape.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class QuickShapeThreads : public ScriptThreadTest {};

TEST_F(QuickShapeThreads, OneWorkerOrEightMakeTheSameImage) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        load(doc, std::string("Q = QuickShape(37, 23, ") + bytes +
                      ", 0.5, 0.25, 10, 1, 1, 1, 18, 11, 0, 0.5, 0, 0, "
                      "4.25, 3.5, 1, 0, 1, 0, 1, 1, 30.5, 5, 1, 0.2, 1, 0, 1, 1, "
                      "28, 19.75, 1, 0, 1, 0, 0.5, 1.5, 6, 17, 0, 0, 0, 0, 1, 1);\n");
        ZuiIPlug* out = outOf(doc, "Q");
        ASSERT_NE(out, nullptr);
        expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 37, 23), {23, 5, 1}, false, 15);
    }
}

} // namespace
