// The TIFF reader and writer called directly. The reader against oiiotool's listing of every
// TIFF fixture and of variants made from them by libtiff's own tools (separate planes, tiles
// that pass the right edge, other orientations), and on small files written here through
// libtiff for the cases those tools do not make (fax, narrow samples, palettes, CMYK,
// untagged alpha, refused layouts). The writer's tags read by tiffinfo and its pixels by
// oiiotool, for every channel set and depth and for its two environment switches.
#include "convert_kit.h"
#include "stderr_capture.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string tiffFixture(const std::string& name) {
    return std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/" + name;
}

// Native sample of file channel c (R, G, B, A or Y, A) at stored column x of stored row y,
// for a file of the given orientation: rows top first for 1, 2, 5, 6, columns mirrored for
// 2, 3, 6, 7.
double nativeAt(const Native& n, int x, int y, int c, int orientation) {
    // Orientations 5 to 8 fold onto 1 to 4, as 7 gives (7 - 1) % 4 + 1 = 3: the transposed kinds
    // are expected with rows and columns in the places of their untransposed partners, without
    // swapping the axes.
    const int o = (orientation - 1) % 4 + 1;
    // Native row 0 is the top one. For orientation 4 and a height of 10, stored row 0 is therefore
    // looked up at native row 9.
    const int row = o <= 2 ? y : n.height - 1 - y;
    const int col = (o == 2 || o == 3) ? n.width - 1 - x : x;
    // Native samples run in the reverse of the file's order: with four channels, file channel 0
    // (red) is native sample 3 and file channel 3 (alpha) is native sample 0.
    return n.sample(col, row, n.channels() - 1 - c);
}

// Compares a whole image in the file's stored order, mapping each listed sample through nativeAt.
// The ASSERT checks return from this helper alone, so a caller's loop goes on to its next file
// after a size mismatch.
void expectSameAsOiio(const Native& n, const zuxtkit::OiioDump& d, int orientation) {
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(n.width, d.width);
    ASSERT_EQ(n.height, d.height);
    ASSERT_EQ(n.channels(), d.channels);
    // Counts reported samples so that a wholly wrong image does not flood the log. The channel
    // loop does not look at it, so the last pixel may take the count past five.
    int wrong = 0;
    for (int y = 0; y < d.height && wrong < 5; y++)
        for (int x = 0; x < d.width && wrong < 5; x++)
            for (int c = 0; c < d.channels; c++) {
                const double want = d.at(x, y, c), got = nativeAt(n, x, y, c, orientation);
                // Samples of 1 and 2 bytes must match exactly; 4-byte ones are floats, which pass
                // through a text listing and get a small tolerance.
                if (std::fabs(want - got) > (n.bytes == 4 ? 1e-6 : 0.0)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << ", oiiotool "
                                  << want;
                    wrong++;
                }
            }
}

class TiffTest : public ConverterTest {
protected:
    // Reads a TIFF file through the reader called directly; the native image, top row first.
    zuxtkit::ReadBack read(const std::string& path, int* result = nullptr) {
        return readFileBack("TIFF Reader", path, result);
    }
    // The tool's exit status is the result. Each call reuses the same output file, so its text is
    // not kept from one run to the next.
    int tool(const std::vector<std::string>& argv) { return zuxtkit::runTool(argv, dir / "tool.out").status; }
    zuxtkit::OiioDump oiio(const std::string& path) { return zuxtkit::oiioDump(path, dir / "dump.txt"); }
    std::vector<zuxtkit::OiioDump> oiioDumps(const std::vector<std::string>& paths) {
        return zuxtkit::oiioDumps(paths, dir / "dump.txt");
    }
};

TEST_F(TiffTest, FixturesReadAsOiiotoolListsThem) {
    const std::vector<std::string> names = {"tiff-8-grey.tif",           "tiff-8-rgb.tif",
                                            "tiff-8-rgba.tif",           "tiff-8-rgb-bigendian.tif",
                                            "tiff-8-rgb-bottomleft.tif", "tiff-8-rgba-tiled.tif",
                                            "tiff-16-rgb-none.tif",      "tiff-16-rgba.tif",
                                            "tiff-16-rgba-deflate.tif",  "source-float-rgba.tif"};
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(tiffFixture(name));
    // Listed in a single run, because starting the tool once per file is slow; listed[i] belongs
    // to paths[i].
    const std::vector<zuxtkit::OiioDump> listed = oiioDumps(paths);
    for (size_t i = 0; i < names.size(); i++) {
        SCOPED_TRACE(names[i]);
        zuxtkit::ReadBack r = read(paths[i]);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.format, "TIFF");
        // The bottom-left fixture has Orientation 4, so its stored rows are compared bottom first;
        // the others are taken as stored top-left.
        expectSameAsOiio(r.image, listed[i],
                         names[i].find("bottomleft") != std::string::npos ? 4 : 1);
    }
}

// Grey files of ImageMagick's stored with white as zero (PackBits) read inverted, at every
// depth: 1, 4 and 8 bits as oiiotool lists them, 16 bits as ImageMagick reads them (oiiotool
// 2.4 gives the samples of a 16-bit file of this kind as stored; ImageMagick misreads 4 bits).
TEST_F(TiffTest, WhiteIsZeroGreyReadsInvertedAsTheIndependentReadersTakeIt) {
    const int depths[] = {1, 4, 8, 16};
    std::vector<std::string> paths;
    for (int bits : depths) paths.push_back(tiffFixture("tiff-" + std::to_string(bits) + "-grey-miniswhite.tif"));
    const std::vector<ToolPixels> listed = oiioPixelsOf(paths, dir / "dump.txt");
    for (size_t i = 0; i < paths.size(); i++) {
        const int bits = depths[i];
        const std::string& path = paths[i];
        SCOPED_TRACE(bits);
        zuxtkit::ReadBack r = read(path);
        ASSERT_TRUE(r.ok);
        // No colour and no alpha bit: the file must come out as plain grey, not as RGB with equal
        // channels.
        EXPECT_EQ(r.image.flags & 0xff, 0u);
        // 1 and 4-bit samples are widened to a byte, while 16-bit ones keep two.
        EXPECT_EQ(r.image.bytes, bits == 16 ? 2 : 1);
        // The reference depends on the depth: the 16-bit file is listed again by the other tool,
        // since the entry from the joint run holds uninverted samples.
        const ToolPixels t = bits == 16 ? magickPixels(path, dir / "dump.txt") : listed[i];
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.width, r.image.width);
        ASSERT_EQ(t.height, r.image.height);
        int wrong = 0;
        // Native sample 0 is the grey. The comparison is exact, and mismatches after the fifth are
        // counted without being printed.
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                if (r.image.sample(x, y, 0) != t.at(x, y, 0) && wrong++ < 5)
                    ADD_FAILURE() << x << "," << y << ": " << r.image.sample(x, y, 0) << ", " << t.at(x, y, 0);
    }
}

// Variants made by libtiff's tools and oiiotool: the layout changes, the pixels stay as
// oiiotool lists them. IN and OUT in a command stand for the fixture and the variant.
TEST_F(TiffTest, PlanesTilesAndOrientationsReadAsOiiotoolListsThem) {
    // A plain copy changes no layout. It provides a private file whose Orientation tag can then be
    // set without touching the fixture.
    const std::vector<std::string> copy = {"tiffcp", "IN", "OUT"};
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::string> command;
        int orientation;
    } const cases[] = {
        {"separate 8-bit RGBA, LZW", "tiff-8-rgba.tif", {"tiffcp", "-p", "separate", "-c", "lzw", "IN", "OUT"}, 1},
        {"separate 16-bit RGB", "tiff-16-rgb-none.tif", {"oiiotool", "IN", "--planarconfig", "separate", "-o", "OUT"}, 1},
        {"separate float RGBA, deflate", "source-float-rgba.tif",
         {"oiiotool", "IN", "--planarconfig", "separate", "--compression", "zip", "-o", "OUT"}, 1},
        {"tiles past both edges", "tiff-8-rgba.tif", {"tiffcp", "-t", "-w", "48", "-l", "32", "IN", "OUT"}, 1},
        {"separate tiles 16-bit", "tiff-16-rgba.tif",
         {"oiiotool", "IN", "--planarconfig", "separate", "--tile", "48", "32", "-o", "OUT"}, 1},
        {"LZW strips of 5 rows", "tiff-8-grey.tif", {"tiffcp", "-c", "lzw", "-r", "5", "IN", "OUT"}, 1},
        {"mirrored", "tiff-8-rgb.tif", copy, 2},
        {"bottom first, mirrored", "tiff-8-rgb.tif", copy, 3},
        {"bottom first", "tiff-16-rgba.tif", copy, 4},
        {"transposed top first", "tiff-8-rgb.tif", copy, 5},
        {"transposed bottom first, mirrored", "tiff-8-rgb.tif", copy, 7},
        {"tiles bottom first, mirrored", "tiff-8-rgba.tif", {"tiffcp", "-t", "-w", "48", "-l", "32", "IN", "OUT"}, 3},
        {"tiles mirrored", "tiff-8-rgba.tif", {"tiffcp", "-t", "-w", "16", "-l", "16", "IN", "OUT"}, 2},
    };
    // Every variant is made and read first; oiiotool then lists them all in one run.
    std::vector<std::string> paths;
    std::vector<Native> images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbered by the paths collected so far, so each variant keeps its own file until the
        // joint listing after the loop.
        const std::string path = dir / ("variant" + std::to_string(paths.size()) + ".tif");
        std::vector<std::string> argv = c.command;
        // Only arguments that are exactly IN or OUT are replaced; the rest, options and numbers,
        // go to the tool as written.
        for (std::string& a : argv) a = a == "IN" ? tiffFixture(c.source) : a == "OUT" ? path : a;
        ASSERT_EQ(tool(argv), 0);
        // 274 is the Orientation tag. Setting it rewrites the tag and leaves the stored samples
        // where they are, so the reader has to do the flipping, for strips and tiles alike.
        if (c.orientation != 1) {
            ASSERT_EQ(tool({"tiffset", "-s", "274", std::to_string(c.orientation), path}), 0);
        }
        zuxtkit::ReadBack r = read(path);
        ASSERT_TRUE(r.ok);
        // Path and image are added together after the asserts, so index i means the same case in
        // paths, images and cases.
        paths.push_back(path);
        images.push_back(r.image);
    }
    const std::vector<zuxtkit::OiioDump> listed = oiioDumps(paths);
    for (size_t i = 0; i < paths.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        // The listing is in stored order, so the case's orientation tells the comparison where
        // each stored pixel should have landed.
        expectSameAsOiio(images[i], listed[i], cases[i].orientation);
    }
}

// Orientation values outside 1 to 8 read as 1. libtiff refuses to write one, so the tag's
// value is changed in the bytes of a copy of a fixture.
TEST_F(TiffTest, OrientationOutsideTheRangeReadsAsTopLeft) {
    std::string bytes = TempDir::read(tiffFixture("tiff-8-rgb.tif"));
    // A TIFF header takes 8 bytes: two for the byte order, two for the magic number and four for
    // the offset of the first directory.
    ASSERT_GE(bytes.size(), 8u);
    // "II" marks little-endian and "MM" big-endian; all reads and the patch below follow this.
    const bool le = bytes[0] == 'I';
    // Assembles n bytes in the file's byte order. Bytes 01 12 read as 0x0112 = 274 in a big-endian
    // file; a little-endian one stores the same value as 12 01.
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; k++) v |= uint32_t(uint8_t(bytes[at + size_t(k)])) << (8 * (le ? k : n - 1 - k));
        return v;
    };
    const size_t ifd = get(4, 4);
    // A directory starts with a 2-byte entry count, followed by entries of 12 bytes: tag (2), type
    // (2), count (4) and value (4).
    const uint32_t count = get(ifd, 2);
    bool patched = false;
    for (uint32_t i = 0; i < count; i++) {
        const size_t entry = ifd + 2 + 12 * i;
        if (get(entry, 2) != 274) continue;
        // Orientation is a 16-bit value and sits in the first two bytes of the 4-byte value field,
        // in either byte order. Nine is thus stored as 09 00 or 00 09, and the other two bytes are
        // left alone.
        bytes[entry + 8] = le ? 9 : 0;
        bytes[entry + 9] = le ? 0 : 9;
        patched = true;
    }
    // Without this check a fixture lacking the tag would read as top-left anyway, and the test
    // would pass without testing anything.
    ASSERT_TRUE(patched);
    const std::string path = dir.write("orientation9.tif", bytes);
    zuxtkit::ReadBack r = read(path);
    ASSERT_TRUE(r.ok);
    // The reference is the untouched fixture, since the patch changed no sample and the expected
    // fallback is orientation 1.
    expectSameAsOiio(r.image, oiio(tiffFixture("tiff-8-rgb.tif")), 1);
}

// A small TIFF written through libtiff: its tags and its stored rows (samples contiguous, or
// plane after plane within each row when separate).
struct Synthetic {
    // The defaults describe a 4 x 2 uncompressed 8-bit grey image, so each case sets just the
    // fields in which it differs.
    uint32_t width = 4, height = 2;
    uint16_t bits = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    // An inkSet of 0 means that the tag is left out.
    uint16_t compression = COMPRESSION_NONE, fillOrder = FILLORDER_MSB2LSB, inkSet = 0;
    // One entry for each sample beyond the colour ones. Left empty, no ExtraSamples tag is
    // written, which is itself a case the reader must handle.
    std::vector<uint16_t> extras;
    std::vector<uint16_t> colormap; // red, green, blue runs of 2^bits entries
    bool jpegRgb = false;           // JPEG-coded YCbCr, given as RGB
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    // Tags that mark who wrote the file: written when set (a name, or a value of 0 or more).
    const char* software = nullptr;
    // Negative means absent, because 0 is a meaningful value here: a tagged resolution or position
    // of 0 is what some cases test.
    float resolution = -1, position = -1;

    // Sets the tags, then writes the scanlines and closes the file. It returns true only if each
    // scanline was accepted and the bytes of rows were used up exactly, so a case whose data does
    // not fit its tags fails before the reader runs.
    bool write(const std::string& path, const std::vector<uint8_t>& rows) const {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        if (!t) return false;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_FILLORDER, fillOrder);
        // The whole image goes into one strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        if (inkSet) TIFFSetField(t, TIFFTAG_INKSET, inkSet);
        if (sampleFormat != SAMPLEFORMAT_UINT) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
        if (software) TIFFSetField(t, TIFFTAG_SOFTWARE, software);
        if (resolution >= 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution);
        }
        if (position >= 0) {
            TIFFSetField(t, TIFFTAG_XPOSITION, position);
            TIFFSetField(t, TIFFTAG_YPOSITION, position);
        }
        if (!extras.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extras.size()), extras.data());
        if (!colormap.empty()) {
            // The map holds three runs of equal length, and libtiff takes a pointer to each: with
            // 48 values, n is 16 and the runs start at 0, 16 and 32.
            const size_t n = colormap.size() / 3;
            TIFFSetField(t, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + n, colormap.data() + 2 * n);
        }
        if (jpegRgb) {
            // These two settings belong to the JPEG codec, so they come after the compression tag
            // that selects it. The colour mode lets libtiff accept RGB rows and convert them to
            // YCbCr itself; it also changes the scanline size, so it must be set before that size
            // is asked for below.
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        // Rows are given with their planes one after the other; libtiff takes a separate
        // file plane by plane.
        bool ok = true;
        // Bytes in one row, padded to a whole byte: 10 pixels of 1 bit take 2. In a file of
        // separate planes it is the row of a single plane.
        const tmsize_t scan = TIFFScanlineSize(t);
        const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
        size_t at = 0;
        std::vector<uint8_t> line(static_cast<size_t>(scan));
        for (uint16_t s = 0; s < planes && ok; s++)
            for (uint32_t y = 0; y < height && ok; y++) {
                // Finds row y of plane s in rows that keep their planes together. For the 3 x 2
                // grey and alpha case, plane 1 of row 1 starts at (1 * 2 + 1) * 3 = 9, the bytes
                // 14, 15, 16.
                const size_t from = (size_t(y) * planes + s) * size_t(scan);
                if (from + size_t(scan) > rows.size()) return false;
                // The scanline is copied because libtiff takes a non-const buffer and may alter it
                // while encoding.
                std::memcpy(line.data(), rows.data() + from, size_t(scan));
                at += size_t(scan);
                ok = TIFFWriteScanline(t, line.data(), y, s) >= 0;
            }
        TIFFClose(t);
        // A surplus byte in rows fails here, which catches a case written with the wrong width or
        // sample count.
        return ok && at == rows.size();
    }
};

TEST_F(TiffTest, SampleLayoutsAndPhotometricsMapToNativeLines) {
    // Palette of 16 entries whose high bytes are known: red 16k + 1, green 200 - k, blue 3k.
    std::vector<uint16_t> map(48);
    for (int k = 0; k < 16; k++) {
        // TIFF palettes hold 16-bit values. The filled low bytes must leave no trace in the
        // result: entry 15 is red 0xf155 and has to read as 241.
        map[size_t(k)] = uint16_t((16 * k + 1) << 8 | 0x55);
        map[size_t(16 + k)] = uint16_t((200 - k) << 8 | 0xaa);
        map[size_t(32 + k)] = uint16_t((3 * k) << 8);
    }
    struct Case {
        const char* what;
        Synthetic tiff;
        // The stored bytes, samples packed from the high bit. For the 3-bit case 0x3d 0x50 is 001
        // 111 010 101, the values 1, 7, 2 and 5; times 255 / 7 and rounded down they give 36, 255,
        // 72 and 182.
        std::vector<uint8_t> rows;
        unsigned flags;
        // Channels are in native order: alpha first when there is one, then blue, green, red or
        // the grey. Fill order must not show: 0x1e 0x5a holds the 4-bit values 1, 14, 5 and 10,
        // which times 17 give 17, 238, 85 and 170.
        std::vector<int> native; // packed native samples, rows top first
    } cases[] = {
        {"fax: white is zero, 1 bit",
         [] { Synthetic s; s.width = 10; s.height = 1; s.bits = 1; s.photometric = PHOTOMETRIC_MINISWHITE;
              // 0xb4 0x40 starts with the bits 1011010001; with white as zero each 1 becomes 0 and
              // each 0 becomes 255.
              s.compression = COMPRESSION_CCITTFAX3; return s; }(),
         {0xb4, 0x40}, 0, {0, 255, 0, 0, 255, 0, 255, 255, 255, 0}},
        {"fax tagged black is zero reads white is zero",
         [] { Synthetic s; s.width = 8; s.height = 1; s.bits = 1; s.photometric = PHOTOMETRIC_MINISBLACK;
              // The tag claims black is zero, yet the four 0 bits are expected as 255: for fax
              // data the reader goes by the compression, not by this tag.
              s.compression = COMPRESSION_CCITTFAX4; return s; }(),
         {0x0f}, 0, {255, 255, 255, 255, 0, 0, 0, 0}},
        {"2-bit grey expands by 255 / 3",
         [] { Synthetic s; s.width = 5; s.height = 1; s.bits = 2; return s; }(),
         {0x1b, 0xc0}, 0, {0, 85, 170, 255, 255}},
        {"3-bit grey: samples straddle bytes",
         [] { Synthetic s; s.width = 4; s.height = 1; s.bits = 3; return s; }(),
         {0x3d, 0x50}, 0, {36, 255, 72, 182}},
        {"fill order 2 keeps the sample values",
         [] { Synthetic s; s.width = 4; s.height = 1; s.bits = 4; s.fillOrder = FILLORDER_LSB2MSB; return s; }(),
         {0x1e, 0x5a}, 0, {17, 238, 85, 170}},
        {"4-bit palette through the high bytes",
         [&map] { Synthetic s; s.width = 3; s.height = 1; s.bits = 4; s.photometric = PHOTOMETRIC_PALETTE;
                  // 0x0f 0x70 holds the indices 0, 15 and 7, the last 4 bits being padding. Index
                  // 15 gives blue 45, green 185 and red 241.
                  s.colormap = map; return s; }(),
         {0x0f, 0x70}, 1, {0, 200, 1, 45, 185, 241, 21, 193, 113}},
        {"8-bit palette with alpha",
         [] { Synthetic s; s.width = 1; s.height = 1; s.bits = 8; s.spp = 2; s.photometric = PHOTOMETRIC_PALETTE;
                  // Two samples per pixel: an index and an alpha. Index 5 picks the sixth entry of
                  // each 256-entry run, and the alpha 99 passes through without a palette lookup.
                  s.extras = {EXTRASAMPLE_ASSOCALPHA}; s.colormap.assign(768, 0); s.colormap[5] = 0x1100;
                  s.colormap[256 + 5] = 0x2200; s.colormap[512 + 5] = 0x3300; return s; }(),
         {5, 99}, 3, {99, 0x33, 0x22, 0x11}},
        {"four samples without ExtraSamples carry alpha",
         [] { Synthetic s; s.width = 2; s.height = 1; s.spp = 4; s.photometric = PHOTOMETRIC_RGB; return s; }(),
         {1, 2, 3, 4, 5, 6, 7, 8}, 3, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"CMYK: each colour the inverse of its ink",
         [] { Synthetic s; s.width = 2; s.height = 1; s.spp = 4; s.photometric = PHOTOMETRIC_SEPARATED;
              // Red is 255 - 10 = 245, green 235 and blue 225. The fourth ink, black, does not
              // enter the result: neither 40 nor 9 darkens its pixel.
              s.inkSet = INKSET_CMYK; return s; }(),
         {10, 20, 30, 40, 0, 255, 128, 9}, 1, {225, 235, 245, 127, 0, 255}},
        {"CMYK with alpha",
         [] { Synthetic s; s.width = 1; s.height = 1; s.spp = 5; s.photometric = PHOTOMETRIC_SEPARATED;
              // Here the fifth sample is the alpha, 77; the black ink before it is still passed
              // over.
              s.inkSet = INKSET_CMYK; s.extras = {EXTRASAMPLE_ASSOCALPHA}; return s; }(),
         {10, 20, 30, 40, 77}, 3, {77, 225, 235, 245}},
        {"grey and alpha in separate planes",
         [] { Synthetic s; s.width = 3; s.height = 2; s.spp = 2; s.planar = PLANARCONFIG_SEPARATE;
              // The planes are interleaved on reading: grey 1 and alpha 11 come from different
              // planes and become the native pair 11, 1.
              s.extras = {EXTRASAMPLE_ASSOCALPHA}; return s; }(),
         {1, 2, 3, 11, 12, 13, 4, 5, 6, 14, 15, 16}, 2, {11, 1, 12, 2, 13, 3, 14, 4, 15, 5, 16, 6}},
        {"white is zero grey inverts the grey only",
         [] { Synthetic s; s.width = 2; s.height = 1; s.spp = 2; s.photometric = PHOTOMETRIC_MINISWHITE;
              // Grey 0 becomes 255 while its alpha of 200 stays; inverting the whole row would
              // give an alpha of 55.
              s.extras = {EXTRASAMPLE_ASSOCALPHA}; return s; }(),
         {0, 200, 255, 100}, 2, {200, 255, 100, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "synthetic.tif";
        ASSERT_TRUE(c.tiff.write(path, c.rows));
        zuxtkit::ReadBack r = read(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, c.flags);
        // Each of these layouts, of 8 bits or fewer, comes out with one byte per sample.
        EXPECT_EQ(r.image.bytes, 1);
        // Copied to ints so that a failure prints numbers instead of characters.
        std::vector<int> got(r.image.pixels.begin(), r.image.pixels.end());
        EXPECT_EQ(got, c.native);
    }
}

// What the file says of its alpha: colour tagged unassociated (ExtraSamples 2) is multiplied
// by its alpha, at every depth; associated (1) and untagged alpha is kept as stored; so is the
// colour of this system's older files, tagged 2 over premultiplied colour, without Software tag
// and with their writers' marks (XResolution and YResolution 0, or XPosition without
// XResolution); a Software tag takes a file at its word.
TEST_F(TiffTest, AlphaAsTheFileTagsIt) {
    // Gives the bytes of the values in the machine's own order, which is what libtiff expects in a
    // scanline buffer. The arguments of one call must share a type, as they form a single
    // initializer list.
    auto bytesOf = [](auto... v) {
        std::vector<uint8_t> b;
        for (auto x : {v...}) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
            b.insert(b.end(), p, p + sizeof x);
        }
        return b;
    };
    // Multiplied by alpha 128, red 200 becomes 200 * 128 / 255 = 100, green 100 becomes 50 and
    // blue 50 becomes 25.
    const std::vector<uint8_t> rgba8 = {200, 100, 50, 128};
    // The 16-bit case scales by 65535: 40000 * 32768 / 65535 is 20000 to the nearest code.
    const std::vector<uint8_t> greyAlpha16 = bytesOf(uint16_t(40000), uint16_t(32768));
    const std::vector<uint8_t> rgbaFloat = bytesOf(0.8f, 0.4f, 0.2f, 0.5f);
    const struct {
        const char* what;
        uint16_t spp, bits;
        std::vector<uint16_t> extras;
        const char* software;
        // -1 leaves the tags out. The cases of 0 and 72 form a pair: both have a resolution, but
        // only 0 without a Software tag marks colour that is already premultiplied.
        float resolution, position;
        const std::vector<uint8_t>& rows;
        std::vector<double> want; // native: alpha first
    } cases[] = {
        {"unassociated", 4, 8, {EXTRASAMPLE_UNASSALPHA}, nullptr, -1, -1, rgba8, {128, 25, 50, 100}},
        {"associated", 4, 8, {EXTRASAMPLE_ASSOCALPHA}, nullptr, -1, -1, rgba8, {128, 50, 100, 200}},
        {"unspecified", 4, 8, {EXTRASAMPLE_UNSPECIFIED}, nullptr, -1, -1, rgba8, {128, 50, 100, 200}},
        {"untagged", 4, 8, {}, nullptr, -1, -1, rgba8, {128, 50, 100, 200}},
        {"unassociated, grey, 16 bits", 2, 16, {EXTRASAMPLE_UNASSALPHA}, nullptr, -1, -1, greyAlpha16, {32768, 20000}},
        {"unassociated, floats", 4, 32, {EXTRASAMPLE_UNASSALPHA}, nullptr, -1, -1, rgbaFloat, {0.5, 0.1, 0.2, 0.4}},
        {"older file of FileOut", 4, 8, {EXTRASAMPLE_UNASSALPHA}, nullptr, 0, -1, rgba8, {128, 50, 100, 200}},
        {"older file of the converter", 4, 8, {EXTRASAMPLE_UNASSALPHA}, nullptr, -1, 0, rgba8, {128, 50, 100, 200}},
        {"resolution of 72", 4, 8, {EXTRASAMPLE_UNASSALPHA}, nullptr, 72, -1, rgba8, {128, 25, 50, 100}},
        {"a Software tag, resolution 0", 4, 8, {EXTRASAMPLE_UNASSALPHA}, "paint", 0, -1, rgba8, {128, 25, 50, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Synthetic s;
        s.width = 1, s.height = 1, s.spp = c.spp, s.bits = c.bits;
        // Two samples are grey and alpha, four are RGB and alpha; the photometric has to agree, or
        // the extra sample would not be taken as alpha.
        s.photometric = c.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        s.sampleFormat = c.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
        s.extras = c.extras, s.software = c.software, s.resolution = c.resolution, s.position = c.position;
        const std::string path = dir / "alpha.tif";
        ASSERT_TRUE(s.write(path, c.rows));
        zuxtkit::ReadBack r = read(path);
        ASSERT_TRUE(r.ok);
        // Stops before the loop if the channel count differs, since the loop indexes the image's
        // samples by the length of the expected list.
        ASSERT_EQ(size_t(r.image.channels()), c.want.size());
        // The tolerance serves the float case; for integer samples it amounts to equality.
        for (size_t k = 0; k < c.want.size(); k++) EXPECT_NEAR(r.image.sample(0, 0, int(k)), c.want[k], 1e-6) << k;
    }
}

TEST_F(TiffTest, JpegYCbCrComesOutAsRgb) {
    Synthetic s;
    s.width = 16;
    s.height = 16;
    s.spp = 3;
    s.photometric = PHOTOMETRIC_YCBCR;
    s.compression = COMPRESSION_JPEG;
    s.jpegRgb = true;
    std::vector<uint8_t> rows;
    // One flat colour over the image: chroma subsampling and the cosine transform have no detail
    // to lose, so what remains is the rounding of the colour conversion and of the quantisation.
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 16; x++) rows.insert(rows.end(), {200, 100, 40});
    const std::string path = dir / "ycbcr.tif";
    ASSERT_TRUE(s.write(path, rows));
    zuxtkit::ReadBack r = read(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.flags & 0xff, 1u);
    // Pixels are packed blue, green, red. The margin of 6 absorbs JPEG loss but would not hide
    // swapped channels or unconverted YCbCr.
    for (int i = 0; i < 16 * 16; i++) {
        EXPECT_NEAR(r.image.pixels[size_t(3 * i)], 40, 6);
        EXPECT_NEAR(r.image.pixels[size_t(3 * i + 1)], 100, 6);
        EXPECT_NEAR(r.image.pixels[size_t(3 * i + 2)], 200, 6);
    }
}

TEST_F(TiffTest, LayoutsItCannotMapAreRefused) {
    struct Case {
        const char* what;
        Synthetic tiff;
        std::vector<uint8_t> rows;
    } const cases[] = {
        {"16-bit palette",
         [] { Synthetic s; s.width = 1; s.height = 1; s.bits = 16; s.photometric = PHOTOMETRIC_PALETTE;
              // A palette needs 2^16 entries per colour at this depth. The map is complete, so the
              // refusal is due to the depth and not to a missing map.
              s.colormap.assign(3 * 65536, 0); return s; }(),
         {0, 0}},
        {"six samples",
         [] { Synthetic s; s.width = 1; s.height = 1; s.spp = 6; s.photometric = PHOTOMETRIC_RGB;
              // RGB and three unspecified extra samples make up the six.
              s.extras = {0, 0, 0}; return s; }(),
         {1, 2, 3, 4, 5, 6}},
        {"transparency mask",
         [] { Synthetic s; s.width = 8; s.height = 1; s.bits = 1; s.photometric = PHOTOMETRIC_MASK; return s; }(),
         {0xff}},
        {"inks other than CMYK",
         [] { Synthetic s; s.width = 1; s.height = 1; s.spp = 4; s.photometric = PHOTOMETRIC_SEPARATED;
              s.inkSet = INKSET_MULTIINK; return s; }(),
         {1, 2, 3, 4}},
        {"12-bit samples",
         [] { Synthetic s; s.width = 2; s.height = 1; s.bits = 12; return s; }(),
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "refused.tif";
        // The file must be written successfully first, so that the failure below comes from the
        // layout and not from a missing file.
        ASSERT_TRUE(c.tiff.write(path, c.rows));
        // Starts at 0, the value of success, so a read that fails without storing a result is
        // noticed as well.
        int result = 0;
        EXPECT_FALSE(read(path, &result).ok);
        EXPECT_NE(result, 0);
    }
}

TEST_F(TiffTest, BadFilesEndTheConversionWithAMessage) {
    for (const char* name : {"bad-huge-size.tif", "bad-truncated.tif", "bad-empty.tif"}) {
        SCOPED_TRACE(name);
        // A new capture for each file, in place before the reader runs, so a message from one file
        // cannot satisfy the check for the next.
        StderrCapture err;
        int result = 0;
        EXPECT_FALSE(read(tiffFixture(name), &result).ok);
        EXPECT_NE(result, 0);
        EXPECT_NE(err.text(), "");
    }
}

// The writer: each channel set and depth, its tags as tiffinfo prints them (the stream's
// premultiplied alpha tagged associated, and the Software tag) and its pixels as oiiotool reads
// them.
TEST_F(TiffTest, WrittenFilesCarryTheirTagsAndReadBackInOiiotool) {
    struct Case {
        unsigned flags;
        int bytes;
        Native src;
        std::string tif;
    };
    std::vector<Case> cases;
    std::vector<std::string> files;
    // Grey, grey with alpha, RGB, RGBA and RGBA with depth, each as 1-byte, 2-byte and 4-byte
    // samples: fifteen files.
    for (unsigned flags : {0u, 2u, 1u, 3u, 7u})
        for (int bytes : {1, 2, 4}) {
            const std::string name = std::to_string(flags) + "-" + std::to_string(bytes);
            // The source is generated premultiplied because the writer tags its alpha as
            // associated: colour and tag then agree, and the listing can be compared with the
            // source directly.
            cases.push_back({flags, bytes, zuxtkit::premultipliedGenerated(9, 5, flags, bytes), dir / (name + ".tif")});
            const std::string native = dir / (name + ".iff");
            ASSERT_TRUE(zuxtkit::writeNativeFile(native, cases.back().src));
            ASSERT_TRUE(zuxtkit::writeFile("TIFF Writer", native, cases.back().tif).ok()) << name;
            files.push_back(cases.back().tif);
        }
    std::vector<std::string> argv = {"tiffinfo"};
    argv.insert(argv.end(), files.begin(), files.end());
    const zuxtkit::ToolRun info = zuxtkit::runTool(argv, dir / "info.txt");
    ASSERT_EQ(info.status, 0);
    // oiiotool's own reading, the colour multiplied by an unassociated alpha as it does.
    const std::vector<ToolPixels> shown = oiioPixelsOf(files, dir / "dump.txt");
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(files[i]);
        const size_t from = info.out.find("File " + files[i] + ":");
        ASSERT_NE(from, std::string::npos);
        // Cuts out this file's part of the joint output, up to the next "File " heading. For the
        // last file the search finds none, and substr limits the huge length to the end of the
        // text.
        const std::string t = info.out.substr(from, info.out.find("File ", from + 5) - from);
        // Depth, bit 4 of the flags, adds no sample: flags 7 still give 4 samples per pixel.
        const int spp = ((c.flags & 1) ? 3 : 1) + ((c.flags & 2) ? 1 : 0);
        EXPECT_NE(t.find("Compression Scheme: LZW"), std::string::npos) << t;
        // Horizontal differencing goes with the integer samples; floats are compressed without a
        // predictor.
        EXPECT_NE(t.find(c.bytes == 4 ? "Predictor: none 1" : "Predictor: horizontal differencing 2"),
                  std::string::npos) << t;
        EXPECT_NE(t.find(c.bytes == 4 ? "Sample Format: IEEE floating point" : "Sample Format: unsigned integer"),
                  std::string::npos) << t;
        EXPECT_NE(t.find("Bits/Sample: " + std::to_string(c.bytes * 8)), std::string::npos) << t;
        EXPECT_NE(t.find("Samples/Pixel: " + std::to_string(spp)), std::string::npos) << t;
        EXPECT_NE(t.find("Orientation: row 0 top, col 0 lhs"), std::string::npos) << t;
        // Strips aim at 16384 bytes, rounded down to whole rows. For 9 pixels, 8-bit grey gives
        // 16384 / 9 = 1820 rows and float RGBA 16384 / 144 = 113, both beyond the 5 rows the image
        // has.
        EXPECT_NE(t.find("Rows/Strip: " + std::to_string(16384 / (spp * 9 * c.bytes))), std::string::npos) << t;
        EXPECT_EQ(TempDir::read(c.tif).substr(0, 2), "MM");
        // Compared as two truths, so the tag must be present with alpha and absent without it.
        EXPECT_EQ(t.find("Extra Samples: 1<assoc-alpha>") != std::string::npos, (c.flags & 2) != 0) << t;
        EXPECT_NE(t.find("Software: Orvik"), std::string::npos) << t;
        // Depth is not stored; the pixels are the source's.
        expectSameAsOiio(c.src, shown[i], 1);
    }
}

TEST_F(TiffTest, RowsPerStripOrientationAndByteOrderFollowTheSwitches) {
    const std::string native = dir / "src.iff", tif = dir / "out.tif";
    // 640-pixel RGB at 8 bits: 16384 / 1920 = 8 rows a strip.
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(640, 3, 1, 1)));
    ASSERT_TRUE(zuxtkit::writeFile("TIFF Writer", native, tif).ok());
    EXPECT_NE(zuxtkit::runTool({"tiffinfo", tif}, dir / "i").out.find("Rows/Strip: 8"), std::string::npos);

    // A stream recorded bottom first: kept so under ZU_TIFF_TOPDOWN=0 (Orientation 4).
    Native src = zuxtkit::generated(6, 4, 3, 2);
    {
        // Written by hand to control the orientation field; it replaces the 640-pixel stream in
        // the same file. The scope ends the image's life before the writer opens that file.
        ILimage img;
        ASSERT_EQ(img.open(native.c_str(), "w"), 0);
        ASSERT_EQ(img.set(ILimage::K_CHANNELS, src.flags), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, 6, 4), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 2), 0);
        ASSERT_EQ(img.set(ILimage::K_PACKED, 1), 0);
        ASSERT_EQ(img.set(ILimage::K_ORIENT, 0), 0); // line 0 is the bottom row
        for (int y = src.height - 1; y >= 0; y--) ASSERT_EQ(img.putline(src.row(y), nullptr, nullptr), 0);
        ASSERT_EQ(img.close(), 0);
    }
    // A null pointer stands for an unset variable. The values "1" and "10" count as top-down and
    // "0" and "no" do not, while the byte order follows from whether its variable is set.
    struct Case {
        const char* topdown;
        const char* little;
        int orientation;
    } const cases[] = {{nullptr, nullptr, 1}, {"1", "", 1}, {"10", nullptr, 1}, {"0", nullptr, 4}, {"no", "x", 4}};
    std::vector<std::string> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topdown ? c.topdown : "unset") + " " + (c.little ? "little" : "big"));
        const std::string out = dir / ("out" + std::to_string(written.size()) + ".tif");
        c.topdown ? setenv("ZU_TIFF_TOPDOWN", c.topdown, 1) : unsetenv("ZU_TIFF_TOPDOWN");
        c.little ? setenv("ZU_LITTLEENDIAN_TIFF", c.little, 1) : unsetenv("ZU_LITTLEENDIAN_TIFF");
        // The outcome is kept and asserted only after both variables are removed; an ASSERT here
        // would return early and leave them set for later tests.
        const bool ok = zuxtkit::writeFile("TIFF Writer", native, out).ok();
        unsetenv("ZU_TIFF_TOPDOWN");
        unsetenv("ZU_LITTLEENDIAN_TIFF");
        ASSERT_TRUE(ok);
        const std::string bytes = TempDir::read(out);
        EXPECT_EQ(bytes.substr(0, 2), c.little ? "II" : "MM");
        const std::string info = zuxtkit::runTool({"tiffinfo", out}, dir / "i").out;
        EXPECT_NE(info.find(c.orientation == 1 ? "Orientation: row 0 top, col 0 lhs"
                                               : "Orientation: row 0 bottom, col 0 lhs"),
                  std::string::npos) << info;
        written.push_back(out);
    }
    // The pixels of every case's file, as oiiotool lists them in one run.
    const std::vector<zuxtkit::OiioDump> listed = oiioDumps(written);
    for (size_t i = 0; i < written.size(); i++) {
        SCOPED_TRACE(written[i]);
        // The same picture is expected from both row orders: with orientation 4 the stored rows
        // are looked up in reverse, so the switch may change the layout but not the image.
        expectSameAsOiio(src, listed[i], cases[i].orientation);
    }
}

TEST_F(TiffTest, WriterFailuresAreResults) {
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(300, 200, 3, 2)));
    // Opening /dev/full succeeds and writing to it fails, so this checks that an error while the
    // rows or the directory are written reaches the result.
    EXPECT_FALSE(zuxtkit::writeFile("TIFF Writer", native, "/dev/full").ok());
    const std::string empty = dir.write("empty.iff", "");
    // An empty input has no header to read, and the conversion must end with a nonzero result
    // instead of a valid output.
    EXPECT_NE(zuxtkit::writeFile("TIFF Writer", empty, dir / "x.tif").result, 0);
}

} // namespace
