// The TIFF translator and reader: the header check and the lists, files written by other
// tools at every depth read back with the source's pixels, grey stored with white as zero
// inverted as other readers take it, alpha taken as the file tags it, every orientation (mirrors on the
// rows, turns on the orientation node's plugs), strips of any size, requests reaching past
// the image, and the refusals with their messages.
#include "ZuiFile.h"
#include "ZuiScript.h"
#include "ZuiOrient.h"
#include "ZuxTiffTranslator.h"
#include "capture.h"
#include "tiff_kit.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

std::string write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A value as a file of `bits` bits per sample holds it.
double quantised(double v, int bits) {
    if (bits == 8) return std::lround(v * 255) / 255.0;
    if (bits == 16) return std::lround(v * 65535) / 65535.0;
    return float(v);
}
// Channel ch of a pulled pixel on the 0..1 scale.
double sampleAt(const Puller& p, int x, int y, int ch, int bits) {
    return bits == 8    ? p.at<uint8_t>(x, y, ch) / 255.0
           : bits == 16 ? p.at<uint16_t>(x, y, ch) / 65535.0
                        : p.at<float>(x, y, ch);
}

TEST_F(TiffTest, HeaderCheckAndLists) {
    ZuxTiffTranslator t;
    struct Case {
        std::string bytes;
        int claimed;
    } cases[] = {{std::string("II*\0rest", 8), 1}, {std::string("MM\0*rest", 8), 1},
                 {std::string("II+\0rest", 8), 0}, {std::string("MM\0+", 4), 0},
                 {std::string("II*"), 0},          {std::string(""), 0}};
    for (const Case& c : cases) {
        ZuiFile f;
        ASSERT_EQ(f.open(write(dir / "h.dat", c.bytes).c_str(), "r"), 0);
        EXPECT_EQ(t.checkHeader(f), c.claimed) << c.bytes;
    }
    EXPECT_STREQ(xfxGetTiffCodecs(), "Lzw|None|Rle");
    EXPECT_STREQ(xfxGetTiffByteOrders(), "Big Endian|Little Endian|Native");
    EXPECT_STREQ(xfxGetTiffOrientations(), "Bottom-Up|Top-Down");
    ZuxImageTranslator* found = ZuxImageTranslator::findReader(ZuiName("x.TIF"), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getName().text(), "Tiff");
    EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName("tiff"), 0), found);
}

// Files of other tools against their float source, quantised to the file's depth.
TEST_F(TiffTest, FilesOfOtherToolsReadAsTheirSource) {
    const TiffSamples src = tiffSamples(image("source-float-rgba.tif"));
    ASSERT_EQ(src.width, 64u);
    ASSERT_EQ(src.samples, 4);
    const int W = 64, H = 48;
    struct Case {
        const char* file;
        int bytes, active;
    } cases[] = {
        {"tiff-8-rgba.tif", 1, 15},         {"tiff-8-rgb.tif", 1, 14},
        {"tiff-8-grey.tif", 1, 4},          {"tiff-8-rgb-bigendian.tif", 1, 14},
        {"tiff-8-rgb-bottomleft.tif", 1, 14}, {"tiff-16-rgba.tif", 2, 15},
        {"tiff-16-rgba-deflate.tif", 2, 15}, {"tiff-16-rgb-none.tif", 2, 14},
        {"source-float-rgba.tif", 4, 15},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        ZuxTiffReader* r = reader(image(c.file));
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), W) << c.file;
        EXPECT_EQ(out->getHeight(), H) << c.file;
        EXPECT_EQ(out->getBytes(), c.bytes) << c.file;
        EXPECT_EQ(out->getActive(), c.active) << c.file;
        EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, W, H)) << c.file;
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, W, H), 15, 1, 2);
        ASSERT_TRUE(p->pullAll(5)) << c.file;
        EXPECT_EQ(messages.text(), "") << c.file;
        // Internal channel c (a, b, g, r) is file sample 3 - c; grey keeps red. Image row y
        // is file row H - 1 - y, or y in a file stored bottom row first. The samples are
        // libtiff's own decoding of the file; every file holds the source's rows in file
        // order, within one code value.
        const TiffSamples file = tiffSamples(image(c.file));
        ASSERT_EQ(file.v.size(), size_t(W) * H * file.samples) << c.file;
        const double full = c.bytes == 1 ? 255 : c.bytes == 2 ? 65535 : 1;
        int bad = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int ch = 0; ch < 4; ch++) {
                    if (!(c.active & (1 << ch))) continue;
                    const int s = c.active == 4 ? 0 : 3 - ch;
                    const int f = file.orientation == 4 ? y : H - 1 - y;
                    const double got = c.bytes == 1   ? p->at<uint8_t>(x, y, ch) / full
                                       : c.bytes == 2 ? p->at<uint16_t>(x, y, ch) / full
                                                      : p->at<float>(x, y, ch);
                    const double want = file.at(f, x, s);
                    const double source = std::min(1.0, std::max(0.0, src.at(f, x, s)));
                    if ((got != want || std::fabs(got - source) * full > 1.0001) && bad++ < 3)
                        ADD_FAILURE() << c.file << " (" << x << ", " << y << ") channel " << ch
                                      << ": " << got * full << " instead of " << want * full
                                      << " (source " << source * full << ")";
                }
        EXPECT_TRUE(p->sparesUntouched()) << c.file;
    }
}

// Grey files stored with white as zero (ImageMagick's, PackBits) read inverted, at 8 bits as
// oiiotool lists them and at 16 bits as ImageMagick reads them (oiiotool 2.4 gives the samples
// of a 16-bit file of this kind as stored); through libtiff's decoding and, for an
// uncompressed copy made by tiffcp, read straight from the file.
TEST_F(TiffTest, WhiteIsZeroGreyReadsInverted) {
    for (int bits : {8, 16}) {
        const std::string fixture = image(("tiff-" + std::to_string(bits) + "-grey-miniswhite.tif").c_str());
        const std::string plain = dir / ("plain" + std::to_string(bits) + ".tif");
        ASSERT_EQ(runTool({"tiffcp", "-c", "none", fixture, plain}, dir / "tool.out").status, 0);
        const ToolPixels t = bits == 8 ? oiioPixels(fixture, dir / "dump.txt")
                                       : magickPixels(fixture, dir / "dump.txt");
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.channels, 1);
        for (const std::string& path : {fixture, plain}) {
            SCOPED_TRACE(path);
            MessageCapture messages;
            ZuxTiffReader* r = reader(path);
            ZuiIPlug* out = r->getOut();
            ASSERT_EQ(out->getWidth(), t.width);
            ASSERT_EQ(out->getHeight(), t.height);
            EXPECT_EQ(out->getActive(), 4);
            Puller* p = make<Puller>(out);
            p->begin(ZuiIRect(0, 0, t.width, t.height), 15);
            ASSERT_TRUE(p->pullAll(7));
            int bad = 0;
            for (int y = 0; y < t.height; y++)
                for (int x = 0; x < t.width; x++) {
                    const double got = bits == 8 ? p->at<uint8_t>(x, t.height - 1 - y, 2)
                                                 : p->at<uint16_t>(x, t.height - 1 - y, 2);
                    if (got != t.at(x, y, 0) && bad++ < 3)
                        ADD_FAILURE() << x << "," << y << ": " << got << ", " << t.at(x, y, 0);
                }
            EXPECT_EQ(messages.text(), "");
        }
    }
}

// What the file says of its alpha: colour tagged unassociated (ExtraSamples 2) is multiplied
// by its alpha, at every depth, whether libtiff decodes the strip or the rows are read straight
// from the file; associated (1) and unspecified alpha is kept as stored; so is the colour of
// this system's older files (tagged 2 over premultiplied colour, no Software tag, XResolution
// and YResolution 0); a Software tag takes a file at its word.
TEST_F(TiffTest, AlphaAsTheFileTagsIt) {
    const struct {
        const char* what;
        uint16_t kind;
        const char* software;
        float resolution; // written when 0 or more
        bool multiplied;
    } kinds[] = {
        {"unassociated", EXTRASAMPLE_UNASSALPHA, nullptr, -1, true},
        {"associated", EXTRASAMPLE_ASSOCALPHA, nullptr, -1, false},
        {"unspecified", EXTRASAMPLE_UNSPECIFIED, nullptr, -1, false},
        {"older file of FileOut", EXTRASAMPLE_UNASSALPHA, nullptr, 0, false},
        {"a Software tag, resolution 0", EXTRASAMPLE_UNASSALPHA, "paint", 0, true},
    };
    // Straight colour 0.75 (red), 0.5 (green), 0.25 (blue) under alpha 0.5: every depth holds
    // them and their products exactly but for rounding at 8 and 16 bits.
    const double colour[3] = {0.75, 0.5, 0.25}, alpha = 0.5;
    for (const auto& k : kinds)
        for (int samples : {2, 4})
            for (int bits : {8, 16, 32})
                for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
                    SCOPED_TRACE(std::string(k.what) + " " + std::to_string(samples) + " samples, " +
                                 std::to_string(bits) + " bits, codec " + std::to_string(compression));
                    const std::string path = dir / "alpha.tif";
                    ASSERT_TRUE(writeTestTiff(
                        path, 3, 2, samples, bits, ORIENTATION_TOPLEFT, 0, compression,
                        [&](int, int, int s) {
                            return s == samples - 1 ? alpha : samples == 2 ? colour[1] : colour[s];
                        },
                        "w", [&](TIFF* t) {
                            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &k.kind);
                            if (k.software) TIFFSetField(t, TIFFTAG_SOFTWARE, k.software);
                            if (k.resolution >= 0) {
                                TIFFSetField(t, TIFFTAG_XRESOLUTION, k.resolution);
                                TIFFSetField(t, TIFFTAG_YRESOLUTION, k.resolution);
                            }
                        }));

                    MessageCapture messages;
                    ZuxTiffReader* r = reader(path);
                    Puller* p = make<Puller>(r->getOut());
                    p->begin(ZuiIRect(0, 0, 3, 2), 15);
                    ASSERT_TRUE(p->pullAll(1));
                    const double full = bits == 8 ? 255 : bits == 16 ? 65535 : 1;
                    for (int y = 0; y < 2; y++)
                        for (int x = 0; x < 3; x++)
                            for (int ch : samples == 2 ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3}) {
                                const double a = bits == 32 ? alpha : std::lround(alpha * full) / full;
                                const double stored = ch == 0 ? alpha : samples == 2 ? colour[1] : colour[3 - ch];
                                const double s = bits == 32 ? stored : std::lround(stored * full) / full;
                                const double want = ch == 0 || !k.multiplied ? s : s * a;
                                EXPECT_NEAR(sampleAt(*p, x, y, ch, bits), want, bits == 32 ? 1e-7 : 0.5 / full)
                                    << x << "," << y << " channel " << ch;
                            }
                    EXPECT_EQ(messages.text(), "");
                }
}

// Straight RGBA at 8 and 16 bits, rows of pixels that all differ: each colour sample becomes
// exactly (colour x alpha + half) / full and alpha stays, pixel by pixel, whatever the row's
// width (the reader takes four or eight pixels at a time where it can and the rest one by
// one) and in either byte order, read straight from the file or decoded.
TEST_F(TiffTest, StraightColourIsMultipliedPixelByPixel) {
    const int W = 13, H = 3;
    auto sample = [](int x, int y, int s) {
        const uint32_t v =
            (uint32_t(x) * 7919u + uint32_t(y) * 104729u + uint32_t(s) * 611953u) * 2654435761u;
        return double(v >> 16) / 65535.0;
    };
    const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    for (int bits : {8, 16})
        for (const char* mode : {"w", "wb"})
            for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + mode + ", codec " +
                             std::to_string(compression));
                const std::string path = dir / "straight.tif";
                ASSERT_TRUE(writeTestTiff(path, W, H, 4, bits, ORIENTATION_TOPLEFT, 0, compression,
                                          sample, mode, [&](TIFF* t) {
                                              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1),
                                                           &unassociated);
                                          }));
                ZuxTiffReader* r = reader(path);
                Puller* p = make<Puller>(r->getOut());
                p->begin(ZuiIRect(0, 0, W, H), 15);
                ASSERT_TRUE(p->pullAll(H));
                const uint32_t full = bits == 8 ? 255 : 65535;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        // Image row y is file row H - 1 - y (the file's rows go top down).
                        auto stored = [&](int s) {
                            return uint32_t(std::lround(sample(x, H - 1 - y, s) * full));
                        };
                        auto at = [&](int ch) {
                            return bits == 8 ? uint32_t(p->at<uint8_t>(x, y, ch))
                                             : uint32_t(p->at<uint16_t>(x, y, ch));
                        };
                        const uint32_t a = stored(3);
                        EXPECT_EQ(at(0), a) << x << "," << y;
                        // File samples red, green, blue; internal channels 3, 2, 1.
                        for (int s = 0; s < 3; s++)
                            EXPECT_EQ(at(3 - s), (stored(s) * a + full / 2) / full)
                                << x << "," << y << " sample " << s;
                    }
            }
}

// Every orientation at every depth, with strips of several sizes: mirrors and row order read
// from the file, and for 5 to 8 one quarter turn of the orientation node after them (file
// pixel (x, y) of the image so read goes to (H - 1 - y, x)).
TEST_F(TiffTest, OrientationsDepthsAndStrips) {
    const int W = 7, H = 5;
    struct Orientation {
        int tag;
        bool topDown, mirrored;
        int nTurn;
    } orientations[] = {{1, true, false, 0},  {2, true, true, 0},  {3, false, true, 0},
                        {4, false, false, 0}, {5, true, false, 1}, {6, true, true, 1},
                        {7, false, false, 1}, {8, false, true, 1}};
    for (int bits : {8, 16, 32})
        for (uint32_t rows : {0u, 1u, 2u, 5u, 0xFFFFFFFFu})
            for (const Orientation& o : orientations) {
                const std::string what = "bits " + std::to_string(bits) + ", rows per strip " +
                                         std::to_string(rows) + ", orientation " +
                                         std::to_string(o.tag);
                const std::string path = dir / "o.tif";
                ASSERT_TRUE(writeTestTiff(path, W, H, 4, bits, o.tag, rows == 0xFFFFFFFFu ? 0 : rows,
                                          COMPRESSION_LZW, testSample))
                    << what;
                ZuxTiffReader* r = reader(path);
                ZuiIPlug* out = r->getOut();
                EXPECT_EQ(out->getBytes(), bits / 8) << what;
                EXPECT_EQ(r->getOrient()->getNTurn()->asInt(), o.nTurn) << what;
                EXPECT_EQ(r->getOrient()->getOrientation(), o.nTurn) << what;
                const int OW = o.nTurn ? H : W, OH = o.nTurn ? W : H;
                EXPECT_EQ(out->getWidth(), OW) << what;
                EXPECT_EQ(out->getHeight(), OH) << what;
                Puller* p = make<Puller>(out);
                // A region reaching past the image on every side: the background there.
                p->begin(ZuiIRect(-2, -1, OW + 1, OH + 2), 15, 1, 1);
                ASSERT_TRUE(p->pullAll(3)) << what;
                bool same = true;
                for (int y = -1; y < OH + 2 && same; y++)
                    for (int x = -2; x < OW + 1 && same; x++)
                        for (int ch = 0; ch < 4 && same; ch++) {
                            // The pixel of the image as read from the file, before the turn.
                            const int fx = o.nTurn ? y : x, fy = o.nTurn ? H - 1 - x : y;
                            const bool inside = fx >= 0 && fy >= 0 && fx < W && fy < H;
                            const int f = o.topDown ? H - 1 - fy : fy;
                            const int col = o.mirrored ? W - 1 - fx : fx;
                            const double want = inside ? quantised(testSample(col, f, 3 - ch), bits) : 0.0;
                            const double got = sampleAt(*p, x, y, ch, bits);
                            if (got != want) {
                                same = false;
                                ADD_FAILURE() << what << ": (" << x << ", " << y << ") channel "
                                              << ch << " is " << got << " instead of " << want;
                            }
                        }
                EXPECT_TRUE(p->sparesUntouched()) << what;
                top->removeChild(r);
                delete r;
            }
}

// A mirrored request for a span reads the mirrored span of the file row.
TEST_F(TiffTest, MirroredSpans) {
    const int W = 9, H = 4;
    const std::string path = dir / "m.tif";
    for (int bits : {8, 16, 32}) {
        ASSERT_TRUE(writeTestTiff(path, W, H, 3, bits, 2, 3, COMPRESSION_NONE, testSample));
        ZuxTiffReader* r = reader(path);
        Puller* p = make<Puller>(r->getOut());
        p->begin(ZuiIRect(2, 1, 6, 3));
        ASSERT_TRUE(p->pullAll(1));
        for (int y = 1; y < 3; y++)
            for (int x = 2; x < 6; x++) {
                const double want = quantised(testSample(W - 1 - x, H - 1 - y, 0), bits); // red
                const double got = sampleAt(*p, x, y, 3, bits);
                EXPECT_EQ(got, want) << bits << " bits (" << x << ", " << y << ")";
            }
    }
}

// Refused files: the message names the file and the fault; the image is the script's default
// size with no channels, and a pixel request is answered with the background (zero) in the
// channels asked for.
TEST_F(TiffTest, RefusedFilesAndTheirMessages) {
    const std::string palette = dir / "palette.tif";
    {
        TIFF* tif = TIFFOpen(palette.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        uint16_t map[256] = {};
        TIFFSetField(tif, TIFFTAG_COLORMAP, map, map, map);
        unsigned char row[4] = {};
        for (uint32_t y = 0; y < 4; y++) TIFFWriteScanline(tif, row, y, 0);
        TIFFClose(tif);
    }
    const std::string fiveSamples = dir / "five.tif";
    ASSERT_TRUE(writeTestTiff(fiveSamples, 4, 4, 5, 8, 1, 0, COMPRESSION_NONE,
                              [](int, int, int) { return 0.5; }));
    const std::string bits12 = dir / "bits12.tif";
    ASSERT_TRUE(writeTestTiff(bits12, 4, 4, 1, 4, 1, 0, COMPRESSION_NONE,
                              [](int, int, int) { return 0.0; }));
    // Samples that are not what their size reads as: 32-bit integers (unsigned and signed)
    // and 16-bit floats.
    auto sampleFormatFile = [&](const char* name, int bits, uint16_t format) {
        const std::string path = dir / name;
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif) return std::string();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
        unsigned char row[16] = {0x7f, 0x80, 0xff, 0xff, 0x7f, 0x80, 0xff, 0xff};
        for (uint32_t y = 0; y < 4; y++) TIFFWriteScanline(tif, row, y, 0);
        TIFFClose(tif);
        return path;
    };
    const std::string uint32File = sampleFormatFile("uint32.tif", 32, SAMPLEFORMAT_UINT);
    const std::string int32File = sampleFormatFile("int32.tif", 32, SAMPLEFORMAT_INT);
    const std::string half = sampleFormatFile("half.tif", 16, SAMPLEFORMAT_IEEEFP);
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {uint32File, "invalid header - unsupported sample format"},
        {int32File, "invalid header - unsupported sample format"},
        {half, "invalid header - unsupported sample format"},
        {image("tiff-8-rgba-tiled.tif"), "invalid header - unsupported tiling"},
        {palette, "invalid header - unkwown pixel format"},
        {fiveSamples, "invalid header - unsupported number of channels"},
        {bits12, "invalid header - unsupported bit depth"},
        {image("bad-empty.tif"), "invalid header - not a tiff file"},
        {image("bad-huge-size.tif"), ""},
        {dir / "missing.tif", "No such file or directory"},
        {write(dir / "text.tif", "not a tiff at all"), "invalid header - not a tiff file"},
    };
    int dw = 0, dh = 0, db = 0;
    ZuiScript::getDefaultDimensions(dw, dh, db);
    for (const Case& c : cases) {
        MessageCapture messages;
        ZuxTiffReader* r = reader(c.file);
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), dw) << c.file;
        EXPECT_EQ(out->getHeight(), dh) << c.file;
        EXPECT_EQ(out->getBytes(), 1) << c.file;
        EXPECT_EQ(out->getActive(), 0) << c.file;
        const std::string text = messages.text();
        EXPECT_EQ(text.rfind("error: " + c.file + ": " + c.reason, 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_TRUE(r->getImageName()->hasError()) << c.file;
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, 4, 4), 15);
        EXPECT_EQ(p->pull(0, 4), &p->req) << c.file;
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(p->at<uint8_t>(1, 2, ch), 0) << c.file;
    }
}

// A file cut short: the rows that cannot be decoded are reported once, never a crash.
TEST_F(TiffTest, TruncatedFileIsAnErrorForThatFile) {
    MessageCapture messages;
    ZuxTiffReader* r = reader(image("bad-truncated.tif"));
    ZuiIPlug* out = r->getOut();
    if (out->getActive() != 0) {
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), 15);
        p->pullAll(8);
    }
    EXPECT_NE(messages.text().find("error: " + image("bad-truncated.tif") + ": "),
              std::string::npos)
        << messages.text();
    EXPECT_TRUE(r->getImageName()->hasError());
}

} // namespace
