// The Cineon reader and writer called directly: the fixture's 10-bit codes against oiiotool,
// small files made here for every orientation, one channel running on across lines and the
// refusals; the writer's header byte for byte, its codes read back by oiiotool and its two
// line orders.
#include "convert_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

// The reader tests assemble a whole file in memory, run the converter over it and compare the
// resulting native image with the codes that went in. The writer tests go the other way, from a
// generated image to a file whose bytes are inspected and then decoded, by oiiotool or by the
// reader. Multi-byte header fields and pixel words pass through one pair of big-endian helpers,
// which need a string already long enough for the bytes they touch. Native samples are indexed
// blue, green, red while oiiotool lists red first, hence the 2 - c in the comparisons.
void putBe(std::string& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) b[at + size_t(i)] = char(v >> (8 * (n - 1 - i)));
}
uint32_t getBe(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// A Cineon file of `pixels` x `lines` stored samples (file order) with the given channel
// count, orientation, bits and packing; `codes` are the 10-bit samples in file order, packed
// three to a word (colour: a word a pixel).
std::string cineonFile(int channels, int orientation, uint32_t pixels, uint32_t lines, const std::vector<int>& codes,
                       int bits = 10, int packing = 5, int interleave = 0) {
    // Bytes left unset stay zero, so a test controls just the fields written below.
    std::string b(2048, '\0');
    putBe(b, 0, 0x802A5FD7u, 4);
    putBe(b, 4, 2048, 4);
    b[192] = char(orientation);
    b[193] = char(channels);
    // All eight channel blocks, 28 bytes apart, get the same bits and size, whatever the channel
    // count.
    for (int c = 0; c < 8; c++) {
        b[196 + 28 * size_t(c) + 2] = char(bits);
        putBe(b, 196 + 28 * size_t(c) + 4, pixels, 4);
        putBe(b, 196 + 28 * size_t(c) + 8, lines, 4);
    }
    b[680] = char(interleave);
    b[681] = char(packing);
    for (size_t i = 0; i < codes.size(); i += 3) {
        uint32_t w = 0;
        // The first code takes the top ten bits, the next two start at bits 12 and 2, and the
        // lowest two bits stay zero: 1023, 0, 512 gives 0xFFC00800. Codes missing from the last
        // word are zero.
        for (size_t k = 0; k < 3; k++) w |= uint32_t(i + k < codes.size() ? codes[i + k] : 0) << (22 - 10 * k);
        std::string word(4, '\0');
        putBe(word, 0, w, 4);
        b += word;
        // A four-channel pixel still takes just three entries of `codes`; its fourth channel is
        // this constant filler.
        if (channels == 4) b += '\x55'; // the fifth byte of a four-channel pixel
    }
    return b;
}

// Repeats the top four of the ten bits below the code, so that full scale stays full scale: 1023
// gives 65535, and 512 gives 32800.
uint16_t widen(int v) { return uint16_t(v << 6 | v >> 4); }

class CineonTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& bytes, int* result = nullptr) {
        return readBytesBack("CIN Reader", bytes, result);
    }
};

TEST_F(CineonTest, FixtureReadsAsItsCodesWidened) {
    const std::string path = std::string(zuTestSourcePath("fx/formats/cineon/tests/fixtures")) + "/cineon-10-rgb.cin";
    zuxtkit::ReadBack r = read(TempDir::read(path));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format, "Cineon");
    EXPECT_EQ(r.image.bytes, 2);
    zuxtkit::OiioDump d = zuxtkit::oiioDump(path, dir / "dump.txt");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(r.image.width, d.width);
    ASSERT_EQ(r.image.height, d.height);
    for (int y = 0; y < d.height; y++)
        for (int x = 0; x < d.width; x++)
            for (int c = 0; c < 3; c++) {
                // Brings oiiotool's 16-bit scale back to the 10-bit code, so the check does not
                // depend on how oiiotool rounds when widening: 32800 * 1023 / 65535 is 512.008,
                // which rounds to 512.
                const int code = int(std::lround(d.at(x, y, c) * 1023 / 65535));
                ASSERT_EQ(r.image.sample(x, y, 2 - c), widen(code)) << x << "," << y << " " << c;
            }
}

TEST_F(CineonTest, EveryOrientationPlacesThePixels) {
    // Stored pixel p of file line l has red l * 16 + p, green 500 + that, blue 1000 - that.
    const uint32_t pixels = 5, lines = 3;
    std::vector<int> codes;
    for (uint32_t l = 0; l < lines; l++)
        for (uint32_t p = 0; p < pixels; p++) codes.insert(codes.end(), {int(l * 16 + p), int(500 + l * 16 + p), int(1000 - l * 16 - p)});
    for (int o = 0; o < 8; o++) {
        SCOPED_TRACE(o);
        zuxtkit::ReadBack r = read(cineonFile(3, o, pixels, lines, codes));
        ASSERT_TRUE(r.ok);
        // From 4 up a stored line becomes an image column, so width and height change places: 3
        // wide and 5 high here.
        const bool transposed = o >= 4;
        ASSERT_EQ(r.image.width, int(transposed ? lines : pixels));
        ASSERT_EQ(r.image.height, int(transposed ? pixels : lines));
        for (uint32_t l = 0; l < lines; l++)
            for (uint32_t p = 0; p < pixels; p++) {
                // Where stored (l, p) lands in the image, rows counted from the top.
                int x, y;
                // Orientations 2 and 3 mirror the columns, 1 and 3 the rows: with 3, the first
                // stored pixel lands at x 4, y 2.
                if (!transposed) {
                    x = (o == 2 || o == 3) ? int(pixels - 1 - p) : int(p);
                    y = (o == 0 || o == 2) ? int(l) : int(lines - 1 - l);
                } else {
                    x = (o == 5 || o == 7) ? int(lines - 1 - l) : int(l);
                    y = (o == 4 || o == 5) ? int(p) : int(pixels - 1 - p);
                }
                const int v = int(l * 16 + p);
                EXPECT_EQ(r.image.sample(x, y, 2), widen(v)) << l << "," << p;
                EXPECT_EQ(r.image.sample(x, y, 1), widen(500 + v)) << l << "," << p;
                EXPECT_EQ(r.image.sample(x, y, 0), widen(1000 - v)) << l << "," << p;
            }
    }
}

TEST_F(CineonTest, OneChannelRunsOnAcrossLinesAndFourDropsTheFourth) {
    // Width 5: the line ends inside a word; 1023 reads as 65472 in one channel.
    std::vector<int> codes;
    for (int i = 0; i < 10; i++) codes.push_back(i == 7 ? 1023 : i * 50);
    for (int o : {0, 1, 2}) {
        SCOPED_TRACE(o);
        zuxtkit::ReadBack r = read(cineonFile(1, o, 5, 2, codes));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, 0u);
        for (int l = 0; l < 2; l++)
            for (int p = 0; p < 5; p++) {
                const int x = o == 2 ? 4 - p : p, y = o == 1 ? 1 - l : l;
                // One channel is shifted without repeating the top bits, unlike colour, so `widen`
                // would give the wrong expectation for 1023.
                EXPECT_EQ(r.image.sample(x, y, 0), uint16_t(codes[size_t(l * 5 + p)] << 6)) << l << "," << p;
            }
    }
    // Two pixels of five bytes each. The second pixel's blue is right only if the filler byte
    // after the first pixel is skipped.
    zuxtkit::ReadBack four = read(cineonFile(4, 1, 2, 1, {1023, 0, 512, 7, 8, 9}));
    ASSERT_TRUE(four.ok);
    EXPECT_EQ(four.image.flags & 0xff, 1u);
    EXPECT_EQ(four.image.sample(0, 0, 2), 65535);
    EXPECT_EQ(four.image.sample(1, 0, 0), widen(9));
}

// Each case departs from a readable layout. One and four channels are readable in themselves, but
// not with the transposed orientations 4 and 6, and that too is reported as a channel count
// problem.
TEST_F(CineonTest, LayoutsItCannotReadAreRefusedWithTheirText) {
    const std::vector<int> codes(9, 100);
    struct Case {
        std::string file;
        const char* message;
    } const cases[] = {
        {cineonFile(2, 0, 3, 1, codes), "Cineon: unsupported number of channel\n"},
        {cineonFile(1, 4, 3, 1, codes), "Cineon: unsupported number of channel\n"},
        {cineonFile(4, 6, 3, 1, codes), "Cineon: unsupported number of channel\n"},
        {cineonFile(3, 0, 3, 1, codes, 8), "Cineon: unsupported number of bits per pixel\n"},
        {cineonFile(3, 0, 3, 1, codes, 10, 1), "Cineon: unsupported packing mode\n"},
        {cineonFile(3, 0, 3, 1, codes, 10, 5, 1), "Cineon: unsupported interleave mode\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh capture for each case, in place before the read, lets the exact comparison also
        // catch extra output.
        StderrCapture err;
        int result = 0;
        EXPECT_FALSE(read(c.file, &result).ok);
        EXPECT_NE(result, 0);
        EXPECT_EQ(err.text(), c.message);
    }
}

TEST_F(CineonTest, WriterHeaderAndCodes) {
    // Bit 1 stands for colour and bit 2 for alpha, so these are colour, colour with alpha, grey,
    // and grey with alpha.
    const unsigned sets[] = {1u, 3u, 0u, 2u};
    std::vector<std::string> written;
    for (unsigned flags : sets) {
        SCOPED_TRACE(flags);
        const Native src = zuxtkit::generated(7, 4, flags, 2);
        const std::string native = dir / "src.iff", cin = dir / "out.cin";
        ASSERT_TRUE(zuxtkit::writeNativeFile(native, src));
        ASSERT_TRUE(zuxtkit::writeFile("CIN Writer", native, cin).ok());
        const std::string b = TempDir::read(cin);
        // Every channel set gives one 4-byte word a pixel, 2160 bytes in total.
        ASSERT_EQ(b.size(), 2048u + 7 * 4 * 4);
        EXPECT_EQ(getBe(b, 0, 4), 0x802A5FD7u);
        EXPECT_EQ(getBe(b, 4, 4), 2048u);
        EXPECT_EQ(getBe(b, 8, 4), 1024u);
        EXPECT_EQ(getBe(b, 12, 4), 1024u);
        EXPECT_EQ(getBe(b, 20, 4), 2048u + 7 * 4 * 4);
        EXPECT_EQ(b.substr(24, 8), std::string("V4.5\0\0\0\0", 8));
        // The output path is stored from byte 32, cut to 99 characters when longer.
        EXPECT_EQ(b.substr(32, cin.size() < 99 ? cin.size() : 99), cin.substr(0, 99));
        EXPECT_EQ(b.substr(132, 12), std::string("1996:01:01\0\0", 12));
        EXPECT_EQ(b.substr(144, 12), std::string("20:20:20PDT\0", 12));
        EXPECT_EQ(b.substr(820, 12), b.substr(132, 12));
        EXPECT_EQ(b.substr(832, 12), b.substr(144, 12));
        EXPECT_EQ(int(b[192]), 0);
        EXPECT_EQ(int(b[193]), 3);
        EXPECT_EQ(int(b[681]), 5);
        float f;
        // Floats are stored as big-endian bit patterns, so the integer is read first and its bits
        // are copied into a float.
        uint32_t bits = getBe(b, 196 + 20, 4); // maximum data of channel 0
        std::memcpy(&f, &bits, 4);
        EXPECT_EQ(f, 1023.0f);
        bits = getBe(b, 976, 4);
        std::memcpy(&f, &bits, 4);
        EXPECT_EQ(f, 166.94f);
        EXPECT_EQ(b.substr(1024, 1024), std::string(1024, '\0'));
        // The next pass overwrites out.cin, so each result is kept under its own name, in the
        // order of `sets`, for the listing below.
        written.push_back(dir.write("out" + std::to_string(flags) + ".cin", b));
    }
    // The codes are the top 10 bits of each sample; grey fills all three, alpha is dropped.
    // oiiotool lists every channel set's file in one run.
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps(written, dir / "dump.txt");
    for (size_t i = 0; i < written.size(); i++) {
        const unsigned flags = sets[i];
        SCOPED_TRACE(flags);
        const Native src = zuxtkit::generated(7, 4, flags, 2);
        const zuxtkit::OiioDump& d = listed[i];
        ASSERT_TRUE(d.ok);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 7; x++)
                for (int c = 0; c < 3; c++) {
                    // Alpha, when present, is sample 0 and moves the others up by one. Red is
                    // sample 2 for flags 1 and sample 3 for flags 3; grey is sample 0 or 1 for
                    // every c.
                    const int k = (flags & 1) ? 2 - c + ((flags & 2) ? 1 : 0) : ((flags & 2) ? 1 : 0);
                    const int code = int(src.sample(x, y, k)) >> 6;
                    EXPECT_EQ(std::lround(d.at(x, y, c) * 1023 / 65535), code) << x << "," << y << " " << c;
                }
    }
}

TEST_F(CineonTest, WriterLineOrderFollowsTheSwitchAndTheStream) {
    const Native src = zuxtkit::generated(3, 4, 1, 2);
    const std::string native = dir / "src.iff", cin = dir / "out.cin";
    {
        // The inner scope ends the image's life before the writer opens the same file.
        ILimage img;
        ASSERT_EQ(img.open(native.c_str(), "w"), 0);
        ASSERT_EQ(img.set(ILimage::K_CHANNELS, 1u), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, 3, 4), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 2), 0);
        ASSERT_EQ(img.set(ILimage::K_PACKED, 1), 0);
        ASSERT_EQ(img.set(ILimage::K_ORIENT, 0), 0); // recorded bottom row first
        // Row 0 is the top, so counting down from 3 matches the orientation just recorded.
        for (int y = 3; y >= 0; y--) ASSERT_EQ(img.putline(src.row(y), nullptr, nullptr), 0);
        ASSERT_EQ(img.close(), 0);
    }
    // Unset and "1x" both give top row first; "0" gives bottom row first.
    for (const char* topdown : {static_cast<const char*>(nullptr), "1x", "0"}) {
        SCOPED_TRACE(topdown ? topdown : "unset");
        topdown ? setenv("ZU_CINEON_TOPDOWN", topdown, 1) : unsetenv("ZU_CINEON_TOPDOWN");
        const bool ok = zuxtkit::writeFile("CIN Writer", native, cin).ok();
        // Cleared before the assertion, which leaves the test on failure and would otherwise let
        // the setting reach later tests.
        unsetenv("ZU_CINEON_TOPDOWN");
        ASSERT_TRUE(ok);
        const std::string b = TempDir::read(cin);
        const bool bottomFirst = topdown && topdown[0] == '0';
        EXPECT_EQ(int(b[192]), bottomFirst ? 1 : 0);
        // The first stored line is the top row, or the bottom one.
        const uint32_t w = getBe(b, 2048, 4);
        // The top ten bits of a word are red, which is sample 2 of the source.
        EXPECT_EQ(int(w >> 22), int(src.sample(0, bottomFirst ? 3 : 0, 2)) >> 6);
        zuxtkit::ReadBack r = read(b);
        ASSERT_TRUE(r.ok);
        // Either line order must read back as the same picture. Only the top ten bits survive the
        // file, so both sides drop the lower six before comparing.
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++) EXPECT_EQ(int(r.image.sample(x, y, 0)) >> 6, int(src.sample(x, y, 0)) >> 6);
    }
}

} // namespace
