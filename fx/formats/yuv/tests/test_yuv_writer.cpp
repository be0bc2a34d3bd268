// The YUV and PAL writers: frames that read back, the frame size each yuvFormat text
// chooses whatever the input's size, the writers' plugs as FileOut's controls, the
// identity, files that cannot be written, interrupted frames, and frames written as
// ImageMagick's uyvy coder writes them.
#include "FLconverter.h"
#include "FLfile.h"
#include "FLsystem.h"
#include "ILimage.h"
#include "TestDir.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiMemIn.h"
#include "ZuxPalWriter.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvTranslator.h"
#include "ZuxYuvWriter.h"
#include "capture.h"
#include "fileout_kit.h"
#include "fx_kit.h"
#include "yuv_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

using namespace yuv;

namespace {

typedef std::array<int, 3> Rgb;

class YuvWriterTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
        addBytesFunction(compiler);
    }
    template <class W = ZuxYuvWriter>
    W* writer(ZuiIPlug* in, const std::string& path, const char* format = nullptr,
              int encode = 1) {
        W* w = make<W>();
        w->getImageName()->set(path.c_str());
        if (format) w->getYuvFormat()->set(format);
        w->getYuvEncode()->set(encode);
        w->getIn()->connect(in);
        w->getSettings()->render()->set(1);
        return w;
    }
    // A pass as the render loop ends it: the writer gets every row of its frame, in strips.
    void render(ZuiIOutput* w) {
        renderPass(w);
    }
    // An 8-bit image of w × h pixels held in memory, rows from the bottom up, each pixel
    // alpha, blue, green, red.
    ZuiIPlug* memory(std::vector<uint8_t>& pixels, int w, int h) {
        ZuiMemIn* in = make<ZuiMemIn>();
        in->getCMemPtr()->set(static_cast<void*>(pixels.data()));
        in->getWidth()->set(w);
        in->getHeight()->set(h);
        in->getBytes()->set(1);
        in->getActive()->set(14);
        in->getUniqueId()->set(std::to_string(memories++).c_str());
        return in->getOut();
    }
    ZuiIPlug* gen(int w, int h, int active = 14) {
        GenParams g;
        g.width = w, g.height = h, g.active = active;
        g.dod = ZuiIRect(0, 0, w, h);
        return makeGen(g)->getOut();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TestDir dir;
    int memories = 0;
};

} // namespace

// Written verbatim and read verbatim: red exactly, green and blue averaged over each pair.
// Written and read converting: the colours come back within the conversions' rounding, away
// from the edges the chroma filter blurs.
TEST_F(YuvWriterTest, FramesReadBack) {
    const int W = 720, H = 486;
    std::vector<uint8_t> px(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = &px[(size_t(y) * W + size_t(x)) * 4];
            // Blocks of 16 columns and 8 rows, each one colour.
            const int bx = x / 16, by = y / 8;
            p[0] = 255;
            p[1] = uint8_t(20 + (bx * 37 + by * 11) % 200);
            p[2] = uint8_t(20 + (bx * 53 + by * 29) % 200);
            p[3] = uint8_t(20 + (bx * 17 + by * 7) % 200);
        }
    ZuiIPlug* in = memory(px, W, H);
    for (int encode : {0, 1}) {
        const std::string path = dir / "back.yuv";
        MessageCapture messages;
        render(writer(in, path, "NTSC 720x486", encode));
        EXPECT_EQ(messages.text(), "");
        ASSERT_EQ(load(path).size(), 699840u);
        ZuxYuvReader* r = make<ZuxYuvReader>();
        r->getImageName()->set(path.c_str());
        r->getYuvDecode()->set(encode);
        Puller* p = make<Puller>(r->getOut());
        p->begin(ZuiIRect(0, 0, W, H));
        ASSERT_TRUE(p->pullAll());
        int bad = 0, worst = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t* s = &px[(size_t(y) * W + size_t(x)) * 4];
                const uint8_t* t = &px[(size_t(y) * W + size_t(x ^ 1)) * 4];
                Rgb got, want;
                for (int c = 0; c < 3; c++) got[size_t(c)] = p->at<uint8_t>(x, y, 3 - c);
                if (encode == 0) {
                    const uint8_t* left = x & 1 ? t : s;
                    const uint8_t* right = x & 1 ? s : t;
                    want = {s[3], (left[2] + right[2]) >> 1, (left[1] + right[1]) >> 1};
                    if (got != want && bad++ < 3) ADD_FAILURE() << "verbatim (" << x << ", " << y << ")";
                } else if (x % 16 > 1 && x % 16 < 14) {
                    for (int c = 0; c < 3; c++)
                        worst = std::max(worst, std::abs(got[size_t(c)] - s[3 - c]));
                }
            }
        if (encode) {
            EXPECT_LE(worst, 3);
        }
    }
}

// The converter library's YUV Writer codes through the same coder: the frame it makes of a
// 720 × 486 8-bit image is, byte for byte, the one the translator makes of it.
TEST_F(YuvWriterTest, ConverterLibraryWritesTheSameFrame) {
    std::vector<uint8_t> pixels(size_t(720) * 486 * 4);
    for (int y = 0; y < 486; y++)
        for (int x = 0; x < 720; x++) {
            uint8_t* p = pixels.data() + (size_t(y) * 720 + size_t(x)) * 4;
            p[0] = 255, p[1] = uint8_t(x * 3 + y), p[2] = uint8_t(x * 5 + y * 2), p[3] = uint8_t(x + y * 7);
        }
    const std::string translated = dir / "translator.yuv";
    render(writer(memory(pixels, 720, 486), translated, "NTSC"));

    // The same rows, bottom row first, as a native stream of four-channel lines.
    const std::string native = dir / "picture.iff", converted = dir / "converter.yuv";
    {
        ILimage img;
        ASSERT_EQ(img.open(native.c_str(), "w"), 0);
        ASSERT_EQ(img.set(ILimage::K_CHANNELS, unsigned(ILimage::C_COLOR)), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, 720, 486), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 1), 0);
        ASSERT_EQ(img.set(ILimage::K_PACKED, 0), 0);
        ASSERT_EQ(img.set(ILimage::K_ORIENT, 0), 0);
        for (int y = 0; y < 486; y++) {
            ASSERT_EQ(img.putline(pixels.data() + size_t(y) * 720 * 4, nullptr, nullptr), 0);
        }
        ASSERT_EQ(img.close(), 0);
    }
    FLsystem::set_install_location(zuTestBuildPath("image"));
    ASSERT_NE(FLsystem::loaddso("lib/libzuxt.so"), nullptr);
    std::unique_ptr<FLconverter> conv(FLconverter::find("YUV Writer"));
    ASSERT_NE(conv, nullptr);
    FLfile in, out;
    ASSERT_EQ(in.open(native.c_str(), "r", 1), 0);
    ASSERT_EQ(out.open(converted.c_str(), "w", 1), 0);
    EXPECT_EQ(conv->convert(&in, &out), 0);
    EXPECT_EQ(out.close(), 0);
    const Bytes mine = load(converted), theirs = load(translated);
    ASSERT_EQ(mine.size(), 699840u);
    EXPECT_TRUE(mine == theirs);
}

// The frame size each yuvFormat text chooses, whatever the input's size: the frame
// rectangle is asked for, and what lies beyond the input is its background, black.
TEST_F(YuvWriterTest, FormatTextsChooseTheFrame) {
    struct Case {
        const char* text;
        int format;
        size_t size;
    } cases[] = {
        {"PAL 720x576", 2, 829440},   {"pal", 2, 829440},         {"PALETTE", 2, 829440},
        {"Pa", 1, 699840},            {"HDTV 1920x1080", 3, 4147200}, {"hdtv 1920x1080", 1, 699840},
        {"HDTV 1920x1080 ", 1, 699840}, {"", 1, 699840},           {"NTSC 720x486", 1, 699840},
        {"anything", 1, 699840},
    };
    ZuiIPlug* in = gen(64, 48);
    for (const Case& c : cases) {
        EXPECT_EQ(ZuxYuvWriter::formatOf(ZuiName(c.text)), c.format) << c.text;
        const std::string path = dir / "f.yuv";
        ZuxYuvWriter* w = writer(in, path, c.text);
        render(w);
        const Bytes file = load(path);
        ASSERT_EQ(file.size(), c.size) << c.text;
        int fw = 0, fh = 0;
        ZuxYuvWriter::frameSize(c.format, fw, fh);
        EXPECT_EQ(size_t(fw) * size_t(fh) * 2, c.size);
        EXPECT_EQ(w->getSecondaryOutput()->getRoi(), ZuiIRect(0, 0, fw, fh)) << c.text;
        // The top line is beyond the input: black. The bottom line begins with the input.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{128, 16, 128, 16})) << c.text;
        const size_t bottom = file.size() - size_t(fw) * 2;
        EXPECT_NE(Bytes(file.begin() + long(bottom), file.begin() + long(bottom) + 4),
                  (Bytes{128, 16, 128, 16}))
            << c.text;
    }
}

// Inputs of every depth arrive as 8-bit pixels: the same image writes the same frame.
TEST_F(YuvWriterTest, InputsOfEveryDepthWriteTheSameFrame) {
    Bytes first;
    for (int bytes : {1, 2, 4}) {
        GenParams g;
        g.width = 100, g.height = 60, g.bytes = bytes, g.active = 14;
        g.dod = ZuiIRect(0, 0, 100, 60);
        const std::string path = dir / ("d" + std::to_string(bytes) + ".yuv");
        MessageCapture messages;
        render(writer(makeGen(g)->getOut(), path));
        EXPECT_EQ(messages.text(), "");
        const Bytes file = load(path);
        ASSERT_EQ(file.size(), 699840u) << bytes;
        if (first.empty()) first = file;
        EXPECT_TRUE(file == first) << bytes;
    }
}

// A grey input writes its green as red and blue; an image without colour, its background.
TEST_F(YuvWriterTest, ChannelsTheInputLacks) {
    const std::string path = dir / "g.yuv";
    GenParams g;
    g.width = 720, g.height = 486, g.active = 4;
    g.dod = ZuiIRect(0, 0, 720, 486);
    g.pixels = {0, 0, 200, 0, 0};
    render(writer(makeGen(g)->getOut(), path, "NTSC", 0));
    Bytes file = load(path);
    ASSERT_EQ(file.size(), 699840u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{200, 200, 200, 200}));
    g.active = 1;
    g.pixels.clear();
    g.bg = ZuiBPixel(1, 0.2f, 0.4f, 0.6f, 0);
    render(writer(makeGen(g)->getOut(), path, "NTSC", 0));
    file = load(path);
    ASSERT_EQ(file.size(), 699840u);
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{102, 153, 51, 153}));
}

// The default format follows script.videoResolution when a writer is made; the PAL writer
// keeps its format hidden at PAL, also as a copy; FileOut shows the public plugs.
TEST_F(YuvWriterTest, DefaultFormatPalWriterAndFileOutControls) {
    ZuiPlug* resolution = ZuxYuvTranslator::videoResolution();
    const std::string before = resolution->asString().text() ? resolution->asString().text() : "";
    for (const auto& [setting, want] : {std::pair<const char*, const char*>{"PAL", "PAL 720x576"},
                                        {"pal/secam", "PAL 720x576"},
                                        {"NTSC", "NTSC 720x486"},
                                        {"HDTV 1920x1080", "NTSC 720x486"},
                                        {"", "NTSC 720x486"}}) {
        resolution->set(setting);
        std::unique_ptr<ZuxYuvWriter> w(new ZuxYuvWriter);
        EXPECT_STREQ(w->getYuvFormat()->asString().text(), want) << setting;
        EXPECT_EQ(w->getYuvEncode()->asInt(), 1);
    }
    resolution->set(before.c_str());

    std::unique_ptr<ZuxPalWriter> pal(new ZuxPalWriter);
    std::unique_ptr<ZuiNode> copy(pal->instantiate());
    for (ZuxYuvWriter* w : {static_cast<ZuxYuvWriter*>(pal.get()), dynamic_cast<ZuxYuvWriter*>(copy.get())}) {
        ASSERT_NE(dynamic_cast<ZuxPalWriter*>(w), nullptr);
        EXPECT_STREQ(w->className().text(), "ZuxPalWriter");
        EXPECT_TRUE(w->getYuvFormat()->getFlag(ZuiPlug::Hidden));
        EXPECT_STREQ(w->getYuvFormat()->asString().text(), "PAL 720x576");
    }
    EXPECT_STREQ(ZuiClassName::findParent(ZuxPalWriter::thisClassName()).text(), "ZuxYuvWriter");
    EXPECT_STREQ(ZuiClassName::findParent(ZuxYuvWriter::thisClassName()).text(), "ZuxImageWriter");
    EXPECT_STREQ(ZuiClassName::findParent(ZuxYuvReader::thisClassName()).text(), "ZuxImageReader");

    ZuiIPlug* in = gen(64, 48);
    struct Case {
        const char* format;
        std::vector<std::string> controls;
        const char* writer;
        const char* first;
        size_t size;
    } cases[] = {
        {"yuv", {"yuvFormat", "yuvEncode"}, "ZuxYuvWriter", "HDTV 1920x1080", 4147200},
        {"Pal", {"yuvEncode"}, "ZuxPalWriter", "0", 829440},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string("fo.#.") + c.format);
        ZuiIPlug* out = FileOut(5, in, path.c_str(), c.format, c.first, "0");
        ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
        f->getSettings()->render()->set(1);
        out->getCacheId();
        ASSERT_NE(f->getWriter(), nullptr) << c.format;
        EXPECT_STREQ(f->getWriter()->className().text(), c.writer);
        std::vector<std::string> names;
        for (unsigned i = 0; i < f->getControls().getCount(); i++)
            names.push_back(f->getControls()[i]->getName().text());
        EXPECT_EQ(names, c.controls) << c.format;
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 64, 48));
        ASSERT_TRUE(p.pullAll(16));
        f->endExec();
        EXPECT_EQ(load(dir / (std::string("fo.0001.") + c.format)).size(), c.size) << c.format;
        f->cleanup();
    }
}

// The identity names the class, the input's identity, the file, the format and the coding.
TEST_F(YuvWriterTest, IdentityNamesInputFileFormatAndCoding) {
    ZuiIPlug* in = gen(64, 48);
    const std::string path = dir / "id.yuv";
    ZuxYuvWriter* w = writer(in, path, "HDTV 1920x1080", 0);
    ZuiIPlug* so = w->getSecondaryOutput();
    auto id = [&](int format, int verbatim) {
        return ZuiName::sprintf("ZuxYuvWriter(%s,\"%s\",%d,%d)",
                                w->getSecondaryInput()->getCacheId().text(), path.c_str(), format,
                                verbatim)
            .compress();
    };
    EXPECT_EQ(so->getCacheId(), id(3, 1));
    w->getYuvEncode()->set(1);
    EXPECT_EQ(so->getCacheId(), id(3, 0));
    w->getYuvFormat()->set("pal");
    EXPECT_EQ(so->getCacheId(), id(2, 0));
    EXPECT_EQ(so->getRoi(), ZuiIRect(0, 0, 720, 576));
    EXPECT_EQ(so->getMask(), 14);
}

// A file that cannot be made or written: one message per frame, imageName in error, and no
// file left behind. An interrupted frame keeps the previous file; the next pass writes.
TEST_F(YuvWriterTest, FailedAndInterruptedFramesKeepThePreviousFile) {
    ZuiIPlug* in = gen(64, 48);
    {
        const std::string path = dir / "no/such.yuv";
        MessageCapture messages;
        ZuxYuvWriter* w = writer(in, path);
        render(w);
        EXPECT_EQ(messages.text(), "error: " + path + ": No such file or directory\n");
        EXPECT_TRUE(w->getImageName()->hasError());
        EXPECT_TRUE(files().empty());
    }
    if (access("/dev/full", W_OK) == 0) {
        MessageCapture messages;
        ZuxYuvWriter* w = writer(in, "/dev/full");
        render(w);
        EXPECT_EQ(messages.text(), "error: /dev/full: No space left on device\n");
        EXPECT_TRUE(w->getImageName()->hasError());
    }

    const std::string path = dir / "keep.yuv";
    save(path, Bytes{'o', 'l', 'd'});
    GenParams g;
    g.width = 720, g.height = 486, g.active = 14;
    g.dod = ZuiIRect(0, 0, 720, 486);
    TestGen* t = makeGen(g);
    ZuxYuvWriter* w = writer(t->getOut(), path);
    t->failFrom = 2;
    render(w);
    EXPECT_EQ(load(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(files(), std::vector<std::string>{"keep.yuv"});
    // The same frame again, whole this time.
    t->failFrom = -1;
    render(w);
    EXPECT_EQ(load(path).size(), 699840u);
    EXPECT_EQ(files(), std::vector<std::string>{"keep.yuv"});
}

// Written verbatim, a frame is byte for byte what ImageMagick's uyvy coder writes of the same
// pixels taken as Y'CbCr.
TEST_F(YuvWriterTest, FramesWrittenAsImageMagickWritesThem) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const int W = 720, H = 486;
    Bytes rgbFile(size_t(W) * H * 3);
    uint32_t seed = 7;
    for (uint8_t& b : rgbFile) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> px(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* s = &rgbFile[(size_t(H - 1 - y) * W + size_t(x)) * 3];
            uint8_t* p = &px[(size_t(y) * W + size_t(x)) * 4];
            p[0] = 255, p[1] = s[2], p[2] = s[1], p[3] = s[0];
        }
    const std::string in = dir / "in.rgb", ref = dir / "ref.yuv", path = dir / "ours.yuv";
    save(in, rgbFile);
    ASSERT_EQ(std::system(("convert -size 720x486 -depth 8 rgb:" + in +
                           " -set colorspace YCbCr -depth 8 uyvy:" + ref)
                              .c_str()),
              0);
    render(writer(memory(px, W, H), path, "NTSC 720x486", 0));
    const Bytes want = load(ref), got = load(path);
    ASSERT_EQ(want.size(), 699840u);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}
