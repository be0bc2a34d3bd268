// Targa through the file layer, its converter in the layer's thread: a file read by name and
// from a command (a pipe, which the reader copies to find the extension area at its end, the
// copy starting after the header) gives the same premultiplied pixels; a file with alpha written
// by name reads back as the image it was.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, TargaFromACommandFindsItsExtensionArea) {
    // 2 x 1 raw 32-bit pixels after an image ID of 5 bytes: blue 50, green 100, red 200,
    // alpha 128, then an opaque one; an extension area of the attributes type given.
    auto file = [](int attributes) {
        std::string f = std::string("\x05\x00\x02", 3) + std::string(9, '\0') + std::string("\x02\x00\x01\x00\x20\x08", 6) +
                        "image" + std::string("\x32\x64\xc8\x80\x01\x02\x03\xff", 8);
        std::string ext(495, '\0');
        ext[0] = char(495 & 255), ext[1] = char(495 >> 8);
        ext[494] = char(attributes);
        const uint32_t at = uint32_t(f.size());
        return f + ext + std::string{char(at), char(at >> 8), char(at >> 16), char(at >> 24)} + std::string(4, '\0') +
               std::string("TRUEVISION-XFILE.", 18);
    };
    const struct {
        int attributes;
        std::vector<uint8_t> want; // rows top first: alpha, blue, green, red
    } cases[] = {
        {3, {128, 25, 50, 100, 255, 1, 2, 3}},
        {4, {128, 50, 100, 200, 255, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("a" + std::to_string(c.attributes) + ".tga", file(c.attributes));
        // The file layer knows a Targa file by its suffix (and its header): the command's name
        // ends with it.
        for (const std::string& name : {path, "|cat " + path}) {
            SCOPED_TRACE(name);
            zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.image.format, "TGA");
            EXPECT_EQ(r.image.pixels, c.want);
        }
    }
}

TEST_F(ConverterTest, TargaWithAlphaWrittenByNameReadsBack) {
    const zuxtkit::Native src = zuxtkit::premultipliedGenerated(23, 9, 3, 1);
    ASSERT_EQ(zuxtkit::writeThroughLayer(dir / "w.tga", src), 0);
    zuxtkit::ReadBack r = zuxtkit::readThroughLayer(dir / "w.tga");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.pixels, src.pixels);
}

} // namespace
