// The Yuv and Pal translators and the YUV reader: files claimed by their exact size, the
// nine frames with their layouts read the right way up, converting and verbatim decoding by
// value, narrow requests and requests outside the frame, files that are no frame or that
// fail while they are read, the identity, FileIn's road to the reader, and frames read as
// ImageMagick reads them.
#include "TestDir.h"
#include "ZuiFileIn.h"
#include "ZuiFile.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxPalTranslator.h"
#include "ZuxPalWriter.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvTranslator.h"
#include "capture.h"
#include "fx_kit.h"
#include "yuv_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace yuv;

namespace {

class YuvReaderTest : public FxTest {
protected:
    ZuxYuvReader* reader(const std::string& path, int decode = 1) {
        ZuxYuvReader* r = make<ZuxYuvReader>();
        r->getImageName()->set(path.c_str());
        r->getYuvDecode()->set(decode);
        return r;
    }
    std::string file(const Bytes& bytes, const char* suffix = ".yuv") {
        const std::string path = dir / ("f" + std::to_string(n++) + suffix);
        save(path, bytes);
        return path;
    }
    Puller* pull(ZuxYuvReader* r, const ZuiIRect& region, int strip = 0, int channels = 15) {
        Puller* p = make<Puller>(r->getOut());
        p->begin(region, channels, 1);
        EXPECT_TRUE(p->pullAll(strip));
        return p;
    }
    Puller* pullAll(ZuxYuvReader* r, int strip = 0) {
        ZuiIPlug* o = r->getOut();
        return pull(r, ZuiIRect(0, 0, o->getWidth(), o->getHeight()), strip);
    }
    // Red, green and blue of a pixel at the delivered depth.
    static std::array<int, 3> rgb(const Puller* p, int x, int y, int bytes) {
        std::array<int, 3> v;
        for (int c = 0; c < 3; c++)
            v[size_t(c)] = bytes == 2 ? p->at<uint16_t>(x, y, 3 - c) : p->at<uint8_t>(x, y, 3 - c);
        return v;
    }
    // Whether the alpha channel of a pixel still holds the puller's guard.
    static bool alphaUntouched(const Puller* p, int x, int y, int bytes) {
        return bytes == 2 ? p->at<uint16_t>(x, y, 0) == Puller::guard * 257
                          : p->at<uint8_t>(x, y, 0) == Puller::guard;
    }
    TestDir dir;
    int n = 0;
};

const ZuxImageTranslator* byClass(const char* name) {
    for (const ZuxImageTranslator* t : ZuxImageTranslator::getTranslators()) {
        if (std::string(name) == "Yuv" && dynamic_cast<const ZuxYuvTranslator*>(t)) return t;
        if (std::string(name) == "Pal" && dynamic_cast<const ZuxPalTranslator*>(t)) return t;
    }
    return nullptr;
}

} // namespace

// The translators' texts, their place in the registry, and the files they claim: by name,
// by extension, and by size alone only when nothing else claims the file.
TEST_F(YuvReaderTest, TranslatorsClaimFramesByNameExtensionAndSize) {
    const ZuxImageTranslator* yuv = byClass("Yuv");
    const ZuxImageTranslator* pal = byClass("Pal");
    ASSERT_TRUE(yuv && pal);
    const auto& list = ZuxImageTranslator::getTranslators();
    EXPECT_EQ(list[0], yuv) << "the first registered, asked last by header";
    EXPECT_EQ(list[1], pal);
    EXPECT_STREQ(yuv->getName().text(), "Yuv");
    EXPECT_STREQ(pal->getName().text(), "Pal");
    EXPECT_STREQ(yuv->getReadableFormats().text(), "Yuv{yuv;qtl}");
    EXPECT_STREQ(yuv->getWritableFormats().text(), "Yuv{yuv;qtl}");
    EXPECT_STREQ(pal->getReadableFormats().text(), "Pal{pal;qnt}");
    EXPECT_STREQ(pal->getWritableFormats().text(), "Pal{pal;qnt}");
    EXPECT_STREQ(xfxGetYuvFormats(), "NTSC 720x486|PAL 720x576|HDTV 1920x1080");

    struct Row {
        const char* name;
        int byFile;
        const ZuxImageTranslator* t;
    } rows[] = {
        {"yuv", 0, yuv}, {"YUV", 0, yuv},   {"qtl", 0, yuv},        {"Pal", 0, pal},
        {"qnt", 0, pal}, {"a.Qnt", 1, pal}, {"/no/such/a.yuv", 1, yuv}, {"b.pal", 1, pal},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName(r.name), r.byFile), r.t) << r.name;
        EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName(r.name), r.byFile), r.t) << r.name;
    }
    std::unique_ptr<ZuxImageReader> a(yuv->createReader()), b(pal->createReader());
    EXPECT_NE(dynamic_cast<ZuxYuvReader*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZuxYuvReader*>(b.get()), nullptr);
    std::unique_ptr<ZuxImageWriter> w(yuv->createWriter()), pw(pal->createWriter());
    EXPECT_STREQ(w->className().text(), "ZuxYuvWriter");
    EXPECT_STREQ(pw->className().text(), "ZuxPalWriter");

    // Claimed by size: of a file no other translator recognises, PAL answers before YUV.
    const std::string frame = file(Bytes(699840, 0x55), ".dat");
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName(frame.c_str()), 1), pal);
    // One byte more: nobody claims it by size, only the extension brings it to the reader.
    const std::string odd = file(Bytes(699841, 0), ".dat");
    const ZuxImageTranslator* other = ZuxImageTranslator::findReader(ZuiName(odd.c_str()), 1);
    EXPECT_TRUE(other != yuv && other != pal);
    // A file of a known signature goes to its own translator, whatever its size.
    Bytes tiff(699840, 0);
    tiff[0] = 'I', tiff[1] = 'I', tiff[2] = 42;
    const ZuxImageTranslator* t =
        ZuxImageTranslator::findReader(ZuiName(file(tiff, ".dat").c_str()), 1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getName().text(), "Tiff");
}

// Scripts find the list of the writer's frame sizes by name.
TEST(YuvTranslator, ScriptsFindTheFormatList) {
    TestDir dir;
    const std::string path = dir / "formats.orv";
    std::ofstream(path) << "curve string f = xfxGetYuvFormats();\n";
    MessageCapture m;
    ZuiScript* doc = new ZuiScript;
    doc->loadScript(ZuiName(path.c_str()), 0);
    doc->buildBody();
    ZuiPlug* f = doc->getPlug("f");
    ASSERT_NE(f, nullptr) << m.text();
    EXPECT_STREQ(f->asString().text(), "NTSC 720x486|PAL 720x576|HDTV 1920x1080");
    EXPECT_EQ(m.text(), "");
    delete doc;
}

// The nine frame files: their size, layout and depth, every sample where the layout puts it,
// file line 0 at the top. Verbatim decoding shows the samples themselves; strips of odd
// heights.
TEST_F(YuvReaderTest, NineFramesWithTheirLayouts) {
    for (const FrameFile& f : nine) {
        const std::string what = std::to_string(f.size) + " bytes";
        ASSERT_EQ(size_t(f.lineBytes) * size_t(f.height), f.size);
        EXPECT_EQ(ZuxYuvTranslator::lineBytes(f.width, f.layout), f.lineBytes) << what;
        const Samples s = [&](int line, int i) { return patternSample(line, i, f.bits); };
        const Bytes bytes = frameFile(f, s);
        ASSERT_EQ(bytes.size(), f.size) << what;
        const std::string path = file(bytes);
        for (const char* name : {"Yuv", "Pal"}) {
            ZuiFile h;
            ASSERT_EQ(h.open(path.c_str(), "r"), 0);
            EXPECT_EQ(byClass(name)->checkHeader(h), 1) << what;
        }
        // One byte short or over is no frame.
        for (size_t size : {f.size - 1, f.size + 1}) {
            const std::string near = file(Bytes(size, 0));
            ZuiFile h;
            ASSERT_EQ(h.open(near.c_str(), "r"), 0);
            EXPECT_EQ(byClass("Yuv")->checkHeader(h), 0) << size;
        }

        MessageCapture messages;
        ZuxYuvReader* r = reader(path, 0);
        ZuiIPlug* o = r->getOut();
        EXPECT_EQ(o->getWidth(), f.width) << what;
        EXPECT_EQ(o->getHeight(), f.height) << what;
        const int bytesPerChannel = f.bits == 8 ? 1 : 2;
        EXPECT_EQ(o->getBytes(), bytesPerChannel) << what;
        EXPECT_EQ(o->getActive(), 14) << what;
        EXPECT_EQ(o->getDod(), ZuiIRect(0, 0, f.width, f.height)) << what;
        EXPECT_EQ(r->getLayout(), f.layout) << what;
        Puller* p = pullAll(r, 37);
        EXPECT_EQ(messages.text(), "") << what;
        int bad = 0;
        for (int line = 0; line < f.height; line++) {
            const int y = f.height - 1 - line;
            for (int x = 0; x < f.width; x++) {
                const int pair = x / 2 * 4;
                const std::array<int, 3> want = {verbatimChannel(s(line, pair + 1 + 2 * (x & 1)), f.bits),
                                                 verbatimChannel(s(line, pair), f.bits),
                                                 verbatimChannel(s(line, pair + 2), f.bits)};
                if (rgb(p, x, y, bytesPerChannel) != want && bad++ < 3)
                    ADD_FAILURE() << what << ": pixel " << x << " of line " << line;
            }
        }
        // Alpha is never written.
        EXPECT_TRUE(alphaUntouched(p, 0, 0, bytesPerChannel)) << what;
    }
}

// Converting decoding of single pairs, by value, in the 8-bit layout and both 10-bit ones.
TEST_F(YuvReaderTest, ConvertingAndVerbatimDecodingByValue) {
    struct Case {
        int bits, cb, y0, cr, y1;
        std::array<int, 3> left, right; // red, green, blue
        int decode = 1;
    } cases[] = {
        {8, 128, 16, 128, 235, {0, 0, 0}, {255, 255, 255}},
        {8, 128, 0, 128, 126, {0, 0, 0}, {128, 128, 128}}, // below black counts as black
        {8, 90, 81, 240, 81, {254, 0, 0}, {254, 0, 0}},
        {8, 54, 145, 34, 145, {0, 255, 0}, {0, 255, 0}},
        {8, 255, 255, 255, 255, {255, 125, 255}, {255, 125, 255}},
        {8, 0, 0, 0, 0, {0, 154, 0}, {0, 154, 0}},
        {8, 10, 20, 30, 40, {20, 10, 30}, {40, 10, 30}, 0},
        {10, 512, 64, 512, 940, {0, 0, 0}, {65280, 65280, 65280}},
        {10, 512, 0, 512, 502, {0, 0, 0}, {32640, 32640, 32640}},
        {10, 360, 324, 960, 324, {65153, 0, 0}, {65153, 0, 0}},
        {10, 1023, 1023, 1023, 1023, {65535, 32051, 65535}, {65535, 32051, 65535}},
        {10, 0, 0, 0, 0, {0, 39492, 0}, {0, 39492, 0}},
        {10, 512, 1020, 1, 1023, {65535, 32896, 64}, {65535, 32896, 64}, 0},
        {10, 0, 1021, 1022, 2, {65535, 0, 65535}, {128, 0, 65535}, 0},
    };
    for (const Case& c : cases)
        for (const FrameFile& f : nine) {
            if (f.bits != c.bits || f.height != 486) continue;
            const std::string what = std::to_string(c.cb) + " " + std::to_string(c.y0) + " " +
                                     std::to_string(c.cr) + " " + std::to_string(c.y1) +
                                     " layout " + std::to_string(f.layout);
            ZuxYuvReader* r = reader(file(frameFile(f, uniform(c.cb, c.y0, c.cr, c.y1))), c.decode);
            Puller* p = pull(r, ZuiIRect(0, 480, 720, 486));
            const int b = c.bits == 8 ? 1 : 2;
            for (int x : {0, 1, 358, 359, 718, 719}) {
                EXPECT_EQ(rgb(p, x, 483, b), x & 1 ? c.right : c.left) << what << " x " << x;
            }
        }
}

// A narrow request decodes the same columns as a full one; what lies outside the frame is
// the background, and alpha stays untouched.
TEST_F(YuvReaderTest, NarrowRequestsAndRequestsOutsideTheFrame) {
    for (const FrameFile& f : {nine[2], nine[1], nine[3]}) {
        const std::string path = file(frameFile(f, [&](int l, int i) { return patternSample(l, i, f.bits); }));
        const int b = f.bits == 8 ? 1 : 2;
        for (int decode : {0, 1}) {
            Puller* whole = pullAll(reader(path, decode), 64);
            // Columns 100 to 199, and a region reaching past every edge.
            const ZuiIRect regions[] = {ZuiIRect(100, 0, 200, f.height),
                                        ZuiIRect(-5, -3, f.width + 7, f.height + 2),
                                        ZuiIRect(715, 10, 725, 20), ZuiIRect(1, 1, 2, 2)};
            for (const ZuiIRect& region : regions) {
                Puller* p = pull(reader(path, decode), region, 13);
                int bad = 0;
                for (int y = region.y1; y < region.y2; y++)
                    for (int x = region.x1; x < region.x2; x++) {
                        const bool in = x >= 0 && y >= 0 && x < f.width && y < f.height;
                        const std::array<int, 3> want = in ? rgb(whole, x, y, b) : std::array<int, 3>{0, 0, 0};
                        if ((rgb(p, x, y, b) != want || !alphaUntouched(p, x, y, b)) && bad++ < 3)
                            ADD_FAILURE() << f.size << " (" << x << ", " << y << ")";
                    }
            }
            // Nothing of red, green or blue asked for: nothing read.
            Puller* alpha = pull(reader(path, decode), ZuiIRect(0, 0, 8, 8), 8, 1);
            EXPECT_TRUE(alpha->untouched(3, 3));
        }
    }
}

// Files that are no frame: a message naming the file, imageName in error, the script's
// default size with no channels and an empty domain, and nothing read.
TEST_F(YuvReaderTest, FilesThatAreNoFrame) {
    int dw = 0, dh = 0, db = 0;
    ZuiScript::getDefaultDimensions(dw, dh, db);
    const std::string missing = dir / "missing.yuv";
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {file(Bytes(699841, 0)), "not a valid YUV file"},
        {file(Bytes(699839, 0), ".pal"), "not a valid YUV file"},
        {file(Bytes(), ".qnt"), "not a valid YUV file"},
        {missing, "No such file or directory"},
        {"", "No such file or directory"},
        {dir.path(), "not a valid YUV file"},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        ZuxYuvReader* r = reader(c.path);
        ZuiIPlug* o = r->getOut();
        EXPECT_EQ(o->getWidth(), dw) << c.path;
        EXPECT_EQ(o->getHeight(), dh);
        EXPECT_EQ(o->getBytes(), 1);
        EXPECT_EQ(o->getActive(), 0);
        EXPECT_TRUE(o->getDod().isEmpty());
        Puller* p = pull(r, ZuiIRect(0, 0, 4, 4));
        EXPECT_TRUE(p->untouched(2, 2));
        EXPECT_EQ(messages.text(), "error: " + c.path + ": " + c.reason + "\n");
        EXPECT_TRUE(r->getImageName()->hasError()) << c.path;
        // Said once per identity.
        pull(r, ZuiIRect(0, 0, 4, 4));
        EXPECT_EQ(messages.text(), "error: " + c.path + ": " + c.reason + "\n");
    }
}

// A file that ends early while its frame is read: the rows it still gave, a message, and the
// rest of the request background; the next identity reads it anew.
TEST_F(YuvReaderTest, AFileCutShortWhileReadIsReported) {
    const FrameFile& f = nine[0];
    const Bytes full = frameFile(f, uniform(128, 126, 128, 126));
    const std::string path = file(full);
    MessageCapture messages;
    ZuxYuvReader* r = reader(path);
    ASSERT_EQ(r->getOut()->getWidth(), 720);
    ASSERT_EQ(truncate(path.c_str(), 100 * 1440), 0);
    Puller* p = pullAll(r, 50);
    EXPECT_NE(messages.text().find("error: " + path + ": unexpected end of file\n"),
              std::string::npos)
        << messages.text();
    EXPECT_TRUE(r->getImageName()->hasError());
    for (int y : {485, 400, 386})
        EXPECT_EQ(rgb(p, 7, y, 1), (std::array<int, 3>{128, 128, 128})) << y;
    for (int y : {385, 300, 0}) EXPECT_EQ(rgb(p, 7, y, 1), (std::array<int, 3>{0, 0, 0})) << y;
    // Whole again, with a new date: read as a frame, without a message.
    save(path, full);
    r->getImageName()->set("");
    r->getImageName()->set(path.c_str());
    MessageCapture again;
    p = pullAll(r, 50);
    EXPECT_EQ(again.text(), "");
    EXPECT_FALSE(r->getImageName()->hasError());
    EXPECT_EQ(rgb(p, 7, 0, 1), (std::array<int, 3>{128, 128, 128}));
}

// The identity names the class, the file, the decoding and the file's date.
TEST_F(YuvReaderTest, IdentityNamesFileDecodingAndDate) {
    const std::string path = file(Bytes(699840, 16));
    ZuxYuvReader* r = reader(path);
    auto id = [&](int verbatim) {
        const std::string text = "ZuxYuvReader(\"" + path + "\"," + std::to_string(verbatim) +
                                 "/*" + std::to_string(int(ZuiSys::fileDate(path.c_str()))) + "*/)";
        return ZuiName(text.c_str()).compress();
    };
    EXPECT_EQ(r->getOut()->getCacheId(), id(0));
    r->getYuvDecode()->set(0);
    EXPECT_EQ(r->getOut()->getCacheId(), id(1));
    r->getYuvDecode()->set(7);
    EXPECT_EQ(r->getOut()->getCacheId(), id(0));
}

// FileIn finds the reader by the format name or the extension; the decoding is its control.
TEST_F(YuvReaderTest, FileInReadsThroughTheReader) {
    ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    const std::string dat = file(frameFile(nine[3], uniform(128, 235, 128, 16)), ".dat");
    const std::string qnt = file(frameFile(nine[3], uniform(128, 235, 128, 16)), ".qnt");
    for (const auto& [name, format] : {std::pair<std::string, const char*>{dat, "yuv"},
                                       {dat, "Pal"},
                                       {qnt, "Auto"}}) {
        ZuiPlug* out = FileIn(4, name.c_str(), format, "0", "0");
        ASSERT_NE(out, nullptr);
        ZuiFileIn* n = dynamic_cast<ZuiFileIn*>(out->getOwner());
        ASSERT_NE(n, nullptr);
        ZuiIPlug* o = n->getPublicOut();
        Puller p(o);
        p.begin(ZuiIRect(0, 0, 720, 576));
        ASSERT_NE(dynamic_cast<ZuxYuvReader*>(n->getReader()), nullptr) << format;
        EXPECT_EQ(o->getWidth(), 720);
        EXPECT_EQ(o->getHeight(), 576);
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(rgb(&p, 0, 9, 1), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(rgb(&p, 1, 9, 1), (std::array<int, 3>{0, 0, 0}));
        ZuiPlug* control = n->getPlug(ZuiName("yuvDecode"));
        ASSERT_NE(control, nullptr);
        control->set(0);
        p.begin(ZuiIRect(0, 0, 720, 576));
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(rgb(&p, 0, 9, 1), (std::array<int, 3>{235, 128, 128}));
    }
}

// Any 8-bit frame reads verbatim as ImageMagick's uyvy coder reads it.
TEST_F(YuvReaderTest, FramesReadAsImageMagickReadsThem) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const FrameFile& f : {nine[0], nine[6]}) {
        Bytes bytes(f.size);
        uint32_t seed = uint32_t(f.size);
        for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        const std::string path = file(bytes), ref = dir / "ref.rgb";
        const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
        ASSERT_EQ(std::system(("convert -size " + size + " -depth 8 uyvy:" + path +
                               " -set colorspace sRGB -depth 8 rgb:" + ref)
                                  .c_str()),
                  0);
        const Bytes want = load(ref);
        ASSERT_EQ(want.size(), size_t(f.width) * size_t(f.height) * 3);
        Puller* p = pullAll(reader(path, 0));
        int bad = 0;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                const uint8_t* w = &want[(size_t(f.height - 1 - y) * size_t(f.width) + size_t(x)) * 3];
                if (rgb(p, x, y, 1) != std::array<int, 3>{w[0], w[1], w[2]} && bad++ < 3)
                    ADD_FAILURE() << size << " (" << x << ", " << y << ")";
            }
    }
}
