// Text drawn by every worker at once gives the image of one worker, at every depth.
#include "ZuiFontLoader.h"
#include "ZuiText.h"
#include "font_packages.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Draws one text with eight workers and with one and expects equal images, for 1, 2 and 4 bytes a
// channel. The font path is set up and undone inside the test, as this fixture does not do it.
class TextThreads : public ScriptThreadTest {};

TEST_F(TextThreads, OneWorkerOrEightMakeTheSameImage) {
    const std::string folder = dejavuSansFolder();
    ASSERT_FALSE(folder.empty()) << "fonts-dejavu-core is not installed";
    setenv("ZU_FONT_PATH", folder.c_str(), 1);
    // Must come before the first load, so that the font is found in this folder.
    ZuiFontLoader::resetFontPath();
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        load(doc, std::string("T = Text(\"57\", \"31\", \"") + bytes +
                      "\", \"Ag\\nWy\", \"DejaVu Sans\", \"17\", \"15\", \"1\", \"28\", \"15\", "
                      "\"0\", \"2\", \"2\", \"1\", \"0.5\", \"0.25\", \"1\", \"0\", \"0\", \"7\", "
                      "\"45\", \"0\", \"1\");\n");
        ZuiIPlug* out = outOf(doc, "T");
        ASSERT_NE(out, nullptr);
        // The rectangle is the whole 57 x 31 frame.
        expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 57, 31), {31, 4, 1}, false, 15);
    }
    unsetenv("ZU_FONT_PATH");
    ZuiFontLoader::resetFontPath();
}

} // namespace
