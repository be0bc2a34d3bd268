// The kit's independent tools: a netpbm program run by argument vector, its image parsed into
// samples, at 8 and 16 bits.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each program's exit status is asserted before its output is parsed, so a failed run stops the
// test there.
TEST(ConvertKit, NetpbmImagesParseIntoSamples) {
    TempDir dir;
    zuxtkit::ToolRun colour = zuxtkit::runTool({"ppmmake", "rgb:ff/80/00", "3", "2"}, dir / "c.ppm");
    ASSERT_EQ(colour.status, 0) << "ppmmake (Debian netpbm) must be installed: scripts/install-deps";
    zuxtkit::Pnm p = zuxtkit::parsePnm(colour.out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.depth, 3);
    EXPECT_EQ(p.maxval, 255);
    // Samples are interleaved by pixel, so pixel i of the 3 x 2 image starts at 3 * i; hex 80 is
    // 128.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(p.samples[size_t(3 * i)], 255);
        EXPECT_EQ(p.samples[size_t(3 * i + 1)], 128);
        EXPECT_EQ(p.samples[size_t(3 * i + 2)], 0);
    }
    // A maxval above 255 makes netpbm store two bytes a sample, high byte first.
    zuxtkit::ToolRun grey = zuxtkit::runTool({"pgmmake", "-maxval", "65535", "0.5", "2", "1"}, dir / "g.pgm");
    ASSERT_EQ(grey.status, 0);
    zuxtkit::Pnm g = zuxtkit::parsePnm(grey.out);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.maxval, 65535);
    // Half of 65535 is 32767.5, rounded up to 32768 (0x8000); swapped bytes would give 128.
    EXPECT_EQ(g.samples, std::vector<uint16_t>({32768, 32768}));
}

} // namespace
