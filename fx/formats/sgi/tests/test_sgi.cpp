// The SGI translators, reader and writer: the coder's packets; files of other tools read as
// ImageMagick reads them; written files (every channel set, 8 and 16 bits and float, both
// storages) read back with their channels and samples and read the same in oiiotool; little-
// endian files read like their big-endian twins; hostile files are errors for that file.
#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuxSgiRawTranslator.h"
#include "ZuxSgiRawWriter.h"
#include "ZuxSgiReader.h"
#include "ZuxSgiRle.h"
#include "ZuxSgiTranslator.h"
#include "ZuxSgiWriter.h"
#include "ZuxTiffReader.h"
#include "capture.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>

namespace {

// Checks the coder on short hand-made scanlines, then whole files through real nodes. In the
// SgiTest fixture, writer joins a generator to a file, render runs a whole frame, and pull fetches
// pixels from a plug, to be compared with the generator, with another tool's decoding or with a
// second file. A MessageCapture has to exist before the work it watches, since many tests also
// require that nothing was reported. Rows count from the bottom, and channels 3, 2, 1, 0 are red,
// green, blue and alpha.
std::string sgiImage(const char* name) {
    return std::string(ZU_TEST_IMAGES) + "/" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed before the caller goes on to read
// it.
void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Without the casts to uint8_t a byte such as 0xDA could be sign-extended; 01 DA has to give 474.
unsigned be16(const std::string& b, size_t at) {
    return (unsigned(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}

// The samples of a file as another tool decodes them: 8 or 16-bit channels, top row first.
std::vector<unsigned> decodedBy(const std::string& command, size_t count, int bytes) {
    // Stays empty on failure, which callers notice by comparing the size with what they asked for.
    std::vector<unsigned> v;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return v;
    std::vector<unsigned char> raw(count * size_t(bytes));
    const size_t got = std::fread(raw.data(), 1, raw.size(), f);
    pclose(f);
    // A command that fails still gives a pipe, so it shows up here as too few bytes.
    if (got != raw.size()) return v;
    // 16-bit samples come low byte first: 34 12 gives 0x1234.
    for (size_t i = 0; i < count; i++)
        v.push_back(bytes == 1 ? raw[i] : raw[2 * i] | (unsigned(raw[2 * i + 1]) << 8));
    return v;
}

class SgiTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    }
    ZuxSgiReader* reader(const std::string& path) {
        ZuxSgiReader* r = make<ZuxSgiReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    template <class W = ZuxSgiWriter> W* writer(TestGen* gen, const std::string& path) {
        W* w = make<W>();
        w->getImageName()->set(path.c_str());
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        return w;
    }
    // The driver stays with the test: the output keeps the region it was asked for, which
    // later pulls of the writer's input still read.
    void render(ZuxImageWriter* w) {
        Puller* p = make<Puller>(w->getOut());
        // The region covers the full height because the writer completes its file when a strip
        // reaches the top row.
        p->begin(ZuiIRect(0, 0, w->getOut()->getWidth(), w->getOut()->getHeight()));
        w->endExec();
    }
    Puller* pull(ZuiIPlug* out, int mask, int strip = 0, ZuiIRect r = ZuiIRect()) {
        // An empty rectangle, the default, stands for the whole image.
        if (r.width() <= 0) r = ZuiIRect(0, 0, out->getWidth(), out->getHeight());
        Puller* p = make<Puller>(out);
        p->begin(r, mask, 1, 2);
        EXPECT_TRUE(p->pullAll(strip));
        return p;
    }
    // A generator's parameters: its pattern over the whole image.
    static GenParams params(int w, int h, int bytes, int active) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, w, h);
        return g;
    }
    TestDir dir;
};

// A control byte from 129 up introduces that many less 128 literal samples, a smaller one gives
// the length of a run, and 0 ends the scanline. So A B B B C is 129 A, 3 B, 129 C, 0; two equal
// samples already make a run, and 200 equal ones split into 127 and 73.
TEST(SgiCoder, PacketsAsStored) {
    struct Case {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{'A', 'B', 'B', 'B', 'C'}, {129, 'A', 3, 'B', 129, 'C', 0}},
        {{'A', 'B'}, {130, 'A', 'B', 0}},
        {{'A', 'A'}, {2, 'A', 0}},
        {{'A'}, {129, 'A', 0}},
        {{'A', 'B', 'B'}, {129, 'A', 2, 'B', 0}},
        {std::vector<uint8_t>(200, 'v'), {127, 'v', 73, 'v', 0}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out(c.in.size() * 3 + 3);
        const size_t n = zuxSgiEncode<uint8_t>(c.in.data(), 1, int(c.in.size()), out.data());
        out.resize(n);
        EXPECT_EQ(out, c.out) << c.in.size();
        // Decoding gives back the samples.
        std::vector<uint8_t> back(c.in.size());
        zuxSgiDecode<uint8_t>(out.data(), n, false, 0, int(back.size()), back.data(), 1);
        EXPECT_EQ(back, c.in);
    }
    // A literal of more than 127 samples is cut at 127; 16-bit packets use control words.
    std::vector<uint8_t> ramp(130);
    // No two neighbours are equal, so no run can form.
    for (int i = 0; i < 130; i++) ramp[i] = uint8_t(i);
    std::vector<unsigned char> out(400);
    // Control 255 (128 + 127) and its samples fill bytes 0 to 127, control 131 at byte 128 carries
    // the remaining three, and the end byte makes 133.
    EXPECT_EQ(zuxSgiEncode<uint8_t>(ramp.data(), 1, 130, out.data()), size_t(1 + 127 + 1 + 3 + 1));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[128], 128 | 3);
    const uint16_t words[3] = {0x1234, 0x1234, 0xABCD};
    // Two bytes for each control and sample: run of two (4), literal of one (4), end (2).
    EXPECT_EQ(zuxSgiEncode<uint16_t>(words, 1, 3, out.data()), size_t(10));
    const std::vector<unsigned char> want = {0, 2, 0x12, 0x34, 0, 129, 0xAB, 0xCD, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 10), want);
}

TEST(SgiCoder, SpansZeroPacketsAndShortScanlines) {
    // 5 x 'a', a zero packet, literal b c d, 12 x 'e': columns 3 to 10 exactly.
    const std::vector<unsigned char> line = {5, 'a', 0, 131, 'b', 'c', 'd', 12, 'e', 0};
    // The line holds 20 columns: a in 0 to 4, b c d in 5 to 7, e in 8 to 19. The end column 11 is
    // exclusive, so decoding starts inside one run and stops inside another. A '?' left over would
    // show a column not written.
    std::vector<uint8_t> got(8, '?');
    zuxSgiDecode<uint8_t>(line.data(), line.size(), false, 3, 11, got.data(), 1);
    EXPECT_EQ(std::string(got.begin(), got.end()), "aabcdeee");
    // A literal cut by the end of the scanline gives what it holds and no more; the rest is 0.
    const std::vector<unsigned char> cut = {133, 'x', 'y'};
    // Control 133 promises five samples but two follow.
    std::vector<uint8_t> rest(5, '?');
    zuxSgiDecode<uint8_t>(cut.data(), cut.size(), false, 0, 5, rest.data(), 1);
    EXPECT_EQ(rest, (std::vector<uint8_t>{'x', 'y', 0, 0, 0}));
}

TEST_F(SgiTest, FormatsAndHeaderCheck) {
    ZuxSgiTranslator sgi;
    ZuxSgiRawTranslator raw;
    EXPECT_STREQ(sgi.getReadableFormats().text(), "Sgi{sgi;bw;rgb;rgba;icon}");
    EXPECT_STREQ(raw.getWritableFormats().text(), "SgiRaw{}");
    // The two magic bytes are claimed in either order; a shorter file or a mixed pair is not.
    struct Case {
        std::string bytes;
        int claimed;
    } cases[] = {{"\x01\xDA", 1}, {"\xDA\x01", 1}, {"\x01", 0}, {"\xDA\xDA", 0}, {"", 0}};
    for (const Case& c : cases) {
        const std::string path = dir / "h.bin";
        spill(path, c.bytes);
        for (const ZuxSgiTranslator* t : {&sgi, static_cast<ZuxSgiTranslator*>(&raw)}) {
            ZuiFile f;
            ASSERT_EQ(f.open(path.c_str(), "r"), 0);
            EXPECT_EQ(t->checkHeader(f), c.claimed) << c.bytes.size();
        }
    }
    ZuxImageTranslator* byName = ZuxImageTranslator::findReader(ZuiName("x.rgba"), 1);
    ASSERT_NE(byName, nullptr);
    EXPECT_STREQ(byName->getName().text(), "Sgi");
    std::unique_ptr<ZuxImageWriter> w(raw.createWriter());
    ASSERT_NE(dynamic_cast<ZuxSgiRawWriter*>(w.get()), nullptr);
    // The raw writer is a ZuxSgiWriter whose compression starts at 0, which makes startFile choose
    // the verbatim layout.
    EXPECT_EQ(static_cast<ZuxSgiWriter*>(w.get())->getCompression()->asInt(), 0);
}

// Files written by other tools read as ImageMagick decodes them.
TEST_F(SgiTest, OtherToolsFilesRead) {
    struct Case {
        const char* file;
        int mask, bytes;
    } cases[] = {{"sgi-8-rgba.sgi", 15, 1}, {"sgi-16-rgba.sgi", 15, 2},
                 {"sgi-8-rgb-verbatim.sgi", 14, 1}, {"sgi-8-rgb-rle.sgi", 14, 1}};
    // The same pixels must come out however the image is cut into strips.
    for (const Case& c : cases)
        for (int strip : {1, 16}) {
            // Made before the reader so that messages from reading the header are caught as well.
            MessageCapture messages;
            ZuxSgiReader* r = reader(sgiImage(c.file));
            ZuiIPlug* out = r->getOut();
            ASSERT_EQ(out->getActive(), c.mask) << c.file;
            ASSERT_EQ(out->getBytes(), c.bytes);
            const int w = out->getWidth(), h = out->getHeight(), n = c.mask == 15 ? 4 : 3;
            Puller* p = pull(out, c.mask, strip);
            // A three-channel file needs alpha switched off and rgb output so that the count
            // matches; LSB is the byte order decodedBy expects.
            const std::vector<unsigned> want = decodedBy(
                std::string("convert ") + sgiImage(c.file) + (n == 4 ? " -depth " : " -alpha off -depth ") +
                    (c.bytes == 1 ? "8" : "16") + " -endian LSB " + (n == 4 ? "rgba:-" : "rgb:-"),
                size_t(w) * h * n, c.bytes);
            ASSERT_EQ(want.size(), size_t(w) * h * n) << c.file;
            int bad = 0;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    for (int s = 0; s < n; s++) {
                        // convert delivers the top row first while y counts from the bottom, so y
                        // = 0 is found in row h - 1. Sample 0, red, is channel 3, and sample 3,
                        // alpha, is channel 0.
                        const unsigned v = want[(size_t(h - 1 - y) * w + x) * n + s];
                        const unsigned got = c.bytes == 1 ? p->at<uint8_t>(x, y, 3 - s)
                                                          : p->at<uint16_t>(x, y, 3 - s);
                        // bad grows only on a mismatch, so at most three are reported for a file
                        // and strip size.
                        if (got != v && bad++ < 3)
                            ADD_FAILURE() << c.file << " (" << x << "," << y << ") " << s << ": "
                                          << got << " not " << v;
                    }
            EXPECT_EQ(messages.text(), "");
        }
}

// Every channel set at 8 and 16 bits and float, both storages: the header by the writer's
// rules, and the file reads back with the channels and samples written.
TEST_F(SgiTest, WrittenFilesReadBack) {
    // z and mask are what the writer must store and the reader report. Input 5 becomes four planes
    // and reads back as 15; input 4 is one plane as it is but three equal ones as rgb; input 1
    // gives four planes whose colour is the background.
    struct Case {
        int active, bytes;
        const char* format;
        int z, mask;
    } cases[] = {{15, 1, "as-is", 4, 15}, {14, 2, "as-is", 3, 14}, {4, 1, "as-is", 1, 4},
                 {5, 2, "as-is", 4, 15},  {15, 4, "as-is", 4, 15}, {15, 1, "rgb", 3, 14},
                 {4, 1, "rgb", 3, 14},    {1, 1, "as-is", 4, 15}};
    for (const Case& c : cases)
        for (int rle : {1, 0})
            for (int height : {9, 1}) {
                const GenParams g = params(23, height, c.bytes, c.active);
                TestGen* gen = makeGen(g);
                const std::string path = dir / "w.sgi";
                ZuxSgiWriter* w = writer(gen, path);
                w->getPixelFormat()->set(c.format);
                w->getCompression()->set(rle);
                MessageCapture messages;
                render(w);
                ASSERT_EQ(messages.text(), "");
                const std::string b = slurp(path);
                const int bytes = c.bytes == 4 ? 2 : c.bytes;
                // The header fields below are indexed directly, so a shorter file has to stop the
                // test here.
                ASSERT_GE(b.size(), 512u);
                EXPECT_EQ(be16(b, 0), 474u);
                EXPECT_EQ(b[2], char(rle));
                EXPECT_EQ(b[3], char(bytes));
                EXPECT_EQ(be16(b, 4), c.z > 1 ? 3u : height == 1 ? 1u : 2u);
                EXPECT_EQ(be16(b, 10), unsigned(c.z)) << c.active << c.format;
                // The maximum sample is a 32-bit field at 16; its low half, at 18, holds the whole
                // value.
                EXPECT_EQ(be16(b, 18), bytes == 1 ? 255u : 65535u);
                // The writer keeps at most 79 bytes of the name, so this relies on a path no
                // longer than that.
                EXPECT_EQ(b.substr(24, path.size()), path);

                // The source at the written depth, and the file read back.
                Puller* src = make<Puller>(w->getSecondaryInput());
                src->begin(ZuiIRect(0, 0, 23, height), 15, 1, 0);
                ASSERT_TRUE(src->pullAll());
                ZuxSgiReader* r = reader(path);
                ASSERT_EQ(r->getOut()->getActive(), c.mask);
                ASSERT_EQ(r->getOut()->getBytes(), bytes);
                Puller* back = pull(r->getOut(), c.mask, 4);
                // Repeats the writer's choice for the inputs listed: 4, 5 and 1 are grey, 14 and
                // 15 are not.
                const bool grey = !(c.active & 8) && (c.active & 4 || c.active == 1);
                int bad = 0;
                for (int y = 0; y < height; y++)
                    for (int x = 0; x < 23; x++)
                        for (int ch = 0; ch < 4; ch++) {
                            if (!(c.mask & (1 << ch))) continue;
                            // Each colour channel of a grey file is compared with source channel
                            // 2, alpha with its own.
                            int from = grey && ch > 0 ? 2 : ch;
                            if (c.mask == 4) from = 2;
                            auto get = [&](Puller* p, int cc) {
                                return bytes == 1 ? unsigned(p->at<uint8_t>(x, y, cc))
                                                  : unsigned(p->at<uint16_t>(x, y, cc));
                            };
                            // Channels the input lacks are the background (0 here).
                            const unsigned want = (c.active >> from) & 1 ? get(src, from) : 0;
                            if (get(back, ch) != want && bad++ < 3)
                                ADD_FAILURE() << c.active << "/" << c.format << " rle " << rle
                                              << " (" << x << "," << y << ") " << ch;
                        }
                EXPECT_EQ(messages.text(), "");
            }
}

// Run-length grey with alpha: planes 0 to 2 share each row's table entries.
TEST_F(SgiTest, GreyStoredOncePerRow) {
    const GenParams g = params(17, 5, 1, 5);
    const std::string path = dir / "g.sgi";
    render(writer(makeGen(g), path));
    const std::string b = slurp(path);
    ASSERT_EQ(be16(b, 10), 4u);
    // Table 0 holds starts and table 1 lengths, both plane after plane. The length for plane 2,
    // row 3 is at 512 + 80 + 13 * 4 = 644.
    auto entry = [&](int table, int plane, int row) {
        const size_t at = 512 + size_t(table) * 20 * 4 + size_t(plane * 5 + row) * 4;
        return (be16(b, at) << 16) | be16(b, at + 2);
    };
    for (int row = 0; row < 5; row++)
        for (int t = 0; t < 2; t++) {
            EXPECT_EQ(entry(t, 1, row), entry(t, 0, row));
            EXPECT_EQ(entry(t, 2, row), entry(t, 0, row));
            // Only the starts are compared: alpha has a scanline of its own, but its length may
            // happen to equal the grey one's.
            EXPECT_NE(entry(0, 3, row), entry(0, 0, row));
        }
}

// A little-endian twin (magic DA 01, the one-byte fields exchanged, every numeric field,
// table entry and 16-bit word in little-endian order) reads the same pixels.
TEST_F(SgiTest, LittleEndianTwinReadsTheSame) {
    for (int rle : {1, 0})
        for (int bytes : {1, 2}) {
            const GenParams g = params(19, 7, bytes, 15);
            const std::string big = dir / "big.sgi", little = dir / "little.sgi";
            ZuxSgiWriter* w = writer(makeGen(g), big);
            w->getCompression()->set(rle);
            render(w);
            std::string b = slurp(big);
            // Reverses whole groups of width bytes between at and at + n; a range of 0 bytes is
            // left alone, which the verbatim case relies on for its absent tables.
            auto swapRange = [&](size_t at, size_t n, size_t width) {
                for (size_t i = at; i + width <= at + n; i += width)
                    std::reverse(b.begin() + long(i), b.begin() + long(i + width));
            };
            std::swap(b[2], b[3]);
            swapRange(0, 2, 2);
            swapRange(4, 8, 2);
            swapRange(12, 8, 4);
            const size_t tables = rle ? 7 * 4 * 8 : 0;
            swapRange(512, tables, 4);
            // Control words of 16-bit scanlines are swapped along with the samples; 8-bit data has
            // no byte order.
            if (bytes == 2) swapRange(512 + tables, b.size() - 512 - tables, 2);
            spill(little, b);
            MessageCapture messages;
            Puller* a = pull(reader(big)->getOut(), 15, 3);
            Puller* c = pull(reader(little)->getOut(), 15, 3);
            EXPECT_EQ(messages.text(), "");
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 19; x++)
                    for (int ch = 0; ch < 4; ch++)
                        ASSERT_EQ(bytes == 1 ? a->at<uint8_t>(x, y, ch) : a->at<uint16_t>(x, y, ch),
                                  bytes == 1 ? c->at<uint8_t>(x, y, ch) : c->at<uint16_t>(x, y, ch))
                            << rle << bytes << " " << x << "," << y;
        }
}

// A narrow request outside and inside the image: columns outside are the background, the
// span inside is exactly the file's.
TEST_F(SgiTest, SpansAndRowsOutsideTheImage) {
    // The run-length file serves as reference for both: the verbatim one has to hold the same
    // picture.
    ZuxSgiReader* full = reader(sgiImage("sgi-8-rgb-rle.sgi"));
    const int w = full->getOut()->getWidth(), h = full->getOut()->getHeight();
    Puller* all = pull(full->getOut(), 14);
    for (const char* file : {"sgi-8-rgb-rle.sgi", "sgi-8-rgb-verbatim.sgi"}) {
        MessageCapture messages;
        ZuxSgiReader* r = reader(sgiImage(file));
        // Ten columns inside and five to the right, with two rows below the image and three above.
        const ZuiIRect span(w - 10, -2, w + 5, h + 3);
        Puller* p = pull(r->getOut(), 14, 5, span);
        for (int y = span.y1; y < span.y2; y++)
            for (int x = span.x1; x < span.x2; x++)
                for (int ch = 1; ch < 4; ch++) {
                    // x is not tested against 0, as the span starts at w - 10; the image must be
                    // at least ten columns wide.
                    const bool in = x < w && y >= 0 && y < h;
                    ASSERT_EQ(p->at<uint8_t>(x, y, ch), in ? all->at<uint8_t>(x, y, ch) : 0)
                        << file << " " << x << "," << y;
                }
        EXPECT_EQ(messages.text(), "");
    }
}

// Hostile files: the message of their fault, the node in error, nothing read past the file.
TEST_F(SgiTest, HostileFiles) {
    const GenParams g = params(12, 6, 1, 15);
    const std::string good = dir / "good.sgi";
    render(writer(makeGen(g), good));
    // A run-length file of 12 by 6 with four planes: 512 bytes of header, then 96 bytes of starts
    // and 96 of lengths.
    const std::string b = slurp(good);
    struct Case {
        const char* name;
        std::string bytes;
        const char* messages; // %s is the file
        bool headerFails;
    };
    // Overwrites bytes in place, so the length stays the same. Values with a zero byte are passed
    // with an explicit length because a plain literal would end there.
    auto with = [&](size_t at, std::string v) {
        std::string c = b;
        c.replace(at, v.size(), v);
        return c;
    };
    // 512 + 96 is the first entry of the length table; plane 0, row 0 now claims 65536 bytes.
    const std::string longLine = with(512 + 6 * 4 * 4, std::string("\x00\x01\x00\x00", 4));
    // tables-cut stops at 600, short of the tables' end at 704; huge-size-verbatim rewrites
    // storage, depth, dimension and both sizes from byte 2 on; scanline-past-end moves the start
    // of plane 0, row 1 to 0x7F000000. The colour map cases expect a warning and still pass the
    // header check.
    const Case cases[] = {
        {"wrong-magic", with(0, "\x01\xDB"),
         "error: %s: Invalid SGI image file (wrong magic number).\nerror: %s: Invalid header\n",
         true},
        {"bad-storage", with(2, "\x02"),
         "error: %s: Invalid \"storage\" value in SGI file (2).\nerror: %s: Invalid header\n",
         true},
        {"bad-bytes", with(3, "\x03"),
         "error: %s: Invalid bytes per channel in SGI image (3).\nerror: %s: Invalid header\n",
         true},
        {"bad-dimension", with(4, std::string("\x00\x04", 2)),
         "error: %s: Invalid dimension of SGI image file (4).\nerror: %s: Invalid header\n", true},
        {"short-header", b.substr(0, 50), "error: %s: Invalid header\n", true},
        {"five-planes", with(10, std::string("\x00\x05", 2)),
         "error: %s: Invalid number of bitplanes in SGI image.\nerror: %s: Invalid header\n", true},
        {"tables-cut", b.substr(0, 600),
         "error: %s: Invalid SGI image file (too short for its size).\n"
         "error: %s: Invalid header\n",
         true},
        // A few kilobytes claiming 65535 by 65535, run-length or verbatim: refused at once.
        {"huge-size-rle", with(6, std::string("\xFF\xFF\xFF\xFF", 4)),
         "error: %s: Invalid SGI image file (too short for its size).\n"
         "error: %s: Invalid header\n",
         true},
        {"huge-size-verbatim", with(2, std::string("\x00\x01\x00\x03\xFF\xFF\xFF\xFF", 8)),
         "error: %s: Invalid SGI image file (too short for its size).\n"
         "error: %s: Invalid header\n",
         true},
        {"scanline-too-long", longLine, "error: %s: Invalid compressed SGI image file.\n", false},
        {"scanline-past-end", with(512 + 4, std::string("\x7F\x00\x00\x00", 4)),
         "error: %s: Invalid compressed SGI image file.\n", false},
        {"colour-map-3", with(104, std::string("\x00\x00\x00\x03", 4)),
         "warning: %s: SGI image file contains only colormap data (colorMap == 3).\n", false},
        {"colour-map-7", with(104, std::string("\x00\x00\x00\x07", 4)),
         "warning: %s: Unknown colorMap value in SGI image file (colorMap == 7).\n", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.name) + ".sgi");
        spill(path, c.bytes);
        MessageCapture messages;
        ZuxSgiReader* r = reader(path);
        ZuiIPlug* out = r->getOut();
        // Asking for the channels makes the reader look at the header, so the error flag can be
        // checked next.
        out->getActive();
        EXPECT_EQ(r->getImageName()->hasError(), c.headerFails) << c.name;
        if (!c.headerFails) {
            // Faults in the scanlines come to light only when rows are pulled; the result of
            // pullAll is left aside, as the messages are what is compared.
            Puller* p = make<Puller>(out);
            p->begin(ZuiIRect(0, 0, 12, 6), 15);
            p->pullAll(2);
        }
        std::string want = c.messages;
        for (size_t at; (at = want.find("%s")) != std::string::npos;) want.replace(at, 2, path);
        // Compared as a prefix, so further messages after the expected ones are allowed.
        EXPECT_EQ(messages.text().substr(0, want.size()), want) << c.name;
        if (c.headerFails) {
            int dw = 0, dh = 0, db = 0;
            ZuiScript::getDefaultDimensions(dw, dh, db);
            EXPECT_EQ(out->getWidth(), dw) << c.name;
            EXPECT_EQ(out->getHeight(), dh) << c.name;
            EXPECT_EQ(out->getActive(), 0) << c.name;
        }
    }
}

// Too large for the format: an error, the target left as it was. An interrupted frame
// leaves nothing; the verbatim writer leaves no temporary file behind.
TEST_F(SgiTest, TooLargeAndInterruptedFramesLeaveTheTarget) {
    const std::string path = dir / "big.sgi";
    spill(path, "previous");
    const GenParams g = params(70000, 2, 1, 15);
    MessageCapture messages;
    render(writer(makeGen(g), path));
    EXPECT_EQ(messages.text(), "error: " + path + ": Image too large for sgi encoding\n");
    // startFile refuses the size before it opens a file, so the target is not touched.
    EXPECT_EQ(slurp(path), "previous");

    const GenParams s = params(8, 40, 1, 15);
    ZuxSgiRawWriter* w = writer<ZuxSgiRawWriter>(makeGen(s), path);
    void* colour = nullptr;
    float* depth = nullptr;
    int cs = 0, ds = 0;
    w->getOut()->getCacheId();
    // Just the first rows of 40 are asked for, so the top row is not reached and closeUp does not
    // run.
    w->bgnOutput(colour, depth, cs, ds, 0, 4);
    ASSERT_NE(colour, nullptr);
    w->endOutput(1);
    EXPECT_EQ(slurp(path), "previous");
    // The same node then writes the whole frame, which shows that nothing of the broken-off one
    // remains in the result.
    render(w);
    const std::string b = slurp(path);
    // 1792 bytes: the header and 8 * 40 samples for each of four planes, with no tables.
    EXPECT_EQ(b.size(), 512u + 8 * 40 * 4);
    EXPECT_EQ(b[2], 0);
    // Counts what is left in the directory, which must be the target alone.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// The writer's files, 1 and 2 bytes, both storages, 1, 3 and 4 planes, read the same in
// oiiotool: it turns them into uncompressed TIFF files, which the TIFF reader reads. One run of
// oiiotool converts every file.
TEST_F(SgiTest, WrittenFilesReadTheSameInOiiotool) {
    if (std::system("command -v oiiotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no oiiotool";
    struct Case {
        int active, bytes, rle;
        std::string sgi, tif;
    };
    std::vector<Case> cases;
    std::string command = "oiiotool";
    for (int active : {4, 14, 15})
        for (int bytes : {1, 2})
            for (int rle : {0, 1}) {
                const std::string name = "o" + std::to_string(cases.size());
                cases.push_back({active, bytes, rle, dir / (name + ".sgi"), dir / (name + ".tif")});
                // Valid until the next push_back, which may move the elements; it is not used
                // beyond this round.
                const Case& c = cases.back();
                ZuxSgiWriter* w = writer(makeGen(params(29, 11, bytes, active)), c.sgi);
                w->getCompression()->set(rle);
                render(w);
                // oiiotool works through its arguments in order: read one SGI file, write one TIFF
                // file, go on to the next.
                command += " " + c.sgi + " --compression none -o " + c.tif;
            }
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    for (const Case& c : cases) {
        const int active = c.active, bytes = c.bytes, rle = c.rle;
        MessageCapture messages;
        Puller* ours = pull(reader(c.sgi)->getOut(), active, 5);
        ZuxTiffReader* t = make<ZuxTiffReader>();
        t->getImageName()->set(c.tif.c_str());
        // The TIFF must show the same channels, so a single plane has to stay a single channel (4)
        // through oiiotool.
        ASSERT_EQ(t->getOut()->getActive(), active);
        ASSERT_EQ(t->getOut()->getBytes(), bytes);
        Puller* theirs = pull(t->getOut(), active, 5);
        for (int y = 0; y < 11; y++)
            for (int x = 0; x < 29; x++)
                for (int ch = 0; ch < 4; ch++) {
                    if (!(active & (1 << ch))) continue;
                    const unsigned a =
                        bytes == 1 ? ours->at<uint8_t>(x, y, ch) : ours->at<uint16_t>(x, y, ch);
                    const unsigned b =
                        bytes == 1 ? theirs->at<uint8_t>(x, y, ch) : theirs->at<uint16_t>(x, y, ch);
                    ASSERT_EQ(a, b) << active << " " << bytes << " " << rle << " (" << x << "," << y
                                    << ") " << ch;
                }
        EXPECT_EQ(messages.text(), "");
    }
}

} // namespace
