// The TIFF writer: the tags it writes (checked with tiffinfo; alpha associated, the Software
// tag), the channel choice, the byte
// order, the codecs and their warnings, top-down files through the row ring, and every file
// read back pixel for pixel by libtiff itself and by oiiotool at the three depths.
#include "ZuiSys.h"
#include "capture.h"
#include "tiff_kit.h"
#include "tool_pixels.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// A generator value as a file of `bytes` bytes per sample holds it, on the 0..1 scale.
double quantisedGen(double v, int bytes) {
    if (bytes == 1) return std::lround(v * 255) / 255.0;
    if (bytes == 2) return std::lround(v * 65535) / 65535.0;
    return float(v);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The bytes the file system holds for a file beyond its size taken up to whole 4 KB blocks
// (negative when it holds fewer, as a file with holes does). On the file systems where the
// writer allocates ahead alone (the ext family): others may keep blocks past a file's end
// of their own accord, and there the answer is 0.
long long allocatedPastEnd(const std::string& path) {
    struct statfs fs;
    constexpr long extFamily = 0xEF53;
    if (statfs(path.c_str(), &fs) != 0 || long(fs.f_type) != extFamily) return 0;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return (long long)st.st_blocks * 512 - ((long long)st.st_size + 4095) / 4096 * 4096;
}

class TiffWriting : public TiffTest {
protected:
    // A generator of the given depth and channels, its pixels everywhere in the frame.
    TestGen* source(int w, int h, int bytes, int active) {
        params = frameGenParams(w, h, bytes, active);
        return makeGen(params);
    }
    GenParams params;
};

TEST_F(TiffWriting, TagsForEachDepthAndChannelSet) {
    struct Case {
        int bytes, active;
        const char* format;
        std::vector<std::string> tags;
    } cases[] = {
        {1, 14, "as-is", {"Bits/Sample: 8", "Samples/Pixel: 3", "RGB color", "Predictor: horizontal differencing", "Sample Format: unsigned integer"}},
        {2, 15, "as-is", {"Bits/Sample: 16", "Samples/Pixel: 4", "Extra Samples: 1<assoc-alpha>", "Predictor: horizontal differencing"}},
        {4, 15, "as-is", {"Bits/Sample: 32", "Sample Format: IEEE floating point", "Predictor: none"}},
        {1, 4, "as-is", {"Samples/Pixel: 1", "min-is-black"}},
        {1, 5, "as-is", {"Samples/Pixel: 2", "min-is-black", "Extra Samples: 1<assoc-alpha>"}},
        {1, 14, "rgba", {"Samples/Pixel: 4", "Extra Samples: 1<assoc-alpha>"}},
        {1, 8, "as-is", {"Samples/Pixel: 3", "RGB color"}},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "t.tif";
        ZuxTiffWriter* w = writer(source(20, 19, c.bytes, c.active), path);
        w->getPixelFormat()->set(c.format);
        MessageCapture messages;
        ASSERT_TRUE(render(w, 8));
        EXPECT_EQ(messages.text(), "");
        const std::string info = commandOutput("tiffinfo " + path + " 2>&1");
        for (const std::string& tag :
             {std::string("Orientation: row 0 top, col 0 lhs"), std::string("Compression Scheme: LZW"),
              std::string("Rows/Strip: 16"), std::string("Image Width: 20 Image Length: 19"),
              std::string("Software: Orvik")})
            EXPECT_TRUE(has(info, tag)) << tag << " in\n" << info;
        for (const std::string& tag : c.tags) EXPECT_TRUE(has(info, tag)) << tag << " in\n" << info;
    }
}

// Every file reads back with libtiff and with oiiotool as the pixels that were written: any
// depth, channel set, orientation, codec and byte order, with heights that are and are not
// multiples of the 16-row strips, rendered in strips of several heights.
TEST_F(TiffWriting, FilesReadBackPixelForPixel) {
    struct Case {
        int bytes, active, w, h, strip;
        const char* orientation;
        const char* codec;
        const char* order;
    } cases[] = {
        {1, 15, 23, 37, 8, "Top-Down", "Lzw", "Native"},
        {2, 15, 23, 37, 5, "Top-Down", "None", "Big Endian"},
        {4, 15, 23, 37, 37, "Top-Down", "Rle", "Little Endian"},
        {1, 14, 5, 16, 16, "Bottom-Up", "Lzw", "Big Endian"},
        {2, 4, 1, 1, 1, "Top-Down", "Lzw", "Native"},
        {4, 5, 9, 33, 3, "bottom-up", "None", "Big Endian"},
        {2, 14, 17, 48, 7, "Top-Down", "Lzw", "Little Endian"},
    };
    // Each case's file, its generator and its description, for oiiotool's one run at the end.
    std::vector<std::string> paths, whats;
    std::vector<GenParams> made;
    // Sample s of the file: red, green, blue, alpha (grey: green, alpha).
    auto expected = [](const Case& c, const GenParams& g, int x, int y, int s) {
        const bool grey = (c.active & 14) == 4;
        int ch = grey ? (s == 0 ? 2 : 0) : 3 - s;
        return quantisedGen(genValue(g, x, y, ch), c.bytes);
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.bytes) + " bytes, channels " +
                                 std::to_string(c.active) + ", " + std::to_string(c.w) + "x" +
                                 std::to_string(c.h) + ", " + c.orientation + ", " + c.codec +
                                 ", " + c.order;
        const std::string path = dir / ("rb" + std::to_string(paths.size()) + ".tif");
        ZuxTiffWriter* w = writer(source(c.w, c.h, c.bytes, c.active), path);
        w->getOrientation()->set(c.orientation);
        w->getCodec()->set(c.codec);
        w->getByteOrder()->set(c.order);
        MessageCapture messages;
        ASSERT_TRUE(render(w, c.strip)) << what;
        EXPECT_EQ(messages.text(), "") << what;
        paths.push_back(path);
        whats.push_back(what);
        made.push_back(params);

        const bool topDown = std::string(c.orientation) == "Top-Down";
        const bool grey = (c.active & 14) == 4;
        const int samples = (grey ? 1 : 3) + (c.active & 1);
        const TiffSamples t = tiffSamples(path);
        ASSERT_EQ(t.v.size(), size_t(c.w) * c.h * samples) << what;
        EXPECT_EQ(t.orientation, topDown ? 1 : 4) << what;
        int bad = 0;
        for (int f = 0; f < c.h; f++)
            for (int x = 0; x < c.w; x++)
                for (int s = 0; s < samples; s++) {
                    const int y = topDown ? c.h - 1 - f : f;
                    if (t.at(f, x, s) != expected(c, params, x, y, s) && bad++ < 3)
                        ADD_FAILURE() << what << ": file row " << f << " column " << x << " sample "
                                      << s << " is " << t.at(f, x, s) << " instead of "
                                      << expected(c, params, x, y, s);
                }
        // The byte order asked for.
        std::ifstream in(path, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        const bool big = std::string(c.order) == "Big Endian";
        EXPECT_EQ(std::string(magic, 2), big ? "MM" : "II") << what;
    }

    // oiiotool's reading of every file, in one run: the same samples, file row 0 first,
    // integers printed as they are stored (unassociated alpha left as it is).
    const std::vector<ToolPixels> listed =
        oiioPixelsOf(paths, dir / "dump.txt", {"--iconfig", "oiio:UnassociatedAlpha", "1"});
    for (size_t i = 0; i < paths.size(); i++) {
        const Case& c = cases[i];
        const std::string& what = whats[i];
        const ToolPixels& d = listed[i];
        const bool topDown = std::string(c.orientation) == "Top-Down";
        const bool grey = (c.active & 14) == 4;
        const int samples = (grey ? 1 : 3) + (c.active & 1);
        const double full = c.bytes == 1 ? 255 : c.bytes == 2 ? 65535 : 1;
        ASSERT_TRUE(d.ok) << what;
        ASSERT_EQ(d.width, c.w) << what;
        ASSERT_EQ(d.height, c.h) << what;
        ASSERT_EQ(d.channels, samples) << what;
        int wrong = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                for (int s = 0; s < samples; s++) {
                    const double v = d.at(x, y, s) / full;
                    const int imageRow = topDown ? c.h - 1 - y : y;
                    if (std::fabs(v - expected(c, made[i], x, imageRow, s)) > 1e-6 && wrong++ < 3)
                        ADD_FAILURE() << what << ": oiiotool reads (" << x << ", " << y
                                      << ") sample " << s << " as " << v << " instead of "
                                      << expected(c, made[i], x, imageRow, s);
                }
    }
}

TEST_F(TiffWriting, CodecsAndByteOrderWithTheEnvironment) {
    const std::string path = dir / "c.tif";
    {
        ZuxTiffWriter* w = writer(source(8, 8, 1, 15), path);
        w->getCodec()->set("lzw");
        MessageCapture messages;
        ASSERT_TRUE(render(w, 8));
        EXPECT_EQ(messages.text(), "warning: unknown codec lzw - using default\n");
        EXPECT_TRUE(has(commandOutput("tiffinfo " + path + " 2>&1"), "Compression Scheme: LZW"));
    }
    {
        ZuxTiffWriter* w = writer(source(8, 8, 1, 15), path);
        w->getCodec()->set("Rle");
        ASSERT_TRUE(render(w, 8));
        EXPECT_TRUE(has(commandOutput("tiffinfo " + path + " 2>&1"), "PackBits"));
    }
    // The environment overrides the plug, the big-endian variable last.
    setenv("ZU_BIGENDIAN_TIFF", "1", 1);
    {
        ZuxTiffWriter* w = writer(source(8, 8, 2, 15), path);
        EXPECT_STREQ(w->getByteOrder()->asString().text(), "Big Endian");
        w->getByteOrder()->set("Little Endian");
        ASSERT_TRUE(render(w, 8));
        std::ifstream in(path, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), "MM");
    }
    unsetenv("ZU_BIGENDIAN_TIFF");
    {
        ZuxTiffWriter* w = writer(source(8, 8, 2, 15), path);
        EXPECT_STREQ(w->getByteOrder()->asString().text(), "Native");
        EXPECT_STREQ(w->getCodec()->asString().text(), "Lzw");
        EXPECT_EQ(w->getForceTopDown()->asInt(), 1);
        w->getOrientation()->set("BOTTOM-UP");
        EXPECT_EQ(w->getForceTopDown()->asInt(), 0);
    }
}

// The frames of a sequence may differ in size (a missing one comes at the default format):
// one writer writes each file whole at its own size, growing and shrinking, through both the
// raw and the coded path.
TEST_F(TiffWriting, FramesOfDifferentSizesThroughOneWriter) {
    const struct {
        int w, h;
    } sizes[] = {{8, 6}, {300, 40}, {5, 70}, {300, 40}, {41, 3}};
    for (const char* codec : {"None", "Lzw"}) {
        TestGen* gen = source(8, 6, 2, 15);
        ZuxTiffWriter* w = writer(gen, dir / "first.tif");
        w->getCodec()->set(codec);
        int frame = 0;
        for (const auto& size : sizes) {
            const std::string what = std::string(codec) + " frame " + std::to_string(frame) + ", " +
                                     std::to_string(size.w) + "x" + std::to_string(size.h);
            const std::string path = dir / ("size" + std::to_string(frame++) + ".tif");
            params.width = size.w;
            params.height = size.h;
            params.dod = ZuiIRect(0, 0, size.w, size.h);
            gen->configure(params);
            w->getImageName()->set(path.c_str());
            MessageCapture messages;
            ASSERT_TRUE(render(w, 16)) << what;
            EXPECT_EQ(messages.text(), "") << what;
            // An uncompressed file's strips are allocated ahead for this frame's size alone.
            EXPECT_LE(allocatedPastEnd(path), 4096) << what;
            const TiffSamples t = tiffSamples(path);
            ASSERT_EQ(t.width, uint32_t(size.w)) << what;
            ASSERT_EQ(t.v.size(), size_t(size.w) * size.h * 4) << what;
            int bad = 0;
            for (int f = 0; f < size.h; f++)
                for (int x = 0; x < size.w; x++)
                    for (int s = 0; s < 4; s++) {
                        const double want = quantisedGen(genValue(params, x, size.h - 1 - f, 3 - s), 2);
                        if (t.at(f, x, s) != want && bad++ < 3)
                            ADD_FAILURE() << what << ": file row " << f << " column " << x
                                          << " sample " << s << " is " << t.at(f, x, s)
                                          << " instead of " << want;
                    }
        }
    }
}

// An uncompressed file's strips are allocated before they are written: exactly the rows'
// bytes at the file's own depth and sample count, whatever the orientation, so that no
// allocated block outlives the write past the file's end (at most the block that the
// directory after the strips may leave partly used).
TEST_F(TiffWriting, UncompressedFilesKeepNoBlocksPastTheirEnd) {
    const struct {
        int bytes, active, w, h;
        const char* orientation;
    } cases[] = {
        {1, 14, 301, 97, "Top-Down"},                                // RGB, three samples
        {2, 15, 256, 100, "Top-Down"},                               // RGBA
        {4, 15, 99, 64, "Bottom-Up"},  {1, 4, 1000, 50, "Top-Down"}, // grey, one sample
        {2, 5, 333, 41, "Bottom-Up"},                                // grey and alpha
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.bytes) + " bytes, channels " +
                                 std::to_string(c.active) + ", " + std::to_string(c.w) + "x" +
                                 std::to_string(c.h) + ", " + c.orientation;
        const std::string path = dir / ("raw" + std::to_string(n++) + ".tif");
        ZuxTiffWriter* w = writer(source(c.w, c.h, c.bytes, c.active), path);
        w->getCodec()->set("None");
        w->getOrientation()->set(c.orientation);
        MessageCapture messages;
        ASSERT_TRUE(render(w, 16)) << what;
        EXPECT_EQ(messages.text(), "") << what;
        EXPECT_LE(allocatedPastEnd(path), 4096) << what;
    }
}

// A file that cannot be made is reported and nothing is written; an interrupted frame leaves
// the previous file in place.
TEST_F(TiffWriting, FailuresLeaveNoPartialFile) {
    MessageCapture messages;
    const std::string bad = dir / "missing/dir/x.tif";
    ZuxTiffWriter* w = writer(source(8, 8, 1, 15), bad);
    render(w, 8);
    EXPECT_EQ(messages.text().rfind("error: " + bad + ": ", 0), 0u) << messages.text();
    EXPECT_TRUE(w->getImageName()->hasError());

    const std::string path = dir / "keep.tif";
    std::ofstream(path) << "previous";
    TestGen* gen = source(8, 32, 1, 15);
    ZuxTiffWriter* w2 = writer(gen, path);
    gen->failFrom = 0;
    render(w2, 8);
    ZuiNode::clearInterrupt();
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "previous");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".zu", 0), std::string::npos)
            << "temporary left: " << e.path();
}

} // namespace
