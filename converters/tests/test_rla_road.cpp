// RLA and RPF files through the file layer: written by name (the writer found by the suffix,
// running behind the memory pipe, seeking back over its temporary copy to fill the row table)
// and read back by name and from a command's output, recognised by content.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, RlaAndRpfWrittenByNameReadBack) {
    const zuxtkit::Native src = zuxtkit::generated(19, 6, 7, 2);
    for (const char* name : {"w.rla", "w.rpf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(zuxtkit::writeThroughLayer(path, src), 0);
        const std::string copy = dir.write("copy.rla", TempDir::read(path));
        for (const std::string& from : {copy, "|cat '" + copy + "'"}) {
            SCOPED_TRACE(from);
            zuxtkit::ReadBack r = zuxtkit::readThroughLayer(from);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.image.format, "RLA");
            EXPECT_EQ(r.image.flags & 0xff, 7u);
            EXPECT_EQ(r.image.pixels, src.pixels);
            EXPECT_EQ(r.image.depth, src.depth);
        }
    }
}

} // namespace
