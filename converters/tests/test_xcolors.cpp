// The X colour names that the XPM reader compiles in from xcolors.txt: the table holds every
// line of the file, each name found in any case, and a few names give the colours that the
// X colour database gives them.
#include "FLxcolors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(XColors, TheTableHoldsEveryLineOfTheDataFile) {
    std::ifstream data(zuTestSourcePath("converters/xcolors.txt"));
    ASSERT_TRUE(data.good());
    size_t lines = 0;
    for (std::string line; std::getline(data, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int r, g, b;
        std::string name;
        ASSERT_TRUE(in >> r >> g >> b && std::getline(in >> std::ws, name)) << line;
        lines++;
        // Found by a binary search: a line out of order would be missed.
        for (bool capitals : {false, true}) {
            if (capitals)
                for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            uint8_t rgb[3] = {1, 2, 3};
            ASSERT_TRUE(FLxcolor(name.c_str(), rgb)) << name;
            EXPECT_EQ(rgb[0], r) << name;
            EXPECT_EQ(rgb[1], g) << name;
            EXPECT_EQ(rgb[2], b) << name;
        }
    }
    EXPECT_EQ(FLxcolorCount(), lines);
    EXPECT_EQ(FLxcolorCount(), 753u);
}

TEST(XColors, NamesGiveTheirColoursAndOthersNone) {
    struct Case {
        const char* name;
        bool found;
        uint8_t r, g, b;
    } const cases[] = {
        {"alice blue", true, 240, 248, 255},       // the first
        {"yellowgreen", true, 154, 205, 50},       // the last
        {"LightGoldenrodYellow", true, 250, 250, 210},
        {"DARKSLATEGRAY", true, 47, 79, 79},
        {"navajowhite3", true, 205, 179, 139},
        {"gray100", true, 255, 255, 255},
        {"light blue", true, 173, 216, 230},
        {"lightblue ", false, 0, 0, 0},
        {"aliceblu", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"zzz", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t rgb[3] = {0, 0, 0};
        EXPECT_EQ(FLxcolor(c.name, rgb), c.found) << c.name;
        EXPECT_EQ(rgb[0], c.r) << c.name;
        EXPECT_EQ(rgb[1], c.g) << c.name;
        EXPECT_EQ(rgb[2], c.b) << c.name;
    }
}

} // namespace
