// The RLA reader and the RLA and RPF writers called directly: another tool's files against
// oiiotool, files laid out byte by byte (header fields at their offsets, records as literal
// packets) for the channel kinds, bit depths, windows and refusals, and written files checked
// field by field, read back and read by oiiotool.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

std::string rlaFixture(const std::string& name) {
    return std::string(zuTestSourcePath("fx/formats/rla/tests")) + "/" + name;
}

void rlaPut16(std::string& b, size_t at, int v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
void rlaPut32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (24 - 8 * i));
}
int rla16At(const std::string& b, size_t at) { return int16_t(uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]))); }
uint32_t rla32At(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}
std::string rlaTextAt(const std::string& b, size_t at, size_t n) {
    std::string s = b.substr(at, n);
    return s.substr(0, s.find('\0'));
}

// Literal packets holding the bytes as they are.
std::string rlaLiterals(const std::vector<uint8_t>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i += 128) {
        const size_t n = std::min<size_t>(128, v.size() - i);
        out += char(-int(n));
        out.append(reinterpret_cast<const char*>(v.data() + i), n);
    }
    return out;
}

// An integer record: one literal stream per byte plane, the most significant first.
std::string rlaIntRecord(const std::vector<uint32_t>& samples, int bytes) {
    std::string out;
    for (int p = bytes - 1; p >= 0; p--) {
        std::vector<uint8_t> plane;
        for (uint32_t s : samples) plane.push_back(uint8_t(s >> (8 * p)));
        out += rlaLiterals(plane);
    }
    return out;
}

std::string rlaFloatRecord(const std::vector<float>& samples) {
    std::string out(samples.size() * 4, '\0');
    for (size_t i = 0; i < samples.size(); i++) {
        uint32_t u;
        std::memcpy(&u, &samples[i], 4);
        rlaPut32(out, i * 4, u);
    }
    return out;
}

// An RLA file: the header's fields set at their offsets, and per active row (the bottom one
// first) its records, stored in `order` (default bottom first).
struct RlaFile {
    std::string header = std::string(740, '\0');
    std::vector<std::vector<std::string>> rows;
    std::vector<int> order;

    // A w x h image, windows alike, with the given channel counts, bits and types.
    RlaFile(int w, int h, int channels, int mattes, int aux, int bits, int type = 0) {
        rlaPut16(header, 2, w - 1);
        rlaPut16(header, 6, h - 1);
        rlaPut16(header, 10, w - 1);
        rlaPut16(header, 14, h - 1);
        rlaPut16(header, 18, type);
        rlaPut16(header, 20, channels);
        rlaPut16(header, 22, mattes);
        rlaPut16(header, 24, aux);
        rlaPut16(header, 658, bits);
        rlaPut16(header, 660, type);
        rlaPut16(header, 662, bits);
        rlaPut16(header, 664, 4);
        rlaPut16(header, 666, 32);
        rows.resize(size_t(h));
    }
    void text(size_t at, const char* t) { std::memcpy(&header[at], t, std::strlen(t)); }
    std::string bytes() const {
        std::string out = header + std::string(rows.size() * 4, '\0');
        std::vector<int> o = order;
        for (size_t r = 0; o.size() < rows.size(); r++) o.push_back(int(r));
        for (int r : o) {
            rlaPut32(out, 740 + size_t(r) * 4, uint32_t(out.size()));
            for (const std::string& rec : rows[size_t(r)]) {
                out += char(rec.size() >> 8);
                out += char(rec.size() & 255);
                out += rec;
            }
        }
        return out;
    }
};

class RlaTest : public ConverterTest {
protected:
    // Reads through the RLA Reader; the native stream stays in read.iff for its fields.
    zuxtkit::ReadBack read(const std::string& bytes, int* result = nullptr) {
        return readBytesBack("RLA Reader", bytes, result);
    }
    // Writes `src` (with a pixel aspect) through a writer; the file's bytes.
    std::string write(const char* writer, const Native& src, double pixelAspect = 1.0,
                      const std::string& name = "out.rla") {
        const std::string native = dir / "src.iff", rla = dir / name;
        ILimage img;
        EXPECT_EQ(img.open(native.c_str(), "w"), 0);
        EXPECT_EQ(img.set(ILimage::K_PIXASPECT, pixelAspect), 0);
        EXPECT_EQ(zuxtkit::putNative(img, src), 0);
        EXPECT_EQ(img.close(), 0);
        EXPECT_TRUE(zuxtkit::writeFile(writer, native, rla).ok());
        return TempDir::read(rla);
    }
    zuxtkit::OiioDump oiio(const std::string& path) { return zuxtkit::oiioDump(path, dir / "dump.txt"); }
};

TEST_F(RlaTest, FilesOfAnotherToolReadAsOiiotoolReadsThem) {
    zuxtkit::ReadBack r = read(TempDir::read(rlaFixture("images/rla-8-rgba.rla")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format, "RLA");
    EXPECT_EQ(r.image.flags & 0xff, 3u);
    EXPECT_EQ(r.image.bytes, 1);
    expectSameAsOiio(r.image, oiio(rlaFixture("images/rla-8-rgba.rla")));

    // The 16-bit file marks its channels type 1, which is refused; its copy with the three
    // type fields at 0 reads as oiiotool reads the original.
    int result = 0;
    EXPECT_FALSE(read(TempDir::read(rlaFixture("images/rla-16-rgba.rla")), &result).ok);
    EXPECT_NE(result, 0);
    r = read(TempDir::read(rlaFixture("fuzz-corpus-rla/rla-16-rgba-type0.rla")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.bytes, 2);
    expectSameAsOiio(r.image, oiio(rlaFixture("images/rla-16-rgba.rla")));
}

// Values of a 2 x 1 file whose native samples (A, B, G, R or fewer) are known.
TEST_F(RlaTest, ChannelKindsAndDepthsLandInTheirPlaces) {
    struct Case {
        const char* what;
        RlaFile file;
        unsigned flags;
        int bytes;
        std::vector<double> samples; // native line, pixel by pixel
        std::vector<float> depth;
    };
    auto rgba = [](int bits, int matteBits, int colourType, int matteType, const std::string& r, const std::string& g,
                   const std::string& b, const std::string& a) {
        RlaFile f(2, 1, 3, 1, 0, bits, colourType);
        rlaPut16(f.header, 660, matteType);
        rlaPut16(f.header, 662, matteBits);
        f.rows[0] = {r, g, b, a};
        return f;
    };
    std::vector<Case> cases;
    cases.push_back({"8-bit RGBA", rgba(8, 8, 0, 0, rlaIntRecord({1, 2}, 1), rlaIntRecord({3, 4}, 1), rlaIntRecord({5, 6}, 1),
                                        rlaIntRecord({7, 8}, 1)),
                     3, 1, {7, 5, 3, 1, 8, 6, 4, 2}, {}});
    cases.push_back({"10-bit colour moves to the top of 16 bits",
                     rgba(10, 10, 0, 0, rlaIntRecord({1023, 1}, 2), rlaIntRecord({512, 2}, 2), rlaIntRecord({0, 3}, 2),
                          rlaIntRecord({1023, 0}, 2)),
                     3, 2, {65472, 0, 32768, 65472, 0, 192, 128, 64}, {}});
    cases.push_back({"8-bit colour with a 16-bit matte",
                     rgba(8, 16, 0, 0, rlaIntRecord({255, 1}, 1), rlaIntRecord({0, 2}, 1), rlaIntRecord({0, 3}, 1),
                          rlaIntRecord({65535, 300}, 2)),
                     3, 2, {65535, 0, 0, 65280, 300, 768, 512, 256}, {}});
    cases.push_back({"integer colour in a float line is scaled to 0 to 1",
                     rgba(8, 32, 0, 4, rlaIntRecord({255, 0}, 1), rlaIntRecord({51, 0}, 1), rlaIntRecord({0, 0}, 1),
                          rlaFloatRecord({0.5f, 2.0f})),
                     3, 4, {0.5, 0, 0.2f, 1, 2, 0, 0, 0}, {}});
    {
        // Five colour channels, two mattes and two auxiliary channels: the extras are passed.
        RlaFile f(2, 1, 5, 2, 2, 8);
        f.rows[0] = {rlaIntRecord({1, 2}, 1),       rlaIntRecord({3, 4}, 1), rlaIntRecord({5, 6}, 1),
                     rlaIntRecord({90, 91}, 1),     rlaIntRecord({92, 93}, 1), rlaIntRecord({7, 8}, 1),
                     rlaIntRecord({94, 95}, 1),     rlaFloatRecord({1.5f, -2.0f}), rlaFloatRecord({9, 9})};
        cases.push_back({"extra channels of each kind are passed", f, 7, 1, {7, 5, 3, 1, 8, 6, 4, 2}, {1.5f, -2.0f}});
    }
    {
        RlaFile f(2, 1, 1, 0, 1, 8);
        rlaPut16(f.header, 664, 0);
        rlaPut16(f.header, 666, 16);
        f.rows[0] = {rlaIntRecord({9, 10}, 1), rlaIntRecord({1000, 7}, 2)};
        cases.push_back({"grey with integer depth", f, 4, 1, {9, 10}, {1000, 7}});
    }
    {
        // Depth alone, and no channel at all (what a writer makes of an empty frame).
        RlaFile f(2, 1, 0, 0, 1, 8);
        f.rows[0] = {rlaFloatRecord({4.0f, -0.5f})};
        cases.push_back({"depth alone", f, 20, 1, {}, {4.0f, -0.5f}});
        cases.push_back({"no channel at all", RlaFile(2, 1, 0, 0, 0, 8), 16, 1, {}, {}});
    }
    {
        // Depth of 3D Studio MAX: four byte-plane records of the floats, the file holding -z.
        RlaFile f(2, 1, 3, 0, 0, 8);
        f.text(400, "3DStudioMAX : ( Z )");
        uint32_t a, b;
        const float za = -2.5f, zb = 100.0f;
        std::memcpy(&a, &za, 4);
        std::memcpy(&b, &zb, 4);
        f.rows[0] = {rlaIntRecord({1, 2}, 1), rlaIntRecord({3, 4}, 1), rlaIntRecord({5, 6}, 1)};
        for (int p = 3; p >= 0; p--) f.rows[0].push_back(rlaLiterals({uint8_t(a >> (8 * p)), uint8_t(b >> (8 * p))}));
        cases.push_back({"3D Studio MAX depth", f, 5, 1, {5, 3, 1, 6, 4, 2}, {2.5f, -100.0f}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zuxtkit::ReadBack r = read(c.file.bytes());
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.flags & 0xff, c.flags);
        ASSERT_EQ(r.image.bytes, c.bytes);
        ASSERT_EQ(size_t(r.image.width * r.image.channels()), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); i++) {
            EXPECT_FLOAT_EQ(float(r.image.sample(int(i) / r.image.channels(), 0, int(i) % r.image.channels())),
                            float(c.samples[i]))
                << i;
        }
        EXPECT_EQ(r.image.depth, c.depth);
    }
}

TEST_F(RlaTest, ActiveWindowGammaAspectAndRowsOutOfOrderFromAPipe) {
    // A 4 x 4 image window (2..5, 10..13) with a 2 x 2 active window (3..4, 11..12); the
    // rows stored top first, so their offsets decrease.
    RlaFile f(2, 2, 1, 0, 0, 8);
    rlaPut16(f.header, 0, 2);
    rlaPut16(f.header, 2, 5);
    rlaPut16(f.header, 4, 10);
    rlaPut16(f.header, 6, 13);
    rlaPut16(f.header, 8, 3);
    rlaPut16(f.header, 10, 4);
    rlaPut16(f.header, 12, 11);
    rlaPut16(f.header, 14, 12);
    f.text(28, "2.2");
    f.text(572, "0.50000");
    f.rows[0] = {rlaIntRecord({1, 2}, 1)};
    f.rows[1] = {rlaIntRecord({3, 4}, 1)};
    f.order = {1, 0};
    const std::string path = dir.write("window.rla", f.bytes()), native = dir / "window.iff";
    for (const std::string& name : {path, "|cat '" + path + "'"}) {
        SCOPED_TRACE(name);
        std::remove(native.c_str());
        ASSERT_TRUE(zuxtkit::readFile("RLA Reader", name, native).ok());
        zuxtkit::ReadBack r = zuxtkit::readNativeFile(native);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.image.width, 4);
        ASSERT_EQ(r.image.height, 4);
        // Rows top first: the active rows are the middle two.
        EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0, 0, 0, 0, 0, 3, 4, 0, 0, 1, 2, 0, 0, 0, 0, 0}));
        ILimage img;
        ASSERT_EQ(img.open(native.c_str(), "r"), 0);
        int dod[4] = {};
        double aspect = 0;
        uint32_t size = 0;
        void* data = nullptr;
        ASSERT_EQ(img.get(ILimage::K_DOD, dod), 0);
        EXPECT_EQ(std::vector<int>(dod, dod + 4), std::vector<int>({1, 1, 2, 2}));
        ASSERT_EQ(img.get(ILimage::K_PIXASPECT, &aspect), 0);
        EXPECT_EQ(aspect, 2.0);
        ASSERT_EQ(img.get(ILimage::K_FIELD, uint32_t(0x47414D04), &size, &data), 0);
        ASSERT_EQ(size, 4u);
        float gamma;
        std::memcpy(&gamma, data, 4);
        EXPECT_FLOAT_EQ(gamma, 2.2f);
    }
    // An aspect ratio that is not positive gives a pixel aspect of 1.
    f.text(572, "-3.0000");
    f.order.clear();
    ASSERT_TRUE(read(f.bytes()).ok);
    ILimage img;
    ASSERT_EQ(img.open((dir / "read.iff").c_str(), "r"), 0);
    double aspect = 0;
    ASSERT_EQ(img.get(ILimage::K_PIXASPECT, &aspect), 0);
    EXPECT_EQ(aspect, 1.0);
}

TEST_F(RlaTest, BadFilesEndTheConversion) {
    auto good = [] {
        RlaFile f(2, 1, 3, 1, 0, 8);
        f.rows[0] = {rlaIntRecord({1, 2}, 1), rlaIntRecord({3, 4}, 1), rlaIntRecord({5, 6}, 1), rlaIntRecord({7, 8}, 1)};
        return f;
    };
    ASSERT_TRUE(read(good().bytes()).ok);
    struct Bad {
        const char* what;
        size_t at; // a 16-bit header field
        int value;
    };
    const Bad bad[] = {
        {"colour type 1", 18, 1},         {"matte type 2", 660, 2},        {"two colour channels", 20, 2},
        {"negative colour channels", 20, -1}, {"colour bits 33", 658, 33},  {"matte bits 40", 662, 40},
        {"active right past the image", 10, 2}, {"active left below the image", 8, -1},
        {"active bottom above its top", 12, 1}, {"empty image window", 2, -1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        RlaFile f = good();
        rlaPut16(f.header, b.at, b.value);
        int result = 0;
        EXPECT_FALSE(read(f.bytes(), &result).ok);
        EXPECT_NE(result, 0);
    }
    const std::string whole = good().bytes();
    int result = 0;
    for (size_t cut : {size_t(700), size_t(742), whole.size() - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(read(whole.substr(0, cut), &result).ok);
        EXPECT_NE(result, 0);
    }
    // A record longer than eight bytes a pixel.
    RlaFile longRecord = good();
    longRecord.rows[0][0] = std::string(17, '\0');
    EXPECT_FALSE(read(longRecord.bytes(), &result).ok);
    EXPECT_NE(result, 0);
}

TEST_F(RlaTest, WrittenHeaderToTheCharacter) {
    const Native rgba = zuxtkit::generated(3, 2, 3, 1);
    const std::string b = write("RLA Writer", rgba, 2.0, "head.rla");
    ASSERT_GE(b.size(), 740u + 8u);
    const int shorts[][2] = {{0, 0},  {2, 2},    {4, 0},   {6, 1},   {8, 0},   {10, 2},  {12, 0},
                             {14, 1}, {16, 1},   {18, 0},  {20, 3},  {22, 1},  {24, 0},  {26, -2},
                             {612, 0}, {658, 8}, {660, 0}, {662, 8}, {664, 4}, {666, 31}};
    for (const auto& s : shorts) EXPECT_EQ(rla16At(b, size_t(s[0])), s[1]) << "offset " << s[0];
    EXPECT_EQ(rla32At(b, 140), 1u);
    EXPECT_EQ(rla32At(b, 736), 0u);
    const std::pair<size_t, std::string> texts[] = {
        {28, " 1.0"},
        {44, " 0.6700  0.6700  0.3300"},
        {68, " 0.2100  0.2100  0.7100"},
        {92, " 0.1400  0.1400  0.0800"},
        {116, " 0.3100  0.3100  0.3160"},
        {144, dir / "head.rla"},
        {272, ""},
        {400, "orvik"},
        {528, ""},
        {548, "unknown"},
        {572, "0.50000"},
        {580, "rgb"},
        {614, ""},
        {626, ""},
        {668, "depth"},
    };
    for (const auto& t : texts) EXPECT_EQ(rlaTextAt(b, t.first, 128), t.second) << "offset " << t.first;
    utsname host;
    ASSERT_EQ(uname(&host), 0);
    EXPECT_EQ(rlaTextAt(b, 464, 32), std::string(host.nodename).substr(0, 31));
    EXPECT_FALSE(rlaTextAt(b, 496, 32).empty());
    EXPECT_EQ(b.substr(700, 36), std::string(36, '\0'));
    // The row table: the bottom row first, each offset at its first record.
    EXPECT_EQ(rla32At(b, 740), 748u);
    EXPECT_GT(rla32At(b, 744), 748u);
    // The pixel aspect read back.
    ASSERT_TRUE(read(b).ok);
    ILimage img;
    ASSERT_EQ(img.open((dir / "read.iff").c_str(), "r"), 0);
    double aspect = 0;
    ASSERT_EQ(img.get(ILimage::K_PIXASPECT, &aspect), 0);
    EXPECT_DOUBLE_EQ(aspect, 2.0);

    // Packets of at most 128: 300 equal samples in each channel of a row.
    Native flat = zuxtkit::generated(300, 1, 1, 1);
    std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t(9));
    const std::string f = write("RLA Writer", flat);
    const std::string record = std::string("\x00\x06\x7f\x09\x7f\x09\x2b\x09", 8);
    EXPECT_EQ(f.substr(744, 24), record + record + record);
}

TEST_F(RlaTest, WrittenFilesReadBackAndByOiiotool) {
    // Every channel set and depth round-trips unchanged; integer files read in oiiotool with
    // the same pixels (oiiotool reads float records as run-length planes, while they hold
    // plain big-endian floats, so float files are checked by the read-back alone).
    const struct {
        unsigned flags;
        int bytes;
    } sets[] = {{3, 1}, {1, 1}, {0, 1}, {2, 1}, {3, 2}, {0, 2}, {3, 4}, {1, 4}};
    std::vector<Native> integer;
    std::vector<std::string> files, traces;
    for (const auto& s : sets) {
        const std::string what = std::to_string(s.flags) + " " + std::to_string(s.bytes);
        SCOPED_TRACE(what);
        const Native src = zuxtkit::generated(5, 3, s.flags, s.bytes);
        const std::string b = write("RLA Writer", src);
        zuxtkit::ReadBack back = read(b);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.image.flags & 0xff, s.flags);
        EXPECT_EQ(back.image.pixels, src.pixels);
        if (s.bytes != 4) {
            integer.push_back(src);
            files.push_back(dir.write("set" + std::to_string(files.size()) + ".rla", b));
            traces.push_back(what);
        }
    }
    // The integer files as oiiotool lists them, in one run.
    expectSameAsOiio(integer, files, traces, dir / "dump.txt");
    // Depth: floats in an RLA file; negated byte planes in an RPF file; both read back equal.
    const Native deep = zuxtkit::generated(4, 2, 7, 1);
    const std::string rla = write("RLA Writer", deep);
    EXPECT_EQ(rlaTextAt(rla, 400, 64), "orvik");
    EXPECT_EQ(rla16At(rla, 24), 1);
    zuxtkit::ReadBack back = read(rla);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.pixels, deep.pixels);
    EXPECT_EQ(back.image.depth, deep.depth);
    const std::string rpf = write("RPF Writer", deep, 1.0, "out.rpf");
    EXPECT_EQ(rlaTextAt(rpf, 400, 64), "3DStudioMAX : ( Z )");
    EXPECT_EQ(rla16At(rpf, 24), 0);
    EXPECT_EQ(rla16At(rpf, 664), 0);
    EXPECT_EQ(rla16At(rpf, 666), 8);
    EXPECT_EQ(rlaTextAt(rpf, 668, 32), "");
    back = read(rpf);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.flags & 0xff, 7u);
    EXPECT_EQ(back.image.pixels, deep.pixels);
    EXPECT_EQ(back.image.depth, deep.depth);
    // Without depth the RPF Writer writes a plain RLA file.
    EXPECT_EQ(rlaTextAt(write("RPF Writer", zuxtkit::generated(2, 2, 3, 1), 1.0, "flat.rpf"), 400, 64), "orvik");
}

TEST_F(RlaTest, FailedWritesFailTheConversion) {
    const std::string native = dir / "src.iff";
    ASSERT_TRUE(zuxtkit::writeNativeFile(native, zuxtkit::generated(64, 64, 3, 1)));
    EXPECT_FALSE(zuxtkit::writeFile("RLA Writer", native, "/dev/full").ok());
    EXPECT_FALSE(zuxtkit::writeFile("RPF Writer", native, "/dev/full").ok());
}

} // namespace
