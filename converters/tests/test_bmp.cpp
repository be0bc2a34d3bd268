// The BMP reader and writer called directly: files of netpbm and ImageMagick at every pixel
// size against oiiotool, OS/2 twins of Windows files, bit fields of every width against the
// independent readers, files laid out by hand for top-down rows, bit fields and run-length
// escapes, and the written files' layout and pixels.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string bmpLe32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string bmpLe16(unsigned v) { return std::string{char(v), char(v >> 8)}; }
uint32_t bmpLe32At(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A Windows BMP: headers, `table` (4-byte entries), masks when given, then `data`.
std::string bmpFile(int w, int h, int bits, uint32_t compression, const std::string& table, const std::string& data,
                    uint32_t used = 0) {
    const uint32_t offset = uint32_t(54 + table.size());
    return "BM" + bmpLe32(uint32_t(offset + data.size())) + bmpLe32(0) + bmpLe32(offset) + bmpLe32(40) +
           bmpLe32(uint32_t(w)) + bmpLe32(uint32_t(h)) + bmpLe16(1) + bmpLe16(unsigned(bits)) + bmpLe32(compression) +
           bmpLe32(0) + bmpLe32(2925) + bmpLe32(2925) + bmpLe32(used) + bmpLe32(0) + table + data;
}

class BmpTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& bytes, int* orient = nullptr) {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readBytes("BMP Reader", bytes, native);
        if (!d.ok()) return zuxtkit::ReadBack{};
        if (orient) {
            ILimage img;
            if (img.open(native.c_str(), "r") == 0) img.get(ILimage::K_ORIENT, orient);
        }
        return zuxtkit::readNativeFile(native);
    }
    std::string tool(const std::vector<std::string>& argv) {
        const zuxtkit::ToolRun t = zuxtkit::runTool(argv, dir / "tool.out");
        EXPECT_EQ(t.status, 0) << argv[0];
        return t.out;
    }
};

TEST_F(BmpTest, FilesOfOtherToolsReadAsOiiotoolReadsThem) {
    const std::string ppm = std::string(ZU_TEST_SOURCE_DIR) + "/images/pnm-8-rgb.ppm";
    const std::string q256 = dir.write("q256.ppm", tool({"pnmquant", "200", ppm}));
    const std::string q16 = dir.write("q16.ppm", tool({"pnmquant", "16", ppm}));
    const std::string grey = dir.write("grey.pgm", tool({"ppmtopgm", ppm}));
    const std::string bits = dir.write("bits.pbm", tool({"pgmtopbm", "-threshold", grey}));
    ASSERT_EQ(zuxtkit::runTool({"convert", ppm, "-colors", "64", "-compress", "RLE", "bmp3:" + (dir / "rle8.bmp")},
                               dir / "tool.out")
                  .status,
              0);
    const struct {
        const char* what;
        std::string file;
    } files[] = {
        {"fixture", std::string(ZU_TEST_SOURCE_DIR) + "/images/bmp-8-rgb.bmp"},
        {"24-bit", dir.write("w24.bmp", tool({"ppmtobmp", "-windows", ppm}))},
        {"8-bit", dir.write("w8.bmp", tool({"ppmtobmp", "-windows", "-bpp", "8", q256}))},
        {"4-bit", dir.write("w4.bmp", tool({"ppmtobmp", "-windows", "-bpp", "4", q16}))},
        {"1-bit", dir.write("w1.bmp", tool({"ppmtobmp", "-windows", bits}))},
        {"8-bit grey", dir.write("g8.bmp", tool({"ppmtobmp", "-windows", grey}))},
        {"run-length 8", dir / "rle8.bmp"},
        // Bit fields of ImageMagick's (5-6-5 and 5-5-5), widened to full scale as oiiotool does.
        {"16-bit 5-6-5", std::string(ZU_TEST_SOURCE_DIR) + "/images/bmp-16-rgb565.bmp"},
        {"16-bit 5-5-5", std::string(ZU_TEST_SOURCE_DIR) + "/images/bmp-16-rgb555.bmp"},
    };
    // oiiotool lists every file it reads in one run (all but the run-length one).
    std::vector<std::string> listable;
    for (const auto& f : files)
        if (std::string(f.what) != "run-length 8") listable.push_back(f.file);
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps(listable, dir / "dump.txt");
    size_t next = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        zuxtkit::ReadBack r = read(TempDir::read(f.file));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "BMP");
        EXPECT_EQ(r.image.flags & 0xff, 1u);
        if (std::string(f.what) == "run-length 8") {
            // oiiotool does not read run-length files: ImageMagick decodes it to a pixel map.
            const zuxtkit::Pnm p = zuxtkit::parsePnm(tool({"convert", f.file, "ppm:-"}));
            ASSERT_TRUE(p.ok);
            std::vector<uint8_t> rgb;
            for (size_t i = 0; i < r.image.pixels.size(); i += 3)
                rgb.insert(rgb.end(), {r.image.pixels[i + 2], r.image.pixels[i + 1], r.image.pixels[i]});
            EXPECT_EQ(std::vector<uint16_t>(rgb.begin(), rgb.end()), p.samples);
            continue;
        }
        const zuxtkit::OiioDump& d = listed[next++];
        ASSERT_TRUE(d.ok);
        // oiiotool lists colour as R, G, B (a grey file as one channel).
        int wrong = 0;
        for (int y = 0; y < d.height; y++)
            for (int x = 0; x < d.width && wrong < 3; x++)
                for (int c = 0; c < 3; c++) {
                    const double want = d.at(x, y, d.channels >= 3 ? c : 0);
                    if (r.image.sample(x, y, 2 - c) != want && wrong++ < 3)
                        ADD_FAILURE() << x << "," << y << " " << c << ": " << r.image.sample(x, y, 2 - c) << " " << want;
                }
    }
    // OS/2 twins read as their Windows files.
    for (const std::vector<std::string>& os2 : {std::vector<std::string>{"ppmtobmp", "-os2", ppm},
                                                std::vector<std::string>{"ppmtobmp", "-os2", "-bpp", "8", q256}}) {
        std::vector<std::string> windows = os2;
        windows[1] = "-windows";
        zuxtkit::ReadBack a = read(tool(os2)), b = read(tool(windows));
        ASSERT_TRUE(a.ok);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(a.image.pixels, b.image.pixels);
    }
}

// Bit fields of every width come to 8 bits as the independent readers take them: a narrower
// field widened to full scale by repeating its bits (oiiotool), a wider one scaled and
// rounded (ImageMagick; oiiotool misreads fields wider than 8 bits).
TEST_F(BmpTest, BitFieldsOfEveryWidthAsTheIndependentReadersTakeThem) {
    const auto masks = [](uint32_t r, uint32_t g, uint32_t b) { return bmpLe32(r) + bmpLe32(g) + bmpLe32(b); };
    const auto pixels16 = [](std::vector<unsigned> v) {
        std::string d;
        for (unsigned p : v) d += bmpLe16(p);
        if (v.size() & 1) d += bmpLe16(0);
        return d;
    };
    const struct {
        const char* what;
        std::string file;
        bool magick; // compared with ImageMagick rather than oiiotool
    } cases[] = {
        // Red 31, green 34, blue 17: (255, 138, 140).
        {"5-6-5", bmpFile(1, 1, 16, 3, masks(0xF800, 0x7E0, 0x1F), pixels16({0xFC51})), false},
        {"5-5-5 uncompressed", bmpFile(3, 1, 16, 0, "", pixels16({0x7FFF, 0x0421, 0x3DEF})), false},
        {"3-3-2", bmpFile(2, 1, 16, 3, masks(0xE0, 0x1C, 0x03), pixels16({0xFF, 0x25})), false},
        {"10-10-10", bmpFile(2, 1, 32, 3, masks(0x3FF00000, 0xFFC00, 0x3FF),
                             bmpLe32(1023u << 20 | 512u << 10 | 3) + bmpLe32(1u << 20 | 2u << 10 | 1020)),
         true},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back(dir.write(std::string(c.what) + ".bmp", c.file));
    const std::vector<ToolPixels> listed = oiioPixelsOf(paths, dir / "dump.txt");
    for (size_t i = 0; i < paths.size(); i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack r = read(c.file);
        ASSERT_TRUE(r.ok);
        const ToolPixels t = c.magick ? magickPixels(paths[i], dir / "dump.txt") : listed[i];
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.width, r.image.width);
        for (int x = 0; x < t.width; x++)
            for (int ch = 0; ch < 3; ch++) {
                const double want = c.magick ? std::round(t.at(x, 0, ch) / 257.0) : t.at(x, 0, ch);
                EXPECT_EQ(r.image.sample(x, 0, 2 - ch), want) << "pixel " << x << " channel " << ch;
            }
    }
}

TEST_F(BmpTest, FilesLaidOutByHand) {
    // A negative height: top row first, rows not reordered (key 11 = 1).
    const std::string rows24 = std::string("\x01\x02\x03\x00", 4) + std::string("\x04\x05\x06\x00", 4);
    std::string top = bmpFile(1, 2, 24, 0, "", rows24);
    top.replace(22, 4, bmpLe32(uint32_t(-2)));
    int orient = -1;
    zuxtkit::ReadBack r = read(top, &orient);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(orient, 1);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
    orient = -1;
    r = read(bmpFile(1, 2, 24, 0, "", rows24), &orient);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(orient, 0);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({4, 5, 6, 1, 2, 3}));

    // 32-bit bit fields: red, green, blue from bytes 2, 1, 0; a zero mask gives 0.
    const std::string masks = bmpLe32(0xFF0000) + bmpLe32(0xFF00) + bmpLe32(0xFF);
    r = read(bmpFile(1, 1, 32, 3, masks, std::string("\x11\x22\x33\x44", 4)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0x11, 0x22, 0x33}));
    r = read(bmpFile(1, 1, 32, 3, bmpLe32(0xFF0000) + bmpLe32(0) + bmpLe32(0xFF), std::string("\x11\x22\x33\x44", 4)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0x11, 0, 0x33}));

    // Run-length 8 on a 4 x 4 image, bottom row first, a table of 2 entries: row 0 a run of 3
    // of index 1 and an index past the table (black); row 1 a delta of 2 columns and 2 rows
    // (the rest of row 1 and the start of row 3 index 0, row 2 black); row 3 one pixel of
    // index 1, then end of line and end of image.
    const std::string table = std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    const std::string rle = std::string("\x03\x01\x01\x07\x00\x00", 6) + std::string("\x00\x02\x02\x02", 4) +
                            std::string("\x01\x01\x00\x00", 4) + std::string("\x00\x01", 2);
    std::string file = bmpFile(4, 4, 8, 1, table, rle, 2);
    r = read(file);
    ASSERT_TRUE(r.ok);
    const std::vector<uint8_t> c0 = {0x10, 0x20, 0x30}, c1 = {0x40, 0x50, 0x60}, k = {0, 0, 0};
    auto row = [](std::vector<std::vector<uint8_t>> px) {
        std::vector<uint8_t> v;
        for (auto& p : px) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Rows top first.
    const std::vector<uint8_t> want = [&] {
        std::vector<uint8_t> v = row({c0, c0, c1, k});
        for (auto part : {row({k, k, k, k}), row({c0, c0, c0, c0}), row({c1, c1, c1, k})}) v.insert(v.end(), part.begin(), part.end());
        return v;
    }();
    EXPECT_EQ(r.image.pixels, want);
    // Run-length 4: a run alternates its two nibbles, high first; an absolute run of 3
    // nibbles takes a whole 16-bit word.
    const std::string rle4 = std::string("\x04\x12\x00\x00", 4) + std::string("\x00\x03\x12\x10\x01\x00\x00\x00\x00\x01", 10);
    const std::string table3 = table + std::string("\x70\x80\x90\x00", 4);
    r = read(bmpFile(4, 2, 4, 2, table3, rle4, 3));
    ASSERT_TRUE(r.ok);
    const std::vector<uint8_t> c2 = {0x70, 0x80, 0x90};
    std::vector<uint8_t> want4 = row({c1, c2, c1, c0});
    const std::vector<uint8_t> bottom4 = row({c1, c2, c1, c2});
    want4.insert(want4.end(), bottom4.begin(), bottom4.end());
    EXPECT_EQ(r.image.pixels, want4);
    // Bad headers end the conversion.
    for (size_t at : {size_t(28), size_t(18)}) {
        std::string bad = bmpFile(1, 1, 24, 0, "", std::string(4, '\0'));
        bad.replace(at, at == 28 ? 2 : 4, at == 28 ? bmpLe16(7) : bmpLe32(0));
        EXPECT_FALSE(read(bad).ok) << at;
    }
    EXPECT_FALSE(read(bmpFile(1, 1, 24, 0, "", "").substr(0, 20)).ok);
}

// A file cut short: the pixels it holds are read, every pixel it lacks is black, and the
// image keeps the size its header gives, small or large (a few bytes of data declaring
// two million pixels).
TEST_F(BmpTest, FilesCutShortGiveBlackForWhatTheyLack) {
    const std::string table = std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    const std::vector<uint8_t> c0 = {0x10, 0x20, 0x30}, c1 = {0x40, 0x50, 0x60}, k = {0, 0, 0};
    auto pixels = [](std::vector<std::vector<uint8_t>> px) {
        std::vector<uint8_t> v;
        for (auto& p : px) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const struct {
        const char* what;
        std::string file;
        int width, height;
        std::vector<uint8_t> top; // the top rows' pixels; every later row is black
    } cases[] = {
        // 4 bits, bottom row first: row 0 whole, row 1 cut after its first byte, row 2 absent.
        {"uncompressed, cut inside a row", bmpFile(5, 3, 4, 0, table, std::string("\x10\x10\x10\x00\x11", 5), 2), 5, 3,
         pixels({k, k, k, k, k, c1, c1, k, k, k, c1, c0, c1, c0, c1})},
        // Run-length 8: two pixels of index 1 on row 0, then the data ends without an end of
        // line or of image.
        {"run-length, ended without an escape", bmpFile(3, 2, 8, 1, table, std::string("\x02\x01", 2), 2), 3, 2,
         pixels({k, k, k, c1, c1, k})},
        // Top-down, 2000 x 1000 pixels from one row of data: index 1, then nothing.
        {"top-down, millions of pixels declared", [&] {
             std::string f = bmpFile(2000, 1000, 8, 0, table, std::string(2000, '\x01'), 2);
             f.replace(22, 4, bmpLe32(uint32_t(-1000)));
             return f;
         }(),
         2000, 1000, [&] {
             std::vector<uint8_t> v;
             for (int x = 0; x < 2000; x++) v.insert(v.end(), c1.begin(), c1.end());
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const zuxtkit::ReadBack r = read(c.file);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.image.width, c.width);
        ASSERT_EQ(r.image.height, c.height);
        const std::vector<uint8_t>& got = r.image.pixels;
        ASSERT_EQ(got.size(), size_t(c.width) * c.height * 3);
        EXPECT_TRUE(std::equal(c.top.begin(), c.top.end(), got.begin()));
        EXPECT_EQ(std::count(got.begin() + long(c.top.size()), got.end(), uint8_t(0)), long(got.size() - c.top.size()));
    }
}

TEST_F(BmpTest, WrittenFilesLayoutAndPixels) {
    const Native grey = zuxtkit::generated(5, 3, 2, 1), rgba = zuxtkit::generated(3, 2, 3, 1);
    const std::string native = dir / "src.iff", g = dir / "g.bmp", c = dir / "c.bmp";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, grey));
    ASSERT_TRUE(zuxtkit::writeFile("BMP Writer", native, g).ok());
    std::string b = TempDir::read(g);
    EXPECT_EQ(bmpLe32At(b, 10), 1078u);
    EXPECT_EQ(uint8_t(b[28]), 8);
    EXPECT_EQ(bmpLe32At(b, 38), 2925u);
    EXPECT_EQ(bmpLe32At(b, 54 + 4 * 77), 0x4D4D4D4Du);
    EXPECT_EQ(b.size(), 1078u + 8u * 3u);
    // Grey with alpha: the grey alone, bottom row first.
    for (int x = 0; x < 5; x++) EXPECT_EQ(uint8_t(b[1078 + size_t(x)]), grey.sample(x, 2, 1)) << x;
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, rgba));
    ASSERT_TRUE(zuxtkit::writeFile("BMP Writer", native, c).ok());
    b = TempDir::read(c);
    EXPECT_EQ(bmpLe32At(b, 10), 54u);
    EXPECT_EQ(uint8_t(b[28]), 24);
    EXPECT_EQ(b.size(), 54u + 12u * 2u); // rows of 3 pixels: 12 bytes
    // Both files' pixels as oiiotool lists them, in one run.
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps({g, c}, dir / "dump.txt");
    const zuxtkit::OiioDump& dg = listed[0];
    ASSERT_TRUE(dg.ok);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            for (int k = 0; k < dg.channels; k++)
                EXPECT_EQ(dg.at(x, y, k), grey.sample(x, y, 1)) << x << y << k;
    const zuxtkit::OiioDump& d = listed[1];
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.channels, 3);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(d.at(x, y, k), rgba.sample(x, y, 3 - k)) << x << y << k;
    EXPECT_FALSE(zuxtkit::writeFile("BMP Writer", native, "/dev/full").ok());
}

} // namespace
