// ZUIC images through the reader and writer called directly: both row layouts with their
// padding, the bottom-first row order, the header the writer makes from every channel set and
// depth, and the files and sizes that end a conversion.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// A ZUIC file: header and rows given bottom row first.
std::string zuicFile(int width, int height, int alpha, int layout, const std::string& rows) {
    std::string s = "ZUIC";
    s += char(width >> 8);
    s += char(width & 255);
    s += char(height >> 8);
    s += char(height & 255);
    s += char(alpha);
    s += char(layout);
    s += std::string(2, '\0');
    return s + rows;
}

// Distinct bytes for sample c of pixel x of row y (counted in file order).
uint8_t fileByte(int x, int y, int c) { return uint8_t(1 + x * 16 + y * 64 + c * 3); }

struct LayoutCase {
    const char* what;
    int width, height, alpha, layout;
    int perPixel, pad; // bytes a pixel in the file, padding after each row
};

class ZuicLayouts : public ConverterTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ZuicLayouts, RowsArriveInNativeOrderBottomRowFirst) {
    const LayoutCase& c = GetParam();
    std::string rows;
    for (int y = 0; y < c.height; y++) {
        for (int x = 0; x < c.width; x++)
            for (int k = 0; k < c.perPixel; k++) rows += char(fileByte(x, y, k));
        rows += std::string(size_t(c.pad), '\x7f');
    }
    const std::string file = zuicFile(c.width, c.height, c.alpha, c.layout, rows);
    ASSERT_EQ(file.size(), 12u + size_t(c.height) * (c.width * c.perPixel + c.pad));

    const std::string out = dir / "out.iff";
    EXPECT_TRUE(zuxtkit::readBytes("ZUIC Reader", file, out).ok());
    zuxtkit::ReadBack r = zuxtkit::readNativeFile(out, /*packed=*/true);
    ASSERT_TRUE(r.ok);
    const Native& n = r.image;
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.height, c.height);
    EXPECT_EQ(n.flags & 0xff, c.alpha ? 3u : 1u);
    EXPECT_EQ(n.bytes, 1);
    EXPECT_EQ(n.format, "ZUIC");
    for (int y = 0; y < c.height; y++) {
        const int fileRow = c.height - 1 - y; // the file's first row is the bottom one
        for (int x = 0; x < c.width; x++) {
            // Native packed order: A, B, G, R (or B, G, R). Layout 1 holds that order in
            // the file already (its alpha byte dropped without the flag); layout 0 holds R,
            // G, B (, A).
            std::vector<int> want;
            if (c.layout > 0) {
                if (c.alpha) want.push_back(fileByte(x, fileRow, 0));
                for (int k = 1; k < 4; k++) want.push_back(fileByte(x, fileRow, k));
            } else {
                if (c.alpha) want.push_back(fileByte(x, fileRow, 3));
                for (int k = 2; k >= 0; k--) want.push_back(fileByte(x, fileRow, k));
            }
            for (size_t k = 0; k < want.size(); k++)
                ASSERT_EQ(n.sample(x, y, int(k)), want[k]) << "x " << x << " y " << y << " channel " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zuic, ZuicLayouts,
    ::testing::Values(LayoutCase{"fourChannelNoAlpha", 3, 2, 0, 1, 4, 0},
                      LayoutCase{"fourChannelAlpha", 3, 2, 1, 1, 4, 0},
                      LayoutCase{"layoutAboveOneIsFourChannel", 2, 3, 1, 7, 4, 0},
                      LayoutCase{"packedRgbWidth5Pads1", 5, 3, 0, 0, 3, 1},
                      LayoutCase{"packedRgbWidth4NoPad", 4, 2, 0, 0, 3, 0},
                      LayoutCase{"packedRgbWidth2Pads2", 2, 2, 0, 0, 3, 2},
                      LayoutCase{"packedRgba", 3, 2, 1, 0, 4, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.what); });

TEST_F(ConverterTest, BadZuicFilesEndTheConversion) {
    const std::string full = zuicFile(4, 2, 1, 1, std::string(32, 'x'));
    struct Case {
        const char* what;
        std::string file;
    } const cases[] = {
        {"header short", full.substr(0, 11)},
        {"no rows", full.substr(0, 12)},
        {"last row short", full.substr(0, full.size() - 1)},
        {"packed padding missing", zuicFile(5, 2, 0, 0, std::string(15 + 15, 'x'))},
        {"width 0", zuicFile(0, 2, 0, 1, "")},
        {"height 0", zuicFile(2, 0, 0, 1, "")},
        {"width above 32768", zuicFile(32769, 1, 0, 1, std::string(32769 * 4, 'x'))},
        {"height above 32768", zuicFile(1, 40000, 0, 1, std::string(40000 * 4, 'x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir / "bad.iff";
        zuxtkit::Direct d = zuxtkit::readBytes("ZUIC Reader", c.file, out);
        EXPECT_NE(d.result, 0);
        // What reached the stream is never a whole image.
        ILimage img;
        if (img.open(out.c_str(), "r") == 0) {
            EXPECT_FALSE(zuxtkit::getNative(img).ok);
        }
    }
    // The padding after the last row holds nothing: a file that ends without it is whole.
    EXPECT_TRUE(zuxtkit::readBytes("ZUIC Reader", zuicFile(5, 2, 0, 0, std::string(16 + 15, 'x')), dir / "whole.iff").ok());
    // A header too short writes nothing at all.
    zuxtkit::readBytes("ZUIC Reader", full.substr(0, 5), dir / "none.iff");
    EXPECT_EQ(TempDir::read(dir / "none.iff"), "");
}

struct WriterCase {
    const char* what;
    unsigned flags;
};

class ZuicWriter : public ConverterTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(ZuicWriter, WritesLayoutOneFromEveryDepthAndReadsBack) {
    const WriterCase& c = GetParam();
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const int w = 5, h = 3;
        const Native src = zuxtkit::generated(w, h, c.flags, bytes);
        const std::string native = dir / "src.iff", zui = dir / "out.zui", back = dir / "back.iff";
        ASSERT_TRUE(zuxtkit::writeNativeFile(native, src));
        ASSERT_TRUE(zuxtkit::writeFile("ZUIC Writer", native, zui).ok());
        const std::string file = TempDir::read(zui);
        ASSERT_EQ(file.size(), 12u + size_t(w) * h * 4);
        const std::string header = zuicFile(w, h, (c.flags & 2) ? 2 : 0, 1, "");
        EXPECT_EQ(file.substr(0, 12), header);

        // The rows are the source as the native layer delivers it in four 8-bit channels
        // (grey copied into blue and red, a missing alpha full), bottom row first.
        zuxtkit::ReadBack want = zuxtkit::readNativeFile(native, /*packed=*/false, 1);
        ASSERT_TRUE(want.ok);
        std::string rows;
        for (int y = h - 1; y >= 0; y--)
            rows.append(reinterpret_cast<const char*>(want.image.row(y)), want.image.rowBytes());
        EXPECT_EQ(file.substr(12), rows);
        if (!(c.flags & 1)) {
            for (int x = 0; x < w; x++)
                EXPECT_TRUE(file[12 + 4 * x + 1] == file[12 + 4 * x + 2] && file[12 + 4 * x + 2] == file[12 + 4 * x + 3]);
        }

        // Read back: colour, alpha only when the flag said so, the same four-byte rows.
        ASSERT_TRUE(zuxtkit::readBytes("ZUIC Reader", file, back).ok());
        zuxtkit::ReadBack again = zuxtkit::readNativeFile(back, /*packed=*/false);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.image.flags & 0xff, (c.flags & 2) ? 3u : 1u);
        if (c.flags & 2) {
            EXPECT_EQ(again.image.pixels, want.image.pixels);
        } else {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    for (int k = 1; k < 4; k++) EXPECT_EQ(again.image.sample(x, y, k), want.image.sample(x, y, k));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zuic, ZuicWriter,
                         ::testing::Values(WriterCase{"grey", 0}, WriterCase{"greyAlpha", 2},
                                           WriterCase{"colour", 1}, WriterCase{"colourAlpha", 3},
                                           WriterCase{"colourDepth", 5}, WriterCase{"colourAlphaDepth", 7},
                                           WriterCase{"depthAlone", 4 | 16}),
                         [](const ::testing::TestParamInfo<WriterCase>& i) { return std::string(i.param.what); });

TEST_F(ConverterTest, ZuicWriterFailuresAreResults) {
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(64, 64, 3, 1)));
    // A full device: the rows cannot all be written.
    EXPECT_FALSE(zuxtkit::writeFile("ZUIC Writer", native, "/dev/full").ok());
    // A stream holding no image.
    const std::string empty = dir.write("empty.iff", "");
    EXPECT_NE(zuxtkit::writeFile("ZUIC Writer", empty, dir / "x.zui").result, 0);
    // A stream cut in the middle of its tiles.
    const std::string whole = TempDir::read(native);
    const std::string cut = dir.write("cut.iff", whole.substr(0, whole.size() / 2));
    EXPECT_NE(zuxtkit::writeFile("ZUIC Writer", cut, dir / "y.zui").result, 0);
}

} // namespace
