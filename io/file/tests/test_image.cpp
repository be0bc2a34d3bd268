// The native image stream: images written row by row and tile by tile at every sample depth,
// to files and pipes, read back at every line depth with the channel fills and conversions;
// the tile layout, the tiling table, tiles in another order on a pipe, skipped rows, the
// header, the field list and the attribute keys, and the errors of each.
#include "FLsystem.h"
#include "ILimage.h"
#include "image_util.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace iltest;

namespace {

// Both sides are no multiple of the 64-pixel tile, so a 100 x 100 image has a right column and a
// bottom strip of partial tiles, 36 pixels wide or high.
const int W = 100, H = 100;

// One combination of the round trip. In flags, 1 is colour and 2 is alpha, as K_CHANNELS takes
// them; the depth plane is a separate switch because it adds C_DEPTH to what the stream is told
// but changes nothing in the colour samples expected back.
struct Params {
    int bytes;
    unsigned flags;
    int compressor;
    bool pipe;
    bool depthPlane;
};

// Test names must be unique and hold just letters, digits and underscores, so the five values are
// joined with underscores: 1 byte, flags 3, compressor 1, on a file with depth gives
// b1_f3_c1_file_z.
std::string label(const Params& p) {
    return "b" + std::to_string(p.bytes) + "_f" + std::to_string(p.flags) + "_c" + std::to_string(p.compressor) +
           (p.pipe ? "_pipe" : "_file") + (p.depthPlane ? "_z" : "");
}

// The mask of the normal layout: alpha 1, blue 2, green 4, red 8.
unsigned normalMask(unsigned flags) {
    // Grey lives in the green slot, so colour gives 8 + 4 + 2 = 14 and grey gives 4; alpha adds 1
    // to either, for 15 and 5.
    if (flags & ILimage::C_COLOR) return (flags & ILimage::C_ALPHA) ? 15u : 14u;
    return (flags & ILimage::C_ALPHA) ? 5u : 4u;
}

class ImageRoundTrip : public ::testing::TestWithParam<Params> {};

// Writes an image of known samples, then reads it at its own depth, where the samples must match
// exactly. Channels the file does not store are expected as fills, and one call past the last row
// must be refused.
TEST_P(ImageRoundTrip, RowsReadBackAsWritten) {
    const Params p = GetParam();
    TempDir dir;
    std::string path = dir / "rt.iff";
    // A name beginning with a bar is run as a command, so the same path is reached through cat.
    // The pipe cases cover a stream that cannot seek.
    std::string wname = p.pipe ? "|cat > " + path : path;
    std::string rname = p.pipe ? "|cat " + path : path;
    unsigned flags = p.flags | (p.depthPlane ? ILimage::C_DEPTH : 0u);
    // The argument t serves for its type alone: the lambda is instantiated for the sample type
    // that matches p.bytes. An ASSERT in it leaves the lambda, which here is the rest of the test.
    ILbydepth(p.bytes, [&](auto t) {
        using T = decltype(t);
        {
            // The writer has its own scope and is closed before the reader opens the path, so the
            // reader meets a finished file, also when cat wrote it.
            ILimage w;
            ASSERT_EQ(w.open(wname.c_str(), "w"), 0);
            ASSERT_EQ(w.set(ILimage::K_SIZE, W, H), 0);
            ASSERT_EQ(w.set(ILimage::K_CHANNELS, flags), 0);
            ASSERT_EQ(w.set(ILimage::K_BYTES, p.bytes), 0);
            ASSERT_EQ(w.set(ILimage::K_COMPRESSOR, p.compressor, p.compressor, p.compressor), 0);
            std::vector<T> row(W * 4);
            std::vector<float> z(W);
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    for (int c = 0; c < 4; c++) row[size_t(x * 4 + c)] = pattern<T>(x, y, c);
                    // The largest value is 99 * 99 = 9801, a whole number that float holds
                    // exactly, so the reader can compare with equality.
                    z[size_t(x)] = float(x * y);
                }
                // Planes that the image does not declare are passed as null; each call moves on
                // one row, which is why y is not an argument.
                ASSERT_EQ(w.putline(row.data(), p.depthPlane ? z.data() : nullptr, nullptr), 0) << w.strerror();
            }
            ASSERT_EQ(w.close(), 0);
        }
        ILimage r(rname.c_str(), "r");
        ASSERT_TRUE(r.isopen());
        int width = 0, height = 0, bytes = 0;
        unsigned f = 0;
        ASSERT_EQ(r.get(ILimage::K_SIZE, &width, &height), 0);
        EXPECT_EQ(width, W);
        EXPECT_EQ(height, H);
        r.get(ILimage::K_BYTES, &bytes);
        EXPECT_EQ(bytes, p.bytes);
        r.get(ILimage::K_CHANNELS, &f);
        EXPECT_EQ(f, flags);
        // Taken from p.flags and not from flags, since the depth bit has no place in the colour
        // layout.
        unsigned mask = normalMask(p.flags);
        std::vector<T> row(W * 4);
        std::vector<float> z(W);
        for (int y = 0; y < H; y++) {
            ASSERT_EQ(r.getline(row.data(), p.depthPlane ? z.data() : nullptr, nullptr), 0) << r.strerror();
            for (int x = 0; x < W; x++) {
                const T* px = &row[size_t(x * 4)];
                // Slots run alpha, blue, green, red. A missing alpha reads as full scale and
                // missing blue and red repeat green, so a grey image whose green sample is 77
                // comes back as 255, 77, 77, 77 at 8 bits.
                T g = pattern<T>(x, y, 2);
                T want[4] = {(mask & 1) ? pattern<T>(x, y, 0) : full<T>(), (mask & 2) ? pattern<T>(x, y, 1) : g, g,
                             (mask & 8) ? pattern<T>(x, y, 3) : g};
                for (int c = 0; c < 4; c++) ASSERT_EQ(px[c], want[c]) << "at " << x << "," << y << " channel " << c;
                if (p.depthPlane) {
                    ASSERT_EQ(z[size_t(x)], float(x * y));
                }
            }
        }
        // A zero from getline is not enough, because a tile that fails to decompress is recorded
        // as an error while the row is still returned; the error state is therefore checked as
        // well.
        EXPECT_EQ(r.lasterror(), 0);
        const void* c;
        // All 100 rows have been taken, so asking for one more must fail with its own error, and
        // close must still succeed after it.
        EXPECT_EQ(r.bgnline(&c, nullptr, nullptr), -1);
        EXPECT_EQ(r.lasterror(), ILimage::E_TOOMANYLINES);
        EXPECT_EQ(r.close(), 0);
    });
}

// Crosses 3 depths, 4 channel sets, 4 compressors and 2 kinds of stream into 96 cases. The depth
// plane is added to the colour and alpha cases with compressor 1, which makes 6 of them.
std::vector<Params> roundTripCases() {
    std::vector<Params> v;
    for (int bytes : {1, 2, 4})
        for (unsigned flags : {3u, 1u, 2u, 0u})
            for (int comp : {0, 1, 2, 3})
                for (bool pipe : {false, true}) v.push_back({bytes, flags, comp, pipe, flags == 3 && comp == 1});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const ::testing::TestParamInfo<Params>& i) { return label(i.param); });

// Writes a W x H image of 8-bit colour and alpha with the pattern, row by row.
void writeRgba8(const std::string& name, int compressor, int w = W, int h = H) {
    // The ASSERT macros return from this helper and not from the test that called it: after a
    // failure here the caller goes on with an incomplete file, and its own later failures follow
    // from this one.
    ILimage img;
    ASSERT_EQ(img.open(name.c_str(), "w"), 0);
    ASSERT_EQ(img.set(ILimage::K_SIZE, w, h), 0);
    // A negative compressor means that K_COMPRESSOR is not set at all, so the stream keeps its own
    // choice.
    if (compressor >= 0) {
        ASSERT_EQ(img.set(ILimage::K_COMPRESSOR, compressor, -1, -1), 0);
    }
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) row[size_t(x * 4 + c)] = pattern<uint8_t>(x, y, c);
        ASSERT_EQ(img.putline(row.data(), nullptr, nullptr), 0);
    }
    ASSERT_EQ(img.close(), 0);
}

// The auxiliary plane beside colour, with the compressors that need field CPR and those
// that do not, on a file and on a pipe.
TEST(ImageWrite, AuxiliaryPlaneRoundTrip) {
    TempDir dir;
    std::string path = dir / "a.iff";
    struct Case {
        // Samples per pixel and bytes per sample of the auxiliary plane; a pixel takes their
        // product, so 3 samples of 2 bytes are 6 bytes.
        int count, bytes, compressor;
        bool pipe;
    } cases[] = {{4, 1, 3, false}, {4, 1, 2, true}, {3, 2, 1, false}, {1, 4, 0, true}, {2, 1, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "x" + std::to_string(c.bytes) + " c" + std::to_string(c.compressor));
        const int pixel = c.count * c.bytes;
        // Mixes flat runs with changing bytes, so that both kinds of data reach the compressors.
        // At y = 0, k = 0, columns 0 to 8 give 0 to 8, columns 9 to 35 give 17, and column 36
        // starts changing again since 36 / 9 = 4 has its low two bits clear.
        auto value = [&](int x, int y, int k) { return uint8_t((x / 9 + y / 5 + k) & 3 ? 17 : x + y + k); };
        {
            ILimage w;
            ASSERT_EQ(w.open((c.pipe ? "|cat > " + path : path).c_str(), "w"), 0);
            w.set(ILimage::K_SIZE, W, H);
            ASSERT_EQ(w.set(ILimage::K_AUX, c.count, c.bytes), 0);
            // The third id belongs to the auxiliary plane, the one varied here; colour stays at
            // compressor 1.
            ASSERT_EQ(w.set(ILimage::K_COMPRESSOR, 1, -1, c.compressor), 0);
            std::vector<uint8_t> row(W * 4, 3), aux(size_t(W) * pixel);
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++)
                    for (int k = 0; k < pixel; k++) aux[size_t(x * pixel + k)] = value(x, y, k);
                ASSERT_EQ(w.putline(row.data(), nullptr, aux.data()), 0) << w.strerror();
            }
            ASSERT_EQ(w.close(), 0);
        }
        ILimage r((c.pipe ? "|cat " + path : path).c_str(), "r");
        int count, bytes, ids[3];
        r.get(ILimage::K_AUX, &count, &bytes);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(bytes, c.bytes);
        r.get(ILimage::K_COMPRESSOR, &ids[0], &ids[1], &ids[2]);
        // Ids 0 and 1 both read back as 1 for this plane, while 2 and 3 read back as themselves.
        // The case written with 0 therefore expects 1.
        EXPECT_EQ(ids[2], c.compressor > 1 ? c.compressor : 1);
        std::vector<uint8_t> row(W * 4), aux(size_t(W) * pixel);
        for (int y = 0; y < H; y++) {
            ASSERT_EQ(r.getline(row.data(), nullptr, aux.data()), 0) << r.strerror();
            for (int x = 0; x < W; x++)
                for (int k = 0; k < pixel; k++) ASSERT_EQ(aux[size_t(x * pixel + k)], value(x, y, k));
        }
        EXPECT_EQ(r.lasterror(), 0);
    }
}

// Checks how rows given one by one are cut into tiles: left to right, then top to bottom, with
// inclusive corners, so a full tile ends at 63 and the clipped ones at 99.
TEST(ImageWrite, TileLayoutOfRows) {
    TempDir dir;
    std::string path = dir / "t.iff";
    writeRgba8(path, 1);
    auto tiles = tileChunks(path);
    ASSERT_EQ(tiles.size(), 4u);
    const int rect[4][4] = {{0, 0, 63, 63}, {64, 0, 99, 63}, {0, 64, 63, 99}, {64, 64, 99, 99}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tiles[size_t(i)].id, "RGBA");
        EXPECT_EQ(tiles[size_t(i)].x1, rect[i][0]);
        EXPECT_EQ(tiles[size_t(i)].y1, rect[i][1]);
        EXPECT_EQ(tiles[size_t(i)].x2, rect[i][2]);
        EXPECT_EQ(tiles[size_t(i)].y2, rect[i][3]);
    }
    // 64 wide with Pack: raw chunks of the rows as given.
    writeRgba8(path, 0, 64, 100);
    tiles = tileChunks(path);
    ASSERT_EQ(tiles.size(), 2u);
    // A raw chunk is its pixels plus 8 bytes for the four 16-bit corners: 64 * 64 * 4 + 8 = 16392.
    // The second strip has the 36 rows left of 100, so 64 * 36 * 4 + 8 = 9224.
    EXPECT_EQ(tiles[0].size, 64u * 64 * 4 + 8);
    EXPECT_EQ(tiles[1].size, 64u * 36 * 4 + 8);
}

// The tile size follows from the image size unless one is set, and the count rounds up in both
// directions. For 4097 x 100 with tiles of 256 x 64, 16 columns cover 4096 pixels and a 17th takes
// the last one, over 2 strips: 34 tiles.
TEST(ImageWrite, Tiling) {
    struct Case {
        // Order of the numbers: image size, tile size expected, tile size asked for (0 for none),
        // tile count expected.
        int w, h, tw, th, explicitW, explicitH, count;
    } cases[] = {
        {4096, 4096, 64, 64, 0, 0, 4096}, {4097, 100, 256, 64, 0, 0, 17 * 2}, {100, 5000, 512, 128, 0, 0, 40},
        {1000, 1000, 64, 64, 1, 1, 16 * 16}, {10000, 10, 1024, 32, 0, 0, 10}, {20000, 10, 2048, 32, 0, 0, 10},
        {1000, 1000, 100, 50, 100, 50, 200},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ILimage img;
        ASSERT_EQ(img.open((dir / "tiling.iff").c_str(), "w"), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, c.w, c.h), 0);
        // A request is not taken blindly: 1 x 1 on a 1000 x 1000 image comes back as 64 x 64,
        // while 100 x 50 is kept and gives 10 * 20 = 200 tiles.
        if (c.explicitW) {
            ASSERT_EQ(img.set(ILimage::K_TILESIZE, c.explicitW, c.explicitH), 0);
        }
        int tw, th, count;
        // The layout can be read as soon as the size is known, before a header or a pixel is
        // written.
        ASSERT_EQ(img.get(ILimage::K_TILESIZE, &tw, &th), 0);
        ASSERT_EQ(img.get(ILimage::K_TILECOUNT, &count), 0);
        EXPECT_EQ(tw, c.tw);
        EXPECT_EQ(th, c.th);
        EXPECT_EQ(count, c.count);
    }
}

// Each refused call must leave its own error number and a stream that can still be used. The order
// matters: the calls that need a size come before one is set, and the last check needs the header
// written.
TEST(ImageKeys, ErrorsAndValues) {
    TempDir dir;
    ILimage img;
    ASSERT_EQ(img.open((dir / "k.iff").c_str(), "w"), 0);
    int w, h;
    // Asking for the size before it has been set is an error, not a size of zero.
    EXPECT_EQ(img.get(ILimage::K_SIZE, &w, &h), -1);
    EXPECT_EQ(img.lasterror(), 4);
    EXPECT_EQ(img.set(ILimage::K_SIZE, 0, 10), -1);
    EXPECT_STREQ(img.strerror(), "(IL5) bad image size");
    // The height alone is out of range here; one bad side is enough to refuse the pair.
    EXPECT_EQ(img.set(ILimage::K_SIZE, 10, 32769), -1);
    EXPECT_EQ(img.lasterror(), 5);
    EXPECT_EQ(img.set(ILimage::K_BYTES, 3), -1);
    EXPECT_EQ(img.lasterror(), 6);
    EXPECT_EQ(img.set(19, 1), -1);
    EXPECT_EQ(img.lasterror(), 10);
    EXPECT_EQ(img.set(ILimage::K_COMPRESSOR, 9, 1, -1), -1);
    EXPECT_EQ(img.lasterror(), 15);
    // The auxiliary plane keeps to the same sample sizes as colour: 3 bytes gives error 6 in both
    // places.
    EXPECT_EQ(img.set(ILimage::K_AUX, 2, 3), -1);
    EXPECT_EQ(img.lasterror(), 6);
    EXPECT_EQ(img.header(), -1);
    EXPECT_EQ(img.lasterror(), 4);
    // Succeeds after all the refusals above, which shows that these errors do not stick to the
    // stream.
    ASSERT_EQ(img.set(ILimage::K_SIZE, 10, 10), 0);
    ASSERT_EQ(img.set(ILimage::K_RANGE, 0.0, 2.5), 0);
    double lo, hi;
    ASSERT_EQ(img.get(ILimage::K_RANGE, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 2.5);
    ASSERT_EQ(img.header(), 0);
    // The header carries the attributes, so once it is written a change could no longer reach the
    // file and is refused.
    EXPECT_EQ(img.set(ILimage::K_ORIGIN, 1, 2), -1);
    EXPECT_STREQ(img.strerror(), "(IL11) header already written");
}

// Writes an image with every attribute set, to a file or a pipe; reads it back.
TEST(ImageHeader, AttributesAndFieldsReadBack) {
    TempDir dir;
    std::string path = dir / "h.iff";
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        {
            ILimage w;
            ASSERT_EQ(w.open((pipe ? "|cat > " + path : path).c_str(), "w"), 0);
            ASSERT_EQ(w.set(ILimage::K_SIZE, 5, 3), 0);
            ASSERT_EQ(w.set(ILimage::K_ASPECT, 4, 3), 0);
            ASSERT_EQ(w.set(ILimage::K_ORIGIN, -7, 9), 0);
            ASSERT_EQ(w.set(ILimage::K_FORMAT, "film"), 0);
            int dod[4] = {1, 2, 3, 1};
            ASSERT_EQ(w.set(ILimage::K_DOD, dod), 0);
            ASSERT_EQ(w.set(ILimage::K_SPC, 42), 0);
            ASSERT_EQ(w.set(ILimage::K_PIXASPECT, 2.0), 0);
            // Three bytes are an odd length for a list padded to 4, so the reader must step over
            // the padding yet report the size as 3.
            ASSERT_EQ(w.set(ILimage::K_FIELD, 0x41424307u, 3, "xyz"), 0); // odd size, bytes
            std::vector<uint8_t> row(5 * 4, 9);
            for (int y = 0; y < 3; y++) ASSERT_EQ(w.putline(row.data(), nullptr, nullptr), 0);
            ASSERT_EQ(w.close(), 0);
        }
        ILimage r((pipe ? "|cat " + path : path).c_str(), "r");
        ASSERT_TRUE(r.isopen());
        int a, b;
        r.get(ILimage::K_ASPECT, &a, &b);
        EXPECT_EQ(a, 4);
        EXPECT_EQ(b, 3);
        r.get(ILimage::K_ORIGIN, &a, &b);
        EXPECT_EQ(a, -7);
        EXPECT_EQ(b, 9);
        // Files from this writer carry version 2 with minor 0x1000; a file with no version chunk
        // reads as 1 and 0, as the hand-built one further down shows.
        r.get(ILimage::K_VERSION, &a, &b);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, 0x1000);
        // The reader hands out a pointer to its text. It is used while r is open and is not freed
        // here; the same goes for the pointers taken below.
        const char* fmt = nullptr;
        r.get(ILimage::K_FORMAT, &fmt);
        EXPECT_STREQ(fmt, "film");
        int dod[4];
        r.get(ILimage::K_DOD, dod);
        EXPECT_EQ(dod[0], 1);
        EXPECT_EQ(dod[3], 1);
        const int* spc = nullptr;
        r.get(ILimage::K_SPC, &spc);
        ASSERT_NE(spc, nullptr);
        EXPECT_EQ(*spc, 42);
        double asp;
        r.get(ILimage::K_PIXASPECT, &asp);
        EXPECT_EQ(asp, 2.0);
        uint32_t size;
        void* data;
        ASSERT_EQ(r.get(ILimage::K_FIELD, 0x41424307u, &size, &data), 0);
        EXPECT_EQ(size, 3u);
        EXPECT_EQ(std::memcmp(data, "xyz", 3), 0);
        double lo, hi;
        // No range was set on writing, so the upper end is the full scale of the 8-bit samples.
        r.get(ILimage::K_RANGE, &lo, &hi);
        EXPECT_EQ(hi, 255.0);
        // Starts at a value that is no valid answer here, so the 0 below must have come from get.
        int ori = 5;
        r.get(ILimage::K_ORIENT, &ori);
        EXPECT_EQ(ori, 0);
    }
    // AUTH without its terminating zero, DATE of 24 characters; the field list padded to 4.
    FLsfile f;
    // The loop ended with the pipe, so this is the file that went through cat. It is opened as
    // plain chunks to look at the stored bytes, which the image reader does not show.
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    ASSERT_EQ(f.pushto(FLid("AUTH"), 0), 0);
    uint32_t id, size, type;
    f.info(&id, &size, &type);
    std::string auth(size, '\0');
    ASSERT_EQ(f.read(&auth[0], size), int(size));
    EXPECT_EQ(auth.find('\0'), std::string::npos);
    EXPECT_NE(auth.find(" on "), std::string::npos);
    ASSERT_EQ(f.pushto(FLid("DATE"), 0), 0);
    f.info(&id, &size, &type);
    EXPECT_EQ(size, 24u);
}

// Checks single pixels whose samples are chosen for the edges of each conversion: rounding,
// clamping, NaN and the fills for channels not stored.
TEST(ImageRead, ConversionsAndFills) {
    TempDir dir;
    std::string path = dir / "c.iff";
    // One pixel per case: the stored samples and the line depth asked for.
    auto roundtrip = [&](unsigned flags, int stored, const void* row, int lineDepth, void* out, bool packed) {
        {
            // Packed must be set on both sides: it changes the line given to the writer and the
            // one filled by the reader, so setting it on one side would make them disagree on the
            // samples per pixel.
            ILimage w;
            ASSERT_EQ(w.open(path.c_str(), "w"), 0);
            w.set(ILimage::K_SIZE, 1, 1);
            w.set(ILimage::K_CHANNELS, flags);
            w.set(ILimage::K_BYTES, stored);
            if (packed) w.set(ILimage::K_PACKED, 1);
            ASSERT_EQ(w.putline(row, nullptr, nullptr), 0);
            ASSERT_EQ(w.close(), 0);
        }
        ILimage r(path.c_str(), "r");
        ASSERT_EQ(r.set(ILimage::K_BYTES, lineDepth), 0);
        if (packed) {
            ASSERT_EQ(r.set(ILimage::K_PACKED, 1), 0);
        }
        ASSERT_EQ(r.getline(out, nullptr, nullptr), 0);
    };
    // Just the third slot, green, holds the grey; the zeros around it are not stored. Blue and red
    // come back as 77 and alpha as 255.
    uint8_t grey[4] = {0, 0, 77, 0}, out8[4];
    roundtrip(0, 1, grey, 1, out8, false);
    EXPECT_EQ(out8[0], 255);
    EXPECT_EQ(out8[1], 77);
    EXPECT_EQ(out8[2], 77);
    EXPECT_EQ(out8[3], 77);

    // To integers, floats round to the nearest code and are held to the range: 0.5 * 255 = 127.5
    // gives 128, 1.2 gives 255, -0.1 gives 0, and NaN gives 0 as well.
    float fl[4] = {0.5f, 1.2f, -0.1f, NAN};
    roundtrip(3, 4, fl, 1, out8, false);
    EXPECT_EQ(out8[0], 128);
    EXPECT_EQ(out8[1], 255);
    EXPECT_EQ(out8[2], 0);
    EXPECT_EQ(out8[3], 0);
    uint16_t out16[4];
    roundtrip(3, 4, fl, 2, out16, false);
    // The same rounding at 16 bits: 0.5 * 65535 = 32767.5 goes up to 32768.
    EXPECT_EQ(out16[0], 32768);
    EXPECT_EQ(out16[1], 65535);

    uint8_t px[4] = {255, 0, 128, 1};
    float outf[4];
    roundtrip(3, 1, px, 4, outf, false);
    EXPECT_EQ(outf[0], 1.0f);
    EXPECT_EQ(outf[1], 0.0f);
    EXPECT_FLOAT_EQ(outf[2], 128.0f / 255.0f);
    roundtrip(3, 1, px, 2, out16, false);
    // Widening from 8 to 16 bits multiplies by 257, so 255 reaches 65535 exactly and 1 becomes
    // 257.
    EXPECT_EQ(out16[0], 65535);
    EXPECT_EQ(out16[3], 257);
    // Narrowing keeps the high byte and does not round. The third sample tells the two apart:
    // 0x00FF gives 0, where rounding to the nearest code would give 1.
    uint16_t p16[4] = {0x1234, 0xFFFF, 0x00FF, 0x8000};
    roundtrip(3, 2, p16, 1, out8, false);
    EXPECT_EQ(out8[0], 0x12);
    EXPECT_EQ(out8[1], 0xFF);
    EXPECT_EQ(out8[2], 0x00);
    roundtrip(3, 2, p16, 4, outf, false);
    EXPECT_FLOAT_EQ(outf[3], 32768.0f / 65535.0f);
    // Colour without alpha at float: alpha filled with 1.0 after the 8-bit fill.
    roundtrip(1, 1, px, 4, outf, false);
    // The buffer still held 0x1234 / 65535, about 0.07, from the call before, so 1.0 shows that
    // the fill was really written.
    EXPECT_EQ(outf[0], 1.0f);
    // Packed grey and alpha: two samples, nothing filled.
    uint8_t ga[2] = {10, 20}, outga[2];
    roundtrip(2, 1, ga, 1, outga, true);
    EXPECT_EQ(outga[0], 10);
    EXPECT_EQ(outga[1], 20);
}

// Tiles stored bottom strip first, in tile mode, read from a pipe (parked in the temporary
// tile file) and from the file (remembered by position).
TEST(ImageRead, TilesInAnotherOrder) {
    // An image of 100 x 150 has 2 columns and 3 strips of 64-pixel tiles, the last strip 22 rows
    // high. The tiles are stored in exactly the reverse of the order in which top-down reading
    // wants them.
    TempDir dir;
    std::string path = dir / "o.iff";
    const int w = 100, h = 150;
    std::vector<uint16_t> img(size_t(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) img[(size_t(y) * w + x) * 4 + size_t(c)] = pattern<uint16_t>(x, y, c);
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        {
            ILimage out;
            ASSERT_EQ(out.open((pipe ? "|cat > " + path : path).c_str(), "w"), 0);
            out.set(ILimage::K_SIZE, w, h);
            out.set(ILimage::K_BYTES, 2);
            out.set(ILimage::K_COMPRESSOR, 1, -1, -1);
            out.set(ILimage::K_TILESIZE, 64, 64);
            // Tile mode needs the count before the first tile; without it puttile is refused with
            // error 16.
            out.set(ILimage::K_TILECOUNT, 6);
            for (int ty = 128; ty >= 0; ty -= 64)
                for (int tx = 64; tx >= 0; tx -= 64) {
                    // Corners are inclusive, so the last tile of a row ends at min(127, 99) = 99
                    // and the last strip at min(191, 149) = 149.
                    int x2 = std::min(tx + 63, w - 1), y2 = std::min(ty + 63, h - 1);
                    // The pointer is to the tile's first pixel inside the whole image, and the
                    // last argument is the length of a source row in pixels, which steps from one
                    // tile row to the next.
                    ASSERT_EQ(out.puttile(tx, ty, x2, y2, &img[(size_t(ty) * w + tx) * 4], nullptr, nullptr, w), 0)
                        << out.strerror();
                }
            // Six tiles were declared and six were given. A seventh is refused, and close below
            // still succeeds.
            EXPECT_EQ(out.puttile(0, 0, 1, 1, img.data(), nullptr, nullptr, w), -1);
            EXPECT_EQ(out.lasterror(), ILimage::E_TOOMANYTILES);
            ASSERT_EQ(out.close(), 0);
        }
        ILimage in((pipe ? "|cat " + path : path).c_str(), "r");
        ASSERT_TRUE(in.isopen());
        std::vector<uint16_t> row(size_t(w) * 4);
        for (int y = 0; y < h; y++) {
            ASSERT_EQ(in.getline(row.data(), nullptr, nullptr), 0) << in.strerror();
            // The comparison is in bytes, two for each 16-bit sample.
            ASSERT_EQ(std::memcmp(row.data(), &img[size_t(y) * w * 4], row.size() * 2), 0) << "row " << y;
        }
        // Bottom-up delivery of the same file: the last row first.
        ILimage up((pipe ? "|cat " + path : path).c_str(), "r");
        // Orientation is asked for before the first row. Rows then come last to first, which needs
        // the tiles in the opposite strip order, so both directions are covered.
        ASSERT_EQ(up.set(ILimage::K_ORIENT, 1), 0);
        for (int y = h - 1; y >= 0; y--) {
            ASSERT_EQ(up.getline(row.data(), nullptr, nullptr), 0) << up.strerror();
            ASSERT_EQ(std::memcmp(row.data(), &img[size_t(y) * w * 4], row.size() * 2), 0) << "row " << y;
        }
    }
}

// Covers a writer that is given the last row first, and a reader that delivers part of the
// columns.
TEST(ImageWrite, BottomUpRowsAndColumnWindow) {
    TempDir dir;
    std::string path = dir / "b.iff";
    {
        ILimage w;
        ASSERT_EQ(w.open(path.c_str(), "w"), 0);
        w.set(ILimage::K_SIZE, W, H);
        w.set(ILimage::K_ORIENT, 1);
        std::vector<uint8_t> row(W * 4);
        // Rows given bottom first.
        for (int y = H - 1; y >= 0; y--) {
            for (int x = 0; x < W; x++)
                for (int c = 0; c < 4; c++) row[size_t(x * 4 + c)] = pattern<uint8_t>(x, y, c);
            ASSERT_EQ(w.putline(row.data(), nullptr, nullptr), 0);
        }
        ASSERT_EQ(w.close(), 0);
    }
    ILimage r(path.c_str(), "r");
    unsigned flags;
    r.get(ILimage::K_CHANNELS, &flags);
    // The orientation is kept in the file as a channel flag and read back through its own key as
    // well.
    EXPECT_TRUE(flags & ILimage::C_ORIENT);
    int ori;
    r.get(ILimage::K_ORIENT, &ori);
    EXPECT_EQ(ori, 1);
    // The window is inclusive, so 60 to 69 is 10 pixels. It crosses the tile edge at column 64,
    // and each row is therefore put together from two tiles; the buffer holds the window alone,
    // with column 60 first.
    ASSERT_EQ(r.set(ILimage::K_WINDOW, 60, 69), 0);
    std::vector<uint8_t> row(10 * 4);
    // Although the rows were given from 99 down to 0 and the file says so, a reader that sets no
    // orientation still gets row 0 first.
    for (int y = 0; y < H; y++) {
        ASSERT_EQ(r.getline(row.data(), nullptr, nullptr), 0);
        for (int x = 0; x < 10; x++)
            for (int c = 0; c < 4; c++) ASSERT_EQ(row[size_t(x * 4 + c)], pattern<uint8_t>(x + 60, y, c));
    }
}

// Rows 0 to 63 form the first strip. Its tiles are spoilt, so reading row 70 without an error
// shows that skipping did not decode them.
TEST(ImageRead, SkippedRowsDecodeNoTileOfTheFirstStrip) {
    TempDir dir;
    std::string path = dir / "s.iff";
    {
        // Flat rows, so that every tile is run-length coded; row y holds the value y.
        ILimage w;
        ASSERT_EQ(w.open(path.c_str(), "w"), 0);
        w.set(ILimage::K_SIZE, W, H);
        std::vector<uint8_t> row(W * 4);
        for (int y = 0; y < H; y++) {
            std::fill(row.begin(), row.end(), uint8_t(y));
            ASSERT_EQ(w.putline(row.data(), nullptr, nullptr), 0);
        }
        ASSERT_EQ(w.close(), 0);
    }
    // Spoil the payload of the two first-strip tiles with zero control bytes: one literal
    // byte per two payload bytes, so the payload runs out.
    std::string bytes = TempDir::read(path);
    size_t at = 0;
    for (int i = 0; i < 2; i++) {
        at = bytes.find("RGBA", at);
        ASSERT_NE(at, std::string::npos);
        // A chunk is a 4-byte id, a big-endian 4-byte size and its data. The low two size bytes,
        // at 6 and 7, are enough for a tile, as a raw one is 16392 bytes at most.
        size_t size = size_t(uint8_t(bytes[at + 6])) << 8 | uint8_t(bytes[at + 7]);
        // Guards the premise: a tile as large as its raw pixels would not be run-length coded, and
        // zeroing it would give valid black pixels instead of an error.
        ASSERT_LT(size, 64u * 64 * 4);
        // The pixel data starts 16 bytes in, after id, size and the 8 bytes of corners. The
        // corners stay as they were, so the tile is still placed properly and fails in the decoder
        // alone.
        for (size_t k = at + 16; k < at + 8 + size; k++) bytes[k] = 0;
        // Steps past the id just found, so the next search reaches the second tile.
        at += 4;
    }
    std::string spoilt = dir.write("spoilt.iff", bytes);
    ILimage r(spoilt.c_str(), "r");
    ASSERT_EQ(r.skipline(70), 0);
    std::vector<uint8_t> row(W * 4);
    ASSERT_EQ(r.getline(row.data(), nullptr, nullptr), 0);
    EXPECT_EQ(r.lasterror(), 0);
    for (int x = 0; x < W * 4; x++) ASSERT_EQ(row[size_t(x)], 70);
    // Read from the start, the spoilt tiles are a compression error, recorded.
    ILimage all(spoilt.c_str(), "r");
    // The row is still returned with 0; a caller learns of the damaged tile from lasterror.
    ASSERT_EQ(all.getline(row.data(), nullptr, nullptr), 0);
    EXPECT_EQ(all.lasterror(), ILimage::E_COMPRESSION);
}

// Walks one stream through three images to check which calls are refused in which state, then
// reads the same file to see what those images left behind.
TEST(ImageErrors, RowsAndTiles) {
    TempDir dir;
    std::string path = dir / "e.iff";
    ILimage w;
    ASSERT_EQ(w.open(path.c_str(), "w"), 0);
    w.set(ILimage::K_SIZE, W, H);
    // No row has been begun, so there is none to end.
    EXPECT_EQ(w.endline(), -1);
    EXPECT_EQ(w.lasterror(), 20);
    std::vector<uint8_t> row(W * 4);
    EXPECT_EQ(w.putline(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(w.lasterror(), 12);
    for (int y = 0; y < H; y++) ASSERT_EQ(w.putline(row.data(), nullptr, nullptr), 0);
    EXPECT_EQ(w.putline(row.data(), nullptr, nullptr), -1);
    EXPECT_EQ(w.lasterror(), 19);
    // This image was given as rows, and rows and tiles cannot be mixed in one image.
    EXPECT_EQ(w.puttile(0, 0, 9, 9, row.data(), nullptr, nullptr, W), -1);
    EXPECT_EQ(w.lasterror(), 17);
    const void* c;
    // A pointer to const void asks for a row to read, which a writing stream refuses; the call
    // with a plain void pointer further down asks for a row to fill.
    EXPECT_EQ(w.bgnline(&c, nullptr, nullptr), -1);
    EXPECT_EQ(w.lasterror(), 13);
    EXPECT_EQ(w.skipline(1), -1);
    EXPECT_EQ(w.lasterror(), 13);

    // The next image in the same stream: tiles without a count, then too few tiles.
    ASSERT_EQ(w.next(), 0);
    w.set(ILimage::K_SIZE, W, H);
    // No tile count has been set. The buffer holds 100 pixels, too few for this tile, so the call
    // is useful solely as one that is refused.
    EXPECT_EQ(w.puttile(0, 0, 63, 63, row.data(), nullptr, nullptr, W), -1);
    EXPECT_EQ(w.lasterror(), 16);
    ASSERT_EQ(w.next(), 0);
    w.set(ILimage::K_SIZE, W, H);
    w.set(ILimage::K_TILECOUNT, 2);
    // The last valid row is 99. The refused tile leaves the image usable, and the next call gives
    // a correct one.
    EXPECT_EQ(w.puttile(0, 0, 99, 100, row.data(), nullptr, nullptr, W), -1);
    EXPECT_EQ(w.lasterror(), ILimage::E_BADTILE);
    // One row high, so the buffer covers it. It is one of the two tiles declared, and close still
    // returns 0 with the other missing.
    ASSERT_EQ(w.puttile(0, 0, 99, 0, row.data(), nullptr, nullptr, W), 0);
    void* wc;
    // The reverse of the check above: after a tile, a row can no longer be begun.
    EXPECT_EQ(w.bgnline(&wc, nullptr, nullptr), -1);
    EXPECT_EQ(w.lasterror(), 17);
    ASSERT_EQ(w.close(), 0);

    ILimage r(path.c_str(), "r");
    ASSERT_TRUE(r.isopen());
    for (int y = 0; y < H; y++) ASSERT_EQ(r.getline(row.data(), nullptr, nullptr), 0);
    EXPECT_EQ(r.getline(row.data(), nullptr, nullptr), -1);
    EXPECT_EQ(r.lasterror(), 19);
    ASSERT_EQ(r.next(), 0); // the image without tiles
    EXPECT_EQ(r.getline(row.data(), nullptr, nullptr), -1);
    EXPECT_EQ(r.lasterror(), ILimage::E_NOPIXELS);
    ASSERT_EQ(r.next(), 0); // one row of the image
    EXPECT_EQ(r.getline(row.data(), nullptr, nullptr), 0);
    // The second row is covered by no stored tile, which is reported as an incomplete image and
    // not filled in.
    EXPECT_EQ(r.getline(row.data(), nullptr, nullptr), -1);
    EXPECT_EQ(r.lasterror(), ILimage::E_INCOMPLETE);
    // Three images were written, so there is no fourth to go to.
    EXPECT_EQ(r.next(), -1);
}

// Takes one good file, changes a few bytes for each case, and expects a definite error number from
// both a file and a pipe.
TEST(ImageErrors, HostileFiles) {
    TempDir dir;
    std::string good = dir / "good.iff";
    writeRgba8(good, 1);
    std::string bytes = TempDir::read(good);
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    // Each offset points at a chunk's data, 8 bytes after its id. In TBHD the width is at 0, the
    // height at 4, the sample size at 16, the tile count at 18 and the compressor at 20.
    size_t tbhd = bytes.find("TBHD") + 8, flds = bytes.find("FLDS") + 8, rgba = bytes.find("RGBA") + 8;
    struct Case {
        const char* fault;
        std::string content;
        bool opens;
        int error; // after the first getline, or of the open
    };
    std::vector<Case> cases;
    // Works on a copy of the good bytes, so each case has one fault and the cases do not add up.
    auto edit = [&](const char* fault, auto change, bool opens, int error) {
        std::string s = bytes;
        change(s);
        cases.push_back({fault, s, opens, error});
    };
    // The third 16-bit corner, the right edge, becomes 0x0100 = 256 in an image whose last column
    // is 99.
    edit("tile-outside-image", [&](std::string& s) { s[rgba + 4] = char(0x01); s[rgba + 5] = char(0); }, true, 24);
    // Changes the high byte of the bottom edge: 63 becomes 0x7F3F = 32575.
    edit("tile-taller-than-image", [&](std::string& s) { s[rgba + 6] = char(0x7F); }, true, 24);
    edit("zero-width", [&](std::string& s) { put32(s, tbhd, 0); }, true, 5);
    edit("huge-height", [&](std::string& s) { put32(s, tbhd + 4, 40000); }, true, 5);
    edit("bad-sample-size", [&](std::string& s) { s[tbhd + 17] = 2; }, true, 6);
    edit("zero-tile-count", [&](std::string& s) { s[tbhd + 18] = 0; s[tbhd + 19] = 0; }, true, 7);
    edit("unknown-compressor", [&](std::string& s) { put32(s, tbhd + 20, 77); }, true, 15);
    // The first field now claims almost 2 GB, far more than the file holds; the size has to be
    // refused before it is relied on.
    edit("huge-field", [&](std::string& s) { put32(s, flds, 0x41424304); put32(s, flds + 4, 0x7FFFFFF0); }, true, 9);
    // Leaves the first tile's corners and 92 bytes of its pixel data.
    cases.push_back({"truncated-in-tiles", bytes.substr(0, rgba + 100), true, 21});
    // The header chunk stops after 10 of its bytes, inside the numbers that follow width and
    // height.
    cases.push_back({"truncated-header", bytes.substr(0, tbhd + 10), true, 3});
    cases.push_back({"empty-file", "", false, ILimage::E_FORMAT});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string path = dir.write(std::string(c.fault) + ".iff", c.content);
        for (const std::string& name : {path, "|cat " + path}) {
            ILimage r(name.c_str(), "r");
            // Opening looks no further than the form of the file, so a bad header still opens and
            // its error appears at the first use.
            ASSERT_EQ(bool(r.isopen()), c.opens);
            if (!c.opens) {
                EXPECT_EQ(r.lasterror(), c.error);
                continue;
            }
            std::vector<uint8_t> row(W * 4);
            int result = 0;
            // Stops at the first failure, because a further call could replace the error that is
            // checked below.
            for (int y = 0; y < H && result == 0; y++) result = r.getline(row.data(), nullptr, nullptr);
            EXPECT_EQ(result, -1);
            EXPECT_EQ(r.lasterror(), c.error) << r.strerror();
        }
    }
}

// An unknown compressor id is said as such by every call after the header, whatever was
// asked first (the file's description, then rows, twice), never as an internal error.
TEST(ImageErrors, UnknownCompressorSaysSo) {
    TempDir dir;
    std::string bytes = [&] {
        std::string good = dir / "good.iff";
        writeRgba8(good, 1);
        return TempDir::read(good);
    }();
    const size_t tbhd = bytes.find("TBHD") + 8;
    // Puts 77 into the compressor id at offset 20 of TBHD, high byte first.
    for (int i = 0; i < 4; i++) bytes[tbhd + 20 + size_t(i)] = char(77u >> (24 - 8 * i));
    const std::string path = dir.write("unknown-compressor.iff", bytes);
    ILimage r(path.c_str(), "r");
    ASSERT_TRUE(r.isopen());
    int w = 0, h = 0;
    // The result is not checked: the call is there to make the header be read before any row is
    // asked for.
    r.get(ILimage::K_SIZE, &w, &h);
    std::vector<uint8_t> row(W * 4);
    for (int call = 0; call < 2; call++) {
        EXPECT_EQ(r.getline(row.data(), nullptr, nullptr), -1);
        EXPECT_STREQ(r.strerror(), "(IL15) unknown compressor") << "call " << call;
    }
}

TEST(ImageHeader, OldFilesAndLongTileHeaders) {
    // Hand-built: no FVER, a TBHD of 36 bytes, one raw tile of a 2x1 8-bit RGBA image.
    auto be = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; i++) s[size_t(i)] = char(v >> (24 - 8 * i));
        return s;
    };
    // Strings holding zero bytes are built with their length, or they would end at the first zero.
    // The numbers fill 32 bytes and "tail" brings the chunk to 36, which the reader must step
    // over.
    std::string tbhd = be(2) + be(1) + std::string("\0\1\0\1", 4) + be(3) + std::string("\0\0\0\1", 4) + be(0) +
                       be(0) + be(0) + "tail";
    std::string tile = std::string("\0\0\0\0\0\1\0\0", 8) + "abcdefgh";
    // The tile chunk is 8 bytes of corners and 8 of pixels, so 16; a group's size also counts its
    // 4-character type, which makes this one 28.
    std::string tbmp = "TBMP" + std::string("RGBA") + be(16) + tile;
    std::string body = "CIMG" + std::string("TBHD") + be(36) + tbhd + "FOR4" + be(uint32_t(tbmp.size())) + tbmp;
    std::string file = "FOR4" + be(uint32_t(body.size())) + body;
    TempDir dir;
    std::string path = dir.write("old.iff", file);
    ILimage r(path.c_str(), "r");
    ASSERT_TRUE(r.isopen());
    int major, minor;
    ASSERT_EQ(r.get(ILimage::K_VERSION, &major, &minor), 0);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    const char* fmt;
    r.get(ILimage::K_FORMAT, &fmt);
    EXPECT_STREQ(fmt, "Orvik");
    uint8_t px[8];
    ASSERT_EQ(r.getline(px, nullptr, nullptr), 0) << r.strerror();
    EXPECT_EQ(std::memcmp(px, "abcdefgh", 8), 0);
}

// Two-plane 16-bit colour, which only a reader meets: each tile's high bytes in "RGBA" and
// its low bytes in "RGB2", combined as signed 12-bit values widened to 16 bits.
TEST(ImageRead, TwoPlaneSixteenBitColour) {
    TempDir dir;
    std::string path = dir / "two.iff";
    // Values are held to 0 to 4095, then widened by repeating their top bits: 300 gives 300 * 16 +
    // (300 >> 8) = 4801. So -5 gives 0, and 4096 gives the same 65535 as 4095.
    const int16_t v[8] = {-5, 0, 100, 4095, 4096, 300, 1, 256};
    const uint16_t want[8] = {0, 0, 1600, 65535, 65535, 4801, 16, 4097};
    {
        FLsfile f;
        ASSERT_EQ(f.open(path.c_str(), "w"), 0);
        ASSERT_EQ(f.push(FLid("FOR4"), -1, FLid("CIMG")), 0);
        uint8_t h[32] = {0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0x20, 0x03, 0, 0, 0, 1};
        ASSERT_EQ(f.put(FLid("TBHD"), 32, h), 0); // 2x1, flags 0x2003, one tile, Pack
        ASSERT_EQ(f.push(FLid("FOR4"), -1, FLid("TBMP")), 0);
        uint8_t hi[16] = {0, 0, 0, 0, 0, 1, 0, 0}, lo[16] = {0, 0, 0, 0, 0, 1, 0, 0};
        for (int i = 0; i < 8; i++) {
            // The cast to unsigned comes before the shift, so -5 is split as 0xFFFB into 0xFF and
            // 0xFB, and the reader must restore the sign when it joins them.
            hi[8 + i] = uint8_t(uint16_t(v[i]) >> 8);
            lo[8 + i] = uint8_t(uint16_t(v[i]) & 0xFF);
        }
        ASSERT_EQ(f.put(FLid("RGBA"), 16, hi), 0);
        ASSERT_EQ(f.put(FLid("RGB2"), 16, lo), 0);
        ASSERT_EQ(f.close(), 0);
    }
    for (const std::string& name : {path, "|cat " + path}) {
        ILimage r(name.c_str(), "r");
        ASSERT_TRUE(r.isopen());
        int bytes;
        r.get(ILimage::K_BYTES, &bytes);
        // The sample size field in the header above is 0, as for 8 bits, yet the depth must be
        // reported as 2 bytes because of the flags.
        EXPECT_EQ(bytes, 2);
        uint16_t px[8];
        ASSERT_EQ(r.getline(px, nullptr, nullptr), 0) << r.strerror();
        for (int i = 0; i < 8; i++) EXPECT_EQ(px[i], want[i]) << i;
        EXPECT_EQ(r.lasterror(), 0);
    }
}

// Checks that a write which fails late is not lost: whatever putline said, close has to return -1.
TEST(ImageWrite, FailedWritesAreReported) {
    // A full device fails the header's flush or the close.
    {
        ILimage w;
        // On Linux this device opens normally and fails every write for lack of space. Buffering
        // can hide that from putline, so the loop accepts either result.
        ASSERT_EQ(w.open("/dev/full", "w"), 0);
        w.set(ILimage::K_SIZE, 64, 64);
        std::vector<uint8_t> row(64 * 4, 1);
        int r = 0;
        for (int y = 0; y < 64 && r == 0; y++) r = w.putline(row.data(), nullptr, nullptr);
        int closed = w.close();
        EXPECT_TRUE(r == -1 || closed == -1);
        EXPECT_EQ(closed, -1);
    }
    // A command that fails.
    ILimage w;
    // Opening succeeds because the shell starts; it then cannot create the file, and its failure
    // is seen when the stream is closed.
    ASSERT_EQ(w.open("|cat > /nonexistent-dir/x.iff 2>/dev/null", "w"), 0);
    w.set(ILimage::K_SIZE, 4, 4);
    std::vector<uint8_t> row(16, 1);
    // Results are ignored, as it depends on timing whether the command has already ended when a
    // row is written.
    for (int y = 0; y < 4; y++) w.putline(row.data(), nullptr, nullptr);
    EXPECT_EQ(w.close(), -1);
}

} // namespace
