// The file output node on its native road: the frame's pixels at every depth, the rows each
// strip writes, the data window, the channel flags, the header-only image of a frame no
// strip reached, commands that read one stream for a whole sequence, write failures and
// interrupted frames, the node's name and the names in use.
#include "ZuiFileOut.h"

#include "ZuiFile.h"
#include "ZuxImageTranslator.h"
#include "ZuxImageWriter.h"

#include "ILimage.h"
#include "TestDir.h"
#include "capture.h"
#include "fileout_kit.h"
#include "fx_kit.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// What a written image holds: its header and, for colour images, its rows in the internal
// layout at the depth it was written with.
struct Written {
    int width = 0, height = 0, bytes = 0;
    unsigned flags = 0;
    int dod[4] = {-1, -1, -1, -1};
    std::string name;
    std::vector<unsigned char> rows;
};

::testing::AssertionResult readImage(ILimage& r, Written& out) {
    if (r.get(ILimage::K_SIZE, &out.width, &out.height) != 0)
        return ::testing::AssertionFailure() << "no size: " << r.strerror();
    r.get(ILimage::K_BYTES, &out.bytes);
    r.get(ILimage::K_CHANNELS, &out.flags);
    r.get(ILimage::K_DOD, out.dod);
    uint32_t size = 0;
    void* data = nullptr;
    if (r.get(ILimage::K_FIELD, 0x4E414D01u, &size, &data) == 0 && size > 0)
        out.name = static_cast<const char*>(data);
    if (out.flags & ILimage::C_NOCOLOR && !(out.flags & ILimage::C_ALPHA))
        return ::testing::AssertionSuccess();
    const size_t row = size_t(out.width) * 4 * size_t(out.bytes);
    out.rows.assign(row * size_t(out.height), 0);
    for (int y = 0; y < out.height; y++)
        if (r.getline(out.rows.data() + row * size_t(y), nullptr, nullptr) != 0)
            return ::testing::AssertionFailure() << "row " << y << ": " << r.strerror();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readImageFile(const std::string& path, Written& out) {
    ILimage r(path.c_str(), "r");
    if (!r.isopen()) return ::testing::AssertionFailure() << path << ": " << r.strerror();
    return readImage(r, out);
}

template <class T> T pixel(const Written& w, int x, int y, int c) {
    T v;
    std::memcpy(&v, w.rows.data() + (size_t(y) * size_t(w.width) * 4 + size_t(x) * 4 + size_t(c)) * sizeof(T),
                sizeof(T));
    return v;
}

class FileOutTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        addBytesFunction(compiler);
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }

    // A generator into a file output writing `name`, switched on as a batch render does.
    ZuiFileOut* output(const GenParams& g, const std::string& name) {
        gen = makeGen(g);
        ZuiFileOut* f = make<ZuiFileOut>();
        f->getImageName()->set(name.c_str());
        f->getIn()->connect(gen->getOut());
        f->getSettings()->render()->set(1);
        return f;
    }

    // One frame as the render loop renders it: the whole image in strips, then endExec.
    bool render(ZuiFileOut* f, int stripHeight, float frame = 1) {
        Puller p(f->getOut());
        p.begin(ZuiIRect(0, 0, f->getOut()->getWidth(), f->getOut()->getHeight()), 15, frame);
        const bool ok = p.pullAll(stripHeight);
        f->endExec();
        return ok;
    }

    TestDir dir;
    TestGen* gen = nullptr;
};

template <class T> class FileOutDepths : public FileOutTest {};
TYPED_TEST_SUITE(FileOutDepths, AllDepths);

} // namespace

TYPED_TEST(FileOutDepths, TheFileHoldsTheFramesPixels) {
    typedef TypeParam T;
    GenParams g;
    g.width = 37;
    g.height = 29;
    g.bytes = int(sizeof(T));
    g.seed = 3;
    g.dod = ZuiIRect(0, 0, 37, 29);
    const std::string name = this->dir / "out.iff";
    ZuiFileOut* f = this->output(g, name);
    for (int strip : {5, 1, 29}) {
        ASSERT_TRUE(this->render(f, strip)) << strip;
        Written w;
        ASSERT_TRUE(readImageFile(name, w));
        EXPECT_EQ(w.width, 37);
        EXPECT_EQ(w.height, 29);
        EXPECT_EQ(w.bytes, g.bytes);
        EXPECT_EQ(w.flags, unsigned(ILimage::C_COLOR | ILimage::C_ALPHA));
        EXPECT_EQ(w.name, name);
        for (int y = 0; y < 29; y++)
            for (int x = 0; x < 37; x++)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(pixel<T>(w, x, y, c), unitValue<T>(genValue(g, x, y, c)))
                        << "strips of " << strip << " at " << x << "," << y << " channel " << c;
        // Nothing but the file in the directory: the temporary is gone.
        EXPECT_EQ(count(readFile(name), "FOR4"), 2u);
    }
}

TEST_F(FileOutTest, StripsWriteAtLeastEightRowsInOrder) {
    GenParams g;
    g.width = 16;
    g.height = 100;
    g.dod = ZuiIRect(0, 0, 16, 100);
    ZuiFileOut* f = output(g, dir / "rows.iff");
    Puller p(f->getOut());
    p.begin(ZuiIRect(0, 0, 16, 100));
    ASSERT_NE(p.pull(0, 4), nullptr);
    EXPECT_EQ(f->getRowsWritten(), 8);
    ASSERT_NE(p.pull(4, 4), nullptr);
    EXPECT_EQ(f->getRowsWritten(), 12);
    ASSERT_NE(p.pull(0, 2), nullptr); // written already: nothing more
    EXPECT_EQ(f->getRowsWritten(), 12);
    // A request reaching the top of the region finishes the image.
    ASSERT_NE(p.pull(98, 2), nullptr);
    EXPECT_EQ(f->getRowsWritten(), 100);
    f->endExec();
    Written w;
    ASSERT_TRUE(readImageFile(dir / "rows.iff", w));
    for (int y : {0, 7, 8, 11, 12, 50, 99})
        EXPECT_EQ(pixel<uint8_t>(w, 3, y, 2), unitValue<uint8_t>(genValue(g, 3, y, 2))) << y;
}

TEST_F(FileOutTest, DataWindowAndChannelFlags) {
    struct Case {
        int active;
        ZuiIRect dod;
        ZuiBPixel bg;
        const char* name;
        unsigned flags;
        int window[4];
    } cases[] = {
        {15, ZuiIRect(10, 20, 50, 60), ZuiBPixel(), "a.iff", 3, {10, 20, 40, 40}},
        {15, ZuiIRect(-5, -5, 200, 300), ZuiBPixel(), "b.iff", 3, {0, 0, 100, 100}},
        {15, ZuiIRect(10, 20, 50, 60), ZuiBPixel(0, 0, 0.5f, 0), "c.iff", 3, {0, 0, 100, 100}},
        {1, ZuiIRect(0, 0, 100, 100), ZuiBPixel(), "alpha.iff", 0x12, {0, 0, 100, 100}},
        {5, ZuiIRect(0, 0, 100, 100), ZuiBPixel(), "grey.iff", 2, {0, 0, 100, 100}},
        {4, ZuiIRect(0, 0, 100, 100), ZuiBPixel(), "g.iff", 0, {0, 0, 100, 100}},
        {14, ZuiIRect(0, 0, 100, 100), ZuiBPixel(), "rgb.iff", 1, {0, 0, 100, 100}},
        {31, ZuiIRect(0, 0, 100, 100), ZuiBPixel(), "z.iff", 7, {0, 0, 100, 100}},
        // A background alpha of 1 adds alpha to r, g, b.
        {14, ZuiIRect(0, 0, 100, 100), ZuiBPixel(1, 0, 0, 0), "ba.iff", 3, {0, 0, 100, 100}},
    };
    for (const Case& k : cases) {
        GenParams g;
        g.width = g.height = 100;
        g.active = k.active;
        g.dod = k.dod;
        g.bg = k.bg;
        ZuiFileOut* f = output(g, dir / k.name);
        ASSERT_TRUE(render(f, 32)) << k.name;
        ILimage r((dir / k.name).c_str(), "r");
        ASSERT_TRUE(r.isopen()) << k.name;
        unsigned flags = 0;
        int window[4] = {-1, -1, -1, -1};
        r.get(ILimage::K_CHANNELS, &flags);
        r.get(ILimage::K_DOD, window);
        EXPECT_EQ(flags & 0x17u, k.flags) << k.name;
        for (int i = 0; i < 4; i++) EXPECT_EQ(window[i], k.window[i]) << k.name << " " << i;
    }
    // The filled alpha of "ba.iff" is the background's 1.
    Written w;
    ASSERT_TRUE(readImageFile(dir / "ba.iff", w));
    EXPECT_EQ(pixel<uint8_t>(w, 5, 5, 0), 255);
}

TEST_F(FileOutTest, AFrameNoStripReachedIsAnEmptyImage) {
    GenParams g;
    ZuiFileOut* f = output(g, dir / "empty.iff");
    Puller p(f->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48));
    f->getOut()->getCacheId();
    f->endExec();
    ILimage r((dir / "empty.iff").c_str(), "r");
    ASSERT_TRUE(r.isopen()) << r.strerror();
    int width = 0, height = 0, window[4] = {-1, -1, -1, -1};
    unsigned flags = 0;
    r.get(ILimage::K_SIZE, &width, &height);
    r.get(ILimage::K_CHANNELS, &flags);
    r.get(ILimage::K_DOD, window);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(flags & 0x17u, 0x10u);
    for (int v : window) EXPECT_EQ(v, 0);
    // Switched off, the node writes nothing.
    ZuiFileOut* off = output(g, dir / "off.iff");
    off->getSettings()->render()->set(0);
    ASSERT_TRUE(render(off, 16));
    EXPECT_FALSE(exists(dir / "off.iff"));
}

TEST_F(FileOutTest, ACommandReadsOneStreamForTheSequence) {
    GenParams g;
    g.width = 8;
    g.height = 6;
    g.dod = ZuiIRect(0, 0, 8, 6);
    const std::string target = dir / "s.iff";
    ZuiFileOut* f = output(g, "|cat > '" + target + "'");
    for (int frame = 1; frame <= 3; frame++) {
        gen->seed->set(frame);
        ASSERT_TRUE(render(f, 2, float(frame)));
    }
    f->cleanup(); // the command ends with the node's streams
    const std::string bytes = readFile(target);
    EXPECT_EQ(count(bytes, "CIMG"), 3u);
    ILimage r(target.c_str(), "r");
    ASSERT_TRUE(r.isopen());
    for (int frame = 1; frame <= 3; frame++) {
        if (frame > 1) {
            ASSERT_EQ(r.next(), 0);
        }
        Written w;
        ASSERT_TRUE(readImage(r, w)) << frame;
        int tiles = 0; // every row a tile of its own
        r.get(ILimage::K_TILECOUNT, &tiles);
        EXPECT_EQ(tiles, 6);
        g.seed = frame;
        EXPECT_EQ(pixel<uint8_t>(w, 2, 3, 1), unitValue<uint8_t>(genValue(g, 2, 3, 1)));
        // The title is the name of the node feeding the output.
        EXPECT_EQ(w.name, std::string(gen->getFullName().text()));
    }
}

TEST_F(FileOutTest, ACommandThatStopsReadingIsOneMessage) {
    GenParams g;
    g.width = 512;
    g.height = 512;
    g.dod = ZuiIRect(0, 0, 512, 512);
    ZuiFileOut* f = output(g, "|exit 0");
    MessageCapture messages;
    const int before = ZuiSys::errorCount();
    for (int frame = 1; frame <= 3; frame++) render(f, 16, float(frame));
    f->cleanup();
    EXPECT_EQ(ZuiSys::errorCount() - before, 1) << messages.text();
    EXPECT_EQ(count(messages.text(), "error: |exit 0: "), 1u) << messages.text();
}

TEST_F(FileOutTest, FailedWritesAreErrorsAndLeaveNoTruncatedFile) {
    GenParams g;
    // A directory that does not exist, and a device that is always full.
    for (const std::string& name : {dir / "no/such/dir/out.iff", std::string("/dev/full")}) {
        ZuiFileOut* f = output(g, name);
        MessageCapture messages;
        const int before = ZuiSys::errorCount();
        EXPECT_FALSE(render(f, 16)); // the render stops at the failure
        EXPECT_EQ(ZuiSys::errorCount() - before, 1) << messages.text();
        EXPECT_EQ(messages.text().find("error: " + name + ": "), 0u) << messages.text();
    }
    EXPECT_FALSE(exists(dir / "no"));

    // An interrupted frame leaves the previous file under the name, and no temporary.
    const std::string name = dir / "keep.iff";
    ZuiFileOut* f = output(g, name);
    ASSERT_TRUE(render(f, 16));
    const std::string before = readFile(name);
    gen->seed->set(5);
    {
        Puller p(f->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48));
        ASSERT_NE(p.pull(0, 16), nullptr);
        ZuiNode::setInterrupt();
        f->endExec();
        ZuiNode::clearInterrupt();
    }
    EXPECT_EQ(readFile(name), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.iff"});
    f->cleanup();
}

TEST_F(FileOutTest, NodeNamesAndNamesInUse) {
    MessageCapture messages;
    gen = makeGen(GenParams());
    FileOut(3, gen->getOut(), "/shots/s1/comp.#.tif", "Auto");
    ZuiNode* comp = top->getChild(ZuiName("comp"));
    ASSERT_NE(comp, nullptr);
    EXPECT_STREQ(comp->className().text(), "FileOut");
    FileOut(3, gen->getOut(), "out.#.iff", "Auto");
    FileOut(3, gen->getOut(), "out.#.iff", "Auto");
    EXPECT_NE(top->getChild(ZuiName("out")), nullptr);
    EXPECT_NE(top->getChild(ZuiName("out_1")), nullptr);
    EXPECT_NE(messages.text().find("\"out.#.iff\" is used multiple times"), std::string::npos)
        << messages.text();
    // An expression, or a name without a letter or digit, leaves the default name.
    ZuiIPlug* e = FileOut(3, gen->getOut(), ":\"x.#.iff\"", "Auto");
    ZuiIPlug* d = FileOut(3, gen->getOut(), "/a/.#.iff", "Auto");
    EXPECT_EQ(std::string(e->getOwner()->getName(1).text()).find("FileOut"), 0u);
    EXPECT_EQ(std::string(d->getOwner()->getName(1).text()).find("FileOut"), 0u)
        << d->getOwner()->getName(1).text();
}

TEST_F(FileOutTest, SavedStatementAndPlugs) {
    gen = makeGen(GenParams());
    gen->setName("Gen");
    ZuiIPlug* out = FileOut(4, gen->getOut(), "shot.#.iff", "Auto", "extra");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    EXPECT_EQ(f->getInput(0), f->getIn());
    EXPECT_EQ(f->getInput(1), nullptr); // the inner image plugs are not inputs of the node
    EXPECT_EQ(f->getOutput(), f->getOut());
    EXPECT_EQ(f->getSettingTexts().getCount(), 1u); // waits for a format's controls
    EXPECT_STREQ(ZuiClassName::findParent(ZuiName("FileOut")).text(), "ZuiMonadic");
    EXPECT_EQ(f->getReInterlace()->getParent(), f);
    EXPECT_EQ(f->getCrop()->getParent(), f);
    const std::string path = dir / "saved.txt";
    ZuiFile file;
    ASSERT_EQ(file.open(path.c_str(), "w"), 0);
    ASSERT_EQ(top->save(file, nullptr, 0), 0);
    ASSERT_EQ(file.close(), 0);
    const std::string s = readFile(path);
    EXPECT_NE(s.find("shot = FileOut(Gen, \"shot.#.iff\", \"Auto\");"), std::string::npos) << s;
}

TEST_F(FileOutTest, FrameNamesAndTheirDependenceOnTime) {
    GenParams g;
    g.width = 8;
    g.height = 8;
    g.dod = ZuiIRect(0, 0, 8, 8);
    ZuiFileOut* f = output(g, dir / "seq.#.iff");
    ASSERT_TRUE(render(f, 8, 7));
    EXPECT_TRUE(exists(dir / "seq.0007.iff"));
    EXPECT_STREQ(f->getCurImageName()->asString().text(), (dir / "seq.0007.iff").c_str());
    EXPECT_TRUE(f->getCurImageName()->hasDependency(f->getOut()->time(), 0));
    // Without a placeholder one file is written over at every frame.
    f->getImageName()->set((dir / "still.iff").c_str());
    for (int frame = 1; frame <= 2; frame++) {
        gen->seed->set(frame);
        ASSERT_TRUE(render(f, 8, float(frame)));
        Written w;
        ASSERT_TRUE(readImageFile(dir / "still.iff", w));
        g.seed = frame;
        EXPECT_EQ(pixel<uint8_t>(w, 1, 1, 3), unitValue<uint8_t>(genValue(g, 1, 1, 3)));
    }
    EXPECT_FALSE(f->getCurImageName()->hasDependency(f->getOut()->time(), 0));
    // A command gets no frame number: "#" is the shell's comment there.
    f->getImageName()->set("|cat > /dev/null # frame");
    f->getOut()->time()->set(3.0f);
    EXPECT_STREQ(f->getCurImageName()->asString().text(), "|cat > /dev/null # frame");
    f->cleanup();
}

TEST_F(FileOutTest, TheFirstFieldPassWritesNothing) {
    GenParams g;
    ZuiFileOut* f = output(g, dir / "field.iff");
    ZuiPlug* field = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    field->set(1);
    ASSERT_TRUE(render(f, 16));
    EXPECT_FALSE(exists(dir / "field.iff"));
    field->set(0);
    ASSERT_TRUE(render(f, 16));
    Written w;
    EXPECT_TRUE(readImageFile(dir / "field.iff", w));
}

TEST_F(FileOutTest, AFormatNoTranslatorWritesIsReportedAndUsedAsTheFileType) {
    GenParams g;
    ZuiFileOut* f = output(g, dir / "typed.iff");
    f->getFileFormat()->set("gz");
    MessageCapture messages;
    // One strip for the whole frame: the file is complete before the output answers null.
    EXPECT_FALSE(render(f, 48)); // the output has no image
    EXPECT_NE(messages.text().find("error: unknown format: gz\n"), std::string::npos)
        << messages.text();
    // The file was still written, through the type's filter.
    const std::string bytes = readFile(dir / "typed.iff");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
    Written w;
    EXPECT_TRUE(readImageFile(dir / "typed.iff", w));
    EXPECT_EQ(w.width, 64);
    // In strips the render stops at the first one, and the unfinished file is dropped.
    f->getImageName()->set((dir / "partial.iff").c_str());
    EXPECT_FALSE(render(f, 16));
    EXPECT_FALSE(exists(dir / "partial.iff"));
    // Back to "Auto" (in any case): no message, the image passes again.
    f->getFileFormat()->set("aUtO");
    const size_t before = messages.text().size();
    EXPECT_TRUE(render(f, 16));
    EXPECT_EQ(messages.text().size(), before) << messages.text();
}

// ---------------------------------------------------------------------------------------
// The translator road, with a translator of the test's own.

namespace {

class TestWriter : public ZuxImageWriter {
public:
    TestWriter() {
        quality = addPlug(ZuiName("quality"), ZuiPlug::IntType, ZuiPlug::Input);
        quality->set(50);
        comment = addPlug(ZuiName("comment"), ZuiPlug::StringType, ZuiPlug::Input);
        comment->set(ZuiName());
    }
    ZuiPlug* quality;
    ZuiPlug* comment;
};

class TestTranslator : public ZuxImageTranslator {
public:
    ZuiName getName() const override { return ZuiName("TestFmt"); }
    ZuiName getWritableFormats() const override { return ZuiName("TestFmt{tst}|"); }
    int isWritable(const ZuiName& file) const override {
        const char* dot = std::strrchr(file.text(), '.');
        return dot && std::strcmp(dot, ".tst") == 0;
    }
    ZuxImageWriter* createWriter() const override {
        made++;
        return new TestWriter;
    }
    mutable int made = 0;
};

} // namespace

TEST_F(FileOutTest, TranslatorsWriteThroughAWriterNode) {
    TestTranslator translator;
    MessageCapture messages;
    gen = makeGen(GenParams());
    ZuiIPlug* out = FileOut(5, gen->getOut(), (dir / "a.#.tst").c_str(), "Auto", "7", "hello");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(1);
    out->getCacheId();
    ZuxImageWriter* w = f->getWriter();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(translator.made, 1);
    EXPECT_EQ(w->getParent(), f);
    EXPECT_EQ(w->getIn()->getLogicalInput(), f->getCropIn());
    EXPECT_EQ(f->getNode1Out()->getInput(), w->getOut());
    EXPECT_EQ(w->getImageName()->getInput(), f->getCurImageName());
    EXPECT_EQ(f->getReInterlace()->getPlug("enableReInterlacing")->asInt(), 0);
    // The writer's public parameters are the node's controls, set from the texts in order.
    ASSERT_EQ(f->getControls().getCount(), 2u);
    EXPECT_STREQ(f->getControls()[0]->getName().text(), "quality");
    EXPECT_EQ(static_cast<TestWriter*>(w)->quality->asInt(), 7);
    EXPECT_STREQ(static_cast<TestWriter*>(w)->comment->asString().text(), "hello");
    // The native road writes nothing meanwhile.
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 64, 48));
    p.pullAll(16);
    EXPECT_EQ(f->getRowsWritten(), 0);
    EXPECT_EQ(f->getFileOut()->getMask(), 0);

    // The same translator again keeps its writer; by its format name for another suffix too.
    f->getFileFormat()->set("testfmt");
    f->getImageName()->set((dir / "b.#.iff").c_str());
    out->getCacheId();
    EXPECT_EQ(f->getWriter(), w);
    EXPECT_EQ(translator.made, 1);

    // Back to "Auto" with a suffix no translator claims: the writer and its controls go,
    // quietly, and the native road serves.
    f->getFileFormat()->set("Auto");
    out->getCacheId();
    EXPECT_EQ(f->getWriter(), nullptr);
    EXPECT_EQ(f->getControls().getCount(), 0u);
    EXPECT_EQ(f->getNode1Out()->getLogicalInput(), f->getCropIn());
    EXPECT_EQ(f->getReInterlace()->getPlug("enableReInterlacing")->asInt(), 1);
    // A command gets no translator, whatever its text ends with.
    f->getImageName()->set("|cat > /dev/null; echo x.tst");
    out->getCacheId();
    EXPECT_EQ(f->getWriter(), nullptr);
    EXPECT_EQ(translator.made, 1);
    // A format the native stream writes itself has a translator but no writer: no message.
    f->getFileFormat()->set("IFF");
    out->getCacheId();
    EXPECT_EQ(f->getWriter(), nullptr);
    EXPECT_EQ(messages.text(), "");
    // A format nobody writes is reported.
    f->getFileFormat()->set("Nope");
    out->getCacheId();
    EXPECT_EQ(messages.text(), "error: unknown format: Nope\n");
    EXPECT_TRUE(f->getImageName()->hasError());
    f->cleanup();
}

// A frame whose name is empty writes nothing and reports nothing, on either road; the writer
// of a named format is made at once and stays for the named frames with its controls' values
// (the pending settings go to the first writer only).
TEST_F(FileOutTest, AFrameWithoutANameWritesAndReportsNothing) {
    MessageCapture messages;
    GenParams g;
    gen = makeGen(g);
    ZuiIPlug* out = FileOut(5, gen->getOut(), "", "Yuv", "PAL 720x576", "0");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(1);
    // As the render loop does, the identity first: the road is chosen.
    out->getCacheId();
    ASSERT_TRUE(render(f, 16));
    EXPECT_FALSE(f->getImageName()->hasError());
    // The named format's writer is made already, its controls holding the texts, and passed
    // by.
    ZuxImageWriter* w = f->getWriter();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(f->getControls().getCount(), 2u);
    EXPECT_STREQ(f->getControls()[0]->asString().text(), "PAL 720x576");
    EXPECT_EQ(f->getNode1Out()->getLogicalInput(), f->getCropIn());

    f->getImageName()->set((dir / "a.yuv").c_str());
    out->getCacheId();
    ASSERT_TRUE(render(f, 16)) << messages.text();
    EXPECT_EQ(f->getWriter(), w);
    EXPECT_EQ(readFile(dir / "a.yuv").size(), size_t(720 * 576 * 2));
    for (const std::string& name : {std::string(), std::string(dir / "b.yuv")}) {
        SCOPED_TRACE(name);
        f->getImageName()->set(name.c_str());
        out->getCacheId();
        ASSERT_TRUE(render(f, 16)) << messages.text();
        EXPECT_EQ(f->getWriter(), w);
        ASSERT_EQ(f->getControls().getCount(), 2u);
        EXPECT_STREQ(f->getControls()[0]->asString().text(), "PAL 720x576");
        EXPECT_EQ(f->getControls()[1]->asInt(), 0);
        EXPECT_FALSE(f->getImageName()->hasError());
    }
    EXPECT_EQ(readFile(dir / "b.yuv").size(), size_t(720 * 576 * 2));
    // The frame without a name passed the writer by: the input's image, unchanged.
    f->getImageName()->set("");
    out->getCacheId();
    EXPECT_EQ(f->getNode1Out()->getLogicalInput(), f->getCropIn());

    // The native road alike.
    ZuiFileOut* native = output(g, "");
    ASSERT_TRUE(render(native, 16));
    EXPECT_EQ(native->getRowsWritten(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(messages.text(), "");
    f->cleanup();
}

TEST_F(FileOutTest, InPreviewModeAViewerThatWentAwayEndsTheProgramQuietly) {
    GenParams g;
    g.width = 512;
    g.height = 512;
    g.dod = ZuiIRect(0, 0, 512, 512);
    ZuiFileOut* f = output(g, "|exit 0");
    f->getPreviewMode()->set(1);
    const int code = ZuiSys::errorCount() ? 1 : 0;
    EXPECT_EXIT(
        {
            for (int frame = 1; frame <= 3; frame++) render(f, 16, float(frame));
            std::fprintf(stderr, "still running\n");
            std::exit(77);
        },
        ::testing::ExitedWithCode(code), "^$");
    f->cleanup();
}
