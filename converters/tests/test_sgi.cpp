// The SGI reader and writers called directly: the fixtures against oiiotool, a little-endian
// copy, bad rows (one warning, zeros), the writers' packets, planes and switches, and their
// files read by oiiotool and netpbm's sgitopnm.
#include "convert_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string sgiFixture(const std::string& name) {
    return std::string(zuTestSourcePath("fx/formats/sgi/tests/images")) + "/" + name;
}

// Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise sign-extend and spoil the bits ORed in above it. Nothing checks bounds, so the string
// must hold at + 4 bytes.
uint32_t be32At(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}
unsigned be16At(const std::string& b, size_t at) { return unsigned(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
void putBe32At(std::string& b, size_t at, uint32_t v) {
    // Highest byte first: i = 0 shifts by 24, i = 3 by 0. The bytes are overwritten in place, so
    // the file keeps its length and its other offsets.
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (24 - 8 * i));
}


class SgiTest : public ConverterTest {
protected:
    zuxtkit::ReadBack read(const std::string& path, int* result = nullptr) {
        return readFileBack("SGI Reader", path, result);
    }
    zuxtkit::OiioDump oiio(const std::string& path) { return zuxtkit::oiioDump(path, dir / "dump.txt"); }
    // Goes through a native file, since the writers convert from one. Both names are fixed, so
    // each call overwrites the last: read or rename out.sgi before the next call. src.iff stays
    // behind for a caller to compare with. The checks are EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    std::string write(const char* writer, const Native& src) {
        const std::string native = dir / "src.iff", sgi = dir / "out.sgi";
        EXPECT_TRUE(zuxtkit::writeNativeFile(native, src));
        EXPECT_TRUE(zuxtkit::writeFile(writer, native, sgi).ok());
        return sgi;
    }
};

TEST_F(SgiTest, FixturesReadAsOiiotoolReadsThem) {
    std::vector<std::string> paths;
    for (const char* name :
         {"sgi-8-rgb-verbatim.sgi", "sgi-8-rgb-rle.sgi", "sgi-8-rgba.sgi", "sgi-16-rgba.sgi"})
        paths.push_back(sgiFixture(name));
    // One call lists all the files, and listed[i] belongs to paths[i].
    const std::vector<zuxtkit::OiioDump> listed = zuxtkit::oiioDumps(paths, dir / "dump.txt");
    for (size_t i = 0; i < paths.size(); i++) {
        SCOPED_TRACE(paths[i]);
        zuxtkit::ReadBack r = read(paths[i]);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "SGI");
        expectSameAsOiio(r.image, listed[i]);
    }
}

TEST_F(SgiTest, LittleEndianFilesReadAndSayWhatTheyAre) {
    // The verbatim 8-bit fixture with its header in little-endian order (its magic bytes
    // DA 01, the storage and sample-size bytes exchanged, every number reversed).
    std::string b = TempDir::read(sgiFixture("sgi-8-rgb-verbatim.sgi"));
    // 474 is 0x01DA. This makes sure the fixture starts out big-endian, or the swaps below would
    // turn it the wrong way.
    ASSERT_EQ(be16At(b, 0), 474u);
    std::swap(b[2], b[3]);
    for (size_t at : {0, 4, 6, 8, 10}) std::swap(b[at], b[at + 1]);
    // These are the header's 4-byte numbers; the line above took the 2-byte ones. Nothing after
    // the header needs reversing: verbatim storage has no row tables, and 8-bit samples have no
    // byte order.
    for (size_t at : {12, 16, 104}) {
        std::swap(b[at], b[at + 3]);
        std::swap(b[at + 1], b[at + 2]);
    }
    const std::string path = dir.write("little.sgi", b);
    zuxtkit::ReadBack r = read(path), big = read(sgiFixture("sgi-8-rgb-verbatim.sgi"));
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(r.image.format, "SGI, Little endian !!!!!!!!!!!!!!!");
    EXPECT_EQ(r.image.pixels, big.image.pixels);
}

TEST_F(SgiTest, BadRowsWarnOnceAndReadAsZeros) {
    const std::string fixture = sgiFixture("sgi-8-rgb-rle.sgi");
    zuxtkit::ReadBack good = read(fixture);
    ASSERT_TRUE(good.ok);
    std::string b = TempDir::read(fixture);
    const int height = int(be16At(b, 8)), channels = int(be16At(b, 10));
    // Two tables follow the 512-byte header, row starts and then row lengths, each with a 4-byte
    // entry per row per channel. Row y of channel c is entry y + c * height, so 3 channels of 10
    // rows would put the lengths at 512 + 120 = 632.
    const size_t lengths = 512 + size_t(channels) * height * 4;
    struct Case {
        const char* what;
        // A byte position in the file, not an index into the table.
        size_t entry;   // table entry changed
        uint32_t value; // its new value
        // Must end in a one-digit row number and a newline: the expected zero row is taken from
        // the last character but one.
        const char* message;
    } const cases[] = {
        {"offset inside the header", 512 + 4 * 3, 100, "warning, bad offset for line 3\n"},
        {"offset past the file", 512 + 4 * 2, 1u << 30, "warning, bad offset for line 2\n"},
        {"empty row", lengths + 4 * 4, 0, "warning, bad scanline size for line 4\n"},
        {"row longer than any row needs", lengths + 4 * 1, 1u << 20, "warning, bad scanline size for line 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage from one does not carry into the next.
        std::string bad = b;
        putBe32At(bad, c.entry, c.value);
        // A second bad row (channel 1, row 5) is told of by no second warning.
        putBe32At(bad, 512 + 4 * size_t(height + 5), 10);
        const std::string path = dir.write("bad.sgi", bad);
        // Must exist before the read. The whole captured text is compared, so a second warning
        // would fail the test.
        StderrCapture err;
        zuxtkit::ReadBack r = read(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(err.text(), path + ": " + c.message);
        // The bad rows are zero (rows counted from the bottom); the others as before.
        const int badRow = c.message[std::string(c.message).size() - 2] - '0';
        for (int y = 0; y < height; y++) {
            const int fromBottom = height - 1 - y;
            for (int x = 0; x < r.image.width; x++) {
                // Native samples run blue, green, red, while the file's channel 0 is red. The
                // cases damage channel 0 and so show in sample 2; the extra bad row in channel 1
                // shows in sample 1.
                const double red = r.image.sample(x, y, 2), green = r.image.sample(x, y, 1);
                EXPECT_EQ(red, fromBottom == badRow ? 0 : good.image.sample(x, y, 2)) << x << "," << y;
                EXPECT_EQ(green, fromBottom == 5 ? 0 : good.image.sample(x, y, 1)) << x << "," << y;
            }
        }
    }
}

TEST_F(SgiTest, RunLengthPacketsHoldAtMost126Samples) {
    Native flat = zuxtkit::generated(300, 2, 0, 1);
    std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t(77));
    const std::string b = TempDir::read(write("SGI Writer", flat));
    EXPECT_EQ(int(uint8_t(b[2])), 1); // run-length
    // One channel of two rows gives two start entries, so the length table begins 8 bytes after
    // the start table.
    const uint32_t start = be32At(b, 512), length = be32At(b, 512 + 2 * 4);
    ASSERT_EQ(length, 7u);
    // 300 equal samples split as 126 + 126 + 48 (7e, 7e, 30), each count followed by the value 77
    // (4d), then a zero count ends the row: 7 bytes. The explicit length keeps that final zero in
    // the string.
    EXPECT_EQ(b.substr(start, 7), std::string("\x7e\x4d\x7e\x4d\x30\x4d\x00", 7));
}

TEST_F(SgiTest, VerbatimPlanesFromTheRawWriterAndTheSwitch) {
    const Native src = zuxtkit::generated(5, 3, 3, 1);
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE(way);
        // The raw writer; the SGI writer with the switch set, even empty, when its copy is
        // made; the SGI writer without it (run-length).
        if (way == 1) setenv("SGI_NOCOMPRESS", "", 1);
        const std::string b = TempDir::read(write(way == 0 ? "SGI Raw Writer" : "SGI Writer", src));
        // Cleared as soon as the writer has run, so that neither the next pass nor a later test
        // sees the switch.
        unsetenv("SGI_NOCOMPRESS");
        EXPECT_EQ(int(uint8_t(b[2])), way == 2 ? 1 : 0);
        if (way == 2) continue;
        // No tables in a verbatim file: 512 + 60 sample bytes = 572. Native pixels hold alpha
        // first and rows top first, hence 3 - c and 2 - y below.
        ASSERT_EQ(b.size(), 512u + 5 * 3 * 4);
        // Plane c of row y (from the bottom) at 512 + (y + c * 3) * 5; the planes are R, G, B, A.
        for (int c = 0; c < 4; c++)
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 5; x++)
                    EXPECT_EQ(uint8_t(b[512 + size_t(y + c * 3) * 5 + size_t(x)]), src.sample(x, 2 - y, 3 - c))
                        << c << " " << y << " " << x;
    }
}

TEST_F(SgiTest, WrittenFilesReadInOiiotoolAndSgitopnm) {
    std::vector<std::string> files, traces;
    std::vector<Native> wanted;
    for (unsigned flags : {0u, 2u, 1u, 3u}) {
        for (int bytes : {1, 2, 4}) {
            for (const char* writer : {"SGI Writer", "SGI Raw Writer"}) {
                const std::string trace = std::to_string(flags) + " " + std::to_string(bytes) + " " + writer;
                SCOPED_TRACE(trace);
                const Native src = zuxtkit::generated(9, 6, flags, bytes);
                // Numbered by the files kept so far, because write() reuses out.sgi and every file
                // must last until the comparison after the loops.
                const std::string sgi = dir / ("out" + std::to_string(files.size()) + ".sgi");
                ASSERT_EQ(std::rename(write(writer, src).c_str(), sgi.c_str()), 0);
                const std::string b = TempDir::read(sgi);
                // Samples of 2 and 4 bytes are both stored as 2, with a maximum of 65535.
                EXPECT_EQ(int(uint8_t(b[3])), bytes == 1 ? 1 : 2);
                EXPECT_EQ(be32At(b, 16), bytes == 1 ? 255u : 65535u);
                // src.iff is still the source of the file just written. It is read at the width
                // the file stores, so that 4-byte samples are compared as 2-byte ones.
                zuxtkit::ReadBack want = zuxtkit::readNativeFile(dir / "src.iff", true, bytes == 1 ? 1 : 2);
                ASSERT_TRUE(want.ok);
                EXPECT_EQ(zuxtkit::runTool({"sgitopnm", sgi}, dir / "pnm.out").status, 0);
                files.push_back(sgi);
                traces.push_back(trace);
                wanted.push_back(want.image);
            }
        }
    }
    // The three lists run in parallel. The scoped traces have ended by now, so the saved strings
    // identify each file.
    expectSameAsOiio(wanted, files, traces, dir / "dump.txt");
}

} // namespace
