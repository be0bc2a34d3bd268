// The JPEG translator, reader and writer: the header check; files of other tools decode as
// libjpeg's own djpeg decodes them, grey and RGB, baseline and progressive, in strips of any
// height, each frame decoded once whatever the order of the strips; headers claiming frames
// beyond the bound are refused before decoding; corrupt data is one warning per frame; empty,
// cut and corrupt files are an error for that file, never the end of the process; written files
// decode in djpeg with their top row first, three components or one, at the quality asked for.
#include "TestDir.h"
#include "ZuiCache.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuxJPegReader.h"
#include "ZuxJPegTranslator.h"
#include "ZuxJPegWriter.h"
#include "capture.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace {

// An image decoded by djpeg: width, height, components and the samples, top row first.
struct Decoded {
    int w = 0, h = 0, c = 0;
    std::vector<unsigned char> v;
};

Decoded djpeg(const std::string& path) {
    Decoded d;
    FILE* f = popen(("djpeg -pnm " + path + " 2>/dev/null").c_str(), "r");
    if (!f) return d;
    char magic[3] = {};
    int maxval = 0;
    if (std::fscanf(f, "%2s %d %d %d", magic, &d.w, &d.h, &maxval) == 4 && maxval == 255) {
        std::fgetc(f);
        d.c = std::string(magic) == "P6" ? 3 : 1;
        d.v.resize(size_t(d.w) * d.h * d.c);
        if (std::fread(d.v.data(), 1, d.v.size(), f) != d.v.size()) d.v.clear();
    }
    pclose(f);
    return d;
}

std::string jpegImage(const char* name) {
    return std::string(ZU_TEST_IMAGES) + "/" + name;
}

class JPegTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    }
    ZuxJPegReader* reader(const std::string& path) {
        ZuxJPegReader* r = make<ZuxJPegReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    ZuxJPegWriter* writer(TestGen* gen, const std::string& path) {
        ZuxJPegWriter* w = make<ZuxJPegWriter>();
        w->getImageName()->set(path.c_str());
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        return w;
    }
    // A pass as the render loop ends it: the writer gets every row, in strips of the
    // input's best height.
    void render(ZuxJPegWriter* w) {
        renderPass(w);
    }
    TestDir dir;
};

TEST_F(JPegTest, HeaderCheckAndFormats) {
    ZuxJPegTranslator t;
    struct Case {
        std::string bytes;
        int claimed;
    } cases[] = {{"\xFF\xD8\xFF\xE0", 1}, {"\xFF\xD8", 1}, {"\xFF", 0}, {"", 0}, {"\xD8\xFF", 0}};
    for (const Case& c : cases) {
        const std::string path = dir / "h.txt";
        std::ofstream(path, std::ios::binary) << c.bytes;
        ZuiFile f;
        ASSERT_EQ(f.open(path.c_str(), "r"), 0);
        EXPECT_EQ(t.checkHeader(f), c.claimed) << c.bytes.size();
    }
    EXPECT_STREQ(t.getReadableFormats().text(), "JPeg{jpg;jpeg;jfif}");
    ZuxImageTranslator* found = ZuxImageTranslator::findReader(ZuiName("x.JPEG"), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getName().text(), "JPeg");
}

TEST_F(JPegTest, FilesDecodeAsDjpegDecodesThem) {
    struct Case {
        const char* file;
        int active;
    } cases[] = {{"jpeg-rgb.jpg", 14}, {"jpeg-grey.jpg", 4}, {"jpeg-rgb-progressive.jpg", 14}};
    for (const Case& c : cases)
        for (int strip : {1, 7, 48}) {
            MessageCapture messages;
            const Decoded d = djpeg(jpegImage(c.file));
            ASSERT_FALSE(d.v.empty()) << c.file;
            ZuxJPegReader* r = reader(jpegImage(c.file));
            ZuiIPlug* out = r->getOut();
            EXPECT_EQ(out->getWidth(), d.w);
            EXPECT_EQ(out->getHeight(), d.h);
            EXPECT_EQ(out->getBytes(), 1);
            EXPECT_EQ(out->getActive(), c.active) << c.file;
            Puller* p = make<Puller>(out);
            p->begin(ZuiIRect(0, 0, d.w, d.h), c.active, 1, 3);
            ASSERT_TRUE(p->pullAll(strip)) << c.file;
            int bad = 0;
            for (int y = 0; y < d.h; y++)
                for (int x = 0; x < d.w; x++)
                    for (int s = 0; s < d.c; s++) {
                        const int ch = d.c == 1 ? 2 : 3 - s;
                        const int want = d.v[(size_t(d.h - 1 - y) * d.w + x) * d.c + s];
                        const int got = p->at<uint8_t>(x, y, ch);
                        if (got != want && bad++ < 3)
                            ADD_FAILURE() << c.file << " strips of " << strip << " (" << x
                                          << ", " << y << ") channel " << ch << ": " << got
                                          << " instead of " << want;
                    }
            EXPECT_TRUE(p->sparesUntouched());
            EXPECT_EQ(messages.text(), "") << c.file;
            // Strips come bottom row first, the file's last: the frame is decoded once all
            // the same, and pulling it again decodes nothing.
            EXPECT_EQ(r->getDecodeCount(), 1) << c.file << " strips of " << strip;
            ASSERT_TRUE(p->pullAll(strip)) << c.file;
            EXPECT_EQ(r->getDecodeCount(), 1) << c.file << " strips of " << strip;
        }
}

// A header claiming a frame beyond what can be held is refused before anything is decoded:
// the frame is the one other read errors give (the script's default size), never the size
// claimed. The bound follows the memory cache's limit.
TEST_F(JPegTest, HugeClaimedSizeIsRefusedBeforeDecoding) {
    // The file of 48 by 64 pixels claiming one side over libjpeg's 65500.
    const std::string wide = dir / "bad-side-over-65500.jpg";
    {
        std::ifstream in(jpegImage("jpeg-rgb.jpg"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t sof = bytes.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        bytes[sof + 7] = char(0xFF); // width 65535, height as it was
        bytes[sof + 8] = char(0xFF);
        std::ofstream(wide, std::ios::binary) << bytes;
    }
    const size_t limit = ZuiCache::getMemoryLimit();
    struct Case {
        std::string file;
        size_t cacheLimit; // bytes of the memory cache
    } cases[] = {{jpegImage("bad-huge-size-baseline.jpg"), limit},
                 {jpegImage("bad-huge-size-progressive.jpg"), limit},
                 {wide, limit},
                 // 48 x 64 x 3 bytes, over 16 times a cache of 512 bytes.
                 {jpegImage("jpeg-rgb.jpg"), 512}};
    int dw = 0, dh = 0, db = 0;
    ZuiScript::getDefaultDimensions(dw, dh, db);
    for (const Case& c : cases) {
        ZuiCache::setMemoryLimit(c.cacheLimit);
        MessageCapture messages;
        ZuxJPegReader* r = reader(c.file);
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), dw) << c.file;
        EXPECT_EQ(out->getHeight(), dh) << c.file;
        EXPECT_EQ(out->getActive(), 0) << c.file;
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, 64, 8), 15);
        p->pullAll(8);
        EXPECT_EQ(messages.text(), "error: " + c.file + ": invalid header - image too large\n");
        EXPECT_TRUE(r->getImageName()->hasError()) << c.file;
        EXPECT_EQ(r->getDecodeCount(), 0) << c.file;
        ZuiCache::setMemoryLimit(limit);
    }
}

// Data that libjpeg decodes through with a warning: the frame comes, and the warning is told
// once per frame with the file's name, however many strips are pulled.
TEST_F(JPegTest, CorruptDataWarnsOncePerFrame) {
    const std::string file = jpegImage("bad-corrupt-data.jpg");
    const std::string once =
        "warning: " + file + ": Corrupt JPEG data: 163 extraneous bytes before marker 0xd9\n";
    MessageCapture messages;
    ZuxJPegReader* r = reader(file);
    ZuiIPlug* out = r->getOut();
    Puller* p = make<Puller>(out);
    p->begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), 14);
    ASSERT_TRUE(p->pullAll(5));
    ASSERT_TRUE(p->pullAll(7));
    EXPECT_EQ(messages.text(), once);
    EXPECT_FALSE(r->getImageName()->hasError());
    // The next frame is told again, with its own name.
    const std::string next = dir / "frame.0002.jpg";
    {
        std::ifstream in(file, std::ios::binary);
        std::ofstream(next, std::ios::binary) << in.rdbuf();
    }
    r->getImageName()->set(next.c_str());
    p->begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), 14);
    ASSERT_TRUE(p->pullAll(64));
    EXPECT_EQ(messages.text(), once + "warning: " + next + once.substr(once.find(": Corrupt")));
    EXPECT_EQ(r->getDecodeCount(), 2);
}

// Bad files: one error message naming the file, the node failed, the process going on.
TEST_F(JPegTest, BadFilesAreErrorsForThatFile) {
    const std::string empty = dir / "empty.jpg";
    std::ofstream(empty).close();
    const std::string text = dir / "text.jpg";
    std::ofstream(text) << "this is not a picture at all";
    // A file cut inside its header fails at once; one cut inside its data when its rows
    // are decoded.
    const std::string cut = dir / "cut.jpg";
    {
        std::ifstream in(jpegImage("jpeg-rgb.jpg"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    }
    struct Case {
        std::string file;
    } cases[] = {{jpegImage("bad-header-only.jpg")}, {jpegImage("bad-truncated.jpg")}, {cut}, {empty},
                 {text}, {dir / "missing.jpg"}};
    for (const Case& c : cases) {
        MessageCapture messages;
        ZuxJPegReader* r = reader(c.file);
        ZuiIPlug* out = r->getOut();
        const int w = out->getWidth(), h = out->getHeight();
        if (out->getActive() > 0) {
            Puller* p = make<Puller>(out);
            p->begin(ZuiIRect(0, 0, w, h), 15);
            p->pullAll(8);
        }
        const std::string t = messages.text();
        EXPECT_EQ(t.rfind("error: " + c.file + ": ", 0), 0u) << t;
        EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 1) << t;
        EXPECT_TRUE(r->getImageName()->hasError()) << c.file;
    }
}

TEST_F(JPegTest, WrittenFilesDecodeTopRowFirst) {
    struct Case {
        int active, bytes;
        const char* format;
        int components;
    } cases[] = {{15, 1, "rgb", 3}, {4, 2, "as-is", 1}, {4, 4, "rgb", 3}, {14, 4, "as-is", 3}};
    for (const Case& c : cases) {
        GenParams g;
        g.width = 33;
        g.height = 21;
        g.bytes = c.bytes;
        g.active = c.active;
        g.dod = ZuiIRect(0, 0, 33, 21);
        TestGen* gen = makeGen(g);
        const std::string path = dir / "w.jpg";
        ZuxJPegWriter* w = writer(gen, path);
        w->getPixelFormat()->set(c.format);
        MessageCapture messages;
        render(w);
        EXPECT_EQ(messages.text(), "");
        const Decoded d = djpeg(path);
        ASSERT_EQ(d.w, 33);
        ASSERT_EQ(d.h, 21);
        EXPECT_EQ(d.c, c.components);
        // At quality 100 the luminance of each pixel lies near the generator's (the chroma of
        // the generator's busy pattern does not survive subsampling); row 0 is the top row.
        auto luma = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
        double errTop = 0, errBottom = 0;
        for (int f = 0; f < d.h; f++)
            for (int x = 0; x < d.w; x++) {
                const unsigned char* px = &d.v[(size_t(f) * d.w + x) * d.c];
                const double v = d.c == 1 ? px[0] : luma(px[0], px[1], px[2]);
                for (int flip = 0; flip < 2; flip++) {
                    const int y = flip ? f : d.h - 1 - f;
                    // A grey image is written with red and blue copied from green.
                    auto at = [&](int ch) { return genValue(g, x, y, c.active == 4 ? 2 : ch); };
                    const double want = 255 * (d.c == 1 ? at(2) : luma(at(3), at(2), at(1)));
                    (flip ? errBottom : errTop) += std::fabs(v - want);
                }
            }
        const double n = double(d.w) * d.h;
        EXPECT_LT(errTop / n, 6.0) << c.active << " " << c.bytes;
        EXPECT_GT(errBottom / n, 2 * errTop / n) << c.active;
    }
}

// The quality plug starts from the setting and changes the file; the same identity is
// written once.
TEST_F(JPegTest, QualityAndOneWritePerIdentity) {
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(0, 0, 40, 30);
    TestGen* gen = makeGen(g);
    const std::string path = dir / "q.jpg";
    ZuxJPegWriter* w = writer(gen, path);
    EXPECT_EQ(w->getQuality()->asInt(), 100);
    ZuiGlobals::ref(ZuiName("script.jpegQuality"), ZuiPlug::IntType, 0)->set(75);
    EXPECT_EQ(make<ZuxJPegWriter>()->getQuality()->asInt(), 75);
    EXPECT_EQ(w->getQuality()->asInt(), 100) << "read when the writer is made";
    ZuiGlobals::ref(ZuiName("script.jpegQuality"), ZuiPlug::IntType, 0)->set(100);
    auto size = [&path] {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1L;
    };
    w->getQuality()->set(100);
    render(w);
    const long high = size();
    w->getQuality()->set(10);
    render(w);
    const long low = size();
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
    EXPECT_LT(low, high);
    std::remove(path.c_str());
    render(w);
    EXPECT_EQ(size(), -1) << "the same identity is not written again";
}

} // namespace
