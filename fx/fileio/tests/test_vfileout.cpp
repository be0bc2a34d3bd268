// The video file output: its modes and size list, the video frame size from the script's
// format, the image cut to at most that size, and its script function.
#include "ZuiVFileOut.h"

#include "ZuiCrop.h"
#include "ZuiFit.h"
#include "ZuiResize.h"
#include "ZuiScript.h"
#include "ZuiSelect.h"

#include "ILimage.h"
#include "TestDir.h"
#include "fileout_kit.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

// Checks how the video file output sizes its image, using a small registered format of 32 by 24 so
// that cutting and scaling show on tiny generated images. The fixture registers the format and
// supplies the crop's expressions as ready functions. The sizing tests parent a node to a script
// document that names the format, connect a generator, and ask the output for its cache id before
// reading its width and height or pulling rows. The rest look at the mode choice, the sizes set
// without rendering, and the script function.
extern "C" void DefFormatType(const char* name, int width, int height, float aspect,
                              float viewerAspect, float framesPerSecond, const char* timecodeMode);

namespace {

class VFileOutTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        addBytesFunction(compiler);
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
        DefFormatType("Test Video", 32, 24, 1, 1.333333f, 25, "25 FPS");
        // The crop's window texts, as the script compiler evaluates them.
        for (const char* text :
             {"min(32,width)", "min(24,height)", "min(720,width)", "min(576,height)"}) {
            // Skips the four characters of "min(" and lets atoi stop at the comma, so
            // "min(32,width)" gives 32.
            const int limit = std::atoi(text + 4);
            // Of the two variable names only "width" contains a w, so one letter tells them apart.
            const char* alias = std::strchr(text, 'w') ? "width" : "height";
            // The key is the exact text, so a crop expression spelled differently would not find
            // its function. The captures are copies, as both locals end with the loop pass.
            compiler.functions[text] = [limit, alias](ZuiPlug* u) {
                ZuiPlug::ZuiVPtr::Value v;
                // Zeroed first, so that an owner without the named plug yields 0 from the early
                // return.
                v.bits = 0;
                ZuiPlug* a = u->getOwner()->autoPlug(ZuiName(alias), nullptr, 0);
                if (!a) return v;
                u->addDependency(a);
                // With a limit of 32, a width of 40 gives 32 and a width of 20 stays 20.
                const int n = std::min(limit, int(a->asFloat()));
                // The result goes into the member that matches the plug's own type, float or int.
                if (u->getType() == ZuiPlug::FloatType)
                    v.f = float(n);
                else
                    v.i = n;
                return v;
            };
        }
    }
    TestDir dir;
};

} // namespace

TEST_F(VFileOutTest, ModesAndSizeList) {
    EXPECT_STREQ(xfxVFileOutSizeList().text(), "Retain Size|Fit To Video|Scale To Video");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("VFileOut")).text(), "FileOut");
    ZuiVFileOut* v = make<ZuiVFileOut>();
    EXPECT_STREQ(v->getResolution()->asString().text(), "Retain Size");
    struct Case {
        const char* mode;
        int branch;
    } cases[] = {{"Scale To Video", 3}, {"Fit To Video", 2}, {"Retain Size", 1},
                 {"fit to video", 1},   {"anything", 1}};
    // The match is exact, case included: "fit to video" and unknown text both fall back to branch
    // 1, the same as Retain Size.
    for (const Case& c : cases) {
        v->getResolution()->set(c.mode);
        EXPECT_EQ(v->getSelect()->getBranchPlug()->asInt(), c.branch) << c.mode;
    }
    // The sizing nodes are the select's branches 2 and 3.
    ASSERT_EQ(v->getSelect()->getBranchCount(), 3u);
    EXPECT_EQ(v->getSelect()->getBranch(2)->getInput(), v->getFit()->getOut());
    EXPECT_EQ(v->getSelect()->getBranch(3)->getInput(), v->getResize()->getOut());
}

TEST_F(VFileOutTest, TheVideoFrameComesFromTheScriptsFormat) {
    // Without a script document above it: 720 by 576.
    ZuiVFileOut* loose = make<ZuiVFileOut>();
    loose->setCropResolution();
    ZuiCrop* crop = static_cast<ZuiCrop*>(loose->getCrop());
    EXPECT_STREQ(crop->getRight()->asExpr().text(), "min(720,width)");
    EXPECT_STREQ(crop->getTop()->asExpr().text(), "min(576,height)");
    EXPECT_EQ(loose->getResize()->getXSize()->asInt(), 720);
    EXPECT_EQ(loose->getResize()->getYSize()->asInt(), 576);
    EXPECT_EQ(loose->getFit()->getXSize()->asInt(), 720);
    EXPECT_EQ(loose->getFit()->getYSize()->asInt(), 576);

    ZuiScript* doc = new ZuiScript;
    doc->getPlug("format")->set("Test Video");
    ZuiVFileOut* v = new ZuiVFileOut;
    // The parent must be set before the sizes are worked out, since the format is found through
    // the document.
    v->setParent(doc);
    v->setCropResolution();
    crop = static_cast<ZuiCrop*>(v->getCrop());
    EXPECT_STREQ(crop->getRight()->asExpr().text(), "min(32,width)");
    EXPECT_STREQ(crop->getTop()->asExpr().text(), "min(24,height)");
    EXPECT_EQ(v->getFit()->getXSize()->asInt(), 32);
    EXPECT_EQ(v->getResize()->getYSize()->asInt(), 24);
    delete doc;
}

TEST_F(VFileOutTest, RetainSizeCutsToAtMostTheVideoFrame) {
    ZuiScript* doc = new ZuiScript;
    doc->getPlug("format")->set("Test Video");
    // Every depth is written with 8-bit channels.
    struct Case {
        // The limit works on each axis and never enlarges: 40 by 30 becomes 32 by 24, while 20 by
        // 10 is kept.
        int width, height, bytes, wantW, wantH;
    } cases[] = {{40, 30, 2, 32, 24}, {20, 10, 4, 20, 10}, {20, 10, 1, 20, 10}};
    int n = 0;
    for (const Case& c : cases) {
        GenParams g;
        g.width = c.width;
        g.height = c.height;
        g.bytes = c.bytes;
        g.dod = ZuiIRect(0, 0, c.width, c.height);
        TestGen* gen = makeGen(g);
        ZuiVFileOut* v = new ZuiVFileOut;
        v->setParent(doc);
        // The counter gives each case a file of its own, v0.iff to v2.iff.
        const std::string name = dir / ("v" + std::to_string(n++) + ".iff");
        v->getImageName()->set(name.c_str());
        v->getIn()->connect(gen->getOut());
        v->getSettings()->render()->set(1);
        Puller p(v->getOut());
        v->getOut()->getCacheId(); // as the render loop does first: the road and the sizes
        p.begin(ZuiIRect(0, 0, v->getOut()->getWidth(), v->getOut()->getHeight()));
        EXPECT_EQ(v->getOut()->getWidth(), c.wantW);
        EXPECT_EQ(v->getOut()->getHeight(), c.wantH);
        ASSERT_TRUE(p.pullAll(8));
        v->endExec();
        // The file is read back only after endExec has ended the run.
        ILimage r(name.c_str(), "r");
        ASSERT_TRUE(r.isopen()) << name;
        int w = 0, h = 0, bytes = 0;
        r.get(ILimage::K_SIZE, &w, &h);
        r.get(ILimage::K_BYTES, &bytes);
        EXPECT_EQ(bytes, 1);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // The rows are the image's from its origin.
        std::vector<uint8_t> row(size_t(w) * 4);
        ASSERT_EQ(r.getline(row.data(), nullptr, nullptr), 0);
        // Four one-byte channels a pixel make this index 14: pixel 3, channel 2, of the first row
        // read, compared with the generator's value at y 0.
        EXPECT_EQ(row[4 * 3 + 2], unitValue<uint8_t>(genValue(g, 3, 0, 2)));
    }
    delete doc;
}

TEST_F(VFileOutTest, ScaleToVideoScalesThroughTheResize) {
    ZuiScript* doc = new ZuiScript;
    doc->getPlug("format")->set("Test Video");
    GenParams g;
    g.width = 16;
    // 16 by 6 has other proportions than the video frame, so reaching 32 by 24 takes a factor of 2
    // across and 4 up: this mode fills the frame without keeping the shape.
    g.height = 6;
    g.dod = ZuiIRect(0, 0, 16, 6);
    TestGen* gen = makeGen(g);
    ZuiVFileOut* v = new ZuiVFileOut;
    v->setParent(doc);
    v->getIn()->connect(gen->getOut());
    v->getResolution()->set("Scale To Video");
    v->getOut()->getCacheId();
    // Equal cache ids show that the select hands on the resize's image unchanged.
    EXPECT_EQ(v->getSelect()->getOut()->getCacheId(), v->getResize()->getOut()->getCacheId());
    EXPECT_EQ(v->getOut()->getWidth(), 32);
    EXPECT_EQ(v->getOut()->getHeight(), 24);
    Puller p(v->getOut());
    p.begin(ZuiIRect(0, 0, 32, 24));
    EXPECT_TRUE(p.pullAll(8));
    // Retain Size again: the image's own size, and the resize is left alone.
    v->getResolution()->set("Retain Size");
    // Asked again so that the new mode takes effect before the sizes are read.
    v->getOut()->getCacheId();
    EXPECT_EQ(v->getOut()->getWidth(), 16);
    EXPECT_EQ(v->getOut()->getHeight(), 6);
    // An empty channel mask shows that nothing is requested from the branch no longer chosen.
    EXPECT_EQ(v->getResize()->getOut()->mask()->asInt(), 0);
    delete doc;
}

TEST_F(VFileOutTest, TheScriptFunctionKeepsTheDefaultName) {
    TestGen* gen = makeGen(GenParams());
    // The leading 5 counts the arguments after it. The fourth is the size mode, which selects
    // branch 2, and the last, "q", is kept as the single setting text.
    ZuiIPlug* out = VFileOut(5, gen->getOut(), "clip.#.yuv", "Auto", "Fit To Video", "q");
    ZuiVFileOut* v = static_cast<ZuiVFileOut*>(out->getOwner());
    // The node must not take its name from the file name's stem.
    EXPECT_STRNE(v->getName(1).text(), "clip");
    EXPECT_EQ(v->getSelect()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(v->getSettingTexts().getCount(), 1u);
    EXPECT_EQ(v->getIn()->getInput(), gen->getOut());
}
