// VTRFileOut: the frame list's lines and times, the conform node and video format its texts
// choose, the list's name escaped into FileOut's name expression, and the graph that a
// saved script (its own, or a video-tape output's with the file-output flag) loads back.
#include "ZuiCrop.h"
#include "ZuiFileOut.h"
#include "ZuiFit.h"
#include "ZuiGlobals.h"
#include "ZuiResampler.h"
#include "ZuiVtrFileOut.h"
#include "ZuiVtrOut.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class VtrFileOutTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        renderDefaults();
        viewerConform()->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    void TearDown() override {
        viewerConform()->set(0);
        ScriptFxTest::TearDown();
    }
    static ZuiPlug* viewerConform() {
        return ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1);
    }
    static ZuiFileOut* fileOut(ZuiPlug* out) { return dynamic_cast<ZuiFileOut*>(out->getOwner()); }
    // The resampler feeding a file output, and the conform node feeding that.
    static ZuiResampler* lastOf(ZuiFileOut* f) {
        return dynamic_cast<ZuiResampler*>(f->getIn()->getLogicalInput()->getOwner());
    }
    static ZuiNode* conformOf(ZuiFileOut* f) {
        return lastOf(f)->getIn()->getLogicalInput()->getOwner();
    }
    ZuiFileOut* build(ZuiPlug* in, const char* mode, const char* width, const char* height,
                      const char* list = "frames.txt", const char* unread = "x") {
        return fileOut(VTRFileOut(in, unread, unread, unread, unread, unread, mode, "gaussian",
                                  list, width, height));
    }
};

// Frame numbers in C notation, the comma right after them, the name up to white space; the
// first line for a frame wins while its file is missing; times to the nearest frame, halves
// upward.
TEST_F(VtrFileOutTest, FrameListLinesAndTimes) {
    const std::string existing = tmp / "done.yuv";
    writeFile(existing, "x");
    // Lines of up to 16383 characters are read whole; a longer one is cut there.
    const std::string longName = "/" + std::string(16380, 'n');
    const struct {
        std::string lines;
        float time;
        std::string name;
    } cases[] = {
        {"10,/x.yuv\n", 9.5f, "/x.yuv"},
        {"10,/x.yuv\n", 9.49f, ""},
        {"9,/x.yuv\n", 9.49f, "/x.yuv"},
        {"0,/zero.yuv\n", -0.5f, "/zero.yuv"},
        {"-1,/m.yuv\n", -0.51f, "/m.yuv"},
        {"012,/x.yuv\n", 10, "/x.yuv"},
        {"0x0a,/x.yuv\n", 10, "/x.yuv"},
        {"12 ,/x.yuv\n", 12, ""},
        {"12,/x y.yuv\n", 12, "/x"},
        {"12, /x\n", 12, "/x"},
        {"12,\n", 12, ""},
        {"# frames\n\n5,/five.yuv\r\n", 5, "/five.yuv"},
        {"10,/a/one.yuv\n10,/b/two.yuv\n", 10, "/a/one.yuv"},
        {"10," + existing + "\n10,/b/two.yuv\n", 10, ""},
        {"3,/three.yuv\n", 4, ""},
        {"7," + longName + "\n", 7, longName},
        {"7," + longName + "nn\n", 7, longName},
        // Times past every frame number match no line, the largest numbers included.
        {"9223372036854775807,/max.yuv\n-9223372036854775808,/min.yuv\n", 1e30f, ""},
        {"-9223372036854775808,/min.yuv\n", -1e30f, ""},
        {"-9223372036854775808,/min.yuv\n0,/zero.yuv\n", std::nanf(""), ""},
    };
    const std::string list = tmp / "list.txt";
    MessageCapture m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 40) + " at " + std::to_string(c.time));
        writeFile(list, c.lines);
        const std::string found = zufxGetDBFileName(list.c_str(), c.time).text();
        EXPECT_TRUE(found == c.name) << found.substr(0, 40) << " of " << found.size();
    }
    // The list is read at every call; a missing list lists nothing.
    writeFile(list, "4,/four.yuv\n");
    EXPECT_STREQ(zufxGetDBFileName(list.c_str(), 4).text(), "/four.yuv");
    EXPECT_STREQ(zufxGetDBFileName((tmp / "none.txt").c_str(), 4).text(), "");
    EXPECT_STREQ(zufxGetDBFileName(nullptr, 4).text(), "");
    EXPECT_EQ(m.text(), "");
}

// The conform mode in any case, or the viewer's setting as it is when the graph is built,
// chooses the conform node; the height chooses the video format handed to the YUV writer.
TEST_F(VtrFileOutTest, ConformAndFormatChoices) {
    const struct {
        const char* mode;
        int setting;
        const char* height;
        const char* conform; // class name
        const char* format;
    } cases[] = {
        {"FIT", 2, "576", "Fit", "PAL 720x576"},
        {"fit", 2, "1080", "Fit", "HDTV 1920x1080"},
        {"Crop", 0, "486", "Window", "NTSC 720x486"},
        {"resize", 0, "720", "Resampler", "NTSC 720x486"},
        {"default", 5, "2*288", "Resampler", "PAL 720x576"},
        {"default", -1, "100", "Fit", "NTSC 720x486"},
        {"default", 1, "486", "Window", "NTSC 720x486"},
        {"anything", 2, "486", "Resampler", "NTSC 720x486"},
    };
    TestGen* g = makeGen(GenParams());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.setting << " " << c.height);
        viewerConform()->set(c.setting);
        ZuiFileOut* f = build(g->getOut(), c.mode, "2*360", c.height);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getParent(), ZuiNode::getRoot());
        EXPECT_STREQ(f->getFileFormat()->asString().text(), "Yuv");
        EXPECT_STREQ(f->getImageName()->asExpr().text(),
                     ": zufxGetDBFileName(\"frames.txt\",time)");
        EXPECT_EQ(f->getOut()->getEnable(), 1);
        // The YUV writer is made at once: its controls yuvFormat and yuvEncode hold the texts.
        ASSERT_NE(f->getWriter(), nullptr);
        ASSERT_EQ(f->getControls().getCount(), 2u);
        EXPECT_STREQ(f->getControls()[0]->getName().text(), "yuvFormat");
        EXPECT_STREQ(f->getControls()[0]->asString().text(), c.format);
        EXPECT_STREQ(f->getControls()[1]->getName().text(), "yuvEncode");
        EXPECT_EQ(f->getControls()[1]->asInt(), 1);
        ZuiResampler* last = lastOf(f);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(last->getOutWidth()->asInt(), 720);
        EXPECT_STREQ(last->getXFilter()->asString().text(), "impulse");
        EXPECT_STREQ(last->getYFilter()->asString().text(), "impulse");
        ZuiNode* conform = conformOf(f);
        EXPECT_EQ(conform->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(conform->className(), ZuiName(c.conform));
        EXPECT_EQ(ZuiIPlug::cast(conform->getInput(0))->getLogicalInput(), g->getOut());
        if (ZuiFit* fit = dynamic_cast<ZuiFit*>(conform)) {
            EXPECT_EQ(fit->getXSize()->asInt(), 720);
            EXPECT_STREQ(fit->getXFilter()->asString().text(), "gaussian");
        } else if (ZuiRCrop* crop = dynamic_cast<ZuiRCrop*>(conform)) {
            EXPECT_STREQ(crop->getLeft()->asExpr().text(), ZuiVtrOut::cropLeftText);
            EXPECT_STREQ(crop->getBottom()->asExpr().text(), ZuiVtrOut::cropBottomText);
            EXPECT_EQ(crop->getRight()->asInt(), 720);
        } else if (ZuiResampler* r = dynamic_cast<ZuiResampler*>(conform)) {
            EXPECT_EQ(r->getOutWidth()->asInt(), 720);
            EXPECT_STREQ(r->getYFilter()->asString().text(), "gaussian");
        }
        // A later change of the setting changes nothing.
        viewerConform()->set(c.setting == 1 ? 2 : 1);
        EXPECT_EQ(conformOf(f)->className(), ZuiName(c.conform));
    }
    // The five texts it does not read make no difference.
    viewerConform()->set(0);
    ZuiFileOut* a = build(g->getOut(), "crop", "720", "576", "l.txt", "00:00:01:00");
    ZuiFileOut* b = build(g->getOut(), "crop", "720", "576", "l.txt", nullptr);
    EXPECT_EQ(a->getOut()->getCacheId(), b->getOut()->getCacheId());
    EXPECT_EQ(lastOf(a)->getOut()->getCacheId(), lastOf(b)->getOut()->getCacheId());
    EXPECT_STREQ(a->getImageName()->asExpr().text(), b->getImageName()->asExpr().text());
    EXPECT_STREQ(a->getControls()[0]->asString().text(), "PAL 720x576");
    EXPECT_STREQ(b->getControls()[0]->asString().text(), "PAL 720x576");
}

// The list's name reaches the look-up as it is, quotes and backslashes included, and runs
// nothing. (A file name's backslash reads as a slash: the list is in a folder.)
TEST_F(VtrFileOutTest, TheListNameIsEscaped) {
    const std::string folder = tmp / "q\",x) + (\"d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    writeFile(folder + "/l.txt", "1,/listed.yuv\n");
    const std::string list = tmp / "q\",x) + (\"d\\l.txt";
    doc->buildBody();
    ZuiNode::pushRoot(doc);
    ZuiFileOut* f = build(makeGen(GenParams())->getOut(), "fit", "64", "48", list.c_str());
    ZuiNode::popRoot();
    MessageCapture m;
    ASSERT_EQ(doc->initialize(1), 0);
    EXPECT_STREQ(f->getImageName()->asString().text(), "/listed.yuv")
        << f->getImageName()->asExpr().text();
    EXPECT_EQ(m.text(), "");
}

// A saved script holding the graph loads back into the same graph; so does the saved
// statement of a video-tape output carrying the file-output flag.
TEST_F(VtrFileOutTest, SavedGraphsReload) {
    load(doc, "G = KitGen(\"64\", \"48\", \"1\", \"15\");\n"
              "V = VTRFileOut(G, \"25 FPS\", \"00:00:00:00\", \"00:00:00:00\", \"00:00:00:00\", "
              "\"1\", \"crop\", \"default\", \"/lists/reel.txt\", \"720\", \"576\");\n");
    ZuiIPlug* out = outOf(doc, "V");
    ASSERT_NE(out, nullptr);
    const std::string saved = save(doc);
    expectReloads(saved, {"V"}, {out->getCacheId()});

    ZuiScript* other = new ZuiScript;
    load(other, "G = KitGen(\"64\", \"48\", \"1\", \"15\");\n"
                "T = VTROut(G, \"25 FPS\", \"00:00:00:00\", \"00:00:00:00\", \"00:00:00:00\", "
                "\"1\", \"crop\", \"default\");\n");
    ZuiVtrOut* tape = dynamic_cast<ZuiVtrOut*>(outOf(other, "T")->getOwner());
    ASSERT_NE(tape, nullptr);
    tape->setFileOutput(true);
    tape->frameListFileName()->set("/lists/reel.txt");
    tape->outBufferWidth()->set(720);
    tape->outBufferHeight()->set(576);
    const std::string flagged = save(other);
    delete other;
    ZuiScript* again = new ZuiScript;
    load(again, flagged);
    ZuiFileOut* f = fileOut(outOf(again, "T"));
    ASSERT_NE(f, nullptr) << flagged;
    EXPECT_STREQ(f->getImageName()->asExpr().text(),
                 ": zufxGetDBFileName(\"/lists/reel.txt\",time)");
    EXPECT_EQ(conformOf(f)->className(), ZuiName("Window"));
    ASSERT_EQ(f->getControls().getCount(), 2u);
    EXPECT_STREQ(f->getControls()[0]->asString().text(), "PAL 720x576");
    EXPECT_EQ(f->getOut()->getCacheId(), out->getCacheId());
    delete again;
}

} // namespace
