// mental ray, SIDEFX and DLI images built byte by byte from their layouts: every mental ray
// type read at its sample width and written back from each channel set (depth going round
// as type 8), the types that give no image; SIDEFX plain and run-length rows with each record
// kind, runs bounded by their row; DLI stamps and cut files.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string stillBe16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string stillLe16(unsigned v) { return {char(v), char(v >> 8)}; }

std::string stillBe(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; i--) s += char(v >> (8 * i));
    return s;
}

uint32_t floatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

zuxtkit::ReadBack stillRead(const TempDir& dir, const char* reader, const std::string& file) {
    const std::string out = dir / "still.iff";
    std::remove(out.c_str());
    zuxtkit::readBytes(reader, file, out);
    return zuxtkit::readNativeFile(out);
}

std::string mentalHeader(int type, int width, int height) {
    return std::string{char(type), 0} + stillBe16(unsigned(width)) + stillBe16(unsigned(height)) + std::string(2, '\0');
}

// Every type at its width: sample k of pixel x of file row r holds 10 r + 3 x + k + 1 (as a
// float for 4-byte types); rows bottom first; channels come in the native order.
TEST_F(ConverterTest, MentalRayTypesRead) {
    struct Type {
        int type, bytes, channels;
        unsigned flags;
        std::vector<int> order; // file channel of each native channel
    } const types[] = {
        {0, 1, 4, 3, {3, 2, 1, 0}}, {1, 1, 1, 0, {0}},    {2, 1, 2, 2, {1, 0}},      {3, 1, 4, 3, {3, 2, 1, 0}},
        {4, 1, 1, 0, {0}},          {5, 1, 2, 2, {1, 0}}, {6, 2, 4, 3, {3, 2, 1, 0}}, {7, 2, 1, 0, {0}},
        {8, 4, 1, 20, {0}},         {9, 4, 3, 1, {2, 1, 0}}, {10, 1, 4, 3, {3, 2, 1, 0}}, {11, 4, 4, 3, {3, 2, 1, 0}},
        {12, 4, 3, 1, {2, 1, 0}},
    };
    const int width = 3, height = 2;
    auto value = [](int r, int x, int k) { return 10 * r + 3 * x + k + 1; };
    for (const Type& t : types) {
        SCOPED_TRACE(t.type);
        std::string file = mentalHeader(t.type, width, height);
        for (int r = 0; r < height; r++)
            for (int x = 0; x < width; x++)
                for (int k = 0; k < t.channels; k++) {
                    const int v = value(r, x, k);
                    file += t.bytes == 4 ? stillBe(floatBits(float(v)), 4) : stillBe(uint32_t(v), t.bytes);
                }
        zuxtkit::ReadBack back = stillRead(dir, "MENTAL RAY Reader", file);
        ASSERT_TRUE(back.ok);
        const Native& n = back.image;
        EXPECT_EQ(n.format, "Mental Images");
        EXPECT_EQ(n.flags & 0xff, t.flags);
        EXPECT_EQ(n.bytes, t.bytes);
        EXPECT_EQ(n.width, width);
        // The readback gives rows top first: file row r is native row height - 1 - r.
        for (int r = 0; r < height; r++)
            for (int x = 0; x < width; x++) {
                if (t.type == 8) {
                    EXPECT_EQ(n.depth[size_t(height - 1 - r) * width + size_t(x)], float(value(r, x, 0)));
                    continue;
                }
                for (size_t c = 0; c < t.order.size(); c++) {
                    EXPECT_EQ(n.sample(x, height - 1 - r, int(c)), value(r, x, t.order[c])) << r << "," << x << "," << c;
                }
            }
    }
    for (int type : {13, 14, 200}) {
        EXPECT_FALSE(stillRead(dir, "MENTAL RAY Reader", mentalHeader(type, 1, 1) + std::string(64, '\1')).ok) << type;
    }
    EXPECT_FALSE(stillRead(dir, "MENTAL RAY Reader", mentalHeader(4, 2, 2).substr(0, 7)).ok);
    EXPECT_FALSE(stillRead(dir, "MENTAL RAY Reader", mentalHeader(4, 2, 2) + "abc").ok);
}

// The writer's type by channels and width; colour without alpha gets an opaque alpha, grey
// with alpha wider than a byte is written from 1-byte samples, depth alone as type 8.
TEST_F(ConverterTest, MentalRayWriterTypes) {
    struct Case {
        unsigned flags;
        int bytes;
        int type, fileBytes, channels;
    } const cases[] = {
        {0, 1, 4, 1, 1},  {0, 2, 7, 2, 1},  {0, 4, 8, 4, 1},  {1, 1, 3, 1, 4},  {1, 2, 6, 2, 4},
        {1, 4, 11, 4, 4}, {3, 1, 3, 1, 4},  {3, 2, 6, 2, 4},  {3, 4, 11, 4, 4}, {2, 1, 5, 1, 2},
        {2, 2, 5, 1, 2},  {2, 4, 5, 1, 2},  {20, 4, 8, 4, 1}, {4, 4, 8, 4, 1},  {5, 1, 3, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.bytes));
        const Native src = zuxtkit::generated(4, 3, c.flags, c.bytes);
        ASSERT_TRUE(zuxtkit::writeNativeFile(dir / "src.iff", src));
        ASSERT_TRUE(zuxtkit::writeFile("MENTAL RAY Writer", dir / "src.iff", dir / "x.ct").ok());
        const std::string file = TempDir::read(dir / "x.ct");
        ASSERT_EQ(file.size(), 8u + size_t(4 * 3 * c.fileBytes * c.channels));
        EXPECT_EQ(file.substr(0, 8), mentalHeader(c.type, 4, 3));
        // Written and read back.
        zuxtkit::ReadBack back = stillRead(dir, "MENTAL RAY Reader", file);
        ASSERT_TRUE(back.ok);
        if (c.type == 8) {
            // Grey floats come back as the depth they are stored as.
            std::vector<float> want = src.depth;
            if (c.flags == 0)
                for (int y = 0; y < 3; y++)
                    for (int x = 0; x < 4; x++) want.push_back(float(src.sample(x, y, 0)));
            EXPECT_EQ(back.image.depth, want);
            EXPECT_EQ(back.image.flags & 0xff, 20u);
        } else if (c.flags == 1 || c.flags == 5) {
            // Alpha first in the native order: full scale.
            const double full = c.bytes == 1 ? 255 : c.bytes == 2 ? 65535 : 1.0;
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 4; x++) {
                    EXPECT_EQ(back.image.sample(x, y, 0), full);
                    for (int k = 0; k < 3; k++) {
                        EXPECT_EQ(back.image.sample(x, y, k + 1), src.sample(x, y, k));
                    }
                }
        } else if (c.flags == 2 && c.bytes > 1) {
            EXPECT_EQ(back.image.bytes, 1);
        } else {
            EXPECT_EQ(back.image.pixels, src.pixels);
        }
    }
}

// A SIDEFX file: 512 header bytes with the fields in the machine's order, the data offset,
// padding up to it, then the data.
std::string sfxFile(int width, int height, int type, int compression, const std::string& data, unsigned offset = 600) {
    std::string h(512, '\0');
    h.replace(460, 2, stillLe16(unsigned(height)));
    h.replace(462, 2, stillLe16(unsigned(width)));
    h.replace(468, 2, stillLe16(unsigned(type)));
    h.replace(470, 2, stillLe16(unsigned(compression)));
    h += stillLe16(offset & 0xFFFF) + stillLe16(offset >> 16);
    h.resize(offset, '\x55');
    return h + data;
}

std::string sfxCode(int kind, int count) { return stillLe16(unsigned(kind << 12 | (count - 1))); }

// Plain and run-length rows of both pixel types: kind 1 literal, kind 2 runs (three-byte
// entries stored red, green, blue), kind 0 continuing at the next 1,024-byte boundary, runs
// and literals longer than the row read and dropped.
TEST_F(ConverterTest, SidefxRows) {
    const std::string bgr = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f";
    struct Case {
        const char* what;
        int type, compression;
        std::string data;
        std::vector<int> row0, row1; // native bytes of the two rows as stored (bottom first)
    };
    // A run record (3, then 0) fills 5 pixels.
    const std::string runs = sfxCode(2, 2) + "\x03" + "\x30\x20\x10" + std::string(1, '\0') + "\x60\x50\x40";
    std::string jump = sfxCode(1, 2) + std::string("\x01\x02\x03\x04\x05\x06", 6) + sfxCode(0, 1);
    // The first row's codes start at 600; the jump lands at 1024.
    const size_t padTo = 1024 - 600 - jump.size();
    jump += std::string(padTo, '\x77') + sfxCode(1, 3) + std::string("\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 9);
    const Case cases[] = {
        {"plain rgb", 14, 2, bgr + bgr.substr(0, 15), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"runs", 14, 0, runs + runs, {16, 32, 48, 16, 32, 48, 16, 32, 48, 16, 32, 48, 64, 80, 96}, {16, 32, 48, 16, 32, 48, 16, 32, 48, 16, 32, 48, 64, 80, 96}},
        {"jump", 14, 0, jump + sfxCode(1, 5) + bgr, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // 4-byte pixels copied as they stand; a run of 300 copies cut to the row, a literal
        // of 7 pixels in a row of 5 its first 5.
        {"alpha runs cut", 15, 0,
         sfxCode(2, 1) + std::string("\xff\x01\x02\x03\x04", 5) + sfxCode(1, 7) + std::string(28, '\x09'),
         {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack back = stillRead(dir, "SIDEFX Reader", sfxFile(5, 2, c.type, c.compression, c.data));
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.image.format, "SIDEFX");
        EXPECT_EQ(back.image.flags & 0xff, c.type == 14 ? 1u : 3u);
        // Native rows top first: the file's first row is the bottom one.
        EXPECT_EQ(std::vector<int>(back.image.row(1), back.image.row(1) + back.image.rowBytes()), c.row0);
        EXPECT_EQ(std::vector<int>(back.image.row(0), back.image.row(0) + back.image.rowBytes()), c.row1);
    }
    // No image: another pixel type, a kind of 3, a cut row, an offset past the end.
    for (const std::string& bad : {sfxFile(5, 1, 13, 2, bgr), sfxFile(5, 1, 14, 0, sfxCode(3, 5) + bgr),
                                   sfxFile(5, 1, 14, 2, bgr.substr(0, 10)), sfxFile(5, 1, 14, 2, "", 600).substr(0, 520)}) {
        EXPECT_FALSE(stillRead(dir, "SIDEFX Reader", bad).ok);
    }
}

// DLI stamps: 40 header bytes (width at 8, height at 10), rows bottom first of red, green,
// blue; 208 x 140 takes 40 + 87,360 bytes; a cut file ends after its last whole row.
TEST_F(ConverterTest, DliStamps) {
    std::string header(40, '\0');
    header.replace(8, 2, stillBe16(208));
    header.replace(10, 2, stillBe16(140));
    std::string rows;
    for (int r = 0; r < 140; r++)
        for (int x = 0; x < 208; x++) rows += {char(r), char(x), char(r ^ x)};
    ASSERT_EQ(rows.size(), 87360u);
    zuxtkit::ReadBack back = stillRead(dir, "DLI Reader", header + rows + "trailing");
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.format, "Discreet Logic Stamp");
    EXPECT_EQ(back.image.width, 208);
    EXPECT_EQ(back.image.height, 140);
    EXPECT_EQ(back.image.flags & 0xff, 1u);
    for (int r : {0, 77, 139})
        for (int x : {0, 100, 207}) {
            const int y = 139 - r;
            EXPECT_EQ(back.image.sample(x, y, 2), r);
            EXPECT_EQ(back.image.sample(x, y, 1), x);
            EXPECT_EQ(back.image.sample(x, y, 0), r ^ x);
        }
    const std::string out = dir / "cut.iff";
    EXPECT_NE(zuxtkit::readBytes("DLI Reader", header + rows.substr(0, 624 * 3 + 100), out).result, 0);
    EXPECT_FALSE(stillRead(dir, "DLI Reader", header.substr(0, 39)).ok);
}

} // namespace
