// SGI files through the file layer: a run-length file whose rows are stored out of order,
// read from a command's output, goes through a temporary copy and gives the pixels of the
// same file read directly; the writers by name.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;

uint32_t be32Of(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

TEST_F(ConverterTest, SgiRowsOutOfOrderFromAPipe) {
    const zuxtkit::Native src = zuxtkit::generated(23, 9, 3, 1);
    const std::string native = dir / "src.iff", ordered = dir / "ordered.sgi";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, src));
    ASSERT_TRUE(zuxtkit::writeFile("SGI Writer", native, ordered).ok());
    // The same rows stored last first: the data rebuilt in reverse, the start table updated.
    const std::string b = TempDir::read(ordered);
    const size_t entries = 4 * 9, tables = 512 + entries * 8;
    std::string data, out = b.substr(0, tables);
    for (size_t k = entries; k-- > 0;) {
        const uint32_t start = be32Of(b, 512 + 4 * k), length = be32Of(b, 512 + 4 * (entries + k));
        const uint32_t at = uint32_t(tables + data.size());
        for (int i = 0; i < 4; i++) out[512 + 4 * k + size_t(i)] = char(at >> (24 - 8 * i));
        data += b.substr(start, length);
    }
    const std::string reversed = dir.write("reversed.sgi", out + data);

    ASSERT_TRUE(zuxtkit::readFile("SGI Reader", ordered, dir / "direct.iff").ok());
    zuxtkit::ReadBack direct = zuxtkit::readNativeFile(dir / "direct.iff");
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(direct.image.pixels, src.pixels);
    for (const std::string& name : {reversed, "|cat '" + reversed + "'"}) {
        SCOPED_TRACE(name);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.pixels, src.pixels);
    }
}

TEST_F(ConverterTest, SgiWrittenByNameReadsBack) {
    for (const char* name : {"w.sgi", "w.sgiraw"}) {
        SCOPED_TRACE(name);
        const zuxtkit::Native src = zuxtkit::generated(31, 7, 2, 2);
        const std::string path = dir / name;
        ASSERT_EQ(zuxtkit::writeThroughLayer(path, src), 0);
        EXPECT_EQ(int(uint8_t(TempDir::read(path)[2])), std::string(name) == "w.sgi" ? 1 : 0);
        FLfile::setext("sgi");
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(path);
        FLfile::setext(nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.pixels, src.pixels);
    }
}

} // namespace
