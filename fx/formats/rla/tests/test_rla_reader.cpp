// The RLA reader: channel sets, depths and the integer-to-float rule on files built byte by
// byte, RPF depth, scanlines in any order, narrow and out-of-domain requests, every header
// refusal with its message, damaged scanlines, and the files of another tool.
#include "ZuiFile.h"
#include "ZuiSys.h"
#include "ZuxRlaCodec.h"
#include "ZuxRlaTranslator.h"
#include "capture.h"
#include "rla_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// The sample of file channel k (in file order) of pixel (x, y), below 2^(8 * bytes).
uint32_t sampleOf(int x, int y, int k, int bytes) {
    const uint32_t v = uint32_t(x * 37 + y * 101 + k * 53 + 11);
    return bytes == 1 ? v % 251 : bytes == 2 ? (v * 263) % 65521 : v * 40503u;
}
float floatOf(int x, int y, int k) { return float(x) * 0.25f - float(y) * 1.5f + float(k) * 10.0f; }

// Fills every scanline of b with `channels` blocks (integers of `bytes` bytes, or floats).
void fillRows(RlaBuilder& b, int w, int blocks, int bytes, bool floats) {
    for (size_t y = 0; y < b.rows.size(); y++)
        for (int k = 0; k < blocks; k++) {
            std::vector<uint32_t> s;
            std::vector<float> f;
            for (int x = 0; x < w; x++) {
                s.push_back(sampleOf(x, int(y), k, bytes));
                f.push_back(floatOf(x, int(y), k));
            }
            b.rows[y].push_back(floats ? floatBlock(f) : intBlock(s, bytes));
        }
}

class RlaReading : public RlaTest {
protected:
    // Pulls the whole frame (or `region`) of the reader with the given channels.
    std::unique_ptr<Puller> pull(ZuxRlaReader* r, int mask, ZuiIRect region = ZuiIRect()) {
        auto p = std::make_unique<Puller>(r->getOut());
        if (region.isEmpty())
            region = ZuiIRect(0, 0, r->getOut()->getWidth(), r->getOut()->getHeight());
        p->begin(region, mask);
        p->pullAll(3);
        return p;
    }
    template <class T> static double at(const Puller& p, int x, int y, int c) {
        return double(p.at<T>(x, y, c));
    }
};

// Each channel set gives its mask, and every delivered sample is the file's: grey in green,
// the first matte as alpha, the first auxiliary channel as depth, colour channels after the
// third and mattes after the first skipped.
TEST_F(RlaReading, ChannelSetsAndDepths) {
    struct Case {
        int channels, mattes, aux, bits;
        int active, bytes;
    } cases[] = {
        {1, 0, 0, 8, 4, 1},  {1, 1, 0, 8, 5, 1},   {0, 1, 0, 8, 1, 1},  {3, 0, 0, 8, 14, 1},
        {3, 1, 0, 16, 15, 2}, {5, 2, 1, 8, 31, 1}, {3, 1, 2, 12, 31, 2}, {4, 0, 0, 24, 14, 4},
    };
    const int w = 9, h = 5;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.channels) + " colour, " +
                                 std::to_string(c.mattes) + " mattes, " +
                                 std::to_string(c.aux) + " aux, " + std::to_string(c.bits) + " bits";
        const int fileBytes = c.bits <= 8 ? 1 : c.bits <= 16 ? 2 : 4;
        RlaBuilder b(w, h, c.channels, c.mattes, c.aux, c.bits);
        // Colour channels and mattes hold integers, auxiliary channels floats.
        for (int y = 0; y < h; y++) {
            for (int k = 0; k < c.channels + c.mattes; k++) {
                std::vector<uint32_t> s;
                for (int x = 0; x < w; x++) s.push_back(sampleOf(x, y, k, fileBytes));
                b.rows[size_t(y)].push_back(intBlock(s, fileBytes));
            }
            for (int k = 0; k < c.aux; k++) {
                std::vector<float> f;
                for (int x = 0; x < w; x++) f.push_back(floatOf(x, y, k));
                b.rows[size_t(y)].push_back(floatBlock(f));
            }
        }
        ZuxRlaReader* r = reader(b.bytes());
        MessageCapture messages;
        ASSERT_EQ(r->getOut()->getActive(), c.active) << what;
        ASSERT_EQ(r->getOut()->getBytes(), c.bytes) << what;
        EXPECT_EQ(r->getOut()->getWidth(), w);
        EXPECT_EQ(r->getOut()->getHeight(), h);
        auto p = pull(r, c.active);
        EXPECT_EQ(messages.text(), "") << what;
        // File channel of each delivered component.
        int fileChannel[5] = {-1, -1, -1, -1, -1};
        if (c.channels == 1) fileChannel[2] = 0;
        if (c.channels >= 3) fileChannel[3] = 0, fileChannel[2] = 1, fileChannel[1] = 2;
        if (c.mattes) fileChannel[0] = c.channels;
        int bad = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                for (int comp = 0; comp < 4; comp++) {
                    if (fileChannel[comp] < 0) continue;
                    const uint32_t s = sampleOf(x, y, fileChannel[comp], fileBytes);
                    const double want = c.bytes == 2 && fileBytes == 1 ? s * 256.0 : double(s);
                    const double got = c.bytes == 1   ? at<uint8_t>(*p, x, y, comp)
                                       : c.bytes == 2 ? at<uint16_t>(*p, x, y, comp)
                                                      : at<float>(*p, x, y, comp);
                    if (got != (c.bytes == 4 ? double(float(want)) : want) && bad++ < 3)
                        ADD_FAILURE() << what << ": (" << x << ", " << y << ") component " << comp
                                      << " is " << got << " instead of " << want;
                }
                if (c.aux && p->z(x, y) != floatOf(x, y, 0) && bad++ < 3)
                    ADD_FAILURE() << what << ": depth (" << x << ", " << y << ") " << p->z(x, y);
            }
    }
}

// Integers join floats without scaling: an 8-bit colour channel in a file with a float matte
// arrives as 0 to 255; an 8-bit channel delivered as 16 bits maps 255 to 65280; float colour
// arrives as stored.
TEST_F(RlaReading, IntegersKeepTheirValueAtOtherDepths) {
    const int w = 4, h = 2;
    {
        RlaBuilder b(w, h, 1, 1, 0, 8);
        put16(b.header, 660, 4);
        put16(b.header, 662, 32);
        for (auto& row : b.rows) {
            row.push_back(intBlock({0, 1, 128, 255}, 1));
            row.push_back(floatBlock({0.5f, -1.0f, 2.0f, 0.0f}));
        }
        ZuxRlaReader* r = reader(b.bytes());
        ASSERT_EQ(r->getOut()->getBytes(), 4);
        auto p = pull(r, 5);
        EXPECT_EQ(p->at<float>(3, 1, 2), 255.0f);
        EXPECT_EQ(p->at<float>(2, 0, 2), 128.0f);
        EXPECT_EQ(p->at<float>(1, 1, 0), -1.0f);
    }
    {
        RlaBuilder b(w, h, 1, 1, 0, 8);
        put16(b.header, 662, 16);
        for (auto& row : b.rows) {
            row.push_back(intBlock({0, 1, 128, 255}, 1));
            row.push_back(intBlock({0, 65535, 258, 7}, 2));
        }
        ZuxRlaReader* r = reader(b.bytes(), "b.rla");
        ASSERT_EQ(r->getOut()->getBytes(), 2);
        auto p = pull(r, 5);
        EXPECT_EQ(p->at<uint16_t>(3, 0, 2), 65280);
        EXPECT_EQ(p->at<uint16_t>(1, 0, 2), 256);
        EXPECT_EQ(p->at<uint16_t>(2, 1, 0), 258);
    }
    {
        RlaBuilder b(w, h, 3, 0, 0, 32, true);
        for (auto& row : b.rows)
            for (int k = 0; k < 3; k++) row.push_back(floatBlock({1.5f, -2.0f, 1e9f, float(k)}));
        ZuxRlaReader* r = reader(b.bytes(), "c.rla");
        auto p = pull(r, 14);
        EXPECT_EQ(p->at<float>(0, 0, 3), 1.5f);
        EXPECT_EQ(p->at<float>(2, 1, 2), 1e9f);
        EXPECT_EQ(p->at<float>(3, 1, 1), 2.0f);
    }
}

// A program field beginning "3DStudioMAX :" in any case with a capital 'Z' at byte 16 means
// a depth of four byte planes, whatever the auxiliary fields say; a small 'z' does not.
TEST_F(RlaReading, RpfDepthFromTheProgramField) {
    const int w = 3, h = 2;
    const float depths[3] = {1.25f, -7.5f, 1e6f};
    for (const char* program : {"3DStudioMAX : ( Z )", "3dstudiomax : ( Z )", "3DStudioMAX : ( z )"}) {
        RlaBuilder b(w, h, 1, 0, 0, 8);
        b.program(program);
        for (auto& row : b.rows) {
            row.push_back(intBlock({1, 2, 3}, 1));
            for (int p = 3; p >= 0; p--) {
                std::vector<uint32_t> plane;
                for (float d : depths) {
                    uint32_t u;
                    std::memcpy(&u, &d, 4);
                    plane.push_back((u >> (8 * p)) & 255);
                }
                row.push_back(intBlock(plane, 1));
            }
        }
        ZuxRlaReader* r = reader(b.bytes());
        const bool rpf = program[16] == 'Z';
        ASSERT_EQ(r->getOut()->getActive(), rpf ? 20 : 4) << program;
        if (!rpf) continue;
        auto p = pull(r, 20);
        for (int x = 0; x < w; x++) {
            EXPECT_EQ(p->z(x, 1), depths[x]) << program;
            EXPECT_EQ(p->at<uint8_t>(x, 0, 2), x + 1) << program;
        }
        // Depth alone skips the colour block.
        auto d = pull(r, 16);
        EXPECT_EQ(d->z(2, 0), depths[2]);
    }
}

// Scanlines lie in the file in any order; a request narrower than the active width, or
// reaching outside the domain, gives the full-width pixels cut to its span and the
// background outside; the domain follows the active window inside the frame.
TEST_F(RlaReading, ScanlineOrderNarrowRequestsAndTheDomain) {
    for (bool floats : {false, true}) {
        const int w = 7, h = 6;
        RlaBuilder b(w, h, 3, 1, 1, floats ? 32 : 16, floats);
        fillRows(b, w, 5, 2, floats);
        b.order = {3, 0, 5, 1, 4, 2};
        if (!floats) {
            put16(b.header, 664, 0);
            put16(b.header, 666, 16);
        }
        // The frame is 10 x 9 with the active window at (2, 1).
        put16(b.header, 0, -2);
        put16(b.header, 2, 7);
        put16(b.header, 4, -1);
        put16(b.header, 6, 7);
        put16(b.header, 8, 0);
        put16(b.header, 10, 6);
        put16(b.header, 12, 0);
        put16(b.header, 14, 5);
        ZuxRlaReader* r = reader(b.bytes(), floats ? "f.rla" : "i.rla");
        ASSERT_EQ(r->getOut()->getWidth(), 10);
        ASSERT_EQ(r->getOut()->getHeight(), 9);
        const ZuiIRect dod = r->getOut()->getDod();
        EXPECT_EQ(dod, ZuiIRect(2, 1, 9, 7));
        auto full = pull(r, 31, dod);
        auto narrow = pull(r, 31, ZuiIRect(4, 2, 6, 5));
        auto wide = pull(r, 31, ZuiIRect(0, 0, 10, 9));
        const int size = floats ? 4 : 2;
        int bad = 0;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 10; x++) {
                const bool in = x >= 2 && x < 9 && y >= 1 && y < 7;
                for (int c = 0; c < 4; c++) {
                    const double got = floats ? at<float>(*wide, x, y, c) : at<uint16_t>(*wide, x, y, c);
                    double want = 0;
                    if (in) {
                        const int k = c == 0 ? 3 : 3 - c;
                        want = floats ? floatOf(x - 2, y - 1, k) : sampleOf(x - 2, y - 1, k, 2);
                    }
                    if (got != want && bad++ < 3)
                        ADD_FAILURE() << "floats " << floats << ": (" << x << ", " << y << ") " << c
                                      << " is " << got << " instead of " << want;
                }
                const float depth = floats ? floatOf(x - 2, y - 1, 4) : float(sampleOf(x - 2, y - 1, 4, 2));
                if (in && wide->z(x, y) != depth && bad++ < 3)
                    ADD_FAILURE() << "depth at (" << x << ", " << y << ")";
            }
        for (int y = 2; y < 5; y++)
            for (int x = 4; x < 6; x++) {
                EXPECT_EQ(std::memcmp(&narrow->color[size_t((y - 2) * 2 + (x - 4)) * 4 * size],
                                      &full->color[size_t((y - 1) * 7 + (x - 2)) * 4 * size],
                                      size_t(4 * size)),
                          0)
                    << "floats " << floats << " (" << x << ", " << y << ")";
                EXPECT_EQ(narrow->z(x, y), full->z(x, y));
            }
    }
}

// The identity names the class, the file and its date.
TEST_F(RlaReading, Identity) {
    ZuxRlaReader* r = reader(image("rla-8-rgba.rla"));
    const std::string path = image("rla-8-rgba.rla");
    const std::string want = "ZuxRlaReader(\"" + path + "\" /*" +
                             std::to_string(int(ZuiSys::fileDate(path.c_str()))) + "*/)";
    EXPECT_EQ(r->getOut()->getCacheId(), ZuiName(want.c_str()).compress());
}

// Header refusals, in the order they are checked, with the reader's messages; the image is
// then empty of channels at the script's default size.
TEST_F(RlaReading, HeaderRefusals) {
    struct Case {
        const char* fault;
        size_t offset;
        int value;
        const char* message;
        bool headerTest;
    } cases[] = {
        {"bad-storage-type", 18, 1, "invalid header - unsupported storage type", false},
        {"bad-matte-type", 660, 3, "invalid header - unsupported matte type", false},
        {"bad-aux-type", 664, 2, "invalid header - unsupported aux type", false},
        {"two-channels", 20, 2, "invalid header - bad number of channels", false},
        {"negative-channels", 20, -1, "invalid header - bad number of channels", true},
        {"matte-bits", 662, 33, "invalid header - mattes channels have an invalid bit depth", false},
        {"colour-bits", 658, 40, "invalid header - color channels have an invalid bit depth", false},
        {"aux-bits", 666, 33, "invalid header - aux channels have an invalid bit depth", false},
        {"empty-window", 2, -1, "invalid header - bad image size", true},
        {"empty-active-window", 14, -3, "invalid header - bad image size", true},
        {"storage-before-channels", 18, 7, "invalid header - unsupported storage type", false},
    };
    for (const Case& c : cases) {
        RlaBuilder b(4, 3, 3, 1, 1, 8);
        fillRows(b, 4, 3, 1, false);
        for (auto& row : b.rows) {
            row.push_back(intBlock({1, 2, 3, 4}, 1));
            row.push_back(floatBlock({1, 2, 3, 4}));
        }
        put16(b.header, c.offset, c.value);
        if (std::string(c.fault) == "storage-before-channels") put16(b.header, 20, 2);
        const std::string path = dir / (std::string(c.fault) + ".rla");
        writeBytes(path, b.bytes());
        ZuiFile f;
        ASSERT_EQ(f.open(path.c_str(), "r"), 0);
        ZuxRlaTranslator t;
        EXPECT_EQ(t.checkHeader(f) != 0, c.headerTest) << c.fault;
        f.close();
        MessageCapture messages;
        ZuxRlaReader* r = reader(path);
        EXPECT_EQ(r->getOut()->getActive(), 0) << c.fault;
        EXPECT_EQ(messages.text(), "error: " + path + ": " + c.message + "\n") << c.fault;
        EXPECT_TRUE(r->getImageName()->hasError()) << c.fault;
        EXPECT_TRUE(r->getOut()->getDod().isEmpty()) << c.fault;
    }
}

// A table entry past the end of the file or inside the header and table is refused; a file
// cut in its header or table ends with "unexpected end of file"; a missing file gives the
// system's text.
TEST_F(RlaReading, DamagedTablesAndTruncatedFiles) {
    RlaBuilder b(4, 3, 1, 0, 0, 8);
    fillRows(b, 4, 1, 1, false);
    const Bytes good = b.bytes();
    struct Case {
        const char* fault;
        Bytes file;
        const char* message;
    };
    Bytes past = good, inside = good;
    put32(past, 744, uint32_t(good.size() + 1));
    put32(inside, 740, 100);
    std::vector<Case> cases = {
        {"offset-past-end", past, "invalid header - bad scanline table"},
        {"offset-inside-header", inside, "invalid header - bad scanline table"},
        {"cut-in-header", Bytes(good.begin(), good.begin() + 300), "unexpected end of file"},
        {"cut-in-table", Bytes(good.begin(), good.begin() + 746), "unexpected end of file"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.fault) + ".rla");
        writeBytes(path, c.file);
        MessageCapture messages;
        ZuxRlaReader* r = reader(path);
        EXPECT_EQ(r->getOut()->getActive(), 0) << c.fault;
        EXPECT_EQ(messages.text(), "error: " + path + ": " + c.message + "\n") << c.fault;
    }
    MessageCapture messages;
    const std::string missing = dir / "missing.rla";
    ZuxRlaReader* r = reader(missing);
    EXPECT_EQ(r->getOut()->getActive(), 0);
    EXPECT_EQ(messages.text(), "error: " + missing + ": No such file or directory\n");
}

// Damaged scanlines never make the decoder read outside its block or row: a packet running
// past its block or its row is cut, a block length above 8 x width or a float block of the
// wrong size is a failed read, reported once; rows not read are the background.
TEST_F(RlaReading, DamagedScanlines) {
    const int w = 4, h = 3;
    {
        // Run past the row and a literal past the block: cut, the rest zero.
        RlaBuilder b(w, h, 1, 1, 0, 8);
        for (auto& row : b.rows) {
            row.push_back(Bytes{uint8_t(100), 9});         // 101 nines for a row of 4
            row.push_back(Bytes{uint8_t(-120), 5, 6});     // 120 literals, 2 present
        }
        ZuxRlaReader* r = reader(b.bytes(), "overrun.rla");
        MessageCapture messages;
        auto p = pull(r, 5);
        EXPECT_EQ(messages.text(), "");
        for (int x = 0; x < w; x++) EXPECT_EQ(p->at<uint8_t>(x, 2, 2), 9);
        EXPECT_EQ(p->at<uint8_t>(1, 0, 0), 6);
        EXPECT_EQ(p->at<uint8_t>(3, 0, 0), 0);
    }
    struct Case {
        const char* fault;
        Bytes block;
        bool floats;
    } cases[] = {
        {"block-too-long", Bytes(33, 0), false},
        {"float-block-short", Bytes(12, 0), true},
    };
    for (const Case& c : cases) {
        RlaBuilder b(w, h, 1, 0, 0, c.floats ? 32 : 8, c.floats);
        fillRows(b, w, 1, 1, c.floats);
        b.rows[1][0] = c.block;
        const std::string path = dir / (std::string(c.fault) + ".rla");
        writeBytes(path, b.bytes());
        ZuxRlaReader* r = reader(path);
        MessageCapture messages;
        auto p = pull(r, 4);
        auto again = pull(r, 4);
        EXPECT_EQ(messages.text(), "error: " + path + ": unexpected end of file\n") << c.fault;
        EXPECT_EQ(p->at<uint8_t>(0, 0, 2) != 0 || c.floats, true) << c.fault;
    }
    {
        // A file cut in its last scanline.
        RlaBuilder b(w, h, 3, 0, 0, 8);
        fillRows(b, w, 3, 1, false);
        Bytes file = b.bytes();
        file.resize(file.size() - 5);
        ZuxRlaReader* r = reader(file, "cut.rla");
        MessageCapture messages;
        auto p = pull(r, 14);
        EXPECT_EQ(messages.text(), "error: " + (dir / "cut.rla") + ": unexpected end of file\n");
        EXPECT_EQ(p->at<uint8_t>(1, 0, 3), sampleOf(1, 0, 0, 1));
        EXPECT_EQ(p->at<uint8_t>(1, 2, 3), 0);
    }
}

// The samples oiiotool reads from a file, integers as stored, indexed by image row (bottom
// first), column and channel (red, green, blue, alpha); empty when it could not read it.
std::vector<long> toolSamples(const std::string& path, int w, int h) {
    std::vector<long> v;
    FILE* f = popen(("oiiotool --dumpdata " + path + " 2>&1").c_str(), "r");
    if (!f) return v;
    v.assign(size_t(w) * size_t(h) * 4, -1);
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int x, y;
        long s[4];
        if (std::sscanf(line, " Pixel (%d, %d): %ld %ld %ld %ld", &x, &y, &s[0], &s[1], &s[2], &s[3]) == 6 &&
            x >= 0 && x < w && y >= 0 && y < h)
            for (int c = 0; c < 4; c++) v[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = s[c];
    }
    pclose(f);
    return v;
}

// The other tool's files, its 8-bit one stored top row first, read as that tool reads them;
// its 16-bit file marks the channels type 1, which is refused, and reads as the tool reads
// it once the type fields say 0.
TEST_F(RlaReading, FilesOfAnotherTool) {
    auto compare = [&](ZuxRlaReader* r, const std::string& original, int bytes) {
        ASSERT_EQ(r->getOut()->getActive(), 15);
        ASSERT_EQ(r->getOut()->getBytes(), bytes);
        auto p = pull(r, 15);
        const std::vector<long> tool = toolSamples(original, 64, 48);
        int bad = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++)
                for (int c = 0; c < 4; c++) {
                    const long got = bytes == 1 ? long(p->at<uint8_t>(x, y, 3 - c)) : long(p->at<uint16_t>(x, y, 3 - c));
                    const long want = tool[(size_t(y) * 64 + size_t(x)) * 4 + size_t(c)];
                    if (got != want && bad++ < 3)
                        ADD_FAILURE() << original << " (" << x << ", " << y << ") " << c << ": "
                                      << got << " instead of " << want;
                }
    };
    compare(reader(image("rla-8-rgba.rla")), image("rla-8-rgba.rla"), 1);

    const std::string path16 = image("rla-16-rgba.rla");
    {
        ZuiFile f;
        ASSERT_EQ(f.open(path16.c_str(), "r"), 0);
        EXPECT_FALSE(ZuxRlaTranslator().checkHeader(f));
        MessageCapture messages;
        ZuxRlaReader* r = reader(path16);
        EXPECT_EQ(r->getOut()->getActive(), 0);
        EXPECT_EQ(messages.text(), "error: " + path16 + ": invalid header - unsupported storage type\n");
    }
    Bytes copy = readBytes(path16);
    for (size_t at : {18, 660, 664}) put16(copy, at, 0);
    compare(reader(copy, "rla-16-type0.rla"), path16, 2);
}

// The translator claims its suffixes and names, and recognises files by their header.
TEST_F(RlaReading, FoundThroughTheRegistry) {
    ZuxImageTranslator* t = ZuxImageTranslator::findReader(ZuiName("a.rla"), 1);
    ASSERT_NE(dynamic_cast<ZuxRlaTranslator*>(t), nullptr);
    EXPECT_NE(dynamic_cast<ZuxRlaTranslator*>(ZuxImageTranslator::findWriter(ZuiName("a.rpf"), 1)), nullptr);
    EXPECT_NE(dynamic_cast<ZuxRlaTranslator*>(ZuxImageTranslator::findWriter(ZuiName("Rpf"), 0)), nullptr);
    const std::string renamed = dir / "frame.0001";
    writeBytes(renamed, readBytes(image("rla-8-rgba.rla")));
    EXPECT_NE(dynamic_cast<ZuxRlaTranslator*>(ZuxImageTranslator::findReader(ZuiName(renamed.c_str()), 1)), nullptr);
    std::unique_ptr<ZuxImageReader> reader(t->createReader());
    EXPECT_STREQ(reader->className().text(), "ZuxRlaReader");
    std::unique_ptr<ZuxImageWriter> writer(t->createWriter());
    EXPECT_STREQ(writer->className().text(), "ZuxRlaWriter");
}

} // namespace
