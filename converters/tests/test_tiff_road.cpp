// TIFF files through the file layer: opened by name, by a name whose gzip layer the layer
// takes off first (the reader then seeks in a temporary copy), and as a command's output,
// each giving the one image the reader gives directly; a TIFF written by name reads back.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, TiffByNameGzippedAndFromACommandGivesOneImage) {
    const std::string fixture =
        std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/tiff-16-rgba.tif";
    ASSERT_TRUE(zuxtkit::readFile("TIFF Reader", fixture, dir / "direct.iff").ok());
    zuxtkit::ReadBack direct = zuxtkit::readNativeFile(dir / "direct.iff");
    ASSERT_TRUE(direct.ok);

    const std::string plain = dir / "x.tif";
    ASSERT_EQ(zuxtkit::runTool({"cp", fixture, plain}, dir / "cp.out").status, 0);
    ASSERT_EQ(zuxtkit::runTool({"gzip", "-k", plain}, dir / "gzip.out").status, 0);
    for (const std::string& name : {plain, plain + ".gz", "|cat '" + plain + "'"}) {
        SCOPED_TRACE(name);
        ILimage img;
        ASSERT_EQ(img.open(name.c_str(), "r"), 0) << img.strerror();
        zuxtkit::ReadBack r = zuxtkit::getNative(img);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "TIFF");
        EXPECT_EQ(r.image.flags, direct.image.flags);
        EXPECT_EQ(r.image.pixels, direct.image.pixels);
        EXPECT_NE(img.next(), 0); // one image only
    }
}

TEST_F(ConverterTest, TiffWrittenByNameReadsBack) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const zuxtkit::Native src = zuxtkit::generated(33, 17, 3, bytes);
        const std::string path = dir / "w.tif";
        ASSERT_EQ(zuxtkit::writeThroughLayer(path, src), 0);
        EXPECT_EQ(TempDir::read(path).substr(0, 2), "MM");
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, 3u);
        EXPECT_EQ(r.image.bytes, bytes);
        EXPECT_EQ(r.image.pixels, src.pixels);
    }
}

} // namespace
