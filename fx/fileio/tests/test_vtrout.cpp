// VTROut: frames rendered into a client's frame buffer as the deck control renders them (the
// encoding of known rows, the line order, every depth and worker count giving the bytes the
// YUV writer puts in a file), the conform branches and the viewer's setting they follow, the
// identity that follows the encoding, the record range kept in step, the saved statement,
// and a render without a buffer or with a strip larger than the buffer.
#include "TestDir.h"
#include "ZuiClassName.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiResampler.h"
#include "ZuiSelect.h"
#include "ZuiVtrOut.h"
#include "script_kit.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace {

class VtrOutTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        renderDefaults();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
        conformSetting()->set(0);
        // The nodes made in C++ belong to the document, whose render pass pulls them.
        ZuiNode::pushRoot(doc);
    }
    void TearDown() override {
        ZuiNode::popRoot();
        conformSetting()->set(0);
        ScriptFxTest::TearDown();
    }
    static ZuiPlug* conformSetting() {
        return ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1);
    }
    static ZuiVtrOut* owner(ZuiPlug* out) { return dynamic_cast<ZuiVtrOut*>(out->getOwner()); }

    // A tape output of the image with the conform mode and encoding given.
    ZuiVtrOut* tapeOut(ZuiPlug* image, const char* conform = "fit", const char* encode = "1") {
        return owner(VTROut(9, image, "25 FPS", "00:00:04:00", "not read", "00:00:02:00", encode,
                            conform, "default"));
    }
    // A generator of a width x height image at a depth whose every pixel has the 8-bit
    // levels red, green, blue (alpha 255), in the depth's units.
    TestGen* flat(int width, int height, int bytes, int r, int g, int b) {
        const double scale = bytes == 1 ? 1 : bytes == 2 ? 257 : 1 / 255.0;
        GenParams p;
        p.width = width;
        p.height = height;
        p.bytes = bytes;
        p.dod = ZuiIRect(0, 0, width, height);
        p.pixels = {255 * scale, b * scale, g * scale, r * scale, 0};
        return makeGen(p);
    }
    // Renders frame 1 into a buffer of width x height as the deck control does: rendering
    // and the render switch on for one execution of the script. The buffer has a guard of 64
    // bytes past its end, which stays 0xEE.
    std::vector<uint8_t> render(ZuiVtrOut* v, int width, int height, float frame = 1) {
        std::vector<uint8_t> b(size_t(width) * size_t(height) * 2 + 64, 0xEE);
        v->rendering()->set(1);
        v->getSettings()->render()->set(1);
        v->outBuffer()->set(static_cast<void*>(b.data()));
        v->outBufferWidth()->set(width);
        v->outBufferHeight()->set(height);
        EXPECT_EQ(doc->execute(frame), 0);
        v->getSettings()->render()->set(0);
        v->rendering()->set(0);
        for (size_t i = b.size() - 64; i < b.size(); i++)
            if (b[i] != 0xEE) {
                ADD_FAILURE() << "written past the buffer at " << i;
                break;
            }
        b.resize(b.size() - 64);
        return b;
    }
    // The four bytes of pixel pair k of line y of a buffer `width` pixels wide.
    static std::vector<int> pair(const std::vector<uint8_t>& b, int width, int y, int k) {
        const uint8_t* p = b.data() + size_t(y) * size_t(width) * 2 + size_t(k) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(VtrOutTest, CreatorPlugsAndPassThrough) {
    TestGen* g = flat(8, 4, 1, 10, 20, 30);
    ZuiVtrOut* v = tapeOut(g->getOut(), "crop", "0");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->className(), ZuiName("VTROut"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("VTROut")), ZuiName("ZuiIOutput"));
    EXPECT_EQ(v->getParent(), doc);
    EXPECT_EQ(v->getInFrame(), 100);
    EXPECT_EQ(v->getDuration(), 50);
    EXPECT_EQ(v->getOutFrame(), 150);
    EXPECT_STREQ(v->getOutTimecode()->asString().text(), "00:00:06:00");
    EXPECT_STREQ(v->getDurationText()->asString().text(), "2:00");
    EXPECT_EQ(v->getTimecodeModeRecord().fps, 25);
    EXPECT_EQ(v->yuvEncode()->asInt(), 0);
    EXPECT_STREQ(v->conformMode()->asString().text(), "crop");
    EXPECT_STREQ(v->conformKernel()->asString().text(), "default");
    EXPECT_EQ(v->getLockDuration()->asInt(), 1);
    EXPECT_EQ(v->getOurBytes()->asInt(), 1);
    EXPECT_EQ(v->getSettings()->render()->asInt(), 0);
    // Out is the input, unchanged.
    EXPECT_EQ(v->getOut()->getCacheId(), g->getOut()->getCacheId());
    Puller p(v->getOut());
    p.begin(ZuiIRect(0, 0, 8, 4));
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint8_t>(3, 2, 3), 10);
    EXPECT_EQ(p.at<uint8_t>(3, 2, 1), 30);
    // With the render switch off nothing is written.
    std::vector<uint8_t> b(64, 0xEE);
    v->outBuffer()->set(static_cast<void*>(b.data()));
    v->outBufferWidth()->set(8);
    v->outBufferHeight()->set(4);
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(b, std::vector<uint8_t>(64, 0xEE));
    // The address is kept whole.
    void* high = reinterpret_cast<void*>(uintptr_t(0x7f0123456788ull));
    v->outBuffer()->set(high);
    EXPECT_EQ(v->outBuffer()->asPtr(), high);
}

// Known rows: black, white at 720 and 1920 pixels (where the carried remainders lift the luma
// of pixel 1820), pure red (the first pair without a left neighbour), and verbatim samples,
// each pair's chroma averaged.
TEST_F(VtrOutTest, KnownRowsEncode) {
    const struct {
        const char* what;
        int width, r, g, b;
        const char* encode;
        std::vector<std::vector<int>> pairs; // the first pairs of the line
    } cases[] = {
        {"black", 720, 0, 0, 0, "1", {{128, 16, 128, 16}, {128, 16, 128, 16}}},
        {"white", 720, 255, 255, 255, "1", {{128, 235, 128, 235}, {128, 235, 128, 235}}},
        {"red", 720, 255, 0, 0, "1", {{99, 81, 211, 81}, {90, 82, 240, 81}, {91, 82, 240, 81}}},
        {"verbatim", 8, 200, 60, 90, "0", {{60, 200, 90, 200}, {60, 200, 90, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiVtrOut* v = tapeOut(flat(c.width, 2, 1, c.r, c.g, c.b)->getOut(), "fit", c.encode);
        const std::vector<uint8_t> b = render(v, c.width, 2);
        for (int y = 0; y < 2; y++)
            for (size_t k = 0; k < c.pairs.size(); k++) EXPECT_EQ(pair(b, c.width, y, int(k)), c.pairs[k]);
        if (c.r == 255 && c.g == 255) {
            for (int k = 0; k < c.width / 2; k++) ASSERT_EQ(pair(b, c.width, 1, k), c.pairs[0]) << k;
        }
    }
    // A verbatim pair of unlike pixels: Y of each, the chroma averaged (rounded down).
    GenParams p;
    p.width = 2;
    p.height = 1;
    p.dod = ZuiIRect(0, 0, 2, 1);
    p.pixels = {255, 31, 100, 70, 0, 255, 40, 51, 80, 0};
    ZuiVtrOut* v = tapeOut(makeGen(p)->getOut(), "fit", "0");
    EXPECT_EQ(pair(render(v, 2, 1), 2, 0, 0), (std::vector<int>{75, 70, 35, 80}));

    ZuiVtrOut* hd = tapeOut(flat(1920, 1, 1, 255, 255, 255)->getOut());
    const std::vector<uint8_t> b = render(hd, 1920, 1);
    EXPECT_EQ(b[1819 * 2 + 1], 235);
    EXPECT_EQ(b[1820 * 2 + 1], 236);
}

// The buffer's first line is the image's top row: the strip of rows 0 to 7 of a 486-line
// frame fills lines 485 down to 478. An odd width leaves its last pixel out; lines stay two
// bytes a pixel apart.
TEST_F(VtrOutTest, LinesFromTheTopAndOddWidths) {
    GenParams p;
    p.width = 4;
    p.height = 486;
    p.dod = ZuiIRect(0, 0, 4, 8); // rows 0-7 white on a black background
    p.pixels = {255, 255, 255, 255, 0};
    ZuiVtrOut* v = tapeOut(makeGen(p)->getOut());
    const std::vector<uint8_t> b = render(v, 4, 486);
    for (int line = 0; line < 486; line++) {
        const int y = line >= 478 ? 235 : 16;
        ASSERT_EQ(pair(b, 4, line, 1), (std::vector<int>{128, y, 128, y})) << line;
    }

    // Width 5: two pairs a line, the fifth pixel's two bytes left as they were.
    ZuiVtrOut* odd = tapeOut(flat(5, 3, 1, 200, 60, 90)->getOut(), "fit", "0");
    const std::vector<uint8_t> o = render(odd, 5, 3);
    for (int line = 0; line < 3; line++) {
        EXPECT_EQ(pair(o, 5, line, 1), (std::vector<int>{60, 200, 90, 200})) << line;
        EXPECT_EQ(o[size_t(line) * 10 + 8], 0xEE) << line;
        EXPECT_EQ(o[size_t(line) * 10 + 9], 0xEE) << line;
    }
}

// A 720x486 frame of varied pixels fills the buffer with the bytes the YUV writer puts in its
// file for the same image, whatever the input's depth (the same levels as v, v * 257 and
// v / 255) and the number of workers, in both encodings.
TEST_F(VtrOutTest, SameBytesAsTheYuvFileAtEveryDepthAndWorkerCount) {
    ZuiThread::setForkGrain(1);
    // 41 values: the five channels of each pixel shift along the list from pixel to pixel.
    std::vector<double> levels;
    for (int i = 0; i < 41; i++) levels.push_back((i * 97 + 13) % 256);
    for (const char* encode : {"1", "0"}) {
        SCOPED_TRACE(encode);
        GenParams p;
        p.width = 720;
        p.height = 486;
        p.dod = ZuiIRect(0, 0, 720, 486);
        p.pixels = levels;
        TestGen* g = makeGen(p);
        const std::string file = tmp / (std::string("frame") + encode + ".yuv");
        ZuiIPlug* writer = FileOut(5, g->getOut(), file.c_str(), "Yuv", "NTSC 720x486", encode);
        ASSERT_NE(writer, nullptr);
        static_cast<ZuiFx*>(writer->getOwner())->getSettings()->render()->set(1);
        ASSERT_EQ(doc->execute(1), 0);
        const std::string written = readFile(file);
        ASSERT_EQ(written.size(), size_t(720 * 486 * 2));
        delete writer->getOwner();
        delete g;
        for (int bytes : {1, 2, 4})
            for (int workers : {1, 8}) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, " << workers << " workers");
                ZuiThread::setMaxThread(workers);
                const double scale = bytes == 1 ? 1 : bytes == 2 ? 257 : 1 / 255.0;
                p.bytes = bytes;
                p.pixels.clear();
                for (double l : levels) p.pixels.push_back(l * scale);
                TestGen* at = makeGen(p);
                ZuiVtrOut* v = tapeOut(at->getOut(), "fit", encode);
                const std::vector<uint8_t> b = render(v, 720, 486);
                EXPECT_TRUE(std::equal(b.begin(), b.end(),
                                       reinterpret_cast<const uint8_t*>(written.data())));
                delete v;
                delete at;
            }
        ZuiThread::setMaxThread(1);
    }
}

// "fit", "crop" and "resize", exactly, choose Select's branches 1 to 3; any other text
// follows the viewer's setting as it changes: 0 or less Fit, 1 the crop, 2 or more Resize.
TEST_F(VtrOutTest, ConformBranches) {
    const struct {
        const char* mode;
        int setting, branch; // Select's input from 1
    } cases[] = {
        {"fit", 2, 1},      {"crop", 0, 2},    {"resize", 0, 3},  {"Fit", 1, 2},
        {"default", -1, 1}, {"default", 0, 1}, {"default", 1, 2}, {"default", 2, 3},
        {"default", 5, 3},  {"RESIZE", 0, 1},  {"", 2, 3},
    };
    TestGen* g = flat(6, 2, 1, 10, 20, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.setting);
        conformSetting()->set(c.setting);
        ZuiVtrOut* v = tapeOut(g->getOut(), c.mode);
        const int exact = std::string(c.mode) == "fit" ? 0 : std::string(c.mode) == "crop" ? 1
                          : std::string(c.mode) == "resize" ? 2 : 3;
        EXPECT_EQ(v->getConformModeInt()->asInt(), exact);
        render(v, 6, 2);
        EXPECT_EQ(v->getSelect()->getCurrent() + 1, c.branch);
        delete v;
    }
    // The setting is followed live.
    conformSetting()->set(0);
    ZuiVtrOut* v = tapeOut(g->getOut(), "default");
    v->getSelect()->choose();
    EXPECT_EQ(v->getSelect()->getCurrent(), 0);
    conformSetting()->set(2);
    v->getSelect()->choose();
    EXPECT_EQ(v->getSelect()->getCurrent(), 2);
    v->conformMode()->set("crop");
    v->getSelect()->choose();
    EXPECT_EQ(v->getSelect()->getCurrent(), 1);
}

// The crop branch centres an image smaller than the frame (50 columns on the left of one 100
// narrower, one row below one 2 rows lower than 6) and keeps the left part of a wider one.
// Verbatim encoding shows each pixel's red as its Y; the generators' red is its column + 1.
TEST_F(VtrOutTest, CropCentresSmallerImagesAndKeepsTheLeftOfWiderOnes) {
    auto columns = [&](int width, int height) {
        GenParams p;
        p.width = width;
        p.height = height;
        p.dod = ZuiIRect(0, 0, width, height);
        for (int x = 0; x < width; x++) p.pixels.insert(p.pixels.end(), {255, 0, 0, double(x + 1), 0});
        return makeGen(p)->getOut();
    };
    for (const char* mode : {"crop", "default"}) {
        SCOPED_TRACE(mode);
        conformSetting()->set(1);
        ZuiVtrOut* narrow = tapeOut(columns(40, 4), mode, "0");
        const std::vector<uint8_t> b = render(narrow, 140, 6);
        for (int line = 0; line < 6; line++)
            for (int x = 0; x < 140; x++) {
                const bool image = line >= 1 && line < 5 && x >= 50 && x < 90;
                ASSERT_EQ(b[size_t(line) * 280 + size_t(x) * 2 + 1], image ? x - 49 : 0)
                    << line << "," << x;
            }
        ZuiVtrOut* wide = tapeOut(columns(240, 6), mode, "0");
        const std::vector<uint8_t> w = render(wide, 140, 6);
        for (int x = 0; x < 140; x++) ASSERT_EQ(w[size_t(x) * 2 + 1], x + 1) << x;
        delete narrow;
        delete wide;
    }
}

// The secondary output's identity names the encoding, so a frame rendered again after
// yuvEncode changed is encoded afresh, never served from what the other encoding delivered.
TEST_F(VtrOutTest, IdentityFollowsTheEncoding) {
    TestGen* g = flat(4, 2, 1, 200, 60, 90);
    ZuiVtrOut* v = tapeOut(g->getOut());
    // Interactive use first: the frame passes through and nothing is written.
    ASSERT_EQ(doc->execute(1), 0);
    const std::vector<uint8_t> encoded = render(v, 4, 2);
    EXPECT_EQ(v->getPOut()->getCacheId(),
              ZuiName::sprintf("VTROut(%s, 1)", v->getSecondaryInput()->getCacheId().text()).compress());
    EXPECT_EQ(render(v, 4, 2), encoded);
    const ZuiName id = v->getPOut()->getCacheId();
    v->yuvEncode()->set(0);
    EXPECT_NE(v->getPOut()->getCacheId(), id);
    EXPECT_EQ(v->getPOut()->getCacheId(),
              ZuiName::sprintf("VTROut(%s, 0)", v->getSecondaryInput()->getCacheId().text()).compress());
    const std::vector<uint8_t> verbatim = render(v, 4, 2);
    EXPECT_EQ(pair(verbatim, 4, 0, 0), (std::vector<int>{60, 200, 90, 200}));
    EXPECT_NE(encoded, verbatim);
    v->yuvEncode()->set(1);
    EXPECT_EQ(render(v, 4, 2), encoded);
    // Only red, green and blue are asked for, over the whole frame.
    EXPECT_EQ(v->getPOut()->getMask(), 14);
    EXPECT_EQ(v->getPOut()->getRoi(), ZuiIRect(0, 0, 4, 2));
}

// Whichever text or frame number of the record range is edited, the others follow.
TEST_F(VtrOutTest, RecordRangeKeptInStep) {
    const struct {
        const char* what;
        std::function<void(ZuiVtrOut*)> edit;
        int in, duration;
        const char *inTc, *outTc, *dur;
    } cases[] = {
        {"in frame", [](ZuiVtrOut* v) { v->inTime()->set(110); }, 110, 50, "00:00:04:10",
         "00:00:06:10", "2:00"},
        {"in frame, unlocked",
         [](ZuiVtrOut* v) {
             v->getLockDuration()->set(0);
             v->inTime()->set(110);
         },
         110, 40, "00:00:04:10", "00:00:06:00", "1:15"},
        {"length", [](ZuiVtrOut* v) { v->duration()->set(60); }, 100, 60, "00:00:04:00",
         "00:00:06:10", "2:10"},
        {"out timecode, locked", [](ZuiVtrOut* v) { v->getOutTimecode()->set("00:00:07:00"); },
         125, 50, "00:00:05:00", "00:00:07:00", "2:00"},
        {"out timecode, unlocked",
         [](ZuiVtrOut* v) {
             v->getLockDuration()->set(0);
             v->getOutTimecode()->set("00:00:07:00");
         },
         100, 75, "00:00:04:00", "00:00:07:00", "3:00"},
        {"in timecode", [](ZuiVtrOut* v) { v->getInTimecode()->set("00:00:03:00"); }, 75, 50,
         "00:00:03:00", "00:00:05:00", "2:00"},
        {"duration", [](ZuiVtrOut* v) { v->getDurationText()->set("1:05"); }, 100, 30,
         "00:00:04:00", "00:00:05:05", "1:05"},
        {"mode", [](ZuiVtrOut* v) { v->timecodeModeString()->set("24 FPS"); }, 100, 50,
         "00:00:04:04", "00:00:06:06", "2:02"},
        {"invalid in", [](ZuiVtrOut* v) { v->getInTimecode()->set("4 seconds"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
        {"invalid out", [](ZuiVtrOut* v) { v->getOutTimecode()->set("a:b"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
        {"invalid duration", [](ZuiVtrOut* v) { v->getDurationText()->set("long"); }, 100, 50,
         "00:00:04:00", "00:00:06:00", "2:00"},
    };
    TestGen* g = flat(2, 2, 1, 0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture m;
        ZuiVtrOut* v = tapeOut(g->getOut());
        c.edit(v);
        EXPECT_EQ(v->getInFrame(), c.in);
        EXPECT_EQ(v->getDuration(), c.duration);
        EXPECT_EQ(v->getOutFrame(), c.in + c.duration);
        EXPECT_STREQ(v->getInTimecode()->asString().text(), c.inTc);
        EXPECT_STREQ(v->getOutTimecode()->asString().text(), c.outTc);
        EXPECT_STREQ(v->getDurationText()->asString().text(), c.dur);
        EXPECT_EQ(m.text(), "");
        delete v;
    }
}

// A render without a frame buffer is reported once and writes nothing; a strip wider and
// taller than the buffer writes only the buffer's rows and columns.
TEST_F(VtrOutTest, NoBufferAndStripsLargerThanTheBuffer) {
    ZuiVtrOut* v = tapeOut(flat(8, 6, 1, 255, 255, 255)->getOut());
    {
        MessageCapture m;
        v->getSettings()->render()->set(1);
        v->outBufferWidth()->set(8);
        v->outBufferHeight()->set(6);
        v->outBuffer()->set(static_cast<void*>(nullptr));
        EXPECT_EQ(doc->execute(1), 0);
        EXPECT_EQ(m.text(), std::string("error: ") + v->getFullName().text() + ": no frame buffer\n");
        v->getSettings()->render()->set(0);
    }
    // The final resampler made larger than the buffer: the guard past it stays.
    v->getFinal()->getOutWidth()->set(12);
    v->getFinal()->getOutHeight()->set(9);
    const std::vector<uint8_t> b = render(v, 8, 6);
    EXPECT_EQ(pair(b, 8, 0, 0), (std::vector<int>{128, 235, 128, 235}));
    EXPECT_EQ(pair(b, 8, 5, 3), (std::vector<int>{128, 235, 128, 235}));
}

// A call of seven arguments sets the conform mode and leaves the kernel's default; texts past
// the eighth are not read.
TEST_F(VtrOutTest, ArgumentCounts) {
    TestGen* g = flat(2, 2, 1, 0, 0, 0);
    ZuiVtrOut* seven =
        owner(VTROut(7, g->getOut(), "25 FPS", "00:00:01:00", "x", "00:00:01:00", "0", "crop"));
    EXPECT_STREQ(seven->conformMode()->asString().text(), "crop");
    EXPECT_STREQ(seven->conformKernel()->asString().text(), "default");
    EXPECT_EQ(seven->yuvEncode()->asInt(), 0);
    ZuiVtrOut* six = owner(VTROut(6, g->getOut(), "25 FPS", nullptr, nullptr, nullptr, "0"));
    EXPECT_STREQ(six->conformMode()->asString().text(), "default");
    EXPECT_EQ(six->getInFrame(), 0);
    ZuiVtrOut* ten = owner(VTROut(10, g->getOut(), "25 FPS", "00:00:01:00", "x", "00:00:01:00",
                                  "1", "resize", "gaussian", "more"));
    EXPECT_STREQ(ten->conformKernel()->asString().text(), "gaussian");
    EXPECT_EQ(ten->getSettingTexts().getCount(), 0u);
}

// The saved statement is a VTROut call in the argument order, without lockDuration; with the
// file-output flag a VTRFileOut call followed by the frame list, width and height.
TEST_F(VtrOutTest, SavedStatement) {
    load(doc, "G = KitGen(\"4\", \"2\", \"1\", \"15\");\n"
              "V = VTROut(G, \"25 FPS\", \"00:00:04:00\", \"00:00:06:00\", \"00:00:02:00\", "
              "\"0\", \"crop\", \"gaussian\");\n");
    ZuiIPlug* out = outOf(doc, "V");
    ASSERT_NE(out, nullptr);
    ZuiVtrOut* v = owner(out);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("V=VTROut(G,\"25FPS\",\"00:00:04:00\",\"00:00:06:00\","
                                   "\"2:00\",0,\"crop\",\"gaussian\");"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("lockDuration"), std::string::npos);
    EXPECT_FALSE(v->getLockDuration()->getFlag(ZuiPlug::Hidden));
    expectReloads(saved, {"V"}, {out->getCacheId()});

    v->setFileOutput(true);
    v->frameListFileName()->set("/lists/reel1.txt");
    v->outBufferWidth()->set(720);
    v->outBufferHeight()->set(486);
    EXPECT_EQ(v->className(), ZuiName("VTRFileOut"));
    const std::string file = save(doc);
    EXPECT_NE(squeezed(file).find("V=VTRFileOut(G,\"25FPS\",\"00:00:04:00\",\"00:00:06:00\","
                                  "\"2:00\",0,\"crop\",\"gaussian\",\"/lists/reel1.txt\",720,486);"),
              std::string::npos)
        << file;
    EXPECT_TRUE(v->frameListFileName()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(v->outBufferWidth()->getFlag(ZuiPlug::Hidden));
}

// A client or a viewer may read the node's identities before the first render pass (which
// computes the output's switch while nothing has set it): the frames rendered after still
// fill the buffer, and a file output still writes its file.
TEST_F(VtrOutTest, IdentitiesReadBeforeTheFirstPass) {
    for (int which : {0, 1}) {
        SCOPED_TRACE(which == 0 ? "secondary identity" : "output identity");
        ZuiVtrOut* v = tapeOut(flat(8, 2, 1, 0, 0, 0)->getOut());
        if (which == 0) {
            EXPECT_NE(v->getPOut()->getCacheId(), ZuiName::nullName);
        } else {
            EXPECT_NE(v->getOut()->getCacheId(), ZuiName::nullName);
        }
        for (float frame : {1.0f, 2.0f}) {
            EXPECT_EQ(pair(render(v, 8, 2, frame), 8, 1, 3), (std::vector<int>{128, 16, 128, 16}))
                << frame;
        }
        delete v;
    }
    const std::string file = tmp / "first.yuv";
    ZuiIPlug* writer =
        FileOut(5, flat(8, 2, 1, 0, 0, 0)->getOut(), file.c_str(), "Yuv", "NTSC 720x486", "1");
    ASSERT_NE(writer, nullptr);
    static_cast<ZuiFx*>(writer->getOwner())->getSettings()->render()->set(1);
    EXPECT_NE(writer->getCacheId(), ZuiName::nullName);
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(readFile(file).size(), size_t(720 * 486 * 2));
}

} // namespace
