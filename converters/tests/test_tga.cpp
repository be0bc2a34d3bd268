// The TGA reader and writer called directly: the fixtures (16-bit ones made by hand among
// them) and netpbm's files against oiiotool,
// files laid out by hand for 16-bit pixels, colour maps, descriptor bits and packets running
// across rows, and the writer's packets and its files read by oiiotool.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// An 18-byte header: image type, map length and entry size, origin, size, depth, descriptor.
std::string tgaHeader(int type, int mapLength, int entryBits, int x0, int y0, int w, int h, int depth, int descriptor) {
    auto le = [](int v) { return std::string{char(v & 255), char((v >> 8) & 255)}; };
    return std::string{char(0), char(mapLength ? 1 : 0), char(type)} + le(0) + le(mapLength) + char(entryBits) + le(x0) +
           le(y0) + le(w) + le(h) + char(depth) + char(descriptor);
}

class TgaTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& bytes, int* x = nullptr, int* y = nullptr, int* orient = nullptr) {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readBytes("TGA Reader", bytes, native);
        if (!d.ok()) return zuxtkit::ReadBack{};
        ILimage img;
        if (img.open(native.c_str(), "r") == 0) {
            if (x && y) img.get(ILimage::K_ORIGIN, x, y);
            if (orient) img.get(ILimage::K_ORIENT, orient);
        }
        return zuxtkit::readNativeFile(native);
    }
    std::string write(const Native& src) {
        const std::string native = dir / "src.iff", tga = dir / "out.tga";
        EXPECT_TRUE(zuxtkit::writeNativeFile(native, src));
        EXPECT_TRUE(zuxtkit::writeFile("TGA Writer", native, tga).ok());
        return TempDir::read(tga);
    }
};

TEST_F(TgaTest, FilesOfOtherToolsReadAsOiiotoolReadsThem) {
    const std::string images = std::string(zuTestSourcePath("fx/formats/targa/tests/images")) + "/";
    const std::string ppm = std::string(ZU_TEST_SOURCE_DIR) + "/images/pnm-8-rgb.ppm";
    const std::string files[] = {
        images + "targa-8-rgb-rle.tga",
        images + "targa-8-rgba.tga",
        images + "targa-8-rgba-topdown-raw.tga",
        dir.write("netpbm-rle.tga", zuxtkit::runTool({"pamtotga", ppm}, dir / "t.out").out),
        dir.write("netpbm-grey.tga", zuxtkit::runTool({"pamtotga", "-mono", ppm}, dir / "t.out").out),
    };
    // 16-bit true colour made by hand, raw and run-length: five bits a colour widened to full
    // scale as oiiotool widens them (31 gives 255). oiiotool lists the colour alone.
    const std::vector<std::string> sixteen = {images + "targa-16-rgb.tga", images + "targa-16-rgb-rle.tga"};
    std::vector<std::string> all(std::begin(files), std::end(files));
    all.insert(all.end(), sixteen.begin(), sixteen.end());
    const std::vector<ToolPixels> stored =
        oiioPixelsOf(all, dir / "dump.txt", {"--iconfig", "oiio:UnassociatedAlpha", "1"});
    for (size_t i = 0; i < std::size(files); i++) {
        const std::string& f = files[i];
        SCOPED_TRACE(f);
        zuxtkit::ReadBack r = read(TempDir::read(f));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "TGA");
        // The 32-bit files hold straight colour (oiiotool's declares it, ImageMagick's has no
        // extension area): the reader multiplies it by its alpha.
        zuxtkit::expectSameAsOiio(r.image, r.image.flags & 2 ? zuxtkit::premultiplied(stored[i], 255) : stored[i]);
    }
    const ToolPixels* listed = stored.data() + std::size(files);
    for (size_t i = 0; i < sixteen.size(); i++) {
        SCOPED_TRACE(sixteen[i]);
        zuxtkit::ReadBack r = read(TempDir::read(sixteen[i]));
        ASSERT_TRUE(r.ok);
        const ToolPixels& d = listed[i];
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.channels, 3);
        ASSERT_EQ(r.image.width, d.width);
        ASSERT_EQ(r.image.height, d.height);
        const int ch = r.image.channels();
        for (int y = 0; y < d.height; y++)
            for (int x = 0; x < d.width; x++)
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(r.image.sample(x, y, ch - 1 - c), d.at(x, y, c)) << x << "," << y << " " << c;
    }
}

TEST_F(TgaTest, FilesLaidOutByHand) {
    // 16 bits: 0x8000 | 31 << 10 is alpha 255, red 255; a 5-bit 1 widens to 8.
    const std::string p16 = tgaHeader(2, 0, 0, 3, 4, 2, 1, 16, 0x20) + std::string("\x00\xfc\x21\x04", 4);
    int x = 0, y = 0, orient = -1;
    zuxtkit::ReadBack r = read(p16, &x, &y, &orient);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 3u);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({255, 0, 0, 255, 0, 8, 8, 8}));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(orient, 1);

    // 8-bit indices through a 24-bit map give colour; an index past the map is black.
    const std::string mapped =
        tgaHeader(1, 2, 24, 0, 0, 3, 1, 8, 0) + std::string("\x01\x02\x03\x04\x05\x06", 6) + std::string("\x01\x00\x09", 3);
    r = read(mapped);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 1u);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({4, 5, 6, 1, 2, 3, 0, 0, 0}));
    // A true-colour file's map is read and ignored.
    r = read(tgaHeader(2, 1, 24, 0, 0, 1, 1, 24, 0) + std::string("\x09\x09\x09", 3) + std::string("\x01\x02\x03", 3));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({1, 2, 3}));

    // Run-length 24-bit, 2 x 2 stored bottom first and mirrored: a run of 3 crossing the row
    // end takes its value into the next row, then one raw pixel.
    const std::string rle = tgaHeader(10, 0, 0, 0, 0, 2, 2, 24, 0x10) + std::string("\x82\x01\x02\x03\x00\x07\x08\x09", 8);
    r = read(rle, nullptr, nullptr, &orient);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(orient, 0);
    // Rows top first: the file's second row (mirrored), then its first.
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({7, 8, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

    // Refused: a map entry size of 12, a depth of 12, a cut packet.
    EXPECT_FALSE(read(tgaHeader(1, 2, 12, 0, 0, 1, 1, 8, 0) + std::string(8, '\0')).ok);
    EXPECT_FALSE(read(tgaHeader(2, 0, 0, 0, 0, 1, 1, 12, 0) + std::string(2, '\0')).ok);
    EXPECT_FALSE(read(rle.substr(0, rle.size() - 2)).ok);
}

// The attributes type of a TGA 2.0 extension area, then the footer naming it.
std::string tgaExtension(const std::string& file, int attributes) {
    std::string ext(495, '\0');
    ext[0] = char(495 & 255), ext[1] = char(495 >> 8);
    ext[494] = char(attributes);
    const uint32_t at = uint32_t(file.size());
    const std::string offset{char(at), char(at >> 8), char(at >> 16), char(at >> 24)};
    return file + ext + offset + std::string(4, '\0') + std::string("TRUEVISION-XFILE.", 18);
}

// A 32-bit pixel (blue 50, green 100, red 200, alpha 128) holds straight colour, multiplied by
// its alpha on reading, unless the extension area's attributes type says it is premultiplied
// (4, or 8: what this system wrote before); 15 and 16-bit words only when the descriptor gives
// them an alpha bit; 32-bit colour-map entries alike.
TEST_F(TgaTest, StraightColourIsMultipliedByItsAlpha) {
    const std::string raw32 = tgaHeader(2, 0, 0, 0, 0, 1, 1, 32, 8) + std::string("\x32\x64\xc8\x80", 4);
    const std::vector<uint8_t> straight = {128, 50, 100, 200}, multiplied = {128, 25, 50, 100};
    // 16 bits: red 31 without the attribute bit, then with it.
    const std::string words = std::string("\x00\x7c\x00\xfc", 4);
    const std::string mapped = tgaHeader(1, 1, 32, 0, 0, 1, 1, 8, 0) + std::string("\x32\x64\xc8\x80", 4) + '\0';
    const struct {
        const char* what;
        std::string file;
        std::vector<uint8_t> want; // alpha, blue, green, red
    } cases[] = {
        {"no extension area", raw32, multiplied},
        {"straight (3)", tgaExtension(raw32, 3), multiplied},
        {"no alpha data (0)", tgaExtension(raw32, 0), multiplied},
        {"premultiplied (4)", tgaExtension(raw32, 4), straight},
        {"this system's older files (8)", tgaExtension(raw32, 8), straight},
        {"16 bits with an alpha bit", tgaHeader(2, 0, 0, 0, 0, 2, 1, 16, 1) + words, {0, 0, 0, 0, 255, 0, 0, 255}},
        {"16 bits without", tgaHeader(2, 0, 0, 0, 0, 2, 1, 16, 0) + words, {0, 0, 0, 255, 255, 0, 0, 255}},
        {"32-bit map entries", mapped, multiplied},
        {"32-bit map entries, premultiplied", tgaExtension(mapped, 4), straight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack r = read(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, 3u);
        EXPECT_EQ(r.image.pixels, c.want);
    }
}

TEST_F(TgaTest, WriterPacketsAndOiiotool) {
    // 130 equal pixels: a run of 128 and a run of 2. A B B B C: raw 1, run 3, raw 1.
    Native flat = zuxtkit::generated(130, 1, 1, 1);
    for (size_t i = 0; i < flat.pixels.size(); i += 3) flat.pixels[i] = 1, flat.pixels[i + 1] = 2, flat.pixels[i + 2] = 3;
    std::string b = write(flat);
    EXPECT_EQ(b.substr(0, 18), tgaHeader(10, 0, 0, 0, 0, 130, 1, 24, 0));
    EXPECT_EQ(b.substr(18), std::string("\xff\x01\x02\x03\x81\x01\x02\x03", 8));
    Native abbbc = zuxtkit::generated(5, 1, 0, 1);
    abbbc.pixels = {10, 20, 20, 20, 30};
    b = write(abbbc);
    EXPECT_EQ(b.substr(0, 18), tgaHeader(11, 0, 0, 0, 0, 5, 1, 8, 0));
    EXPECT_EQ(b.substr(18), std::string("\x00\x0a\x82\x14\x00\x1e", 6));
    // Alpha: 32 bits, descriptor 8 (grey with alpha too), without extension area, so straight
    // colour: the premultiplied image's divided by its alpha. Multiplied again (as oiiotool
    // reads it, and as the reader does) it is the image, within one code and exactly.
    const Native rgba = zuxtkit::premultipliedGenerated(9, 4, 3, 1), greyAlpha = zuxtkit::generated(9, 4, 2, 1);
    b = write(rgba);
    EXPECT_EQ(b.substr(0, 18), tgaHeader(10, 0, 0, 0, 0, 9, 4, 32, 8));
    const std::string withAlpha = dir.write("rgba.tga", b);
    zuxtkit::expectSameAsOiio(rgba, oiioPixels(withAlpha, dir / "shown.txt"), 1);
    zuxtkit::ReadBack back = read(b);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.pixels, rgba.pixels);
    b = write(greyAlpha);
    EXPECT_EQ(b.substr(0, 18), tgaHeader(10, 0, 0, 0, 0, 9, 4, 32, 8));
    const Native colour = zuxtkit::generated(9, 4, 1, 1);
    write(colour);
    // The stored samples of the alpha file and of the colour one, listed in one run.
    const std::vector<zuxtkit::OiioDump> stored =
        zuxtkit::oiioDumps({withAlpha, dir / "out.tga"}, dir / "dump.txt");
    zuxtkit::expectSameAsOiio(rgba, zuxtkit::premultiplied(stored[0], 255));
    zuxtkit::expectSameAsOiio(colour, stored[1]);
    const std::string native = dir / "src.iff";
    EXPECT_FALSE(zuxtkit::writeFile("TGA Writer", native, "/dev/full").ok());
}

} // namespace
