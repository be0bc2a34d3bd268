// YUV and QNT frames through the file layer: frames found by suffix and exact size, each size
// read at its line count whatever its video suffix, and frames written by name at the size
// the suffix asks for.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, FramesFoundBySuffixAndExactSize) {
    struct Case {
        const char* name;
        size_t bytes;
        int lines; // 0: not a frame
    } const cases[] = {
        {"a.yuv", 699840, 486}, {"a.qtl", 699840, 486}, {"a.qnt", 829440, 576}, {"a.pal", 829440, 576},
        {"b.yuv", 829440, 576}, {"b.pal", 699840, 486}, {"c.yuv", 699841, 0},   {"c.raw", 699840, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string frame;
        for (size_t i = 0; i < c.bytes / 4; i++) frame += {char(128), char(235), char(128), char(16)};
        frame.resize(c.bytes, char(16));
        const std::string path = dir.write(c.name, frame);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(path);
        if (!c.lines) {
            EXPECT_FALSE(r.ok && r.image.format == "YUV");
            continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "YUV");
        EXPECT_EQ(r.image.width, 720);
        EXPECT_EQ(r.image.height, c.lines);
        EXPECT_EQ(r.image.sample(0, 0, 0), 255);
        EXPECT_EQ(r.image.sample(1, 0, 0), 0);
    }
}

TEST_F(ConverterTest, FramesWrittenByName) {
    const zuxtkit::Native small = zuxtkit::generated(30, 20, ILimage::C_COLOR, 2);
    for (const auto& [name, bytes] : {std::pair<const char*, size_t>{"w.yuv", 699840}, {"w.qnt", 829440}}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(zuxtkit::writeThroughLayer(path, small), 0);
        EXPECT_EQ(TempDir::read(path).size(), bytes);
    }
}

} // namespace
