// Softimage PIC images: files built byte by byte and read (packet chains of each record type,
// alpha packets, channels no packet names, the pixel ratio, bad headers and records), the
// writer's header and its mixed records byte for byte, round trips, and the files it writes
// read by oiiotool with the same pixels.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string sftBe16(unsigned v) { return {char(v >> 8), char(v)}; }

std::string sftBeFloat(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PIC header of the given size and ratio, then the packets and the row records.
std::string sftFile(int width, int height, float ratio, const std::string& packets, const std::string& rows,
                    const char* magic = "\x53\x80\xF6\x34", const char* id = "PICT") {
    std::string s(magic, 4);
    s += sftBeFloat(3.71f);
    s += std::string(80, 'c');
    s += std::string(id, 4);
    s += sftBe16(unsigned(width)) + sftBe16(unsigned(height));
    s += sftBeFloat(ratio);
    s += sftBe16(3) + sftBe16(0);
    return s + packets + rows;
}

std::string sftPacket(int chained, int size, int type, int mask) {
    return {char(chained), char(size), char(type), char(mask)};
}

// Red, green, blue, alpha of pixel x of row y (rows top first) of an image read back.
std::vector<int> sftPixel(const Native& n, int x, int y) {
    std::vector<int> v;
    const int ch = n.channels();
    for (int c : {2, 1, 0}) v.push_back(int(n.sample(x, y, ch == 4 ? c + 1 : c)));
    if (ch == 4) v.push_back(int(n.sample(x, y, 0)));
    return v;
}

// Reads the file; the image (ok false when nothing came) and the pixel aspect it carries.
zuxtkit::ReadBack sftRead(const TempDir& dir, const std::string& file, double* aspect = nullptr) {
    const std::string out = dir / "sft.iff";
    std::remove(out.c_str());
    zuxtkit::readBytes("Softimage Reader", file, out);
    if (aspect) {
        ILimage img;
        *aspect = -1;
        if (img.open(out.c_str(), "r") == 0) img.get(ILimage::K_PIXASPECT, aspect);
    }
    return zuxtkit::readNativeFile(out);
}

// Records of every type fill red, green, blue and alpha in mask order; channels that no
// packet names read 0; an alpha packet makes the image colour and alpha.
TEST_F(ConverterTest, SoftimageRecordsFillChannelsInMaskOrder) {
    struct Case {
        const char* what;
        std::string packets, rows;
        unsigned flags;
        std::vector<std::vector<int>> pixels; // 3 pixels of row 0, then 3 of row 1
    } const cases[] = {
        {"raw rgb", sftPacket(0, 8, 0, 0xE0),
         std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) + std::string("\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 9),
         1u, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}}},
        // Pure run-length, a count beyond the row cut to it; red and blue only.
        {"rle red blue", sftPacket(0, 8, 1, 0xA0),
         std::string("\x02\x10\x20\x05\x30\x40", 6) + std::string("\x01\x50\x60\x01\x51\x61\x01\x52\x62", 9),
         1u, {{16, 0, 32}, {16, 0, 32}, {48, 0, 64}, {80, 0, 96}, {81, 0, 97}, {82, 0, 98}}},
        // Mixed colour, chained to a raw alpha record.
        {"mixed colour, raw alpha", sftPacket(1, 8, 2, 0xE0) + sftPacket(0, 8, 0, 0x10),
         std::string("\x81\x01\x02\x03\x00\x04\x05\x06", 8) + "\x07\x08\x09" +
             std::string("\x80\x00\x03\x0a\x0b\x0c", 6) + "\x11\x12\x13",
         3u, {{1, 2, 3, 7}, {1, 2, 3, 8}, {4, 5, 6, 9}, {10, 11, 12, 17}, {10, 11, 12, 18}, {10, 11, 12, 19}}},
        {"alpha alone", sftPacket(0, 8, 1, 0x10), std::string("\x03\xc8", 2) + std::string("\x03\x07", 2), 3u,
         {{0, 0, 0, 200}, {0, 0, 0, 200}, {0, 0, 0, 200}, {0, 0, 0, 7}, {0, 0, 0, 7}, {0, 0, 0, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack r = sftRead(dir, sftFile(3, 2, 1.0f, c.packets, c.rows));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "Softimage");
        EXPECT_EQ(r.image.flags & 0xff, c.flags);
        EXPECT_EQ(r.image.width, 3);
        EXPECT_EQ(r.image.height, 2);
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(sftPixel(r.image, i % 3, i / 3), c.pixels[size_t(i)]) << i;
        }
    }
}

// The ratio field: the native pixel aspect is its inverse, a ratio of 0 reading as 1.
// Nothing is written without the magic and the id; a packet size above 8, a record type
// above 2 and a mixed packet running past the row end end the conversion.
TEST_F(ConverterTest, SoftimageRatioAndBadFiles) {
    const std::string rgb = sftPacket(0, 8, 0, 0xE0), row = std::string(6, '\x20');
    double aspect = 0;
    for (const auto& [ratio, want] : {std::pair<float, double>{2.0f, 0.5}, {0.0f, 1.0}, {-3.0f, 1.0}, {0.5f, 2.0}}) {
        ASSERT_TRUE(sftRead(dir, sftFile(2, 1, ratio, rgb, row), &aspect).ok);
        EXPECT_DOUBLE_EQ(aspect, want) << ratio;
    }
    struct Bad {
        const char* what;
        std::string file;
    } const bad[] = {
        {"magic", sftFile(2, 1, 1, rgb, row, "\x53\x80\xF6\x35")},
        {"id", sftFile(2, 1, 1, rgb, row, "\x53\x80\xF6\x34", "PICS")},
        {"short header", sftFile(2, 1, 1, "", "").substr(0, 100)},
        {"size 9", sftFile(2, 1, 1, sftPacket(0, 9, 0, 0xE0), row)},
        {"type 3", sftFile(2, 1, 1, sftPacket(0, 8, 3, 0xE0), row)},
        {"mixed past the row", sftFile(2, 1, 1, sftPacket(0, 8, 2, 0xE0), std::string("\x82\x01\x02\x03", 4))},
        {"raw past the row", sftFile(2, 1, 1, sftPacket(0, 8, 2, 0xE0), std::string("\x02", 1) + std::string(9, '\1'))},
        {"cut rows", sftFile(2, 2, 1, rgb, row)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(sftRead(dir, b.file).ok);
    }
}

// The writer's header and packets, and its mixed records byte for byte.
TEST_F(ConverterTest, SoftimageWriterHeaderAndRecords) {
    struct Case {
        const char* what;
        std::vector<int> reds; // one row; green = red + 1, blue = red + 2
        std::string colorRecord;
    };
    auto rgbOf = [](int v) { return std::string{char(v), char(v + 1), char(v + 2)}; };
    std::vector<int> different(130);
    for (int i = 0; i < 130; i++) different[size_t(i)] = i;
    std::string differentRecord = "\x7f";
    for (int i = 0; i < 128; i++) differentRecord += rgbOf(i);
    differentRecord += "\x01" + rgbOf(128) + rgbOf(129);
    const Case cases[] = {
        {"A A A B C C", {10, 10, 10, 20, 30, 30}, "\x82" + rgbOf(10) + std::string(1, '\0') + rgbOf(20) + "\x81" + rgbOf(30)},
        {"200 equal", std::vector<int>(200, 40), std::string("\x80\x00\xc8", 3) + rgbOf(40)},
        {"130 different", different, differentRecord},
        {"single", {50}, std::string(1, '\0') + rgbOf(50)},
        {"B A A", {60, 70, 70}, std::string(1, '\0') + rgbOf(60) + "\x81" + rgbOf(70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool alpha : {false, true}) {
            Native n;
            n.width = int(c.reds.size()), n.height = 1, n.flags = alpha ? 3u : 1u, n.bytes = 1;
            for (int v : c.reds) {
                if (alpha) n.pixels.push_back(99);
                n.pixels.insert(n.pixels.end(), {uint8_t(v + 2), uint8_t(v + 1), uint8_t(v)});
            }
            ASSERT_TRUE(zuxtkit::writeNativeFile(dir / "in.iff", n));
            ASSERT_TRUE(zuxtkit::writeFile("Softimage Writer", dir / "in.iff", dir / "out.pic").ok());
            const std::string file = TempDir::read(dir / "out.pic");
            std::string header = "\x53\x80\xF6\x34" + sftBeFloat(3.01f);
            std::string comment = "Orvik: Softimage Translator\n";
            header += comment + std::string(80 - comment.size(), '\0') + "PICT";
            header += sftBe16(unsigned(n.width)) + sftBe16(1) + sftBeFloat(1.0f) + sftBe16(3) + sftBe16(0);
            header += sftPacket(alpha ? 1 : 0, 8, 2, 0xE0);
            if (alpha) header += sftPacket(0, 8, 2, 0x10);
            const std::string alphaRecord = n.width == 1 ? std::string("\x00\x63", 2)
                                            : n.width < 128 ? std::string(1, char(n.width + 127)) + "\x63"
                                                            : std::string("\x80", 1) + sftBe16(unsigned(n.width)) + "\x63";
            EXPECT_TRUE(file == header + c.colorRecord + (alpha ? alphaRecord : "")) << alpha;
        }
    }
}

// Written and read back, and read by oiiotool: the same pixels, RGB and RGBA.
TEST_F(ConverterTest, SoftimageRoundTripsAndOiiotoolReadsTheWriter) {
    const unsigned sets[] = {1u, 3u};
    std::vector<Native> sources;
    std::vector<std::string> written;
    for (unsigned flags : sets) {
        SCOPED_TRACE(flags);
        Native src = zuxtkit::generated(37, 9, flags, 1);
        // Runs as well as raw stretches.
        for (int y = 0; y < 9; y += 2)
            for (int x = 5; x < 30; x++) std::memcpy(src.row(y) + size_t(x) * src.channels(), src.row(y) + 5 * src.channels(), size_t(src.channels()));
        const std::string pic = dir / ("x" + std::to_string(flags) + ".pic");
        ASSERT_TRUE(zuxtkit::writeNativeFile(dir / "src.iff", src));
        ASSERT_TRUE(zuxtkit::writeFile("Softimage Writer", dir / "src.iff", pic).ok());
        zuxtkit::ReadBack back = sftRead(dir, TempDir::read(pic));
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.image.pixels, src.pixels);
        sources.push_back(src);
        written.push_back(pic);
    }
    // Both files as oiiotool lists them, in one run.
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps(written, dir / "dump.txt");
    for (size_t i = 0; i < written.size(); i++) {
        const unsigned flags = sets[i];
        SCOPED_TRACE(flags);
        const Native& src = sources[i];
        const zuxtkit::OiioDump& d = listed[i];
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.channels, flags == 3 ? 4 : 3);
        int differ = 0;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 37; x++) {
                const std::vector<int> want = sftPixel(src, x, y);
                for (int c = 0; c < d.channels; c++) differ += int(d.at(x, y, c)) != want[size_t(c)];
            }
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
