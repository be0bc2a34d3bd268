// The Alias readers and writer called directly, on files laid out byte by byte (no tool here
// reads Alias files dependably): 24 and 8-bit pix files, their origin, packets cut short,
// depth files, and the writer's packets, channels and offsets.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string be16(unsigned v) { return std::string{char(v >> 8), char(v & 255)}; }

std::string pixHeader(unsigned w, unsigned h, unsigned xoff, unsigned yoff, unsigned bits) {
    return be16(w) + be16(h) + be16(xoff) + be16(yoff) + be16(bits);
}

class AliasTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const char* reader, const std::string& bytes, int* result = nullptr, int* x = nullptr,
                           int* y = nullptr) {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readBytes(reader, bytes, native);
        if (result) *result = d.result;
        if (x && y) {
            ILimage img;
            if (img.open(native.c_str(), "r") == 0) img.get(ILimage::K_ORIGIN, x, y);
        }
        if (!d.ok()) return zuxtkit::ReadBack{};
        return zuxtkit::readNativeFile(native);
    }
    std::string write(const Native& src, int ox = 0, int oy = 0) {
        const std::string native = dir / "src.iff", pix = dir / "out.als";
        ILimage img;
        EXPECT_EQ(img.open(native.c_str(), "w"), 0);
        EXPECT_EQ(img.set(ILimage::K_ORIGIN, ox, oy), 0);
        EXPECT_EQ(zuxtkit::putNative(img, src), 0);
        EXPECT_EQ(img.close(), 0);
        EXPECT_TRUE(zuxtkit::writeFile("ALIAS Writer", native, pix).ok());
        return TempDir::read(pix);
    }
};

TEST_F(AliasTest, PixFilesReadTopRowFirst) {
    // 24 bits, 3 x 2: row 0 a run of 2 and a single pixel, row 1 one run of 3.
    const std::string colour = pixHeader(3, 2, 7, 0, 24) + std::string("\x02\x10\x20\x30\x01\x40\x50\x60\x03\x01\x02\x03", 12);
    int x = -1, y = -1;
    zuxtkit::ReadBack r = read("ALIAS Reader", colour, nullptr, &x, &y);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format, "Alias");
    EXPECT_EQ(r.image.flags & 0xff, 1u);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 1); // height - y offset - 1
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 2, 3, 1, 2,
                                                    3, 1, 2, 3}));
    // 8 bits: grey with an alpha equal to it; a count past the row is cut.
    const std::string grey = pixHeader(2, 1, 0, 0, 8) + std::string("\x05\x99", 2);
    r = read("ALIAS Reader", grey);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 2u);
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0x99, 0x99, 0x99, 0x99}));
    // 480 lines with y offset 0: the native y origin is 479.
    std::string tall = pixHeader(1, 480, 0, 0, 8);
    for (int i = 0; i < 480; i++) tall += std::string("\x01\x07", 2);
    read("ALIAS Reader", tall, nullptr, &x, &y);
    EXPECT_EQ(y, 479);
}

TEST_F(AliasTest, ShortPacketsAndBadHeaders) {
    // The file ends inside the first row's second packet: the rest of the image is zero.
    const std::string cut = pixHeader(3, 2, 0, 0, 24) + std::string("\x01\x11\x22\x33\x02\x44", 6);
    zuxtkit::ReadBack r = read("ALIAS Reader", cut);
    ASSERT_TRUE(r.ok);
    std::vector<uint8_t> want(18, 0);
    want[0] = 0x11, want[1] = 0x22, want[2] = 0x33;
    EXPECT_EQ(r.image.pixels, want);
    int result = 0;
    EXPECT_FALSE(read("ALIAS Reader", pixHeader(3, 2, 0, 0, 16) + "xxxx", &result).ok);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(read("ALIAS Reader", pixHeader(3, 2, 0, 0, 24).substr(0, 9), &result).ok);
    EXPECT_NE(result, 0);
    // A header claiming 12000 x 28000 pixels over a few bytes is refused before any row.
    EXPECT_FALSE(read("ALIAS Reader", pixHeader(12000, 28000, 0, 0, 24) + std::string(24, '\x01'), &result).ok);
    EXPECT_NE(result, 0);
}

TEST_F(AliasTest, DepthFilesReadAsDepthAlone) {
    std::string z = std::string("\x00\x00\xd9\x67", 4) + be16(2) + be16(2);
    const float values[4] = {1.5f, -2.0f, 1e6f, 0.25f};
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        z += std::string{char(bits >> 24), char(bits >> 16 & 255), char(bits >> 8 & 255), char(bits & 255)};
    }
    zuxtkit::ReadBack r = read("ALIAS Z Reader", z);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 20u);
    EXPECT_EQ(r.image.depth, std::vector<float>(values, values + 4));
    // Cut inside the second row: the conversion ends after the first.
    int result = 0;
    EXPECT_FALSE(read("ALIAS Z Reader", z.substr(0, z.size() - 2), &result).ok);
    EXPECT_NE(result, 0);
}

TEST_F(AliasTest, WriterPacketsChannelsAndOffsets) {
    // 600 equal pixels: packets of 255, 255 and 90.
    Native flat = zuxtkit::generated(600, 1, 1, 1);
    for (size_t i = 0; i < flat.pixels.size(); i += 3) flat.pixels[i] = 5, flat.pixels[i + 1] = 6, flat.pixels[i + 2] = 7;
    std::string b = write(flat, 0, 0);
    EXPECT_EQ(b.substr(0, 10), pixHeader(600, 1, 0, 0, 24));
    EXPECT_EQ(b.substr(10), std::string("\xff\x05\x06\x07\xff\x05\x06\x07\x5a\x05\x06\x07", 12));
    // RGBA: alpha dropped; grey: in all three; the y offset from the origin.
    const Native rgba = zuxtkit::generated(2, 1, 3, 1), grey = zuxtkit::generated(2, 1, 2, 1);
    b = write(rgba, 4, 2);
    EXPECT_EQ(b.substr(0, 10), pixHeader(2, 1, 4, unsigned(1 - 2 - 1) & 0xffff, 24));
    for (int x = 0; x < 2; x++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(uint8_t(b[10 + 4 * x + 1 + c]), rgba.sample(x, 0, 1 + c)) << x << " " << c;
    b = write(grey);
    for (int x = 0; x < 2; x++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(uint8_t(b[10 + 4 * x + 1 + c]), grey.sample(x, 0, 1)) << x << " " << c;
    // A file read with y offset 0 on 480 lines writes y offset 0 again.
    std::string tall = pixHeader(1, 480, 0, 0, 24);
    for (int i = 0; i < 480; i++) tall += std::string("\x01\x07\x08\x09", 4);
    const std::string native = dir / "tall.iff", again = dir / "again.als";
    ASSERT_TRUE(zuxtkit::readBytes("ALIAS Reader", tall, native).ok());
    ASSERT_TRUE(zuxtkit::writeFile("ALIAS Writer", native, again).ok());
    EXPECT_EQ(TempDir::read(again), tall);
}

} // namespace
