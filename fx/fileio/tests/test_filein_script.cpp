// FileIn in scripts: the installed start-up declarations make FileIn, IRetime and
// xfxGetRTModes callable by name; a node made by a script saves as its FileIn statement and
// an IRetime statement, and loading that text makes the same node with the same retiming and
// the same frames.
#include "ILimage.h"
#include "TestDir.h"
#include "ZuiFileIn.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "capture.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class FileInScript : public ::testing::Test {
protected:
    void SetUp() override {
        doc = new ZuiScript;
        // Names as typed, not in network form.
        unc()->set(0);
    }
    void TearDown() override {
        delete doc;
        unc()->set(1);
    }
    static ZuiPlug* unc() { return ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1); }
    void load(ZuiScript* d, const std::string& path) {
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }
    ZuiFileIn* fileIn(ZuiScript* d, const char* name) {
        return dynamic_cast<ZuiFileIn*>(d->getChild(ZuiName(name)));
    }
    TestDir tmp;
    ZuiScript* doc = nullptr;
};

TEST_F(FileInScript, SavedWithItsRetimingAndLoadedBack) {
    // Three frames of a 6 x 2 grey image, frame f holding the value f everywhere.
    for (int f = 1; f <= 3; f++) {
        ILimage img;
        const std::string path = tmp / ("plate.000" + std::to_string(f) + ".iff");
        ASSERT_EQ(img.open(path.c_str(), "w"), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, 6, 2), 0);
        ASSERT_EQ(img.set(ILimage::K_CHANNELS, 0u), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 1), 0);
        uint8_t row[24];
        for (uint8_t& v : row) v = uint8_t(f);
        for (int y = 0; y < 2; y++) ASSERT_EQ(img.putline(row, nullptr, nullptr), 0);
        ASSERT_EQ(img.close(), 0);
    }
    const std::string original = tmp / "original.orv";
    writeFile(original, "plate = FileIn(\"" + tmp / "plate.1-3#.iff" + "\", \"Auto\", \"0\", \"0\");\n"
                    "IRetime(plate, 0, -1, 10, \"Repeat\", \"Mirror\");\n"
                    "curve string modes = xfxGetRTModes();\n");
    MessageCapture m;
    load(doc, original);
    ZuiFileIn* n = fileIn(doc, "plate");
    ASSERT_NE(n, nullptr) << m.text();
    EXPECT_EQ(doc->getPlug("modes")->asString(), ZuiName("Black|Freeze|Repeat|Mirror"));
    EXPECT_EQ(n->getInMode()->asString(), ZuiName("Repeat"));
    EXPECT_EQ(n->getStartFrame()->asFloat(), -1.0f);
    EXPECT_EQ(n->getEndFrame()->asFloat(), 9.0f);
    // Frame 0 of the node repeats the last frame before the clip; frame 4 mirrors back to 2.
    const float expected[5][2] = {{0, 3}, {1, 1}, {3, 3}, {4, 2}, {5, 1}};
    for (const auto& e : expected) {
        n->getPublicOut()->time()->set(e[0]);
        n->getPublicOut()->cacheId()->asVoid();
        EXPECT_EQ(n->getLocalTime()->asFloat(), e[1]) << "time " << e[0];
    }

    const std::string first = tmp / "first.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(first.c_str()), 1), 0) << m.text();
    const std::string text = readFile(first);
    // The statement's four arguments, then the retiming.
    const std::string nodes = text.substr(text.find("plate = "));
    EXPECT_EQ(nodes, "plate = FileIn(\"" + tmp / "plate.1-3#.iff" + "\", \"Auto\", 0, \n    0);\n"
                     "IRetime(plate, 0, -1, 10, \"Repeat\", \"Mirror\");\n");

    ZuiScript* again = new ZuiScript;
    load(again, first);
    ZuiFileIn* n2 = fileIn(again, "plate");
    ASSERT_NE(n2, nullptr) << m.text();
    EXPECT_EQ(n2->getOutMode()->asString(), ZuiName("Mirror"));
    EXPECT_EQ(n2->getTimeShift()->asFloat(), 0.0f);
    n2->getPublicOut()->time()->set(4.0f);
    n2->getPublicOut()->cacheId()->asVoid();
    EXPECT_EQ(n2->getLocalTime()->asFloat(), 2.0f);
    const std::string second = tmp / "second.orv";
    ASSERT_EQ(again->saveAs(ZuiName(second.c_str()), 1), 0);
    const std::string secondText = readFile(second);
    EXPECT_EQ(secondText.substr(secondText.find("plate = ")), nodes);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

} // namespace
