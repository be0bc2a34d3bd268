// The TDX writer called directly: the copy is a fresh native stream of the input's size,
// channel flags and sample bytes with its depth rows, and nothing else of the input: no
// auxiliary channels, no other fields.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// A native stream of `n` with two 1-byte auxiliary channels, an origin and a format name.
bool writeWithExtras(const std::string& path, const Native& n) {
    // Gives the copy test a source that carries things the copy must not: each field set here
    // beyond size, flags and bytes is later checked as absent. Any failing step returns false, so
    // the caller asserts on the result before it runs the writer.
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    if (img.set(ILimage::K_CHANNELS, n.flags) != 0 || img.set(ILimage::K_SIZE, n.width, n.height) != 0 ||
        img.set(ILimage::K_BYTES, n.bytes) != 0 || img.set(ILimage::K_PACKED, 1) != 0 ||
        img.set(ILimage::K_ORIENT, 1) != 0 || img.set(ILimage::K_AUX, 2, 1) != 0 ||
        img.set(ILimage::K_ORIGIN, 7, 9) != 0 || img.set(ILimage::K_FORMAT, "Source") != 0)
        return false;
    // One row of the two 1-byte channels, width * 2 bytes; the same buffer is handed over for each
    // line.
    std::vector<uint8_t> aux(size_t(n.width) * 2, 0x5a);
    // With no colour or alpha channels in the flags there are no pixel rows to point at, so null
    // goes in their place.
    const bool color = n.channels() > 0;
    for (int y = 0; y < n.height; y++)
        if (img.putline(color ? n.row(y) : nullptr,
                        (n.flags & ILimage::C_DEPTH) ? n.depth.data() + size_t(y) * n.width : nullptr,
                        aux.data()) != 0)
            return false;
    // The result of the close counts too, so an error that shows up only there still fails the
    // helper.
    return img.close() == 0;
}

TEST_F(ConverterTest, TdxCopiesSizeFlagsBytesAndDepthOnly) {
    for (unsigned flags : {0u, 1u, 3u, 5u, 7u, 2u | 16u, 4u | 16u}) {
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(bytes));
            const Native src = zuxtkit::generated(6, 4, flags, bytes);
            const std::string in = dir / "in.iff", out = dir / "out.tdx";
            ASSERT_TRUE(writeWithExtras(in, src));
            ASSERT_TRUE(zuxtkit::writeFile("TDX Writer", in, out).ok());

            ILimage img;
            ASSERT_EQ(img.open(out.c_str(), "r"), 0);
            // Started at -1 so that a get that stores nothing cannot pass for the expected 0.
            int count = -1, auxBytes = -1, x = -1, y = -1;
            img.get(ILimage::K_AUX, &count, &auxBytes);
            img.get(ILimage::K_ORIGIN, &x, &y);
            const char* format = nullptr;
            img.get(ILimage::K_FORMAT, &format);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_STRNE(format, "Source");
            zuxtkit::ReadBack copy = zuxtkit::getNative(img);
            ASSERT_TRUE(copy.ok);
            EXPECT_EQ(copy.image.width, 6);
            EXPECT_EQ(copy.image.height, 4);
            // The mask keeps the low five bits, which include the 16 used in two of the flag sets.
            EXPECT_EQ(copy.image.flags & 0x1f, flags);
            EXPECT_EQ(copy.image.bytes, bytes);
            EXPECT_EQ(copy.image.pixels, src.pixels);
            EXPECT_EQ(copy.image.depth, src.depth);
        }
    }
}

TEST_F(ConverterTest, TdxFailuresAreResults) {
    const std::string in = dir / "in.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(in, zuxtkit::generated(300, 200, 3, 2)));
    // /dev/full opens like a file but fails writes with no space left, so this reaches the error
    // path of the output, not of the input.
    EXPECT_FALSE(zuxtkit::writeFile("TDX Writer", in, "/dev/full").ok());
    const std::string empty = dir.write("empty.iff", "");
    EXPECT_NE(zuxtkit::writeFile("TDX Writer", empty, dir / "x.tdx").result, 0);
}

} // namespace
