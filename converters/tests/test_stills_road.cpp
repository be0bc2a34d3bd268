// Softimage, mental ray, SIDEFX and DLI files recognised by their contents through the file
// layer, under a name whose suffix says nothing (mental ray's guess is tried after every other
// type), and read by their converters in the layer's threads.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

std::string roadBe16(unsigned v) { return {char(v >> 8), char(v)}; }

TEST_F(ConverterTest, StillsFoundByContents) {
    // Softimage: magic, "PICT", a 2 x 1 raw RGB picture.
    std::string pic = std::string("\x53\x80\xF6\x34", 4) + std::string(84, '\0') + "PICT" + roadBe16(2) + roadBe16(1) +
                      std::string("\x3f\x80\x00\x00", 4) + roadBe16(3) + roadBe16(0) + std::string("\x00\x08\x00\xe0", 4) +
                      "\x01\x02\x03\x04\x05\x06";
    // mental ray: type 4 (grey), 2 x 1.
    std::string ct = std::string("\x04\x00", 2) + roadBe16(2) + roadBe16(1) + std::string(2, '\0') + "\x10\x20";
    // SIDEFX: the first two header bytes as the type table knows them, 2 x 1 plain RGB.
    std::string sfx = std::string("\xEB\xE8", 2) + std::string(510, '\0');
    sfx[460] = 1, sfx[462] = 2, sfx[468] = 14, sfx[470] = 2;
    sfx += std::string("\x04\x02\x00\x00", 4) + "\x01\x02\x03\x04\x05\x06";
    // DLI: the stamp header the table knows (208 x 140).
    std::string dli = std::string("\xfa\xf0\x00\x00\x3f\x8c\xcc\xcd\x00\xd0\x00\x8c", 12) + std::string(28, '\0') +
                      std::string(208 * 140 * 3, '\x40');
    struct Case {
        const char* name;
        const std::string& bytes;
        const char* format;
        int width, height;
    } const cases[] = {
        {"a.dat", pic, "Softimage", 2, 1},
        {"b.dat", ct, "Mental Images", 2, 1},
        {"c.dat", sfx, "SIDEFX", 2, 1},
        {"d.dat", dli, "Discreet Logic Stamp", 208, 140},
        {"e.pic", pic, "Softimage", 2, 1},
        {"f.ct", ct, "Mental Images", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(dir.write(c.name, c.bytes));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, c.format);
        EXPECT_EQ(r.image.width, c.width);
        EXPECT_EQ(r.image.height, c.height);
    }
}

// Written by name: the suffix picks the writer.
TEST_F(ConverterTest, StillsWrittenByName) {
    const zuxtkit::Native src = zuxtkit::generated(6, 4, 3, 1);
    for (const char* name : {"w.pic", "w.ct"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(zuxtkit::writeThroughLayer(dir / name, src), 0);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(dir / name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.pixels, src.pixels);
    }
}

} // namespace
