// The DPX translator and reader: files of both byte orders built in the test, the refusals
// with their reasons, orientations, requests reaching outside the image, truncated files, and
// the independent fixture written by another program, compared with what that program's
// tool prints.
#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiScript.h"
#include "ZuxDpxReader.h"
#include "ZuxImageTranslator.h"
#include "capture.h"
#include "cineon_files.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace cinfiles;

namespace {

const std::string dpxFixtures = std::string(ZU_TEST_SOURCE_DIR) + "/fixtures/";

class DpxReader : public FxTest {
protected:
    ZuxDpxReader* reader(const std::string& path) {
        ZuxDpxReader* r = make<ZuxDpxReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    TestDir dir;
};

// Pulls the whole image; expected(line, col) gives the file line and column of image (x, y).
::testing::AssertionResult pixelsAre(ZuxDpxReader* r, const ZuiIRect& region, int w, int h,
                                     bool topFirst) {
    Puller p(r->getOut());
    p.begin(region, 15);
    if (!p.pullAll(1)) return ::testing::AssertionFailure() << "a strip failed";
    for (int y = region.y1; y < region.y2; y++)
        for (int x = region.x1; x < region.x2; x++) {
            const bool inside = x >= 0 && x < w && y >= 0 && y < h;
            const int line = topFirst ? h - 1 - y : y;
            for (int c = 0; c < 4; c++) {
                // Red, green, blue are file channels 0, 1, 2; alpha is background.
                const uint16_t want =
                    inside && c > 0 ? widened(sample(line, x, 3 - c)) : uint16_t(0);
                if (p.at<uint16_t>(x, y, c) != want)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": "
                           << p.at<uint16_t>(x, y, c) << " instead of " << want;
            }
        }
    if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "row skips written";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(DpxReader, BothByteOrdersAndOrientationsGiveThePixels) {
    for (int orientation : {0, 2})
        for (bool big : {true, false}) {
            DpxLayout s;
            s.width = 5;
            s.height = 3;
            s.orientation = orientation;
            s.big = big;
            const std::string path = dir / "a.dpx";
            writeFile(path, dpxFile(s));
            ZuxDpxReader* r = reader(path);
            MessageCapture m;
            EXPECT_EQ(r->getOut()->getWidth(), 5);
            EXPECT_EQ(r->getOut()->getHeight(), 3);
            EXPECT_EQ(r->getOut()->getBytes(), 2);
            EXPECT_EQ(r->getOut()->getActive(), 14);
            EXPECT_EQ(r->getOut()->getDod(), ZuiIRect(0, 0, 5, 3));
            // Whole image, a column subset, and a region reaching outside on every side.
            for (const ZuiIRect& region :
                 {ZuiIRect(0, 0, 5, 3), ZuiIRect(1, 0, 3, 3), ZuiIRect(-2, -1, 7, 5)})
                EXPECT_TRUE(pixelsAre(r, region, 5, 3, orientation == 0))
                    << "orientation " << orientation << (big ? " SDPX" : " XPDS");
            EXPECT_EQ(m.text(), "");
            EXPECT_FALSE(r->getImageName()->hasError());
            delete r;
        }
}

TEST_F(DpxReader, TheWordOfTheEdgeCase) {
    // Red 1023, green 512, blue 0 gives 65535, 32800, 0.
    DpxLayout s;
    s.width = 1;
    s.height = 1;
    std::string bytes = dpxFile(s);
    put32(bytes, 2048, 1023u << 22 | 512u << 12);
    const std::string path = dir / "w.dpx";
    writeFile(path, bytes);
    ZuxDpxReader* r = reader(path);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 1, 1), 14);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint16_t>(0, 0, 3), 65535);
    EXPECT_EQ(p.at<uint16_t>(0, 0, 2), 32800);
    EXPECT_EQ(p.at<uint16_t>(0, 0, 1), 0);
}

TEST_F(DpxReader, RefusalsInOrder) {
    struct Case {
        const char* what;
        DpxLayout spec;
        const char* message;
    };
    auto with = [](auto change) {
        DpxLayout s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"version", with([](DpxLayout& s) { s.version = "V2.0"; }), "unsupported version"},
        {"orientation 1", with([](DpxLayout& s) { s.orientation = 1; }), "unsupported orientation"},
        {"two elements", with([](DpxLayout& s) { s.elements = 2; }), "unsupported number of element"},
        {"signed", with([](DpxLayout& s) { s.sign = 1; }), "signed data not supported"},
        {"luma", with([](DpxLayout& s) { s.descriptor = 6; }), "non-RGB elements not supported"},
        {"16 bits", with([](DpxLayout& s) { s.bitSize = 16; }), "unsupported bit-depth"},
        {"packing 0", with([](DpxLayout& s) { s.packing = 0; }), "unsupported packing"},
        {"run-length", with([](DpxLayout& s) { s.encoding = 1; }), "unsupported encoding"},
        // Two faults: the first in the order of the checks is told.
        {"version and encoding", with([](DpxLayout& s) { s.version = "V3"; s.encoding = 1; }),
         "unsupported version"},
        {"zero width", with([](DpxLayout& s) { s.width = 0; }), "invalid image size"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "bad.dpx";
        writeFile(path, dpxFile(c.spec));
        ZuxDpxReader* r = reader(path);
        MessageCapture m;
        EXPECT_EQ(r->getOut()->getActive(), 0) << c.what;
        EXPECT_EQ(m.text(), "error: " + path + ": invalid header: " + c.message + "\n") << c.what;
        EXPECT_TRUE(r->getImageName()->hasError()) << c.what;
        EXPECT_EQ(r->getOut()->getDod(), ZuiIRect(0, 0, 0, 0)) << c.what;
        delete r;
    }
    // A version that begins with "V1.0" and goes on is accepted.
    DpxLayout s;
    s.version = "V1.0abc";
    writeFile(dir / "v.dpx", dpxFile(s));
    ZuxDpxReader* r = reader(dir / "v.dpx");
    EXPECT_EQ(r->getOut()->getActive(), 14);
}

TEST_F(DpxReader, IdentityOpensNoFileAndMissingOrForeignFilesAreErrors) {
    const std::string path = dir / "missing.dpx";
    ZuxDpxReader* r = reader(path);
    {
        MessageCapture m;
        const ZuiName id = r->getOut()->getCacheId();
        EXPECT_EQ(ZuiName::fromAtom(id), ZuiName(("ZuxDpxReader(\"" + path + "\" /*0*/)").c_str()));
        EXPECT_EQ(m.text(), "");  // the file was not opened
    }
    MessageCapture m;
    int w, h, b;
    ZuiScript::getDefaultDimensions(w, h, b);
    EXPECT_EQ(r->getOut()->getWidth(), w);
    EXPECT_EQ(r->getOut()->getActive(), 0);
    EXPECT_EQ(m.text(), "error: " + path + ": No such file or directory\n");
    EXPECT_TRUE(r->getImageName()->hasError());

    writeFile(dir / "x.dpx", std::string(2048, 'x'));
    writeFile(dir / "short.dpx", "SD");
    writeFile(dir / "cut.dpx", dpxFile(DpxLayout()).substr(0, 700));
    writeFile(dir / "data-cut.dpx", dpxFile(DpxLayout()).substr(0, 2048 + 20));
    // 2^31 - 1 square: its data size overflows 64 bits when multiplied out.
    std::string huge = dpxFile(DpxLayout());
    put32(huge, 772, 0x7FFFFFFF);
    put32(huge, 776, 0x7FFFFFFF);
    writeFile(dir / "huge.dpx", huge);
    std::string past = dpxFile(DpxLayout());
    put32(past, 808, 0xFFFFFFF0u);
    writeFile(dir / "offset-past-end.dpx", past);
    const struct {
        const char* file;
        const char* message;
    } bad[] = {{"x.dpx", "not a DPX file"},
               {"short.dpx", "unexpected end of file"},
               {"cut.dpx", "invalid header: file too short"},
               {"data-cut.dpx", "invalid header: file too short"},
               {"huge.dpx", "invalid header: file too short"},
               {"offset-past-end.dpx", "invalid header: file too short"}};
    for (const auto& c : bad) {
        MessageCapture mm;
        ZuxDpxReader* x = reader(dir / c.file);
        EXPECT_EQ(x->getOut()->getActive(), 0) << c.file;
        EXPECT_EQ(mm.text(), "error: " + (dir / c.file) + ": " + c.message + "\n");
        delete x;
    }
}

TEST_F(DpxReader, AFileCutWhileReadingLeavesBackgroundAndReportsOnce) {
    // Big enough that the header's reading buffered none of the rows that go.
    DpxLayout s;
    s.width = 64;
    s.height = 64;
    const std::string path = dir / "a.dpx";
    writeFile(path, dpxFile(s));
    ZuxDpxReader* r = reader(path);
    ASSERT_EQ(r->getOut()->getActive(), 14);
    // The file loses its last 32 lines (the image's bottom half) after the header was read.
    std::filesystem::resize_file(path, 2048 + 32 * 64 * 4);
    MessageCapture m;
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 64, 64), 15);
    // The top half is there; the bottom half is cut; once failed, nothing more is read.
    EXPECT_EQ(p.pull(32, 32), &p.req);
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(p.pull(0, 32), &p.req);
    EXPECT_EQ(p.pull(0, 32), &p.req);
    EXPECT_EQ(m.text(), "error: " + path + ": unexpected end of file\n");
    EXPECT_TRUE(r->getImageName()->hasError());
    for (int y = 0; y < 64; y++)
        for (int c = 0; c < 4; c++) {
            // Top first: image row y is file line 63 - y.
            const uint16_t want = y >= 32 && c > 0 ? widened(sample(63 - y, 5, 3 - c)) : 0;
            ASSERT_EQ(p.at<uint16_t>(5, y, c), want) << y << " " << c;
        }
}

TEST_F(DpxReader, TranslatorFindsFilesByNameAndHeader) {
    ZuxImageTranslator* t = ZuxImageTranslator::findReader(ZuiName("dpx"), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getName(), ZuiName("DPX Image"));
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName("x.DPX"), 1), t);
    EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName("dpx"), 0), nullptr);
    EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName("x.dpx"), 1), nullptr);
    EXPECT_NE(std::string(xfxRFormatList()).find("|Dpx{dpx}|"), std::string::npos);
    EXPECT_EQ(std::string(xfxWFormatList()).find("Dpx"), std::string::npos);
    // By header: a DPX file under another name, of at least 768 bytes.
    writeFile(dir / "frame.img", dpxFile(DpxLayout()));
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName((dir / "frame.img").c_str()), 1), t);
    writeFile(dir / "small.img", dpxFile(DpxLayout()).substr(0, 767));
    EXPECT_NE(ZuxImageTranslator::findReader(ZuiName((dir / "small.img").c_str()), 1), t);
    ZuxImageReader* r = t->createReader();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->className(), ZuiName("ZuxDpxReader"));
    delete r;
}

// The fixture written by another program (version "V2.0", little-endian), refused; a copy
// patched to "V1.0" and its big-endian twin give what that program's tool prints.
TEST_F(DpxReader, IndependentFileMatchesTheOtherTool) {
    const std::string original = dpxFixtures + "dpx-10-rgb.dpx";
    {
        ZuxDpxReader* r = reader(original);
        MessageCapture m;
        EXPECT_EQ(r->getOut()->getActive(), 0);
        EXPECT_EQ(m.text(), "error: " + original + ": invalid header: unsupported version\n");
        delete r;
    }
    // The other tool's pixels: "Pixel (x, y): r g b" scaled to 16 bits, y from the top.
    FILE* f = popen(("oiiotool --dumpdata " + original + " 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char line[512];
    while (fgets(line, sizeof line, f)) text += line;
    ASSERT_EQ(pclose(f), 0) << text;
    const int w = 64, h = 48;
    std::vector<uint32_t> codes(size_t(w * h * 3), 99999);
    std::istringstream in(text);
    std::string l;
    int count = 0;
    while (std::getline(in, l)) {
        int x, y;
        unsigned r, g, b;
        if (std::sscanf(l.c_str(), " Pixel (%d, %d): %u %u %u", &x, &y, &r, &g, &b) != 5) continue;
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
        const unsigned v[3] = {r, g, b};
        for (int c = 0; c < 3; c++)
            codes[size_t((y * w + x) * 3 + c)] = (v[c] * 1023 + 32767) / 65535;
        count++;
    }
    ASSERT_EQ(count, w * h);
    std::ifstream src(original, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    bytes.replace(8, 4, "V1.0");
    writeFile(dir / "v1.dpx", bytes);
    const std::string big = dpxFixtures + "dpx-10-rgb-bigendian-v1.dpx";
    for (const std::string& path : {dir / "v1.dpx", big}) {
        ZuxDpxReader* r = reader(path);
        MessageCapture m;
        ASSERT_EQ(r->getOut()->getActive(), 14) << path << m.text();
        ASSERT_EQ(r->getOut()->getWidth(), w);
        Puller p(r->getOut());
        p.begin(ZuiIRect(0, 0, w, h), 14);
        ASSERT_TRUE(p.pullAll());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(p.at<uint16_t>(x, h - 1 - y, 3 - c),
                              widened(codes[size_t((y * w + x) * 3 + c)]))
                        << path << " (" << x << ", " << y << ") " << c;
        delete r;
    }
}
