// The GIF reader called directly: the fixture and files of ImageMagick and netpbm (interlaced,
// transparent, several frames) against giftopnm, and files laid out by hand, with their own
// code streams, for the colour maps, transparency, interlace order, code-table edge cases and
// broken data.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string gifLe16(int v) {
    return std::string{char(v & 255), char((v >> 8) & 255)};
}

// A code stream of literal codes for indices of minCode bits, laid out as the decoder reads
// it: a clear code, then one code per index (a code-table entry made for each after the
// first, the code width growing when the next entry reaches 2^width, up to 12 bits, without
// another clear), then the end code; packed least significant bit first into sub-blocks.
std::string gifCodes(int minCode, const std::vector<int>& codes, bool end = true) {
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0, width = minCode + 1;
    auto put = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes += char(acc & 255);
            acc >>= 8;
            bits -= 8;
        }
    };
    const int clear = 1 << minCode;
    put(clear);
    int next = clear + 2, k = 0;
    for (int c : codes) {
        put(c);
        if (k++ > 0 && next < 4096) next++;
        if (next == (1 << width) && width < 12) width++;
    }
    if (end) put(clear + 1);
    if (bits > 0) bytes += char(acc & 255);
    std::string blocks(1, char(minCode));
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const std::string part = bytes.substr(at, 255);
        blocks += char(part.size()) + part;
    }
    return blocks + std::string(1, '\0');
}

// A logical screen of 100 x 100: signature, size, flags, then the global map when given (3
// bytes an entry).
std::string gifScreen(int flags, const std::string& map = "") {
    return "GIF89a" + gifLe16(100) + gifLe16(100) + char(flags) + char(0) + char(0) + map;
}

// An image descriptor with its local map (when given) and its code stream.
std::string gifImage(int w, int h, int flags, const std::string& data,
                     const std::string& map = "") {
    return "," + gifLe16(0) + gifLe16(0) + gifLe16(w) + gifLe16(h) + char(flags) + map + data;
}

// A graphic-control extension with the transparent bit and index.
std::string gifControl(bool transparent, int index, int size = 4) {
    return std::string("!\xF9", 2) + char(size) + char(transparent ? 1 : 0) + gifLe16(0) +
           char(index) + std::string(size > 4 ? size - 4 : 0, '\0') + std::string(1, '\0');
}

// Netpbm images (P6 with the samples, P5 for an alpha map) one after the other, as
// giftopnm writes the frames of a file.
std::vector<zuxtkit::Pnm> gifPnms(std::string s) {
    std::vector<zuxtkit::Pnm> all;
    while (!s.empty()) {
        zuxtkit::Pnm p = zuxtkit::parsePnm(s);
        if (!p.ok) break;
        const size_t bytes = p.samples.size() * (p.maxval > 255 ? 2 : 1);
        // Past the header (three numbers and one blank after "P6") and the samples.
        size_t at = 2;
        for (int field = 0; field < 3; field++) {
            while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) at++;
            while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) at++;
        }
        all.push_back(p);
        s = s.substr(std::min(s.size(), at + 1 + bytes));
    }
    return all;
}

class GifTest : public ConverterTest {
protected:
    // Every image of the native stream the reader makes of the bytes (none when it failed).
    std::vector<Native> read(const std::string& bytes, int* result = nullptr) {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readBytes("GIF Reader", bytes, native);
        if (result) *result = d.result;
        std::vector<Native> images;
        if (!d.ok()) return images;
        ILimage img;
        if (img.open(native.c_str(), "r") != 0) return images;
        do {
            zuxtkit::ReadBack r = zuxtkit::getNative(img);
            if (!r.ok) break;
            images.push_back(r.image);
        } while (img.next() == 0);
        return images;
    }
    std::string tool(const std::vector<std::string>& argv) {
        const zuxtkit::ToolRun t = zuxtkit::runTool(argv, dir / "tool.out");
        EXPECT_EQ(t.status, 0) << argv[0];
        return t.out;
    }
    // Expects every image of a file to hold the samples giftopnm gives, alpha included.
    void expectAsGiftopnm(const std::string& path, size_t frames, bool alpha) {
        std::vector<Native> ours = read(TempDir::read(path));
        ASSERT_EQ(ours.size(), frames);
        const std::string alphaFile = dir / "alpha.pgm";
        std::vector<std::string> argv = {"giftopnm", "--image=all"};
        if (alpha) argv.push_back("--alphaout=" + alphaFile);
        argv.push_back(path);
        const std::vector<zuxtkit::Pnm> colour = gifPnms(tool(argv));
        // giftopnm writes the alpha map as a bitmap: pamdepth makes 8-bit grey of it.
        const std::vector<zuxtkit::Pnm> alphas =
            alpha ? gifPnms(tool({"pamdepth", "255", alphaFile})) : std::vector<zuxtkit::Pnm>{};
        ASSERT_EQ(alphas.size(), alpha ? frames : 0);
        ASSERT_EQ(colour.size(), frames);
        for (size_t f = 0; f < frames; f++) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Native& n = ours[f];
            const zuxtkit::Pnm& p = colour[f];
            EXPECT_EQ(n.format, "GIF");
            EXPECT_EQ(n.flags, alpha ? 3u : 1u);
            ASSERT_EQ(n.width, p.width);
            ASSERT_EQ(n.height, p.height);
            int wrong = 0;
            for (int y = 0; y < n.height && wrong < 5; y++)
                for (int x = 0; x < n.width && wrong < 5; x++) {
                    const size_t i = size_t(y) * n.width + x;
                    const int ch = n.channels();
                    for (int c = 0; c < 3; c++) {
                        // Native blue, green, red after the alpha; netpbm's red, green, blue
                        // (or grey, for a map of greys).
                        const int want = p.depth == 3 ? p.samples[i * 3 + c] : p.samples[i];
                        if (n.sample(x, y, ch - 1 - c) != want) wrong++;
                    }
                    if (alpha && n.sample(x, y, 0) != alphas[f].samples[i]) wrong++;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
};

TEST_F(GifTest, FilesOfOtherToolsReadAsGiftopnmReadsThem) {
    const std::string images = std::string(ZU_TEST_SOURCE_DIR) + "/images/";
    const std::string ppm = images + "pnm-8-rgb.ppm";
    const std::string interlaced = dir / "interlaced.gif", transparent = dir / "transparent.gif",
                      frames = dir / "frames.gif", flipped = dir / "flipped.ppm";
    ASSERT_EQ(
        zuxtkit::runTool({"convert", ppm, "-interlace", "GIF", interlaced}, dir / "c.out").status,
        0);
    // The pixels of the first 20 columns transparent.
    ASSERT_EQ(zuxtkit::runTool({"convert", ppm, "-alpha", "set", "-channel", "A", "-fx", "i<20?0:1",
                                "+channel", transparent},
                               dir / "c.out")
                  .status,
              0);
    dir.write("flipped.ppm", tool({"pamflip", "-tb", ppm}));
    ASSERT_EQ(zuxtkit::runTool({"convert", ppm, flipped, "+repage", frames}, dir / "c.out").status,
              0);
    const std::string quantised = dir.write("q.ppm", tool({"pnmquant", "200", ppm}));
    const std::string netpbm = dir.write("netpbm.gif", tool({"pamtogif", quantised}));
    const std::string netpbmInterlaced =
        dir.write("netpbm-il.gif", tool({"pamtogif", "-interlace", quantised}));
    struct Case {
        std::string file;
        size_t frames;
        bool alpha;
    } const cases[] = {
        {images + "gif-palette.gif", 1, false},
        {interlaced, 1, false},
        {transparent, 1, true},
        {frames, 2, false},
        {netpbm, 1, false},
        {netpbmInterlaced, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        expectAsGiftopnm(c.file, c.frames, c.alpha);
    }
}

// The colour of each index, by the maps the file has: the local map, else the global map,
// else the 16 default colours repeated over all indices; indices past the map in use are
// black.
TEST_F(GifTest, IndicesTakeTheirColoursFromTheMapInUse) {
    const std::string twoColours = std::string("\x10\x20\x30\x40\x50\x60", 6);
    const std::string local = std::string("\x01\x02\x03\x04\x05\x06", 6);
    struct Case {
        const char* what;
        std::string file;
        std::vector<int> expectRgb; // red, green, blue of indices 17, 1, 0, 3
    } const cases[] = {
        {"default map, screen of 5 bits",
         gifScreen(0x04) + gifImage(4, 1, 0, gifCodes(5, {17, 1, 0, 3})) + ";",
         {128, 0, 0, 128, 0, 0, 0, 0, 0, 128, 128, 0}},
        {"default map, screen of 1 bit",
         gifScreen(0x00) + gifImage(4, 1, 0, gifCodes(5, {17, 1, 0, 3})) + ";",
         {128, 0, 0, 128, 0, 0, 0, 0, 0, 128, 128, 0}},
        {"global map",
         gifScreen(0x80, twoColours) + gifImage(4, 1, 0, gifCodes(5, {17, 1, 0, 3})) + ";",
         {0, 0, 0, 0x40, 0x50, 0x60, 0x10, 0x20, 0x30, 0, 0, 0}},
        {"local map over the global one",
         gifScreen(0x80, twoColours) + gifImage(4, 1, 0x80, gifCodes(5, {17, 1, 0, 3}), local) +
             ";",
         {0, 0, 0, 4, 5, 6, 1, 2, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Native> images = read(c.file);
        ASSERT_EQ(images.size(), 1u);
        const Native& n = images[0];
        ASSERT_EQ(n.width, 4);
        EXPECT_EQ(n.flags, 1u);
        for (int x = 0; x < 4; x++)
            for (int c3 = 0; c3 < 3; c3++) {
                EXPECT_EQ(n.sample(x, 0, 2 - c3), c.expectRgb[size_t(x * 3 + c3)]) << "pixel " << x;
            }
    }
}

// A graphic-control extension with the transparent bit gives the images after it alpha (0
// for the transparent index) until one without the bit; each image is a native image of its
// own size on the one stream.
TEST_F(GifTest, TransparencyStaysForLaterImages) {
    const std::string map = std::string("\x10\x10\x10\x20\x20\x20", 6);
    const std::string file = gifScreen(0x80, map) + gifControl(true, 1) +
                             gifImage(2, 1, 0, gifCodes(2, {0, 1})) +
                             gifImage(3, 2, 0, gifCodes(2, {1, 0, 1, 1, 1, 0})) +
                             gifControl(false, 1) + gifImage(1, 1, 0, gifCodes(2, {1})) + ";";
    const std::vector<Native> images = read(file);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].flags, 3u);
    EXPECT_EQ(images[1].flags, 3u);
    EXPECT_EQ(images[2].flags, 1u);
    EXPECT_EQ(images[1].width, 3);
    EXPECT_EQ(images[1].height, 2);
    // The transparent index is alpha 0 and, premultiplied, colour 0.
    EXPECT_EQ(images[0].pixels, (std::vector<uint8_t>{255, 0x10, 0x10, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(images[1].pixels, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0x10, 0x10, 0x10,
                                                      0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 255, 0x10, 0x10, 0x10}));
    EXPECT_EQ(images[2].pixels, (std::vector<uint8_t>{0x20, 0x20, 0x20}));
}

// Rows of an interlaced image come in four passes: the n-th row of the file goes to its place,
// as a tile of its own.
TEST_F(GifTest, InterlacedRowsGoToTheirPlaces) {
    for (const auto& [height, order] : {std::pair<int, std::vector<int>>{3, {0, 2, 1}},
                                        {1, {0}},
                                        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                                        {5, {0, 4, 2, 1, 3}}}) {
        SCOPED_TRACE(height);
        // Row r of the file holds index r in its one pixel; the grey map shows it as r * 10.
        std::string map;
        for (int i = 0; i < 16; i++) map += std::string(3, char(i * 10));
        std::vector<int> codes;
        for (int r = 0; r < height; r++) codes.push_back(r);
        const std::vector<Native> images =
            read(gifScreen(0x83, map) + gifImage(1, height, 0x40, gifCodes(4, codes)) + ";");
        ASSERT_EQ(images.size(), 1u);
        for (int n = 0; n < height; n++) {
            EXPECT_EQ(images[0].sample(0, order[size_t(n)], 0), n * 10) << "file row " << n;
        }
        // Each row is a tile of its own.
        ILimage img;
        ASSERT_EQ(img.open((dir / "read.iff").c_str(), "r"), 0);
        int tiles = 0;
        img.get(ILimage::K_TILECOUNT, &tiles);
        EXPECT_EQ(tiles, height);
    }
}

// The code-table cases: a code equal to the next free one (the previous string and its
// first index), and a full table of 4096 codes without a clear, which goes on decoding with
// the table as it is.
TEST_F(GifTest, CodeTableEdgeCasesDecode) {
    const std::string grey = std::string("\x00\x00\x00\x40\x40\x40\x80\x80\x80\xff\xff\xff", 12);
    {
        // Codes of 3 bits: clear (4), 1, 6, end (5), least significant bit first.
        const uint32_t v = 4u | 1u << 3 | 6u << 6 | 5u << 9;
        const std::string data =
            std::string(1, '\x02') + std::string(1, '\x02') + char(v & 255) + char(v >> 8) + '\0';
        const std::vector<Native> images =
            read(gifScreen(0x81, grey) + gifImage(3, 1, 0, data) + ";");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].pixels, (std::vector<uint8_t>(9, 0x40)));
    }
    // 6000 literal codes: the table fills after 4090 of them and the rest are read at 12 bits.
    std::vector<int> codes;
    for (int i = 0; i < 6000; i++) codes.push_back((i * 7 + i / 13) % 4);
    const std::string file = gifScreen(0x81, grey) + gifImage(100, 60, 0, gifCodes(2, codes)) + ";";
    const std::string path = dir.write("deferred.gif", file);
    const std::vector<Native> images = read(file);
    ASSERT_EQ(images.size(), 1u);
    for (size_t i = 0; i < codes.size(); i++) {
        ASSERT_EQ(images[0].pixels[i * 3], uint8_t(grey[size_t(codes[i]) * 3])) << i;
    }
    expectAsGiftopnm(path, 1, false);
}

// Broken files: nothing readable fails; a missing block, an early end code, a code past the
// next free one or the end of the data inside an image ends it after the rows written, and
// the conversion fails.
TEST_F(GifTest, BrokenFilesEndTheImageAfterTheRowsWritten) {
    const std::string grey = std::string("\x00\x00\x00\x40\x40\x40\x80\x80\x80\xff\xff\xff", 12);
    const std::string good = gifImage(2, 2, 0, gifCodes(2, {1, 1, 2, 2}));
    const std::string wide = gifImage(100, 10, 0, gifCodes(2, std::vector<int>(1000, 1)));
    struct Bad {
        const char* what;
        std::string file;
        int rows; // rows of the first image written, at least
    } const bad[] = {
        {"empty", "", -1},
        {"not a GIF", "GIF" + std::string(20, 'x'), -1},
        {"short screen", gifScreen(0x81, grey).substr(0, 16), -1},
        {"no image", gifScreen(0x81, grey) + ";", -1},
        {"control block of 5", gifScreen(0x81, grey) + gifControl(true, 0, 5) + good + ";", -1},
        // The first two of five sub-blocks (giflib takes whole blocks).
        {"cut in the codes", gifScreen(0x81, grey) + wide.substr(0, 11 + 2 * 256), 3},
        {"block missing",
         gifScreen(0x81, grey) +
             gifImage(1, 2, 0, std::string("\x02\x01", 2) + char(4 | 1 << 3) + '\0') + ";",
         1},
        {"end code too soon",
         gifScreen(0x81, grey) + gifImage(2, 2, 0, gifCodes(2, {1, 1, 2})) + ";", 1},
        // Codes 1, 1, 6 (the entry 1 1) fill two rows; then 10 while the next free code is 8
        // (giflib would make up a string for it), at the start of a row and inside one.
        {"code past the next free one",
         gifScreen(0x81, grey) + gifImage(2, 3, 0, gifCodes(2, {1, 1, 6, 10, 1, 1})) + ";", 2},
        {"code past the next free one inside a row",
         gifScreen(0x81, grey) + gifImage(2, 3, 0, gifCodes(2, {1, 1, 1, 10, 1, 1})) + ";", 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const std::string native = dir / "bad.iff";
        std::remove(native.c_str());
        zuxtkit::Direct d = zuxtkit::readBytes("GIF Reader", b.file, native);
        EXPECT_NE(d.result, 0);
        if (b.rows < 0) continue;
        // The rows written read back, top first; the next is missing.
        ILimage img;
        ASSERT_EQ(img.open(native.c_str(), "r"), 0);
        img.set(ILimage::K_ORIENT, 1);
        img.set(ILimage::K_PACKED, 1);
        int width = 0, height = 0;
        img.get(ILimage::K_SIZE, &width, &height);
        std::vector<uint8_t> row(size_t(width) * 3);
        int rows = 0;
        for (; rows < height && img.getline(row.data(), nullptr, nullptr) == 0; rows++) {
            EXPECT_EQ(row, (std::vector<uint8_t>(row.size(), 0x40))) << rows;
        }
        EXPECT_GE(rows, b.rows);
        EXPECT_LT(rows, height);
    }
    // The same files whole read.
    EXPECT_EQ(read(gifScreen(0x81, grey) + good + ";").size(), 1u);
    EXPECT_EQ(read(gifScreen(0x81, grey) + gifControl(true, 0) + good).size(), 1u); // no trailer
}

} // namespace
