// GIF and XPM files through the file layer: recognised by suffix or contents (also from a
// command's output), their converters run in the layer's threads; an interlaced GIF's rows,
// which come out of order, and the frames of a GIF on the one stream; XPM written by name.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, GifReadByNameContentsAndPipe) {
    const std::string ppm = std::string(ZU_TEST_SOURCE_DIR) + "/images/pnm-8-rgb.ppm";
    const std::string gif = dir / "il.gif";
    ASSERT_EQ(zuxtkit::runTool({"convert", ppm, "-interlace", "GIF", gif}, dir / "c.out").status,
              0);
    const std::string bytes = TempDir::read(gif);
    // The reader run directly is the reference.
    ASSERT_TRUE(zuxtkit::readBytes("GIF Reader", bytes, dir / "direct.iff").ok());
    const zuxtkit::ReadBack direct = zuxtkit::readNativeFile(dir / "direct.iff");
    ASSERT_TRUE(direct.ok);
    for (const std::string& name : {gif, dir.write("il.dat", bytes), "|cat '" + gif + "'"}) {
        SCOPED_TRACE(name);
        const zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "GIF");
        EXPECT_EQ(r.image.pixels, direct.image.pixels);
    }
}

TEST_F(ConverterTest, GifFramesFollowEachOtherThroughThePipe) {
    const std::string ppm = std::string(ZU_TEST_SOURCE_DIR) + "/images/pnm-8-rgb.ppm";
    const std::string grey = std::string(ZU_TEST_SOURCE_DIR) + "/images/pnm-8-grey.pgm";
    const std::string gif = dir / "two.gif";
    ASSERT_EQ(zuxtkit::runTool({"convert", ppm, grey, "+repage", gif}, dir / "c.out").status, 0);
    for (const std::string& name : {gif, "|cat '" + gif + "'"}) {
        SCOPED_TRACE(name);
        ILimage img;
        ASSERT_EQ(img.open(name.c_str(), "r"), 0);
        std::vector<zuxtkit::Native> frames;
        do {
            zuxtkit::ReadBack r = zuxtkit::getNative(img);
            ASSERT_TRUE(r.ok);
            frames.push_back(r.image);
        } while (img.next() == 0);
        ASSERT_EQ(frames.size(), 2u);
        // The second frame is the grey image: equal blue, green and red.
        for (size_t i = 0; i < frames[1].pixels.size(); i += 3) {
            ASSERT_EQ(frames[1].pixels[i], frames[1].pixels[i + 2]) << i;
        }
    }
}

TEST_F(ConverterTest, XpmWrittenAndReadByName) {
    const zuxtkit::Native src = zuxtkit::generated(6, 4, 1, 1);
    const std::string path = dir / "w.xpm";
    ASSERT_EQ(zuxtkit::writeThroughLayer(path, src), 0);
    for (const std::string& name : {path, dir.write("w.txt", TempDir::read(path))}) {
        SCOPED_TRACE(name);
        const zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "XPM");
        EXPECT_EQ(r.image.pixels, src.pixels);
    }
}

} // namespace
