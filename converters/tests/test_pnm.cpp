// The portable anymap reader and writer called directly: the fixtures against oiiotool, their
// text and 16-bit twins made by netpbm, small files laid out by hand for the six forms, the
// rescale parameter and the refusals, and the written files read by oiiotool.
#include "XLsymb.h"
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string pnmFixture(const std::string& name) { return std::string(ZU_TEST_SOURCE_DIR) + "/images/" + name; }

// The helpers share fixed names in dir: read.iff, tool.out, src.iff and, by default, out.pnm. A
// later call replaces what an earlier one left, so a test that needs one of these files must use
// it before calling the helper again.
class PnmTest : public ConverterTest {
protected:
    // Runs the PBM Reader over bytes, with pbm_rescale set in the file's scope when rescale
    // is not negative; the native stream read back.
    zuxtkit::ReadBack read(const std::string& bytes, int rescale = -1, int* result = nullptr) {
        const std::string native = dir / "read.iff";
        // A stream left by an earlier call must go, or a conversion that wrote nothing could be
        // taken for a good one.
        std::remove(native.c_str());
        auto conv = zuxtkit::converter("PBM Reader");
        // Zero stays in place when the converter is not found or a file does not open, so a
        // nonzero result shows that convert itself refused the input.
        if (result) *result = 0;
        if (!conv) return zuxtkit::ReadBack{};
        XLsymb scope;
        if (rescale >= 0) scope.set("pbm_rescale", rescale, 0);
        int r = -1, closed = -1;
        {
            FLfile in, out;
            // The name carries the address and length of the caller's bytes, so the string has to
            // stay alive and unchanged until the conversion ends.
            const std::string mem = "mem:" + std::to_string(reinterpret_cast<uintptr_t>(bytes.data())) + "," +
                                    std::to_string(bytes.size());
            if (in.openinternal(mem.c_str(), "r", 1) != 0 || out.open(native.c_str(), "w", 1) != 0)
                return zuxtkit::ReadBack{};
            in.setscope(&scope);
            r = conv->convert(&in, &out);
            // The converter may have closed the output already, which counts as success here;
            // otherwise the status of the close counts too, since buffered data can fail that
            // late.
            closed = out.isopen() ? out.close() : 0;
        }
        if (result) *result = r;
        if (r != 0 || closed != 0) return zuxtkit::ReadBack{};
        return zuxtkit::readNativeFile(native);
    }
    std::string tool(const std::vector<std::string>& argv) {
        const zuxtkit::ToolRun t = zuxtkit::runTool(argv, dir / "tool.out");
        EXPECT_EQ(t.status, 0) << argv[0];
        return t.out;
    }
    std::string write(const Native& src, const std::string& name = "out.pnm") {
        const std::string native = dir / "src.iff", path = dir / name;
        EXPECT_TRUE(zuxtkit::writeNativeFile(native, src));
        EXPECT_TRUE(zuxtkit::writeFile("PBM Writer", native, path).ok());
        return TempDir::read(path);
    }
};

TEST_F(PnmTest, FixturesAndTheirNetpbmTwinsReadAsOiiotoolReadsThem) {
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps(
        {pnmFixture("pnm-8-grey.pgm"), pnmFixture("pnm-8-rgb.ppm")}, dir / "dump.txt");
    // Steps forward once per pass, so the names in the loop must keep the order given to
    // oiioDumps.
    const zuxtkit::OiioDump* fixtureListing = listed.data();
    for (const char* name : {"pnm-8-grey.pgm", "pnm-8-rgb.ppm"}) {
        SCOPED_TRACE(name);
        const std::string path = pnmFixture(name);
        zuxtkit::ReadBack r = read(TempDir::read(path));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "PBM");
        EXPECT_EQ(r.image.bytes, 1);
        zuxtkit::expectSameAsOiio(r.image, *fixtureListing++);
        // The text form reads the same.
        zuxtkit::ReadBack plain = read(tool({"pnmtoplainpnm", path}));
        ASSERT_TRUE(plain.ok);
        EXPECT_EQ(plain.image.pixels, r.image.pixels);
        // Maximum 1000: text and binary forms give 16-bit samples, the same in both.
        const std::string deep = tool({"pamdepth", "1000", path});
        zuxtkit::ReadBack wide = read(deep), widePlain = read(tool({"pnmtoplainpnm", dir.write("deep.pnm", deep)}));
        ASSERT_TRUE(wide.ok);
        ASSERT_TRUE(widePlain.ok);
        EXPECT_EQ(wide.image.bytes, 2);
        EXPECT_EQ(widePlain.image.bytes, 2);
        EXPECT_EQ(wide.image.pixels, widePlain.image.pixels);
        const zuxtkit::Pnm pnm = zuxtkit::parsePnm(deep);
        const int ch = r.image.channels();
        // Forty spread positions stand for the whole image: the steps of 7 and 5 wrap at its width
        // and height while c cycles through the channels.
        for (int i = 0; i < 40; i++) {
            const int x = (i * 7) % r.image.width, y = (i * 5) % r.image.height, c = i % ch;
            // Native colour runs blue, green, red and the file runs red, green, blue, hence ch - 1
            // - c: with three channels, native 0 is file sample 2. With one channel the index
            // stays 0.
            EXPECT_EQ(wide.image.sample(x, y, c), pnm.samples[(size_t(y) * r.image.width + x) * ch + (ch - 1 - c)]);
        }
        // Rescaled, 1000 becomes 65535.
        zuxtkit::ReadBack scaled = read(deep, 1);
        ASSERT_TRUE(scaled.ok);
        for (int i = 0; i < 40; i++) {
            const int x = (i * 7) % r.image.width, y = (i * 5) % r.image.height, c = i % ch;
            const unsigned v = pnm.samples[(size_t(y) * r.image.width + x) * ch + (ch - 1 - c)];
            // The expected value is truncated, not rounded: a sample of 500 scales to 32767.5 and
            // must read as 32767.
            EXPECT_EQ(scaled.image.sample(x, y, c), double(unsigned(v * (65535.0 / 1000.0))));
        }
    }
}

TEST_F(PnmTest, SmallFilesOfEachForm) {
    struct Case {
        const char* what;
        std::string file;
        // As in read: -1 leaves pbm_rescale unset, 0 and 1 set it to that value.
        int rescale;
        unsigned flags;
        int bytes;
        std::vector<double> samples; // the native lines, rows top first
    };
    // Binary files give their length because a \x00 would end a plain literal. In the bitmap forms
    // a 1 bit is black: the P4 row 80 40 has bits 0 and 9 set, giving 0, eight times 255, then 0,
    // with the last six bits as padding. Rescaling 7 of 15 gives 7 * 255 / 15 = 119, and 300 keeps
    // 300 - 256 = 44.
    const Case cases[] = {
        {"P1 with blanks and a comment", "P1\n# two rows\n3 2\n0 1 0\n1#x\n10", -1, 0, 1, {255, 0, 255, 0, 0, 255}},
        {"P4 of width 10 reads 2 bytes a row", std::string("P4\n10 2\n\x80\x40\xff\xc0", 12), -1, 0, 1,
         {0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"P2 maximum 15 stays", "P2 2 1 15 15 7", 0, 0, 1, {15, 7}},
        {"P2 maximum 15 rescaled", "P2 2 1 15 15 7", 1, 0, 1, {255, 119}},
        {"P2 maximum 1000 is 16-bit", "P2 2 1 1000 1000 65", -1, 0, 2, {1000, 65}},
        {"an 8-bit text sample keeps its low byte", "P2 2 1 255 300 1", -1, 0, 1, {44, 1}},
        {"P3 red, green, blue stored blue, green, red", "P3 1 1 255\n1 2 3", -1, 1, 1, {3, 2, 1}},
        {"P5 maximum 1000 holds two bytes a sample", std::string("P5 2 1 1000\n\x03\xe8\x00\x41", 16), -1, 0, 2,
         {1000, 65}},
        {"P6 with blanks and a comment after the maximum", std::string("P6 1 1 255  # c\n\x01\x02\x03", 19), -1, 1, 1,
         {3, 2, 1}},
        {"P6 rescaled", std::string("P6 1 1 15\n\x0f\x05\x00", 13), 1, 1, 1, {0, 85, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack r = read(c.file, c.rescale);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, c.flags);
        ASSERT_EQ(r.image.bytes, c.bytes);
        const int ch = r.image.channels();
        // Stops here on a wrong size, as the loop below takes its positions from the expected
        // list.
        ASSERT_EQ(size_t(r.image.width * r.image.height * ch), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); i++) {
            const int pixel = int(i) / ch;
            EXPECT_EQ(r.image.sample(pixel % r.image.width, pixel / r.image.width, int(i) % ch), c.samples[i]) << i;
        }
    }
}

TEST_F(PnmTest, BadFilesEndTheConversion) {
    // Each entry breaks one thing: the comment after the width leaves no height, the 2 x 2 P5 has
    // three of its four bytes, and the P3 pixel has two of its three samples.
    const struct {
        const char* what;
        std::string file;
        int rescale;
    } bad[] = {
        {"unknown form", "P7 1 1 255 0", -1},
        {"no height", "P2 1 # only\n", -1},
        {"a width that overflows", "P2 99999999999 1 255 0", -1},
        {"a sample that overflows", "P2 1 1 255 99999999999", -1},
        {"maximum 0 with rescale", "P2 1 1 0 0", 1},
        {"data cut short", "P5 2 2 255\nabc", -1},
        {"a text sample missing", "P3 1 1 255 1 2", -1},
        {"only blanks", " \n", -1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        int result = 0;
        EXPECT_FALSE(read(b.file, b.rescale, &result).ok);
        // A failed setup also reads as not ok but leaves 0 here, so this check proves the reader
        // returned an error.
        EXPECT_NE(result, 0);
    }
    // Maximum 0 without rescale reads its samples as they are.
    EXPECT_TRUE(read("P2 1 1 0 9", 0).ok);
}

TEST_F(PnmTest, WriterFormsAndOiiotool) {
    // Grey: P5, alpha dropped; colour: P6 red, green, blue, alpha dropped; depth alone: zeros.
    const Native grey = zuxtkit::generated(5, 3, 0, 1), greyAlpha = zuxtkit::generated(5, 3, 2, 1);
    const Native colour = zuxtkit::generated(5, 3, 1, 1), rgba = zuxtkit::generated(5, 3, 3, 1);
    std::string b = write(grey);
    EXPECT_EQ(b.substr(0, 11), "P5\n5 3\n255\n");
    zuxtkit::expectSameAsOiio(grey, zuxtkit::oiioDump(dir / "out.pnm", dir / "dump.txt"));
    b = write(colour);
    EXPECT_EQ(b.substr(0, 11), "P6\n5 3\n255\n");
    zuxtkit::expectSameAsOiio(colour, zuxtkit::oiioDump(dir / "out.pnm", dir / "dump.txt"));
    b = write(greyAlpha);
    ASSERT_EQ(b.size(), 11u + 15u);
    // The samples start after the 11 header bytes; native alpha is channel 0, so grey is channel
    // 1.
    for (int i = 0; i < 15; i++) EXPECT_EQ(uint8_t(b[11 + size_t(i)]), greyAlpha.sample(i % 5, i / 5, 1)) << i;
    b = write(rgba);
    ASSERT_EQ(b.size(), 11u + 45u);
    for (int i = 0; i < 45; i++) {
        // Native order is alpha, blue, green, red, so 3 - i % 3 walks red, green, blue. For i = 16
        // that is x 0, y 1, channel 2, the green of the second row's first pixel.
        EXPECT_EQ(uint8_t(b[11 + size_t(i)]), rgba.sample(i / 3 % 5, i / 15, 3 - i % 3)) << i;
    }
    b = write(zuxtkit::generated(4, 2, 20, 1));
    EXPECT_EQ(b, "P5\n4 2\n255\n" + std::string(8, '\0'));
    // 16-bit and float streams are written as 8-bit samples.
    const Native deep = zuxtkit::generated(5, 3, 1, 2);
    b = write(deep);
    // src.iff still holds the 16-bit stream from the write above; read back at one byte a sample,
    // it gives the values the writer should have produced.
    zuxtkit::ReadBack back = read(b), narrowed = zuxtkit::readNativeFile(dir / "src.iff", true, 1);
    ASSERT_TRUE(back.ok);
    ASSERT_TRUE(narrowed.ok);
    EXPECT_EQ(back.image.pixels, narrowed.image.pixels);
    // Writes are checked.
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(64, 64, 1, 1)));
    // On Linux /dev/full opens normally and fails writes for lack of space, so the error has to
    // come back through the status of a write or the close.
    EXPECT_FALSE(zuxtkit::writeFile("PBM Writer", native, "/dev/full").ok());
}

} // namespace
