// JPEG and PNG files through the file layer: by name and from a command, where the JPEG
// reader meets segments it skips on a source that cannot seek (it reads and drops them); and
// both written by name and read back.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, JpegSkipsSegmentsOnAPipe) {
    // The fixture with three 60000-byte application segments after its start marker: the
    // decoder skips them, past the reader's 64 KB buffer.
    const std::string fixture = std::string(zuTestSourcePath("fx/formats/jpeg/tests/images")) + "/jpeg-rgb.jpg";
    const std::string bytes = TempDir::read(fixture);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    std::string padded = bytes.substr(0, 2);
    for (int i = 0; i < 3; i++) {
        const int length = 60000;
        padded += "\xFF\xE5";
        padded += char(length >> 8);
        padded += char(length & 255);
        padded += std::string(size_t(length - 2), char('a' + i));
    }
    padded += bytes.substr(2);
    const std::string path = dir.write("padded.jpg", padded);

    ASSERT_TRUE(zuxtkit::readFile("JPG Reader", fixture, dir / "direct.iff").ok());
    zuxtkit::ReadBack direct = zuxtkit::readNativeFile(dir / "direct.iff");
    ASSERT_TRUE(direct.ok);
    for (const std::string& name : {path, "|cat '" + path + "'"}) {
        SCOPED_TRACE(name);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "JPEG");
        EXPECT_EQ(r.image.pixels, direct.image.pixels);
    }
}

TEST_F(ConverterTest, JpegAndPngWrittenByNameReadBack) {
    // Premultiplied, as the system holds images with alpha: the PNG's straight colour comes back
    // as the same premultiplied colour.
    const zuxtkit::Native src = zuxtkit::premultipliedGenerated(37, 19, 3, 2);
    const std::string png = dir / "w.png", jpg = dir / "w.jpg";
    ASSERT_EQ(zuxtkit::writeThroughLayer(png, src), 0);
    zuxtkit::ReadBack p = zuxtkit::readThroughLayer("|cat '" + png + "'");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.image.format, "PNG");
    EXPECT_EQ(p.image.pixels, src.pixels);

    ASSERT_EQ(zuxtkit::writeThroughLayer(jpg, src), 0);
    zuxtkit::ReadBack j = zuxtkit::readThroughLayer(jpg);
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.image.flags & 0xff, 1u); // alpha dropped
    EXPECT_EQ(j.image.width, 37);
    EXPECT_EQ(j.image.height, 19);
}

} // namespace
