// The XPM reader and writer called directly: the fixture against ImageMagick, texts laid out
// by hand for the colour keys and values, comments, repeated codes and broken files, and the
// writer's text to the character, its codes and characters per pixel, and its files read by
// ImageMagick and netpbm.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// An XPM text of the values line, the colour lines and the rows.
std::string xpmText(const std::string& values, const std::vector<std::string>& colours,
                    const std::vector<std::string>& rows) {
    std::string s = "/* XPM */\nstatic char *x[] = {\n\"" + values + "\",\n";
    for (const std::string& c : colours) s += "\"" + c + "\",\n";
    for (const std::string& r : rows) s += "\"" + r + "\",\n";
    return s + "};\n";
}

class XpmTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& bytes, int* result = nullptr) {
        return readBytesBack("XPM Reader", bytes, result);
    }
    // The text the writer makes of an image.
    std::string write(const Native& src) {
        const std::string native = dir / "src.iff", xpm = dir / "out.xpm";
        std::remove(xpm.c_str());
        EXPECT_TRUE(zuxtkit::writeNativeFile(native, src));
        EXPECT_TRUE(zuxtkit::writeFile("XPM Writer", native, xpm).ok());
        return TempDir::read(xpm);
    }
    // ImageMagick's reading of a file: 8-bit red, green, blue, alpha, rows top first.
    std::string convertRgba(const std::string& path) {
        const zuxtkit::ToolRun t =
            zuxtkit::runTool({"convert", path, "-depth", "8", "rgba:-"}, dir / "tool.out");
        EXPECT_EQ(t.status, 0);
        return t.out;
    }
};

// A native 8-bit image, colour with alpha, from rows of 0xAARRGGBB, top first.
Native xpmImage(int width, const std::vector<uint32_t>& argb) {
    Native n;
    n.width = width;
    n.height = int(argb.size()) / width;
    n.flags = 3;
    for (uint32_t v : argb)
        n.pixels.insert(n.pixels.end(),
                        {uint8_t(v >> 24), uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    return n;
}

// Expects native pixels (alpha, blue, green, red or blue, green, red) to be ImageMagick's
// red, green, blue, alpha.
void expectSameAsConvert(const Native& n, const std::string& rgba) {
    ASSERT_EQ(rgba.size(), size_t(n.width) * n.height * 4);
    const int ch = n.channels();
    int wrong = 0;
    for (int y = 0; y < n.height; y++)
        for (int x = 0; x < n.width; x++) {
            const uint8_t* t =
                reinterpret_cast<const uint8_t*>(rgba.data()) + (size_t(y) * n.width + x) * 4;
            const int alpha = ch == 4 ? int(n.sample(x, y, 0)) : 255;
            // A transparent pixel's colour is not compared: each reader has its own.
            bool same = alpha == t[3];
            for (int c = 0; c < 3 && alpha; c++) same = same && n.sample(x, y, ch - 1 - c) == t[c];
            if (!same && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
}

TEST_F(XpmTest, FixtureReadsAsConvertReadsIt) {
    const std::string path = std::string(ZU_TEST_SOURCE_DIR) + "/images/xpm-palette.xpm";
    zuxtkit::ReadBack r = read(TempDir::read(path));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format, "XPM");
    EXPECT_EQ(r.image.flags & 0xFF, 1u); // rows top first besides
    EXPECT_EQ(r.image.width, 64);
    EXPECT_EQ(r.image.height, 48);
    expectSameAsConvert(r.image, convertRgba(path));
    // Rows go in strips of 16, each one tile.
    ILimage img;
    ASSERT_EQ(img.open((dir / "read.iff").c_str(), "r"), 0);
    int tiles = 0;
    img.get(ILimage::K_TILECOUNT, &tiles);
    EXPECT_EQ(tiles, 3);
}

// Colour lines: the first of the keys c, g, g4 and m given, hexadecimal values of 6 or 12
// digits after '#' or '%', "None" in any case transparent, X colour names in any case; other
// keys passed over; a value of another length after '#' ends the line's reading.
TEST_F(XpmTest, ColourLinesGiveTheirColours) {
    struct Case {
        const char* line; // after the code
        uint32_t argb;
        bool transparent; // the image gains alpha
    } const cases[] = {
        {"c #FF0000", 0xFFFF0000, false},
        {"c #FFFF00000000", 0xFFFF0000, false},
        {"c %12345678ABCD", 0xFF1256AB, false},
        {"c #00ff7f", 0xFF00FF7F, false},
        {"c red g blue", 0xFFFF0000, false},
        {"g blue c red", 0xFFFF0000, false},
        {"m white g4 #000080 g blue", 0xFF0000FF, false},
        {"m white g4 #000080", 0xFF000080, false},
        {"m #C0C0C0", 0xFFC0C0C0, false},
        {"s symbol c #102030", 0xFF102030, false},
        {"c\tLightGoldenrodYellow", 0xFFFAFAD2, false},
        {"c DARKSLATEGRAY", 0xFF2F4F4F, false},
        {"c navajowhite3", 0xFFCDB38B, false},
        {"c none", 0x00000000, true},
        {"c NONE m white", 0x00000000, true},
        {"g #12345 c red", 0x00000000, false},
        {"c #12 34 56", 0x00000000, false},
        {"s only", 0x00000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        zuxtkit::ReadBack r =
            read(xpmText("2 1 2 1", {std::string("a ") + c.line, "b c #010203"}, {"ab"}));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xFF, c.transparent ? 3u : 1u);
        const Native& n = r.image;
        const int ch = n.channels();
        const uint32_t got = uint32_t(ch == 4 ? n.sample(0, 0, 0) : 255) << 24 |
                             uint32_t(n.sample(0, 0, ch - 1)) << 16 |
                             uint32_t(n.sample(0, 0, ch - 2)) << 8 |
                             uint32_t(n.sample(0, 0, ch - 3));
        // Without alpha, a colour line without a colour shows black.
        EXPECT_EQ(got, ch == 4 || c.argb ? c.argb : 0xFF000000u);
        EXPECT_EQ(n.sample(1, 0, ch - 1), 1);
    }
}

// Every one-word name of the X colour database installed on the machine reads as its colour,
// in the database's spelling and in capitals.
TEST_F(XpmTest, XColourNamesAsTheDatabaseGivesThem) {
    std::ifstream db("/usr/share/X11/rgb.txt");
    ASSERT_TRUE(db.good()) << "the X colour database (Debian x11-common) must be installed";
    struct Named {
        std::string name;
        int r, g, b;
    };
    std::vector<Named> names;
    std::string line;
    while (std::getline(db, line)) {
        Named n;
        std::istringstream in(line);
        if (!(in >> n.r >> n.g >> n.b) || !std::getline(in >> std::ws, n.name)) continue;
        if (n.name.find(' ') == std::string::npos) names.push_back(n);
    }
    ASSERT_GT(names.size(), 600u);
    for (bool capitals : {false, true}) {
        std::vector<std::string> colours;
        std::string row;
        for (size_t i = 0; i < names.size(); i++) {
            // Two-character codes of printable characters other than the quote.
            const std::string code{char('#' + i / 90), char('#' + i % 90)};
            std::string name = names[i].name;
            if (capitals) {
                for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            }
            colours.push_back(code + " c " + name);
            row += code;
        }
        const std::string values =
            std::to_string(names.size()) + " 1 " + std::to_string(names.size()) + " 2";
        zuxtkit::ReadBack r = read(xpmText(values, colours, {row}));
        ASSERT_TRUE(r.ok);
        for (size_t i = 0; i < names.size(); i++) {
            const Named& n = names[i];
            EXPECT_EQ(r.image.sample(int(i), 0, 2), n.r) << n.name;
            EXPECT_EQ(r.image.sample(int(i), 0, 1), n.g) << n.name;
            EXPECT_EQ(r.image.sample(int(i), 0, 0), n.b) << n.name;
        }
    }
}

// Strings among C comments of both kinds, a lone slash, codes of several characters (the
// space among them), a later line with the same code over an earlier one; rows top first.
TEST_F(XpmTest, CommentsCodesAndRepeatedLines) {
    const std::string text =
        "/* XPM */ // a \"comment\"\nstatic char * x [] = { / \"3 2 3 2\" /* \"no\" */,\n"
        "\"  c #000001\", \"a. c #000002\",\n// \"ab c #FFFFFF\",\n\"a. c #000003\",\n"
        "\"  a.  \",\n/* rows */ \"a.a.  \"\n};\n";
    zuxtkit::ReadBack r = read(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.image.width, 3);
    ASSERT_EQ(r.image.height, 2);
    std::vector<int> blues;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) blues.push_back(int(r.image.sample(x, y, 0)));
    EXPECT_EQ(blues, (std::vector<int>{1, 3, 1, 3, 3, 1}));
}

// Broken files: a values line short of four numbers, more than 8 characters per pixel or 2^24
// colours, missing colour lines end the conversion before any image is made.
TEST_F(XpmTest, BrokenHeadersEndTheConversionBeforeTheImage) {
    struct Bad {
        const char* what;
        std::string text;
    } const bad[] = {
        {"three numbers", xpmText("2 1 1", {"a c red"}, {"aa"})},
        {"nine characters", xpmText("1 1 1 9", {"abcdefghi c red"}, {"abcdefghi"})},
        {"too many colours", xpmText("1 1 16777217 1", {"a c red"}, {"a"})},
        {"huge width", xpmText("99999999999 1 1 1", {"a c red"}, {"a"})},
        {"no colours line", "/* XPM */\n\"1 1 2 1\",\n\"a c red\",\n"},
        {"byte above 127", xpmText("1 1 1 1",
                                   {"a c r\xC3"
                                    "d"},
                                   {"a"})},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const std::string native = dir / "bad.iff";
        std::remove(native.c_str());
        EXPECT_NE(zuxtkit::readBytes("XPM Reader", b.text, native).result, 0);
        ILimage img;
        EXPECT_NE(img.open(native.c_str(), "r"), 0);
    }
}

// A row of an undefined code, one shorter than its pixels or a missing row ends the
// conversion after the rows before it, wherever it falls among the strips of 16 rows the
// image is written in: at the first row, inside the first, second and third strip, at the
// start of a strip and at the last row of a 48-row image. Each row has its own colour, so
// the rows kept are checked one by one; past them the native stream ends early (no rows at
// all when the first row was bad).
TEST_F(XpmTest, BrokenRowsKeepEveryRowBeforeThem) {
    const int height = 48;
    // Row y is two pixels of code letter y, blue y + 1, green 2y, red 255 - y.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV";
    std::vector<std::string> colours;
    for (int y = 0; y < height; y++) {
        char line[32];
        std::snprintf(line, sizeof line, "%c c #%02X%02X%02X", letters[size_t(y)], 255 - y, 2 * y,
                      y + 1);
        colours.push_back(line);
    }
    struct Fault {
        const char* what;
        const char* row; // the row put in place of the bad one; null for none
    } const faults[] = {{"undefined code", "a?"}, {"short row", "a"}, {"missing row", nullptr}};
    for (const Fault& f : faults)
        for (int bad : {0, 5, 16, 17, 33, 47}) {
            SCOPED_TRACE(std::string(f.what) + " at row " + std::to_string(bad));
            std::vector<std::string> rows;
            for (int y = 0; y < bad; y++) rows.push_back(std::string(2, letters[size_t(y)]));
            if (f.row) {
                rows.push_back(f.row);
                // Good rows after the bad one are not read.
                for (int y = bad + 1; y < height; y++)
                    rows.push_back(std::string(2, letters[size_t(y)]));
            }
            const std::string native = dir / "bad.iff";
            std::remove(native.c_str());
            EXPECT_NE(zuxtkit::readBytes("XPM Reader", xpmText("2 48 48 1", colours, rows), native)
                          .result,
                      0);
            ILimage img;
            ASSERT_EQ(img.open(native.c_str(), "r"), 0);
            img.set(ILimage::K_PACKED, 1);
            img.set(ILimage::K_ORIENT, 1);
            int size[2] = {};
            img.get(ILimage::K_SIZE, &size[0], &size[1]);
            EXPECT_EQ(size[1], height);
            uint8_t row[6];
            for (int y = 0; y < bad; y++) {
                ASSERT_EQ(img.getline(row, nullptr, nullptr), 0) << "row " << y;
                const uint8_t bgr[3] = {uint8_t(y + 1), uint8_t(2 * y), uint8_t(255 - y)};
                for (int x = 0; x < 2; x++) {
                    EXPECT_EQ(std::vector<uint8_t>(row + 3 * x, row + 3 * x + 3),
                              std::vector<uint8_t>(bgr, bgr + 3))
                        << "row " << y << " pixel " << x;
                }
            }
            EXPECT_NE(img.getline(row, nullptr, nullptr), 0);
            EXPECT_EQ(img.lasterror(), bad == 0 ? ILimage::E_NOPIXELS : ILimage::E_INCOMPLETE);
        }
}

// The writer's text to the character: two colours with one character per pixel ('.' and
// ',', numbered as the rows come bottom first, lines in the order of their table chains, a
// later colour of a chain first), transparency as index 0 (the space) with "none", alpha of
// 128 or more opaque.
TEST_F(XpmTest, WrittenTextToTheCharacter) {
    const std::string head =
        "/* XPM */\nstatic char *bm [] = {\n/* Width Height #OfColors BytesPerColor */\n";
    // Colours 0x000002 (chain 2, met first: the bottom row) and 0x000001 (chain 1).
    EXPECT_EQ(write(xpmImage(2, {0xFF000001, 0xFF000002, 0xFF000002, 0xFF000002})),
              head +
                  "\" 2 2 2 1\",\n/* Colormap */\n\", c #000000000101\",\n\". c #000000000202\",\n"
                  "/* Bitmap: */\n\",.\",\n\"..\",\n};\n");
    // Alpha 127 is transparent; alpha 128 keeps its pixel with its straight colour (the
    // premultiplied 0x000001 divided by 128/255: 0x000002). 0x004003 shares chain 2 with it
    // (16385 apart) and comes later: its line first.
    EXPECT_EQ(write(xpmImage(3, {0x7F123456, 0x80000001, 0xFF004003})),
              head + "\" 3 1 3 1\",\n/* Colormap */\n\"  c none\",\n\", c #000040400303\",\n"
                     "\". c #000000000202\",\n/* Bitmap: */\n\" .,\",\n};\n");
}

// Characters per pixel from the indices in use (colours, plus one): 93 colours need two, and
// then index i is written as its two base-93 digits.
TEST_F(XpmTest, CharactersPerPixelFollowTheColourCount) {
    for (const auto& [colours, cpp] : {std::pair<int, int>{92, 1}, {93, 2}, {8648, 2}, {8649, 3}}) {
        SCOPED_TRACE(colours);
        std::vector<uint32_t> argb;
        for (int i = 0; i < colours; i++) argb.push_back(0xFF000000u | uint32_t(i) * 97);
        const std::string text = write(xpmImage(colours, argb));
        char values[64];
        std::snprintf(values, sizeof values, "\" %d 1 %d %d\",\n", colours, colours, cpp);
        EXPECT_NE(text.find(values), std::string::npos);
        if (colours == 93) {
            // Index 1 is " .", index 93 ". " (digits 1, 0).
            EXPECT_NE(text.find("\n\" . c #000000000000\",\n"), std::string::npos);
            EXPECT_NE(text.find("\n\". "), std::string::npos);
        }
        zuxtkit::ReadBack r = read(text);
        ASSERT_TRUE(r.ok);
        for (int i = 0; i < colours; i++) {
            const uint32_t v = uint32_t(i) * 97;
            ASSERT_EQ(r.image.sample(i, 0, 0), v & 255) << i;
            ASSERT_EQ(r.image.sample(i, 0, 1), (v >> 8) & 255) << i;
        }
    }
}

// Written files read with the same pixels by our reader, ImageMagick and xpmtoppm, from
// images of every depth and channel set.
TEST_F(XpmTest, WrittenFilesReadTheSameEverywhere) {
    for (unsigned flags : {1u, 3u, 0u}) {
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(flags) + " at " + std::to_string(bytes));
            Native src = zuxtkit::generated(9, 7, flags, bytes);
            const std::string text = write(src);
            const std::string path = dir.write("w.xpm", text);
            zuxtkit::ReadBack ours = read(text);
            ASSERT_TRUE(ours.ok);
            expectSameAsConvert(ours.image, convertRgba(path));
            const zuxtkit::ToolRun t = zuxtkit::runTool({"xpmtoppm", path}, dir / "ppm.out");
            ASSERT_EQ(t.status, 0);
            const zuxtkit::Pnm p = zuxtkit::parsePnm(t.out);
            ASSERT_TRUE(p.ok);
            const int ch = ours.image.channels();
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 9; x++) {
                    if (ch == 4 && ours.image.sample(x, y, 0) == 0)
                        continue; // xpmtoppm's own colour
                    for (int c = 0; c < 3; c++) {
                        ASSERT_EQ(ours.image.sample(x, y, ch - 1 - c),
                                  p.samples[(size_t(y) * 9 + x) * 3 + c]);
                    }
                }
        }
    }
    // A failing write fails the conversion.
    EXPECT_TRUE(zuxtkit::writeNativeFile(dir / "src.iff", zuxtkit::generated(9, 7, 1, 1)));
    EXPECT_FALSE(zuxtkit::writeFile("XPM Writer", dir / "src.iff", "/dev/full").ok());
}

} // namespace
