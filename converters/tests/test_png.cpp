// The PNG reader and writer called directly: the fixtures and ImageMagick-made variants
// (palette with transparency, interlaced, gAMA 1.0) against oiiotool and the gamma rule, the
// interlaced image bottom row first, a short file and a bad checksum in IDAT as library errors, a
// bad checksum in another chunk as a warning the stream carries, and the writer's files
// (every channel set and depth, depth alone) against oiiotool with their chunks checked; the
// file's straight colour is the stream's premultiplied colour divided by alpha, and back.
#include "convert_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string pngFixture(const std::string& name) { return std::string(ZU_TEST_SOURCE_DIR) + "/images/" + name; }



class PngTest : public ConverterTest {
protected:
    // The reader called directly; the native image top row first, and key 11 as stored.
    zuxtkit::ReadBack read(const std::string& path, int* result = nullptr, int* orient = nullptr) {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readFile("PNG Reader", path, native);
        if (result) *result = d.result;
        if (!d.ok()) return zuxtkit::ReadBack{};
        if (orient) {
            ILimage img;
            if (img.open(native.c_str(), "r") == 0) img.get(ILimage::K_ORIENT, orient);
        }
        return zuxtkit::readNativeFile(native);
    }
    zuxtkit::OiioDump oiio(const std::string& path) { return zuxtkit::oiioDump(path, dir / "dump.txt"); }
    int tool(const std::vector<std::string>& argv) { return zuxtkit::runTool(argv, dir / "tool.out").status; }
};

TEST_F(PngTest, FilesReadAsOiiotoolReadsThem) {
    const std::string pal = dir / "pal-trns.png", il = dir / "interlaced.png", grey2 = dir / "grey2.png";
    // The palette fixture with its most frequent colour transparent (pnmtopng keeps a
    // palette and writes tRNS).
    const std::string ppm = dir / "pal.ppm";
    ASSERT_EQ(zuxtkit::runTool({"pngtopnm", pngFixture("png-8-palette.png")}, ppm).status, 0);
    const std::string hist = zuxtkit::runTool({"ppmhist", "-noheader", ppm}, dir / "hist.txt").out;
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(hist.c_str(), "%d %d %d", &r, &g, &b), 3);
    char colour[32];
    std::snprintf(colour, sizeof colour, "=rgb:%02x/%02x/%02x", r, g, b);
    ASSERT_EQ(zuxtkit::runTool({"pnmtopng", "-transparent", colour, ppm}, pal).status, 0);
    ASSERT_EQ(tool({"convert", pngFixture("png-16-rgba.png"), "-interlace", "PNG", il}), 0);
    ASSERT_EQ(tool({"convert", pngFixture("png-8-grey.png"), "-depth", "2", "PNG:" + grey2}), 0);
    struct Case {
        std::string path;
        unsigned flags;
        int bytes;
    } const cases[] = {
        {pngFixture("png-8-grey.png"), 0, 1},  {pngFixture("png-8-rgba.png"), 3, 1},
        {pngFixture("png-16-rgba.png"), 3, 2}, {pngFixture("png-8-palette.png"), 1, 1},
        {pal, 3, 1},                           {il, 3, 2},
        {grey2, 0, 1},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    const std::vector<ToolPixels> listed =
        oiioPixelsOf(paths, dir / "dump.txt", {"--iconfig", "oiio:UnassociatedAlpha", "1"});
    for (size_t i = 0; i < paths.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        int orient = -1;
        zuxtkit::ReadBack r = read(c.path, nullptr, &orient);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "PNG");
        EXPECT_EQ(r.image.flags & 0xff, c.flags);
        EXPECT_EQ(r.image.bytes, c.bytes);
        // An interlaced image is delivered bottom row first, after a whole decode.
        EXPECT_EQ(orient, c.path == il ? 0 : 1);
        // PNG's colour is straight: the reader multiplies it by its alpha.
        const ToolPixels& stored = listed[i];
        expectSameAsOiio(r.image, c.flags & 2 ? zuxtkit::premultiplied(stored, c.bytes == 1 ? 255 : 65535) : stored);
    }
    // The interlaced file is its plain twin's pixels.
    zuxtkit::ReadBack plain = read(pngFixture("png-16-rgba.png")), inter = read(il);
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(inter.ok);
    EXPECT_EQ(inter.image.pixels, plain.image.pixels);
}

TEST_F(PngTest, FileGammaIsCorrectedForScreenGamma22) {
    // The grey fixture (no gAMA, taken as 0.45) and the same pixels marked gamma 1.0.
    const std::string linear = dir / "linear.png", pgm = dir / "g.pgm";
    ASSERT_EQ(zuxtkit::runTool({"pngtopnm", pngFixture("png-8-grey.png")}, pgm).status, 0);
    ASSERT_EQ(zuxtkit::runTool({"pnmtopng", "-gamma", "1.0", pgm}, linear).status, 0);
    zuxtkit::ReadBack asIs = read(pngFixture("png-8-grey.png")), corrected = read(linear);
    ASSERT_TRUE(asIs.ok);
    ASSERT_TRUE(corrected.ok);
    for (size_t i = 0; i < asIs.image.pixels.size(); i++) {
        const double v = asIs.image.pixels[i] / 255.0;
        EXPECT_NEAR(corrected.image.pixels[i], 255.0 * std::pow(v, 1 / 2.2), 1.0) << i;
    }
}

TEST_F(PngTest, ShortFileIsALibraryError) {
    StderrCapture err;
    int result = 0;
    EXPECT_FALSE(read(pngFixture("bad-truncated.png"), &result).ok);
    EXPECT_NE(result, 0);
    EXPECT_NE(err.text().find("libpng error: "), std::string::npos) << err.text();
}

// A bad checksum in a chunk that does not shape the pixels (sBIT) drops the chunk with
// libpng's warning, which the stream's header carries for its reader to report; the pixels are
// oiiotool's. In a chunk that does (IDAT), the conversion fails as before.
TEST_F(PngTest, BadChecksumOfAnAncillaryChunkIsAWarning) {
    StderrCapture err;
    int result = -1;
    const std::string sbit = pngFixture("png-8-rgb-sbit-crc.png");
    zuxtkit::ReadBack r = read(sbit, &result);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(result, 0);
    expectSameAsOiio(r.image, oiio(sbit));
    ILimage img;
    ASSERT_EQ(img.open((dir / "read.iff").c_str(), "r"), 0);
    uint32_t size = 0;
    void* data = nullptr;
    ASSERT_EQ(img.get(ILimage::K_FIELD, uint32_t(IL_WRN), &size, &data), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string("sBIT: CRC error", 16));
    EXPECT_EQ(err.text().find("sBIT"), std::string::npos) << err.text();

    EXPECT_FALSE(read(pngFixture("bad-idat-crc.png"), &result).ok);
    EXPECT_NE(result, 0);
    EXPECT_NE(err.text().find("libpng error: IDAT: CRC error"), std::string::npos) << err.text();
}

// Every channel set at every depth (floats as 16-bit samples, as the native layer converts
// them), images with alpha premultiplied as the system holds them: the file stores straight
// colour, which multiplied by its alpha again gives the image back exactly, and oiiotool's own
// reading (which multiplies it) gives it within one code. The chunks: gAMA 1/2.2 and sRGB.
TEST_F(PngTest, WrittenFilesReadBackInOiiotool) {
    struct Case {
        unsigned flags;
        int bytes;
        std::string native, png;
    };
    std::vector<Case> cases;
    std::vector<std::string> files;
    for (unsigned flags : {0u, 2u, 1u, 3u, 7u})
        for (int bytes : {1, 2, 4}) {
            const std::string name = std::to_string(flags) + "-" + std::to_string(bytes);
            cases.push_back({flags, bytes, dir / (name + ".iff"), dir / (name + ".png")});
            const Case& c = cases.back();
            ASSERT_TRUE(zuxtkit::writeNativeFile(c.native, zuxtkit::premultipliedGenerated(11, 7, flags, bytes)));
            ASSERT_TRUE(zuxtkit::writeFile("PNG Writer", c.native, c.png).ok()) << name;
            files.push_back(c.png);
        }
    const std::vector<ToolPixels> stored =
        oiioPixelsOf(files, dir / "stored.txt", {"--iconfig", "oiio:UnassociatedAlpha", "1"});
    const std::vector<ToolPixels> shown = oiioPixelsOf(files, dir / "shown.txt");
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(files[i]);
        const std::string file = TempDir::read(c.png);
        // IHDR: bit depth, colour type, not interlaced.
        ASSERT_GT(file.size(), 33u);
        EXPECT_EQ(int(uint8_t(file[24])), c.bytes == 1 ? 8 : 16);
        EXPECT_EQ(int(uint8_t(file[25])), int((c.flags & 1 ? 2 : 0) | (c.flags & 2 ? 4 : 0)));
        EXPECT_EQ(int(uint8_t(file[28])), 0);
        EXPECT_NE(file.find(std::string("gAMA\0\0\xb1\x8f", 8)), std::string::npos);
        EXPECT_NE(file.find(std::string("sRGB\0", 5)), std::string::npos);
        zuxtkit::ReadBack want = zuxtkit::readNativeFile(c.native, true, c.bytes == 4 ? 2 : c.bytes);
        ASSERT_TRUE(want.ok);
        const double full = c.bytes == 1 ? 255 : 65535;
        expectSameAsOiio(want.image, c.flags & 2 ? zuxtkit::premultiplied(stored[i], full) : stored[i]);
        expectSameAsOiio(want.image, shown[i], 1);
    }
}

TEST_F(PngTest, DepthAloneWritesABlackGreyImage) {
    const std::string native = dir / "z.iff", png = dir / "z.png";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(5, 3, 4 | 16, 4)));
    ASSERT_TRUE(zuxtkit::writeFile("PNG Writer", native, png).ok());
    zuxtkit::OiioDump d = oiio(png);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.channels, 1);
    for (double v : d.values) EXPECT_EQ(v, 0.0);
}

TEST_F(PngTest, WriterFailuresAreResults) {
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(300, 200, 3, 1)));
    StderrCapture quiet;
    EXPECT_FALSE(zuxtkit::writeFile("PNG Writer", native, "/dev/full").ok());
    const std::string empty = dir.write("empty.iff", "");
    EXPECT_NE(zuxtkit::writeFile("PNG Writer", empty, dir / "x.png").result, 0);
}

} // namespace
