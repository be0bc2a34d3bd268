// YUV and QNT frames through the readers and writers called directly: decoding by value
// (black level, white, the verbatim switch), the frame size and format label of each reader,
// frames cut short, writers fitting any image to the frame and writing exactly its bytes, and
// frames exchanged with netpbm's ppmtoyuv and yuvtoppm, which share the layout.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// A frame of `lines` lines whose every group is (cb, y0, cr, y1).
std::string yuvFrameOf(int lines, uint8_t cb, uint8_t y0, uint8_t cr, uint8_t y1) {
    std::string s;
    s.reserve(size_t(lines) * 1440);
    for (int i = 0; i < lines * 360; i++) s += {char(cb), char(y0), char(cr), char(y1)};
    return s;
}

// The environment switch set for one scope.
struct VerbatimSwitch {
    explicit VerbatimSwitch(bool on) {
        if (on) setenv("YUV_VERBATIM", "", 1);
    }
    ~VerbatimSwitch() { unsetenv("YUV_VERBATIM"); }
};

// A packed 8-bit colour image (native order blue, green, red) of flat vertical bars.
Native yuvBars(int width, int height, const std::vector<std::array<int, 3>>& rgb) {
    Native n;
    n.width = width, n.height = height, n.flags = ILimage::C_COLOR, n.bytes = 1;
    n.pixels.resize(n.rowBytes());
    for (int y = 0; y < height; y++) {
        n.pixels.resize(size_t(y + 1) * n.rowBytes());
        for (int x = 0; x < width; x++) {
            const std::array<int, 3>& c = rgb[size_t(x) * rgb.size() / size_t(width)];
            uint8_t* p = n.row(y) + size_t(x) * 3;
            p[0] = uint8_t(c[2]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[0]);
        }
    }
    return n;
}

// A binary PPM of a native packed colour image (rows top first).
std::string yuvPpm(const Native& n) {
    std::string s = "P6\n" + std::to_string(n.width) + " " + std::to_string(n.height) + "\n255\n";
    for (int y = 0; y < n.height; y++)
        for (int x = 0; x < n.width; x++) {
            const uint8_t* p = n.row(y) + size_t(x) * 3;
            s += {char(p[2]), char(p[1]), char(p[0])};
        }
    return s;
}

struct FrameCase {
    const char* reader;
    const char* writer;
    int lines;
};

class YuvFrames : public ConverterTest, public ::testing::WithParamInterface<FrameCase> {};

// Luma under 16 reads black, 235 with neutral chroma white; verbatim stores the samples:
// (10, 20, 30, 40) gives red 20 green 10 blue 30, then red 40 green 10 blue 30. Both
// readers label their image "YUV" and give 720 × N 8-bit colour, top line first.
TEST_P(YuvFrames, ReadersDecodeByValue) {
    const FrameCase& c = GetParam();
    struct Value {
        const char* what;
        uint8_t cb, y0, cr, y1;
        bool verbatim;
        int first[3], second[3]; // red, green, blue
    } const values[] = {
        {"black", 128, 5, 128, 16, false, {0, 0, 0}, {0, 0, 0}},
        {"white", 128, 235, 128, 235, false, {255, 255, 255}, {255, 255, 255}},
        {"verbatim", 10, 20, 30, 40, true, {20, 10, 30}, {40, 10, 30}},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.what);
        const std::string out = dir / "out.iff";
        {
            VerbatimSwitch on(v.verbatim);
            ASSERT_TRUE(zuxtkit::readBytes(c.reader, yuvFrameOf(c.lines, v.cb, v.y0, v.cr, v.y1), out).ok());
        }
        zuxtkit::ReadBack r = zuxtkit::readNativeFile(out);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.width, 720);
        EXPECT_EQ(r.image.height, c.lines);
        EXPECT_EQ(r.image.flags & 0xff, unsigned(ILimage::C_COLOR));
        EXPECT_EQ(r.image.bytes, 1);
        EXPECT_EQ(r.image.format, "YUV");
        for (int y : {0, c.lines - 1})
            for (int x : {0, 1, 718, 719}) {
                const int* want = x % 2 ? v.second : v.first;
                for (int k = 0; k < 3; k++) {
                    EXPECT_EQ(r.image.sample(x, y, 2 - k), want[k]) << x << "," << y << " channel " << k;
                }
            }
    }
}

// A frame cut short ends the conversion as a failure; the lines read so far went out. An
// image of any size is fitted to the frame: the file is exactly N × 1440 bytes, a white
// picture writes white pairs (128, 235, 128, 235) across its middle line.
TEST_P(YuvFrames, CutFramesAndWritersFitAnyImage) {
    const FrameCase& c = GetParam();
    std::string cut = yuvFrameOf(c.lines, 128, 235, 128, 235);
    cut.resize(cut.size() - 700);
    EXPECT_NE(zuxtkit::readBytes(c.reader, cut, dir / "cut.iff").result, 0);

    for (int size : {720, 36}) {
        SCOPED_TRACE(size);
        Native white = yuvBars(size, size == 720 ? c.lines : 24, {{255, 255, 255}});
        const std::string native = dir / "in.iff", frame = dir / "out.yuv";
        ASSERT_TRUE(zuxtkit::writeNativeFile(native, white));
        ASSERT_TRUE(zuxtkit::writeFile(c.writer, native, frame).ok());
        const std::string bytes = TempDir::read(frame);
        ASSERT_EQ(bytes.size(), size_t(c.lines) * 1440);
        const size_t middle = size_t(c.lines / 2) * 1440;
        for (size_t i = 0; i < 1440; i += 4) {
            EXPECT_EQ(uint8_t(bytes[middle + i]), 128) << i;
            EXPECT_EQ(uint8_t(bytes[middle + i + 1]), 235) << i;
            EXPECT_EQ(uint8_t(bytes[middle + i + 2]), 128) << i;
            EXPECT_EQ(uint8_t(bytes[middle + i + 3]), 235) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, YuvFrames,
                         ::testing::Values(FrameCase{"YUV Reader", "YUV Writer", 486},
                                           FrameCase{"QNT Reader", "QNT Writer", 576}),
                         [](const ::testing::TestParamInfo<FrameCase>& i) {
                             return std::string(i.param.lines == 486 ? "Ntsc" : "Pal");
                         });

// netpbm's programs code 720-pixel frames the same way: a frame ppmtoyuv makes reads exactly
// as yuvtoppm reads it, and flat colour bars written here come back through yuvtoppm within
// 3, away from the pairs at the colour edges. The frame's rows are top first both ways.
TEST_F(ConverterTest, FramesExchangedWithNetpbm) {
    const std::vector<std::array<int, 3>> bars = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                                  {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
    Native picture = yuvBars(720, 486, bars);
    // A gradient down the picture, so that a row order turned over shows.
    for (int y = 0; y < 486; y++)
        for (int x = 0; x < 720 * 3; x++) picture.row(y)[x] = uint8_t(picture.row(y)[x] * (243 + y / 8) / 303);

    // ppmtoyuv's frame, read by us and by yuvtoppm.
    const std::string ppm = dir.write("bars.ppm", yuvPpm(picture));
    ASSERT_EQ(zuxtkit::runTool({"ppmtoyuv", ppm}, dir / "netpbm.yuv").status, 0);
    ASSERT_EQ(TempDir::read(dir / "netpbm.yuv").size(), 699840u);
    ASSERT_EQ(zuxtkit::runTool({"yuvtoppm", "720", "486", dir / "netpbm.yuv"}, dir / "netpbm.ppm").status, 0);
    zuxtkit::Pnm theirs = zuxtkit::parsePnm(TempDir::read(dir / "netpbm.ppm"));
    ASSERT_TRUE(theirs.ok);
    ASSERT_TRUE(zuxtkit::readFile("YUV Reader", dir / "netpbm.yuv", dir / "ours.iff").ok());
    zuxtkit::ReadBack ours = zuxtkit::readNativeFile(dir / "ours.iff");
    ASSERT_TRUE(ours.ok);
    int differ = 0;
    for (int y = 0; y < 486; y++)
        for (int x = 0; x < 720; x++)
            for (int k = 0; k < 3; k++)
                differ += ours.image.sample(x, y, 2 - k) != theirs.samples[(size_t(y) * 720 + x) * 3 + k];
    EXPECT_EQ(differ, 0);

    // Our frame, read by yuvtoppm.
    ASSERT_TRUE(zuxtkit::writeNativeFile(dir / "bars.iff", picture));
    ASSERT_TRUE(zuxtkit::writeFile("YUV Writer", dir / "bars.iff", dir / "ours.yuv").ok());
    ASSERT_EQ(zuxtkit::runTool({"yuvtoppm", "720", "486", dir / "ours.yuv"}, dir / "back.ppm").status, 0);
    zuxtkit::Pnm back = zuxtkit::parsePnm(TempDir::read(dir / "back.ppm"));
    ASSERT_TRUE(back.ok);
    int worst = 0;
    for (int y = 0; y < 486; y++)
        for (int x = 0; x < 720; x++) {
            // The pairs on both sides of a bar edge take a neighbour's chroma.
            const int bar = x * 8 / 720, left = (x - 4) * 8 / 720, right = (x + 4) * 8 / 720;
            if (x < 4 || x > 715 || left != bar || right != bar) continue;
            for (int k = 0; k < 3; k++) {
                const int d = std::abs(int(back.samples[(size_t(y) * 720 + x) * 3 + k]) - picture.row(y)[x * 3 + 2 - k]);
                worst = std::max(worst, d);
            }
        }
    EXPECT_LE(worst, 3);
}

} // namespace
