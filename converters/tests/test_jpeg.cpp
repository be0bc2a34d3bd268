// The JPEG reader and writer called directly: the fixtures against djpeg, two and four
// components (files written here through libjpeg), the writer's quality
// switch read by ImageMagick, its pixels against cjpeg at quality 90 with the same settings,
// and corrupt files ending the conversion, never the process.
#include "convert_kit.h"
#include "stderr_capture.h"

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string jpegFixture(const std::string& name) {
    return std::string(zuTestSourcePath("fx/formats/jpeg/tests/images")) + "/" + name;
}

// A JPEG of the given components written through libjpeg (colour space unknown, so that the
// decoder hands them out as stored): every sample of component c is 40 c + 20.
std::string componentsJpeg(const std::string& path, int components) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = components;
    c.in_color_space = components == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, components == 4 ? JCS_CMYK : JCS_UNKNOWN);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(8 * components));
    for (size_t i = 0; i < row.size(); i++) row[i] = JSAMPLE(40 * int(i % size_t(components)) + 20);
    JSAMPROW r = row.data();
    for (int y = 0; y < 8; y++) jpeg_write_scanlines(&c, &r, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return path;
}

class JpegTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& path, int* result = nullptr) {
        return readFileBack("JPG Reader", path, result);
    }
    // djpeg's decoding of a file as netpbm samples.
    zuxtkit::Pnm djpeg(const std::string& path) {
        return zuxtkit::parsePnm(zuxtkit::runTool({"djpeg", "-pnm", path}, dir / "djpeg.pnm").out);
    }
};

// The native packed samples of an 8-bit image in netpbm's order (R, G, B or Y).
std::vector<uint16_t> inFileOrder(const Native& n) {
    std::vector<uint16_t> v;
    const int ch = n.channels();
    for (int y = 0; y < n.height; y++)
        for (int x = 0; x < n.width; x++)
            for (int c = ch - 1; c >= 0; c--) v.push_back(uint16_t(n.sample(x, y, c)));
    return v;
}

TEST_F(JpegTest, FixturesDecodeToDjpegsPixels) {
    for (const char* name : {"jpeg-rgb.jpg", "jpeg-grey.jpg", "jpeg-rgb-progressive.jpg"}) {
        SCOPED_TRACE(name);
        zuxtkit::ReadBack r = read(jpegFixture(name));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "JPEG");
        EXPECT_EQ(r.image.bytes, 1);
        const zuxtkit::Pnm p = djpeg(jpegFixture(name));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(r.image.flags & 0xff, p.depth == 3 ? 1u : 0u);
        EXPECT_EQ(r.image.width, p.width);
        EXPECT_EQ(r.image.height, p.height);
        EXPECT_EQ(inFileOrder(r.image), p.samples);
    }
}

TEST_F(JpegTest, TwoAndFourComponentsCarryAlpha) {
    zuxtkit::ReadBack r = read(componentsJpeg(dir / "cmyk.jpg", 4));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 3u);
    // Components in order as R, G, B, A: native A, B, G, R is 140, 100, 60, 20 (within the
    // coder's rounding).
    for (int x = 0; x < 8; x++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(r.image.sample(x, 3, c), 140 - 40 * c, 1) << x << " " << c;
    // Two components are grey and alpha: native A, Y is 60, 20.
    r = read(componentsJpeg(dir / "two.jpg", 2));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 2u);
    for (int x = 0; x < 8; x++) {
        EXPECT_NEAR(r.image.sample(x, 5, 0), 60, 1);
        EXPECT_NEAR(r.image.sample(x, 5, 1), 20, 1);
    }
}

TEST_F(JpegTest, CorruptFilesEndTheConversionNotTheProcess) {
    const std::string empty = dir.write("empty.jpg", "");
    for (const std::string& path : {jpegFixture("bad-header-only.jpg"), jpegFixture("bad-truncated.jpg"),
                                    jpegFixture("bad-corrupt-data.jpg"), empty}) {
        SCOPED_TRACE(path);
        StderrCapture err;
        int result = 0;
        zuxtkit::ReadBack r = read(path, &result);
        // A file cut in its data is finished with an end marker; anything else fails with
        // the library's message.
        if (!r.ok) {
            EXPECT_NE(result, 0);
        }
        EXPECT_NE(err.text(), "");
    }
    // Headers claiming 30000 x 30000 pixels in a file of a few kilobytes are refused before
    // anything is decoded.
    for (const char* name : {"bad-huge-size-baseline.jpg", "bad-huge-size-progressive.jpg"}) {
        StderrCapture err;
        int result = 0;
        EXPECT_FALSE(read(jpegFixture(name), &result).ok) << name;
        EXPECT_EQ(err.text(), "invalid header - image larger than the file\n") << name;
    }
    // The process is still here, and decodes as before.
    EXPECT_TRUE(read(jpegFixture("jpeg-rgb.jpg")).ok);
}

// A native stream written as JPEG by the writer, and the same 8-bit pixels written by cjpeg
// from a netpbm file with the writer's settings: both decode alike.
TEST_F(JpegTest, WriterMatchesCjpegAtQuality90) {
    for (unsigned flags : {1u, 3u, 0u, 2u}) {
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(bytes));
            const Native src = zuxtkit::generated(21, 13, flags, bytes);
            const std::string native = dir / "src.iff", ours = dir / "ours.jpg";
            ASSERT_TRUE(zuxtkit::writeNativeFile(native, src));
            setenv("JPEG_QUALITY", "90", 1);
            const bool ok = zuxtkit::writeFile("JPG Writer", native, ours).ok();
            unsetenv("JPEG_QUALITY");
            ASSERT_TRUE(ok);
            // The same image as the native layer delivers it at 8 bits, alpha dropped.
            zuxtkit::ReadBack eight = zuxtkit::readNativeFile(native, true, 1);
            ASSERT_TRUE(eight.ok);
            const bool colour = flags & 1;
            std::string pnm = std::string(colour ? "P6\n" : "P5\n") + std::to_string(src.width) + " " +
                              std::to_string(src.height) + "\n255\n";
            for (int y = 0; y < src.height; y++)
                for (int x = 0; x < src.width; x++)
                    for (int c = colour ? 3 : 1; c >= 1; c--)
                        pnm += char(uint8_t(eight.image.sample(x, y, (flags & 2) ? c : c - 1)));
            const std::string pnmPath = dir.write("src.pnm", pnm), theirs = dir / "theirs.jpg";
            ASSERT_EQ(zuxtkit::runTool({"cjpeg", "-quality", "90", "-dct", "float", "-optimize", "-outfile", theirs,
                                        pnmPath},
                                       dir / "cjpeg.out")
                          .status,
                      0);
            const zuxtkit::Pnm a = djpeg(ours), b = djpeg(theirs);
            ASSERT_TRUE(a.ok);
            ASSERT_TRUE(b.ok);
            EXPECT_EQ(a.depth, colour ? 3 : 1);
            EXPECT_EQ(a.samples, b.samples);
        }
    }
}

TEST_F(JpegTest, QualityComesFromTheEnvironment) {
    const std::string native = dir / "src.iff", out = dir / "q.jpg";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(16, 16, 1, 1)));
    for (const char* q : {static_cast<const char*>(nullptr), "75"}) {
        q ? setenv("JPEG_QUALITY", q, 1) : unsetenv("JPEG_QUALITY");
        const bool ok = zuxtkit::writeFile("JPG Writer", native, out).ok();
        unsetenv("JPEG_QUALITY");
        ASSERT_TRUE(ok);
        EXPECT_EQ(zuxtkit::runTool({"identify", "-format", "%Q", out}, dir / "q.txt").out, q ? q : "100");
    }
}

TEST_F(JpegTest, WriterFailuresAreResults) {
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(300, 200, 1, 1)));
    EXPECT_FALSE(zuxtkit::writeFile("JPG Writer", native, "/dev/full").ok());
    const std::string empty = dir.write("empty.iff", "");
    EXPECT_NE(zuxtkit::writeFile("JPG Writer", empty, dir / "x.jpg").result, 0);
}

} // namespace
