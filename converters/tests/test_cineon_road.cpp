// Cineon files through the file layer: a three-channel file of orientation 0 (its lines read
// from the last to the first) from a command's output goes through a temporary copy and
// reads as from the file itself; a file written by name reads back.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, CineonFromAPipeAndByName) {
    const std::string fixture =
        std::string(zuTestSourcePath("fx/formats/cineon/tests/fixtures")) + "/cineon-10-rgb.cin";
    ASSERT_EQ(int(TempDir::read(fixture)[192]), 0); // orientation 0
    ASSERT_TRUE(zuxtkit::readFile("CIN Reader", fixture, dir / "direct.iff").ok());
    zuxtkit::ReadBack direct = zuxtkit::readNativeFile(dir / "direct.iff");
    ASSERT_TRUE(direct.ok);
    for (const std::string& name : {fixture, "|cat '" + fixture + "'"}) {
        SCOPED_TRACE(name);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "Cineon");
        EXPECT_EQ(r.image.pixels, direct.image.pixels);
    }
    const std::string written = dir / "w.cin";
    ASSERT_EQ(zuxtkit::writeThroughLayer(written, direct.image), 0);
    zuxtkit::ReadBack back = zuxtkit::readThroughLayer(written);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.pixels, direct.image.pixels); // widened codes survive the top 10 bits
}

} // namespace
