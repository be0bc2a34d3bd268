// FileIn: the creator and node naming, the saved statement, the frame-range plugs that mirror
// an embedded range, reading native files written here with the native stream at the three
// depths (strips forward, backward and outside the image, frames outside the range), errors
// (a missing file, an unknown format) and the retry of the next pass, the proxy size,
// automatic alpha, gzip-compressed files, commands and environment variables in names, and
// the identity's file date.
#include "ILimage.h"
#include "ZuiBytes.h"
#include "TestDir.h"
#include "ZuiDeInterlace.h"
#include "ZuiFile.h"
#include "ZuiFileIn.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiResampler.h"
#include "ZuiResize.h"
#include "ZuiVFileIn.h"
#include "ZuxImageReader.h"
#include "ZuxImageTranslator.h"
#include "capture.h"
#include "fx_kit.h"
#include "input_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Fixture for the FileIn tests: it pins the script-wide settings that change what a node reports.
// Those settings are plugs reached by name through ZuiGlobals, not members, so a value one test
// sets stays visible to the next until something puts it back.
class FileInTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // With this setting on, an absolute name is rewritten to a form starting with "//" when
        // the node is made. Most tests compare names with the plain path in the scratch directory,
        // so it has to be off before a node exists.
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    // Puts both proxy scales back to 1 even when a test stopped at a failed ASSERT.
    // ProxySizeFromTheScriptsScale relies on this and leaves them at 0.5; a leftover scale would
    // resize the images of later tests.
    void TearDown() override {
        ZuiGlobals::ref(ZuiName("script.xProxyScale"), ZuiPlug::FloatType, 1)->set(1.0f);
        ZuiGlobals::ref(ZuiName("script.yProxyScale"), ZuiPlug::FloatType, 1)->set(1.0f);
        FxTest::TearDown();
    }
    // Calls the script function with its four arguments as text, the leading 4 being their count.
    // Automatic alpha is off by default so that the active channels a test reads are the file's
    // own. The result is null when the creator returns no plug or the plug's owner is not a
    // ZuiFileIn.
    ZuiFileIn* fileIn(const std::string& name, const char* format = "Auto",
                      const char* autoAlpha = "0") {
        ZuiPlug* out = FileIn(4, name.c_str(), format, autoAlpha, "0");
        return out ? dynamic_cast<ZuiFileIn*>(out->getOwner()) : nullptr;
    }
};

// The name comes from the file's base name up to its first dot. Directory and extension play no
// part, so two plates from different directories and a plate.tif collide and get the suffixes _1
// and _2.
TEST_F(FileInTest, CreatorNamesTheNodeAfterTheFile) {
    ZuiFileIn* a = fileIn("/shots/a/plate.#.cin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getParent(), top);
    EXPECT_EQ(a->getName(), ZuiName("plate"));
    EXPECT_EQ(a->className(), ZuiName("FileIn"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("FileIn")), ZuiName("ZuiIInput"));
    EXPECT_EQ(fileIn("/shots/b/plate.#.cin")->getName(), ZuiName("plate_1"));
    EXPECT_EQ(fileIn("plate.tif")->getName(), ZuiName("plate_2"));
    // None of these names leaves anything usable as a node name: a colon form, a base name of
    // dashes alone, and an empty string.
    for (const char* kept : {":1", "/tmp/---.iff", ""}) {
        ZuiFileIn* n = fileIn(kept);
        // Only a default name, the class name and a number.
        EXPECT_EQ(std::string(n->getName(1).text()).rfind("FileIn", 0), 0u) << kept;
    }
    // The inner chain and the stand-ins' plugs.
    EXPECT_EQ(a->getOutput(), a->getPublicOut());
    // Follows the inner chain from its end: FOut feeds the deinterlacer, the deinterlacer feeds
    // the resize, and the resize takes its size from the node's xRes and yRes.
    ZuiResize* r = a->getResize();
    EXPECT_EQ(r->getParent(), a);
    EXPECT_EQ(r->getXSize()->getInput(), a->getXRes());
    EXPECT_EQ(r->getYSize()->getInput(), a->getYRes());
    EXPECT_EQ(r->getSettings()->quality()->asInt(), 1);
    EXPECT_EQ(r->getResampler()->clipDodPlug()->asInt(), 1);
    ZuiDeInterlace* d = dynamic_cast<ZuiDeInterlace*>(a->getDeInterlace());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getIn()->getInput(), a->getFOut());
    EXPECT_EQ(r->getIn()->getInput(), d->getOut());
    EXPECT_EQ(d->getDeInterlacing()->getInput(), a->getDeInterlacing());
    // The inner plug is connected to the node's, so a value set on the outside must be readable on
    // the inner node without any further call.
    a->getDeInterlacing()->set(1);
    EXPECT_EQ(d->getDeInterlacing()->asInt(), 1);
    EXPECT_FALSE(a->getInMode()->getFlag(ZuiPlug::Hidden));
}

TEST_F(FileInTest, SavedStatementHasTheFourArguments) {
    // The range counts by twos from 1, so 50 is not one of its frames and the last one reached is
    // 49. That is why the saved text below says 1-49x2.
    ZuiFileIn* n = fileIn("img.1-50x2#.iff", "Auto", "1");
    // Pulling the identity makes the node parse the range in its name. Before that the frame plugs
    // still hold their initial values and the name is as typed.
    n->getFOut()->cacheId()->asVoid();
    EXPECT_FALSE(n->getFirstFrame()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(statement(n), "img = FileIn(\"img.1-49x2#.iff\", \"Auto\", 1, 0);\n");
    EXPECT_FALSE(n->getFirstFrame()->getFlag(ZuiPlug::Hidden)) << "public again after saving";
    // A window mode other than the default does not fit into the four arguments, so saving adds an
    // IRetime statement after the FileIn one. It names the node, so it has to come second.
    n->getOutMode()->set("Repeat");
    EXPECT_EQ(statement(n), "img = FileIn(\"img.1-49x2#.iff\", \"Auto\", 1, 0);\n"
                            "IRetime(img, 0, autoInPoint, autoOutPoint, \"Freeze\", \"Repeat\");\n");
}

TEST_F(FileInTest, FramePlugsFollowTheEmbeddedRange) {
    ZuiFileIn* n = fileIn("img.1-50x2#.iff");
    // The plugs are not filled when the node is made: the first frame reads 0 here and 1 once the
    // identity has been pulled on the next line.
    EXPECT_EQ(n->getFirstFrame()->asFloat(), 0.0f) << "until the first identity";
    n->getFOut()->cacheId()->asVoid();
    EXPECT_EQ(n->getFirstFrame()->asFloat(), 1.0f);
    EXPECT_EQ(n->getLastFrame()->asFloat(), 49.0f);
    EXPECT_EQ(n->getIncrement()->asFloat(), 2.0f);
    EXPECT_EQ(n->firstLastLocked(), 0);
    EXPECT_EQ(n->getImageName()->asString(), ZuiName("img.1-49x2#.iff"));
    // 25 frames play as frames 1 to 25 of the node.
    EXPECT_EQ(n->getFOut()->getTimeRange(), ZuiTimeRange(1, 26));
    // Editing a plug rewrites the range inside the name. The typed 40 is kept although counting by
    // twos from 1 stops at 39, unlike the 50 above, which became 49 when the name was parsed.
    n->getLastFrame()->set(40.0f);
    EXPECT_EQ(n->getImageName()->asString(), ZuiName("img.1-40x2#.iff"));
    // The sign of a step is dropped: -2 reads back as 2.
    n->getIncrement()->set(-2.0f);
    EXPECT_EQ(n->getIncrement()->asFloat(), 2.0f);

    // A comma list keeps its text even when evenly spaced: 1,5,9 does not turn into 1-9x4. First
    // and last still report its ends, but the plugs are hidden, as three numbers cannot describe a
    // list in general.
    ZuiFileIn* list = fileIn("img.1,5,9#.iff");
    list->getFOut()->cacheId()->asVoid();
    EXPECT_EQ(list->getFirstFrame()->asFloat(), 1.0f);
    EXPECT_EQ(list->getLastFrame()->asFloat(), 9.0f);
    EXPECT_TRUE(list->getFirstFrame()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(list->getImageName()->asString(), ZuiName("img.1,5,9#.iff"));

    // Without an embedded range there is nothing for the frame plugs to edit, so they are locked,
    // hidden and read as infinite.
    ZuiFileIn* none = fileIn("img.#.iff");
    none->getFOut()->cacheId()->asVoid();
    EXPECT_TRUE(none->getFirstFrame()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(none->firstLastLocked(), 1);
    EXPECT_EQ(none->getFirstFrame()->asFloat(), ZuiTimeRange::infiniteStart);
    EXPECT_EQ(none->getLastFrame()->asFloat(), ZuiTimeRange::infiniteEnd);
    // Setting a locked plug makes it visible, but the value does not take: it still reads as the
    // infinite start.
    none->getFirstFrame()->set(5.0f);
    EXPECT_FALSE(none->getFirstFrame()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(none->getFirstFrame()->asFloat(), ZuiTimeRange::infiniteStart);
    // A name that becomes a simple range edits the plugs again.
    none->getImageName()->set("img.3-7#.iff");
    // Unlike the first parse, no identity is pulled here: reading the plugs after the name change
    // is enough to get 3 and 7.
    EXPECT_EQ(none->firstLastLocked(), 0);
    EXPECT_EQ(none->getFirstFrame()->asFloat(), 3.0f);
    EXPECT_EQ(none->getLastFrame()->asFloat(), 7.0f);
}

template <class T> class FileInDepth : public FileInTest {};
TYPED_TEST_SUITE(FileInDepth, AllDepths);

TYPED_TEST(FileInDepth, NativeFilesReadBackPixelForPixel) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    // The files are numbered with four digits because a single # in the name stands for four:
    // frame 2 resolves to plate.0002.iff.
    for (int f = 1; f <= 2; f++)
        writeImage(this->dir / ("plate.000" + std::to_string(f) + ".iff"), 40, 30, bytes,
                   ILimage::C_COLOR | ILimage::C_ALPHA);
    MessageCapture m;
    ZuiFileIn* n = this->fileIn(this->dir / "plate.#.iff");
    ZuiIPlug* out = n->getPublicOut();
    Puller pull(out);
    pull.begin(ZuiIRect(0, 0, 40, 30), 15, 2, 3);
    EXPECT_EQ(out->getWidth(), 40);
    EXPECT_EQ(out->getHeight(), 30);
    EXPECT_EQ(out->getBytes(), bytes);
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 40, 30));
    EXPECT_EQ(n->getCurImageName()->asString(), ZuiName((this->dir / "plate.0002.iff").c_str()));
    ASSERT_TRUE(pull.pullAll(7));
    EXPECT_TRUE((pixelsMatch<T>(pull, 15, fileValue)));
    EXPECT_TRUE(pull.sparesUntouched());
    // An earlier strip after a later one reads the file again from its start.
    pull.begin(ZuiIRect(0, 0, 40, 30), 15, 2, 3);
    // The order matters: 16 skips rows that were not read yet, 0 goes back, 8 continues where the
    // last strip ended, and 24 jumps over rows 16 to 23. Together the four strips cover all 30
    // rows, so the whole image can be compared afterwards. A strip that was made returns the
    // request itself.
    ASSERT_EQ(pull.pull(16, 8), &pull.req);
    ASSERT_EQ(pull.pull(0, 8), &pull.req);
    ASSERT_EQ(pull.pull(8, 8), &pull.req);
    ASSERT_EQ(pull.pull(24, 6), &pull.req);
    EXPECT_TRUE((pixelsMatch<T>(pull, 15, fileValue)));
    // Regions narrower and wider than the image, with rows beyond it: background outside.
    for (const ZuiIRect& region : {ZuiIRect(5, -2, 25, 33), ZuiIRect(-3, 4, 44, 20)}) {
        // Both files hold the same pixels, so frame 1 can be checked with the same function. The
        // first region has 2 rows below the image and 3 above it; the second has 3 columns to the
        // left and 4 to the right.
        pull.begin(region, 15, 1, 2);
        ASSERT_TRUE(pull.pullAll(9));
        EXPECT_TRUE((pixelsMatch<T>(pull, 15, [](int x, int y, int c) {
            return y < 0 || y >= 30 || x < 0 || x >= 40 ? 0.0 : fileValue(x, y, c);
        })));
        EXPECT_TRUE(pull.sparesUntouched());
    }
    EXPECT_EQ(m.text(), "");
}

TYPED_TEST(FileInDepth, AutoAlphaCompletesFilesWithoutAlpha) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    // Channel bits follow the pixel order: 1 alpha, 2 blue, 4 green, 8 red. Colour alone is 14 and
    // becomes 15 with the added alpha. A file with neither flag has one channel, delivered as
    // green, so it gives 4 + 1 = 5. A file with its own alpha stays at 15.
    struct Case {
        unsigned flags;
        int active;
    } cases[] = {{ILimage::C_COLOR, 15}, {0, 5}, {ILimage::C_COLOR | ILimage::C_ALPHA, 15}};
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = this->dir / ("a" + std::to_string(i++) + ".iff");
        writeImage(path, 16, 8, bytes, c.flags);
        ZuiFileIn* n = this->fileIn(path, "Auto", "1");
        Puller pull(n->getPublicOut());
        pull.begin(ZuiIRect(0, 0, 16, 8), 15, 1);
        EXPECT_EQ(n->getPublicOut()->getActive(), c.active) << c.flags;
        ASSERT_TRUE(pull.pullAll());
        const bool fileAlpha = c.flags & ILimage::C_ALPHA;
        // Mask 1 compares alpha alone. It must be the file's own where there is one and fully
        // opaque where it was added, so automatic alpha may not overwrite existing values.
        EXPECT_TRUE((pixelsMatch<T>(pull, 1, [&](int x, int y, int ch) {
            return fileAlpha ? fileValue(x, y, ch) : 1.0;
        })));
        // Without autoAlpha an RGB file has no alpha.
        if (c.flags == ILimage::C_COLOR) {
            // The change has to reach the active channels at once, with no new pass begun: 15
            // drops back to 14.
            n->getAutoAlpha()->set(0);
            EXPECT_EQ(n->getPublicOut()->getActive(), 14);
        }
    }
}

// Each frame of a sequence is read with its own file's header, whether the frame before it
// was larger or smaller, deeper or with other channels.
TEST_F(FileInTest, FramesOfASequenceKeepTheirOwnSizeDepthAndChannels) {
    // The three frames differ in size, depth and channels at the same time, so a value left over
    // from the previous frame shows up in at least one of the checks.
    struct Frame {
        int width, height, bytes;
        unsigned flags;
        int active;
    } frames[] = {{40, 30, 2, ILimage::C_COLOR | ILimage::C_ALPHA, 15},
                  {7, 1, 1, ILimage::C_COLOR, 14},
                  {13, 5, 4, ILimage::C_COLOR | ILimage::C_ALPHA, 15}};
    for (int f = 0; f < 3; f++)
        writeImage(dir / ("m.000" + std::to_string(f + 1) + ".iff"), frames[f].width,
                   frames[f].height, frames[f].bytes, frames[f].flags);
    MessageCapture m;
    ZuiFileIn* n = fileIn(dir / "m.#.iff");
    ZuiIPlug* out = n->getPublicOut();
    Puller pull(out);
    // This order makes five of the six possible changes between two different frames, going to
    // larger and to smaller images and to deeper and shallower ones.
    for (int f : {1, 2, 3, 2, 1, 3}) {
        const Frame& want = frames[f - 1];
        pull.begin(ZuiIRect(0, 0, want.width, want.height), 15, float(f));
        EXPECT_EQ(out->getWidth(), want.width) << "frame " << f;
        EXPECT_EQ(out->getHeight(), want.height) << "frame " << f;
        EXPECT_EQ(out->getBytes(), want.bytes) << "frame " << f;
        EXPECT_EQ(out->getActive(), want.active) << "frame " << f;
        ASSERT_TRUE(pull.pullAll(2)) << "frame " << f;
        // The depth changes from frame to frame, so the pixel type is chosen at run time. The
        // outer EXPECT fails if no type exists for the depth, in which case the inner comparison
        // would not have run.
        EXPECT_TRUE(zuiWithChannel(want.bytes, [&](auto tag) {
            typedef decltype(tag) T;
            EXPECT_TRUE((pixelsMatch<T>(pull, want.active, fileValue))) << "frame " << f;
        }));
    }
    EXPECT_EQ(m.text(), "");
}

TEST_F(FileInTest, FramesOutsideTheRangeAreBackground) {
    for (int f = 1; f <= 3; f++)
        writeImage(dir / ("s.000" + std::to_string(f) + ".iff"), 8, 4, 1, ILimage::C_COLOR);
    ZuiFileIn* n = fileIn(dir / "s.1-3#.iff");
    ZuiIPlug* out = n->getPublicOut();
    // Moves the end of the node's window to 10, so that frame 5 below lies inside the window but
    // past the three files.
    n->getEndFrame()->set(10.0f);
    Puller pull(out);
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 3);
    EXPECT_EQ(out->getActive(), 14);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 14, fileValue));
    // Frame 5 of the node lies past the three frames: the window's Freeze mode holds frame 3.
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 5);
    EXPECT_EQ(n->getLocalTime()->asFloat(), 3.0f);
    // Asked directly for frame 4, the reader gives an empty frame of the last file's size.
    n->getFOut()->time()->set(4.0f);
    // Freeze would hold the local time at 3, so the test overwrites it to make the node look for a
    // fourth frame.
    n->getLocalTime()->set(4.0f);
    EXPECT_EQ(n->getFOut()->getActive(), 0);
    EXPECT_EQ(n->getFOut()->getWidth(), 8);
    // The text "s.0003.iff" is 10 characters long, so finding it at length - 10 means the name
    // ends with it: the node still names the last file it read. The identity below differs from
    // that frame's by having -1 in the place of the file date.
    EXPECT_EQ(std::string(n->getFileName().text()).find("s.0003.iff"), n->getFileName().length() - 10);
    EXPECT_EQ(n->getFOut()->getCacheId().expand(),
              ZuiName::sprintf("FileIn(\"%s\",\"Auto\",0,/*-1 0 */)", n->getFileName().text()));
}

TEST_F(FileInTest, MissingFileIsAnErrorRetriedAtTheNextPass) {
    const std::string path = dir / "late.iff";
    ZuiFileIn* n = fileIn(path);
    ZuiIPlug* out = n->getPublicOut();
    Puller pull(out);
    MessageCapture m;
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    // With no header to read, the node falls back to 720 by 486 with no active channels. The pull
    // still succeeds and gives zeros, so a missing plate does not stop a render.
    EXPECT_EQ(out->getWidth(), 720);
    EXPECT_EQ(out->getHeight(), 486);
    EXPECT_EQ(out->getActive(), 0);
    EXPECT_EQ(m.text().rfind("error: " + path + ": ", 0), 0u) << m.text();
    EXPECT_NE(m.text().find("No such file"), std::string::npos) << m.text();
    EXPECT_TRUE(n->getImageName()->hasError());
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 15, [](int, int, int) { return 0.0; }));
    // The file arrives; the next render pass reads it.
    writeImage(path, 8, 4, 1, ILimage::C_COLOR | ILimage::C_ALPHA);
    // These three calls stand for the start of a render, the check of file dates and the end of
    // the render. The failure is remembered between passes, so the new file is looked for once
    // they have run and a new request begins.
    n->bgnExec();
    ZuiFileIn::checkFileDate(nullptr);
    n->endExec();
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_EQ(out->getWidth(), 8);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 15, fileValue));
}

TEST_F(FileInTest, UnknownFormatIsReportedAndTheFileStillRead) {
    const std::string path = dir / "f.iff";
    writeImage(path, 8, 4, 2, ILimage::C_COLOR | ILimage::C_ALPHA);
    MessageCapture m;
    // The format is wrong but the file is good. The node reports the error on its name plug and
    // then falls back to finding the format itself, so the 16-bit pixels still arrive.
    ZuiFileIn* n = fileIn(path, "nosuch");
    Puller pull(n->getPublicOut());
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_NE(m.text().find("error: unknown format: nosuch\n"), std::string::npos) << m.text();
    EXPECT_TRUE(n->getImageName()->hasError());
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint16_t>(pull, 15, fileValue));
}

TEST_F(FileInTest, ProxySizeFromTheScriptsScale) {
    writeImage(dir / "big.iff", 2048, 1556, 1, ILimage::C_COLOR);
    ZuiFileIn* n = fileIn(dir / "big.iff");
    // The scales are set after the node was made, so the size must follow them live: 2048 * 0.5 =
    // 1024 and 1556 * 0.5 = 778. The resize gets the same width through its connection to xRes.
    ZuiGlobals::ref(ZuiName("script.xProxyScale"), ZuiPlug::FloatType, 1)->set(0.5f);
    ZuiGlobals::ref(ZuiName("script.yProxyScale"), ZuiPlug::FloatType, 1)->set(0.5f);
    EXPECT_EQ(n->getXRes()->asFloat(), 1024.0f);
    EXPECT_EQ(n->getYRes()->asFloat(), 778.0f);
    EXPECT_EQ(n->getResize()->getXSize()->asFloat(), 1024.0f);
}

// The proxy resize makes the image at the scaled size: with a box kernel, halving gives the
// mean of each 2 x 2 block of the file's pixels.
TEST_F(FileInTest, ProxyScaleGivesTheScaledImage) {
    writeImage(dir / "small.iff", 16, 8, 2, ILimage::C_COLOR | ILimage::C_ALPHA);
    ZuiPlug* xScale = ZuiGlobals::ref(ZuiName("script.xProxyScale"), ZuiPlug::FloatType, 1);
    ZuiPlug* yScale = ZuiGlobals::ref(ZuiName("script.yProxyScale"), ZuiPlug::FloatType, 1);
    ZuiPlug* filter = ZuiGlobals::ref(ZuiName("script.proxyFilter"), ZuiPlug::StringType, 1);
    // The previous values are saved because these plugs outlive the test. TearDown resets the two
    // scales but not the filter, so the filter has to be restored here.
    const float xWas = xScale->asFloat(), yWas = yScale->asFloat();
    const ZuiName filterWas = filter->asString();
    xScale->set(0.5f);
    yScale->set(0.5f);
    filter->set(ZuiName("box"));
    ZuiFileIn* n = fileIn(dir / "small.iff");
    Puller pull(n->getPublicOut());
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_EQ(n->getPublicOut()->getWidth(), 8);
    EXPECT_EQ(n->getPublicOut()->getHeight(), 4);
    ASSERT_TRUE(pull.pullAll(3));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            for (int c = 0; c < 4; c++) {
                // Output pixel (x, y) covers file columns 2x and 2x + 1 and rows 2y and 2y + 1.
                // For pixel (1, 0) in alpha these are 14, 21, 27 and 34 over 255, a mean of 24 /
                // 255. The tolerance of half a 16-bit step allows for rounding only.
                double sum = 0;
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 2; i++)
                        sum += unitValue<uint16_t>(fileValue(2 * x + i, 2 * y + j, c));
                EXPECT_NEAR(pull.at<uint16_t>(x, y, c), sum / 4, 0.5) << x << "," << y << " " << c;
            }
    xScale->set(xWas);
    yScale->set(yWas);
    filter->set(filterWas);
}

TEST_F(FileInTest, GzipFilesAndCommandsAreRead) {
    const std::string path = dir / "z.iff";
    writeImage(path, 8, 4, 1, ILimage::C_COLOR | ILimage::C_ALPHA);
    // The -k option keeps the uncompressed file, which the cat command in the second case still
    // needs.
    ASSERT_EQ(std::system(("gzip -k " + path).c_str()), 0);
    MessageCapture m;
    // The first name is recognised as compressed and unpacked while reading; the second starts
    // with a bar, so the rest is run as a command and its output is read as the image.
    for (const std::string& name : {path + ".gz", "|cat " + path}) {
        ZuiFileIn* n = fileIn(name);
        Puller pull(n->getPublicOut());
        pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
        EXPECT_EQ(n->getPublicOut()->getWidth(), 8) << name;
        ASSERT_TRUE(pull.pullAll()) << name;
        EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 15, fileValue)) << name;
    }
    EXPECT_EQ(m.text(), "");
}

TEST_F(FileInTest, VariablesExpandButNeverMakeACommand) {
    const std::string path = dir / "v.iff";
    writeImage(path, 8, 4, 1, ILimage::C_COLOR);
    // Environment variables belong to the whole process, so both are removed again at the end of
    // the test.
    setenv("ZU_TEST_PLATES", dir.path().c_str(), 1);
    ZuiFileIn* n = fileIn("$ZU_TEST_PLATES/v.iff");
    EXPECT_EQ(n->getName(), ZuiName("v"));
    Puller pull(n->getPublicOut());
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_EQ(n->getCurImageName()->asString(), ZuiName(path.c_str()));
    EXPECT_EQ(n->getPublicOut()->getWidth(), 8);

    const std::string marker = dir / "marker";
    // The value looks like a command, but the bar comes from the variable and not from the typed
    // name. It must be taken as a file name that does not exist, which gives an error and an empty
    // image.
    setenv("ZU_TEST_EVIL", ("|touch " + marker).c_str(), 1);
    MessageCapture m;
    ZuiFileIn* evil = fileIn("${ZU_TEST_EVIL}");
    Puller pull2(evil->getPublicOut());
    pull2.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_EQ(evil->getPublicOut()->getActive(), 0);
    // This check has to come after the active channels were asked for, since that makes the node
    // try to read. The marker file would exist if the text had been run.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "no command ran";
    EXPECT_NE(m.text().find("error: "), std::string::npos);
    unsetenv("ZU_TEST_PLATES");
    unsetenv("ZU_TEST_EVIL");
}

TEST_F(FileInTest, IdentityFollowsTheFileDate) {
    const std::string path = dir / "d.iff";
    writeImage(path, 8, 4, 1, ILimage::C_COLOR);
    // The two entries are the access and the modification time. Fixed seconds are used so that the
    // date can be predicted inside the identity text.
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    ZuiFileIn* n = fileIn(path);
    // No Puller drives this node, so the test enables FOut itself; a disabled node answers without
    // looking at its file.
    n->getFOut()->enable()->set(1);
    const ZuiName first = n->getFOut()->getCacheId().expand();
    EXPECT_STREQ(first.text(),
                 ZuiName::sprintf("FileIn(\"%s\",\"Auto\",0,/*1000000 1 */)", n->getFileName().text()).text());
    const ZuiName before = n->getPublicOut()->getCacheId();
    times[0].tv_sec = times[1].tv_sec = 2000000;
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    // The file on disk has changed already, but the identity is held, so images keyed by it stay
    // usable within a pass. checkFileDate is what makes the node look at the date again.
    EXPECT_EQ(n->getPublicOut()->getCacheId(), before) << "until the date is checked";
    ZuiFileIn::checkFileDate(nullptr);
    EXPECT_NE(n->getPublicOut()->getCacheId(), before);
    EXPECT_EQ(
        n->getFOut()->getCacheId().expand(),
        ZuiName::sprintf("FileIn(\"%s\",\"Auto\",0,/*2000000 1 */)", n->getFileName().text()));
}

TEST_F(FileInTest, DisabledNodeReportsNothing) {
    MessageCapture m;
    // The missing file and the unknown format would each be an error on an enabled node, so
    // silence here shows that being disabled suppresses both.
    ZuiFileIn* n = fileIn(dir / "nothing.iff", "nosuch");
    n->getFOut()->enable()->set(0);
    EXPECT_EQ(n->getFOut()->getWidth(), 720);
    EXPECT_EQ(n->getFOut()->getActive(), 0);
    EXPECT_EQ(m.text(), "");
    EXPECT_FALSE(n->getImageName()->hasError());
}

} // namespace

namespace {

TEST_F(FileInTest, VFileInLeavesWithEightBits) {
    const std::string path = dir / "deep.iff";
    writeImage(path, 12, 6, 2, ILimage::C_COLOR | ILimage::C_ALPHA);
    ZuiPlug* o = VFileIn(4, path.c_str(), "Auto", "0", "0");
    ZuiVFileIn* v = dynamic_cast<ZuiVFileIn*>(o->getOwner());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->className(), ZuiName("VFileIn"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("VFileIn")), ZuiName("FileIn"));
    // Unlike FileIn, the node is named after its second argument and not after the file, so a
    // second node with "Auto" becomes Auto_1. An unusable name such as ":1" gives the default one,
    // built from the class name.
    EXPECT_EQ(v->getName(), ZuiName("Auto"));
    EXPECT_EQ(dynamic_cast<ZuiVFileIn*>(VFileIn(4, "clip.#.yuv", "Auto", "0", "0")->getOwner())
                  ->getName(),
              ZuiName("Auto_1"));
    ZuiNode* unnamed = VFileIn(4, "clip.#.yuv", ":1", "0", "0")->getOwner();
    EXPECT_EQ(std::string(unnamed->getName(1).text()).rfind("VFileIn", 0), 0u);
    // The depth converter comes after the proxy resize.
    EXPECT_EQ(v->getBytesNode()->getParent(), v);
    EXPECT_EQ(v->getBytesNode()->getIn()->getInput(), v->getResize()->getOut());
    EXPECT_EQ(v->getBytesNode()->getOutBytes()->asInt(), 1);

    ZuiIPlug* out = v->getPublicOut();
    Puller pull(out);
    pull.begin(ZuiIRect(0, 0, 12, 6), 15, 1);
    EXPECT_EQ(out->getBytes(), 1);
    // The file's depth is kept up to FOut; the reduction to one byte happens at the end of the
    // chain. The test values are multiples of 1/255, so going from 16 to 8 bits loses nothing and
    // can be compared exactly.
    EXPECT_EQ(v->getFOut()->getBytes(), 2);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 15, fileValue));
    EXPECT_EQ(v->getFOut()->getCacheId().expand().text()[0], 'V') << "VFileIn(...)";

    // The same file through FileIn keeps its depth.
    EXPECT_EQ(fileIn(path)->getPublicOut()->getBytes(), 2);
}

} // namespace

namespace {

TEST_F(FileInTest, StillPicturesAreKeptInTheProxyCache) {
    writeImage(dir / "still.iff", 8, 4, 1, ILimage::C_COLOR);
    writeImage(dir / "seq.0001.iff", 8, 4, 1, ILimage::C_COLOR);
    ZuiFileIn* still = fileIn(dir / "still.iff");
    ZuiFileIn* seq = fileIn(dir / "seq.#.iff");
    seq->getSettings()->cacheMode()->set(1);
    for (ZuiFileIn* n : {still, seq}) {
        n->getPublicOut()->time()->set(1.0f);
        // The dependency on the local time and the cache flag are set while this plug is
        // evaluated, so both nodes must be asked once before the checks.
        n->getCurImageName()->asVoid();
    }
    EXPECT_EQ(still->getResize()->getCache()->forceFanOut, 1);
    EXPECT_EQ(seq->getResize()->getCache()->forceFanOut, 0);
    // A sequence needs a new name for each frame, so its name follows the local time. A still
    // picture has no such link, so moving to another frame does not disturb its name.
    EXPECT_TRUE(seq->getCurImageName()->hasDependency(seq->getLocalTime(), 0));
    EXPECT_FALSE(still->getCurImageName()->hasDependency(still->getLocalTime(), 0));
    // The sequence's name loses its frame number: a still picture from then on.
    seq->getImageName()->set((dir / "seq.0001.iff").c_str());
    // Evaluating again is what drops the old dependency on the local time; changing the name alone
    // would leave the checks below looking at the previous state.
    seq->getCurImageName()->asVoid();
    EXPECT_FALSE(seq->getCurImageName()->hasDependency(seq->getLocalTime(), 0));
    EXPECT_EQ(seq->getResize()->getCache()->forceFanOut, 1);
}

} // namespace

namespace {

// A reader that makes a 6 x 3 RGB image of one grey level, its parameter.
class GreyReader : public ZuxImageReader {
public:
    GreyReader() {
        level = addPlug(ZuiName("level"), ZuiPlug::FloatType, ZuiPlug::Input);
        level->set(0.4f);
        // The base links the file name to the identity; a reader has to add its own parameters.
        // The link from the identity to oBuf on the next line then makes a change of level ask for
        // new pixels.
        m_out->cacheId()->addDependency(level);
        m_out->oBuf()->addDependency(m_out->cacheId());
    }
    // Sets the plug first and calls the base last: the base fills in the empty-image answers for
    // plugs that are still invalid, so it leaves the values set here alone.
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->cacheId()) {
            // The level is part of the identity along with the file name. Without it, two images
            // of different grey would share one identity and a cache could serve the wrong one.
            p->set(makeIdentity("GreyReader(%s,%g)", m_imageName->asString().text(), level->asFloat()));
        } else if (p == o->width()) {
            p->set(6);
        } else if (p == o->height()) {
            p->set(3);
        } else if (p == o->bytes()) {
            p->set(1);
        } else if (p == o->active()) {
            p->set(14);
        } else if (p == o->dod()) {
            // The plug carries a pointer, so the rectangle has to live in a member that outlasts
            // this call, not in a local variable.
            m_dod = ZuiIRect(0, 0, 6, 3);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            const float v = level->asFloat();
            // Without a request there is nothing to fill, and the null pointer is passed on as the
            // answer. The mask is cut to 14 because this reader has no alpha, so the caller's
            // alpha is not touched.
            if (b) b->fill(o->getRoiWidth(), 1, ZuiBPixel(0, v, v, v), o->getMask() & 14);
            p->set(static_cast<void*>(b));
        }
        return ZuxImageReader::eval(p);
    }
    ZuiName className() const override { return ZuiName("GreyReader"); }
    ZuiPlug* level;
};

// Supplies GreyReader for files ending in .grey. Creating an object of this class is all the test
// does to make it known to FileIn, so the object has to exist before the node looks for a format.
class GreyTranslator : public ZuxImageTranslator {
public:
    ZuiName getName() const override { return ZuiName("Grey"); }
    ZuiName getReadableFormats() const override { return ZuiName("Grey{grey}"); }
    // Gives a new reader at each call, which the node takes over as its child. The count lets the
    // test see whether a reader was reused; it is mutable because this method is const.
    ZuxImageReader* createReader() const override {
        made++;
        return new GreyReader;
    }
    mutable int made = 0;
};

TEST_F(FileInTest, TranslatorReadersAnswerForTheirFiles) {
    GreyTranslator grey;
    writeImage(dir / "native.iff", 8, 4, 1, ILimage::C_COLOR);
    // No .grey file is written, as GreyReader never opens one: its answers depend on the name and
    // the level alone.
    ZuiFileIn* n = fileIn(dir / "shot.#.grey", "Auto", "1");
    ZuiIPlug* out = n->getPublicOut();
    Puller pull(out);
    pull.begin(ZuiIRect(0, 0, 6, 3), 15, 3);
    ASSERT_NE(n->getReader(), nullptr);
    EXPECT_EQ(grey.made, 1);
    EXPECT_EQ(n->getReader()->getParent(), n);
    EXPECT_EQ(n->getReader()->getImageName()->asString(),
              ZuiName((dir / "shot.0003.grey").c_str()));
    EXPECT_EQ(out->getWidth(), 6);
    EXPECT_EQ(out->getActive(), 15) << "automatic alpha";
    ASSERT_TRUE(pull.pullAll());
    // The expected grey goes through the same rounding to 8 bits as the image: 0.4 * 255 = 102,
    // compared as 102 / 255. Alpha is 1 because the node added it, the reader having none.
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 15, [](int, int, int c) {
        return c == 0 ? 1.0 : double(unitValue<uint8_t>(0.4)) / 255;
    }));
    const char* format = static_cast<const char*>(out->getBData()->get(ZuiBData::formatName));
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format, "Grey");
    EXPECT_NE(std::string(n->getFOut()->getCacheId().expand().text()).find("GreyReader("),
              std::string::npos);
    // The reader's parameter is a control of the node.
    ZuiPlug* control = n->getPlug(ZuiName("level"));
    // The plug is looked up on the FileIn node, not on the reader. Changing it must travel through
    // the reader's level to the reader's identity and from there to the node's output.
    ASSERT_NE(control, nullptr);
    const ZuiName before = out->getCacheId();
    control->set(0.8f);
    EXPECT_NE(out->getCacheId(), before);
    // Another frame keeps the reader; a native file drops it and its controls.
    pull.begin(ZuiIRect(0, 0, 6, 3), 15, 4);
    EXPECT_EQ(n->getReader()->getImageName()->asString(),
              ZuiName((dir / "shot.0004.grey").c_str()));
    // Going to another frame only feeds a new file name to the existing reader. Making a new one
    // for each frame would throw away the level set above.
    EXPECT_EQ(grey.made, 1);
    n->getImageName()->set((dir / "native.iff").c_str());
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 1);
    EXPECT_EQ(n->getReader(), nullptr);
    EXPECT_EQ(n->getPlug(ZuiName("level")), nullptr);
    EXPECT_EQ(out->getWidth(), 8);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pixelsMatch<uint8_t>(pull, 14, fileValue));
    // Chosen by name.
    n->getFileFormat()->set("grey");
    pull.begin(ZuiIRect(0, 0, 6, 3), 15, 1);
    // The name still ends in .iff, which led to native reading a moment ago, so the reader found
    // here is due to the format plug alone.
    EXPECT_NE(n->getReader(), nullptr);
    EXPECT_EQ(out->getWidth(), 6);
}

} // namespace

namespace {

TEST_F(FileInTest, AbsoluteNamesTakeTheirNetworkForm) {
    ZuiPlug* unc = ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1);
    // The rewriting happens when a node is made, so the setting has to be on before the first node
    // and off again before the last one. SetUp clears it anyway for the next test.
    unc->set(1);
    const std::string path = dir / "n.iff";
    ZuiFileIn* n = fileIn(path);
    EXPECT_EQ(std::string(n->getImageName()->asString().text()).rfind("//", 0), 0u)
        << n->getImageName()->asString().text();
    // Its local form is the file again.
    n->getPublicOut()->time()->set(1.0f);
    // The network form is what the node stores and shows; the name used for reading is turned back
    // into the local path, so the file can be found.
    EXPECT_EQ(n->getCurImageName()->asString(), ZuiName(path.c_str()));
    // A name with a variable, a relative name: as typed.
    for (const char* typed : {"$HOME/n.iff", "rel/n.iff"})
        EXPECT_EQ(fileIn(typed)->getImageName()->asString(), ZuiName(typed)) << typed;
    unc->set(0);
    ZuiFileIn* plain = fileIn(path);
    EXPECT_EQ(plain->getImageName()->asString(), ZuiName(path.c_str()));
}

} // namespace
