// The Cineon writer: the header it writes, field by field; a table of channel sets, flavors,
// orientations, input depths, sizes and strip heights whose image data is compared with the
// packings built here from their bit layouts, and read back through the Cineon reader; the
// three-per-word files read by oiiotool; one write per identity; files that cannot be made,
// interrupted frames and the controls.
#include "TestDir.h"
#include "ZuiBData.h"
#include "ZuiFile.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxCineonHeader.h"
#include "ZuxCineonReader.h"
#include "ZuxCineonTranslator.h"
#include "ZuxCineonWriter.h"
#include "capture.h"
#include "cineon_files.h"
#include "fileout_kit.h"
#include "fx_kit.h"
#include "tool_pixels.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace cinfiles;

namespace {

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

float beFloat(const std::string& b, size_t at) {
    const uint32_t v = be32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

time_t fixedClock(time_t* t) {
    // 2026-03-04 05:06:07 in local time.
    struct tm lt = {};
    lt.tm_year = 126;
    lt.tm_mon = 2;
    lt.tm_mday = 4;
    lt.tm_hour = 5;
    lt.tm_min = 6;
    lt.tm_sec = 7;
    lt.tm_isdst = -1;
    const time_t v = mktime(&lt);
    if (t) *t = v;
    return v;
}

// The image data of a file from its 10-bit samples, file order (line, column, channel),
// laid out as the packings define them.
std::string packedData(const std::vector<uint32_t>& s, int channels, int packing) {
    std::string out;
    if (packing == 5) {
        for (size_t i = 0; i < s.size(); i += 3) {
            uint32_t w = 0;
            for (size_t p = 0; p < 3 && i + p < s.size(); p++) w |= s[i + p] << (22 - 10 * p);
            std::string word(4, '\0');
            put32(word, 0, w);
            out += word;
        }
    } else if (packing == 3) {
        for (uint32_t v : s) {
            std::string unit(2, '\0');
            put16(unit, 0, v << 6);
            out += unit;
        }
    } else {
        for (size_t i = 0; i + 3 < s.size(); i += size_t(channels)) {
            const uint32_t r = s[i], g = s[i + 1], b = s[i + 2], a = s[i + 3];
            const char px[5] = {char(r >> 2), char((r & 3) << 6 | g >> 4),
                                char((g & 15) << 4 | b >> 6), char((b & 63) << 2 | a >> 8),
                                char(a & 255)};
            out.append(px, 5);
        }
    }
    return out;
}

// The 10-bit sample a channel of the given depth holding the level (8-bit, 16-bit) or code
// (float, as code / 1023) that the test put in becomes: the top 10 bits of its 16-bit value.
uint32_t codeOf(int bytes, uint32_t code) {
    if (bytes == 1) return ((code >> 2) * 257) >> 6;
    return code;
}
double inputOf(int bytes, uint32_t code) {
    if (bytes == 1) return double(code >> 2);
    if (bytes == 2) return double(widened(code));
    return code / 1023.0;
}

class CineonWriting : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    }
    void TearDown() override {
        ZuiScript::setClock(nullptr);
        FxTest::TearDown();
    }
    // A generator whose pixel (x, y) holds, for file line `line` of the given orientation,
    // the samples cinfiles::sample(line, x, k) (red, green, blue, alpha) at the depth asked.
    TestGen* source(int w, int h, int bytes, int active, bool topDown) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, w, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int line = topDown ? h - 1 - y : y;
                for (int c = 0; c < 4; c++) g.pixels.push_back(inputOf(bytes, sample(line, x, 3 - c)));
                g.pixels.push_back(0);
            }
        return makeGen(g);
    }
    ZuxCineonWriter* writer(TestGen* gen, const std::string& path) {
        ZuxCineonWriter* w = make<ZuxCineonWriter>();
        w->getImageName()->set(path.c_str());
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        return w;
    }
    // Starts a pass, pulls Out in strips of `strip` rows, which delivers them to the writer,
    // then ends the pass as the render loop does.
    void render(ZuiIOutput* w, int strip) {
        w->bgnExec();
        renderPass(w, strip);
    }
    TestDir dir;
    // Deletes the nodes it is given when it goes, last made first.
    class Nodes {
    public:
        Nodes() = default;
        Nodes(const Nodes&) = delete;
        Nodes& operator=(const Nodes&) = delete;
        ~Nodes() {
            for (auto n = m_nodes.rbegin(); n != m_nodes.rend(); ++n) delete *n;
        }
        template <class T> T* operator()(T* n) {
            m_nodes.push_back(n);
            return n;
        }

    private:
        std::vector<ZuiNode*> m_nodes;
    };
};

// Every field of the header of a 3 x 2 RGB file, at its offset, in file byte order.
TEST_F(CineonWriting, HeaderFieldsByteForByte) {
    ZuiScript::setClock(fixedClock);
    const std::string path = dir / "h.cin";
    ZuxCineonWriter* w = writer(source(3, 2, 2, 14, true), path);
    MessageCapture messages;
    render(w, 2);
    EXPECT_EQ(messages.text(), "");
    const std::string b = readFile(path);
    ASSERT_EQ(b.size(), 2048u + 24u);
    struct U32 {
        size_t at;
        uint32_t v;
    } words[] = {{0, 0x802A5FD7u}, {4, 2048}, {8, 1024}, {12, 1024}, {16, 0}, {20, 2048 + 24},
                 {684, 0}, {688, 0}, {712, 0}, {716, 0}};
    for (const U32& u : words) EXPECT_EQ(be32(b, u.at), u.v) << "offset " << u.at;
    struct F {
        size_t at;
        float v;
    } floats[] = {{420, 0.31f}, {424, 0.316f}, {428, 0.67f}, {432, 0.336f}, {436, 0.21f},
                  {440, 0.71f}, {444, 0.14f}, {448, 0.08f}, {972, 166.67f}, {976, 166.94f},
                  {980, 1.0f}};
    for (const F& f : floats) EXPECT_EQ(beFloat(b, f.at), f.v) << "offset " << f.at;
    EXPECT_EQ(b.substr(24, 8), std::string("V4.5\0\0\0\0", 8));
    EXPECT_EQ(std::string(b.c_str() + 32), path);
    EXPECT_EQ(std::string(b.c_str() + 132), "2026:3:4");
    EXPECT_EQ(std::string(b.c_str() + 144), "5:6:7");
    EXPECT_EQ(b.substr(720, 100), b.substr(32, 100));
    EXPECT_EQ(b.substr(820, 12), b.substr(132, 12));
    EXPECT_EQ(b.substr(832, 12), b.substr(144, 12));
    EXPECT_EQ(b.substr(844, 64), std::string("Velar Works") + std::string(53, '\0'));
    EXPECT_EQ(int(b[192]), 0) << "top row first";
    EXPECT_EQ(int(b[193]), 3);
    EXPECT_EQ(int(b[680]), 0);
    EXPECT_EQ(int(b[681]), 5);
    for (int i = 0; i < 8; i++) {
        const size_t r = 196 + 28 * size_t(i);
        const bool used = i < 4;
        EXPECT_EQ(int(b[r]), 0);
        EXPECT_EQ(int(b[r + 1]), used ? i + 1 : 0) << i;
        EXPECT_EQ(int(b[r + 2]), used ? 10 : 0) << i;
        EXPECT_EQ(be32(b, r + 4), used ? 3u : 0u) << i;
        EXPECT_EQ(be32(b, r + 8), used ? 2u : 0u) << i;
        EXPECT_EQ(beFloat(b, r + 12), 0.0f);
        EXPECT_EQ(beFloat(b, r + 16), 0.0f);
        EXPECT_EQ(beFloat(b, r + 20), used ? 1023.0f : 0.0f) << i;
        EXPECT_EQ(beFloat(b, r + 24), used ? 2.0f : 0.0f) << i;
    }
    // Everything not named is zero: the reserved areas, label, device model and serial, and
    // the film header when the image carries none.
    struct Zero {
        size_t at, n;
    } zeros[] = {{156, 36}, {194, 2}, {452, 200}, {652, 28}, {682, 2}, {692, 20},
                 {908, 32}, {940, 32}, {984, 40}, {1024, 1024}};
    for (const Zero& z : zeros) EXPECT_EQ(b.substr(z.at, z.n), std::string(z.n, '\0')) << z.at;
}

// Channel set x flavor x orientation x input depth x size x strip height: the image data is
// the packing of the samples put in, the header's size, channels, packing and orientation
// say so, and the reader gives the samples back.
TEST_F(CineonWriting, ImageDataForEachChannelSetFlavorAndOrientation) {
    struct Mode {
        int active;
        const char* format;
        int channels;
    } modes[] = {{4, "as-is", 1}, {14, "rgb", 3}, {15, "rgba", 4}, {4, "rgb", 3},
                 {14, "rgba", 4}, {5, "as-is", 4}, {15, "as-is", 4}, {7, "as-is", 3}};
    const char* flavors[] = {"Standard", "Matador / Illusion"};
    const char* orientations[] = {"Top-Down", "Bottom-Up", "bottom-UP"};
    struct Size {
        int w, h, strip;
    } sizes[] = {{1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {1, 5, 2}, {2, 7, 3}, {5, 4, 4}, {7, 3, 1},
                 // Taller than the strip memory holds: the top-down copy takes several chunks.
                 {1, 40, 8}, {2, 33, 8}, {3, 50, 8}};
    for (const Mode& m : modes)
        for (const char* flavor : flavors)
            for (const char* orientation : orientations)
                for (int bytes : {1, 2, 4})
                    for (const Size& sz : sizes) {
                        const bool topDown = orientation[0] == 'T';
                        const std::string what = std::to_string(m.active) + " " + m.format +
                                                 " " + flavor + " " + orientation + " " +
                                                 std::to_string(bytes) + " " +
                                                 std::to_string(sz.w) + "x" +
                                                 std::to_string(sz.h) + "/" +
                                                 std::to_string(sz.strip);
                        const std::string path = dir / "d.cin";
                        // The combination's nodes go when it is done (Nodes): kept to the end,
                        // 1,440 combinations' nodes made each later one slower to make and
                        // the document slower to take apart.
                        Nodes made;
                        TestGen* gen = made(source(sz.w, sz.h, bytes, m.active, topDown));
                        ZuxCineonWriter* w = made(writer(gen, path));
                        w->getPixelFormat()->set(m.format);
                        w->getFlavor()->set(flavor);
                        w->getOrientation()->set(orientation);
                        MessageCapture messages;
                        render(w, sz.strip);
                        ASSERT_EQ(messages.text(), "") << what;

                        const bool matador = flavor[0] == 'M';
                        const int packing = matador && m.channels == 1   ? 3
                                            : matador && m.channels == 4 ? 0
                                                                         : 5;
                        // The samples in file order; a missing channel is the background's
                        // 0, and grey written as RGB repeats green.
                        std::vector<uint32_t> s;
                        for (int l = 0; l < sz.h; l++)
                            for (int x = 0; x < sz.w; x++)
                                for (int k = 0; k < m.channels; k++) {
                                    int from = m.channels == 1 ? 1 : k;
                                    // Green with red or blue missing is grey: green is
                                    // copied into red and blue.
                                    if ((m.active & 4) && (m.active & 10) != 10 && k < 3)
                                        from = 1;
                                    const int bit = 8 >> from;
                                    s.push_back((m.active & bit) ? codeOf(bytes, sample(l, x, from)) : 0);
                                }
                        const std::string data = packedData(s, m.channels, packing);
                        const std::string b = readFile(path);
                        ASSERT_EQ(b.size(), 2048 + data.size()) << what;
                        EXPECT_EQ(be32(b, 20), uint32_t(b.size())) << what;
                        EXPECT_EQ(int(b[192]), topDown ? 0 : 1) << what;
                        EXPECT_EQ(int(b[193]), m.channels) << what;
                        EXPECT_EQ(int(b[681]), packing) << what;
                        ASSERT_TRUE(b.compare(2048, std::string::npos, data) == 0) << what;

                        // Read back: the 16-bit values of the samples.
                        ZuxCineonReader* r = made(make<ZuxCineonReader>());
                        r->getImageName()->set(path.c_str());
                        r->getFlavor()->set(flavor);
                        Puller p(r->getOut());
                        p.begin(ZuiIRect(0, 0, sz.w, sz.h));
                        ASSERT_TRUE(p.pullAll()) << what;
                        int bad = 0;
                        for (int y = 0; y < sz.h; y++)
                            for (int x = 0; x < sz.w; x++) {
                                const int l = topDown ? sz.h - 1 - y : y;
                                const size_t i = (size_t(l) * size_t(sz.w) + size_t(x)) * size_t(m.channels);
                                for (int k = 0; k < m.channels; k++) {
                                    const int c = m.channels == 1 ? 2 : 3 - k;
                                    if (p.at<uint16_t>(x, y, c) != widened(s[i + size_t(k)])) bad++;
                                }
                            }
                        EXPECT_EQ(bad, 0) << what;
                        ZuiNode::clearInterrupt();
                    }
}

// The three-per-word files of one, three and four channels, both orientations, as oiiotool
// reads them: its 16-bit values are the samples scaled to 65535. oiiotool starts every line
// on a new word, where the format runs the samples on across lines: rows here hold a
// multiple of three samples, so that both read the same.
TEST_F(CineonWriting, ThreePerWordFilesReadByOiiotool) {
    struct Case {
        int active, channels;
        const char* orientation;
    } cases[] = {{4, 1, "Top-Down"}, {14, 3, "Top-Down"}, {15, 4, "Top-Down"},
                 {4, 1, "Bottom-Up"}, {14, 3, "Bottom-Up"}, {15, 4, "Bottom-Up"}};
    const int w = 6, h = 4;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        const bool topDown = c.orientation[0] == 'T';
        const std::string path = dir / ("o" + std::to_string(paths.size()) + ".cin");
        ZuxCineonWriter* wr = writer(source(w, h, 2, c.active, topDown), path);
        wr->getPixelFormat()->set("as-is");
        wr->getOrientation()->set(c.orientation);
        render(wr, 3);
        paths.push_back(path);
    }
    // Every file as oiiotool lists it, in one run.
    const std::vector<ToolPixels> listed = oiioPixelsOf(paths, dir / "dump.txt");
    for (size_t i = 0; i < paths.size(); i++) {
        const Case& c = cases[i];
        const ToolPixels& d = listed[i];
        ASSERT_TRUE(d.ok) << c.orientation << " " << c.channels;
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        ASSERT_GE(d.channels, c.channels);
        int bad = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < c.channels; k++) {
                    // oiiotool lists the lines as the file stores them, the first line first.
                    if (std::lround(d.at(x, y, k) * 1023 / 65535) !=
                        long(sample(y, x, c.channels == 1 ? 1 : k)))
                        bad++;
                }
        EXPECT_EQ(bad, 0) << c.orientation << " " << c.channels;
    }
}

// The film header a Cineon file was read with is written back unchanged; a file name longer
// than 99 characters is cut in the header.
TEST_F(CineonWriting, FilmHeaderCarriedAndLongNamesCut) {
    CineonLayout s;
    s.width = 4;
    s.height = 3;
    const std::string src = dir / "src.cin";
    const std::string original = cineonFile(s);
    {
        std::ofstream out(src, std::ios::binary);
        out << original;
    }
    ZuxCineonReader* r = make<ZuxCineonReader>();
    r->getImageName()->set(src.c_str());
    const std::string path = dir / (std::string(120, 'n') + ".cin");
    ZuxCineonWriter* w = make<ZuxCineonWriter>();
    w->getImageName()->set(path.c_str());
    w->getIn()->connect(r->getOut());
    w->getSettings()->render()->set(1);
    MessageCapture messages;
    render(w, 2);
    EXPECT_EQ(messages.text(), "");
    const std::string b = readFile(path);
    ASSERT_EQ(b.size(), original.size());
    EXPECT_TRUE(b.compare(1024, 1024, original, 1024, 1024) == 0) << "film header";
    EXPECT_TRUE(b.compare(2048, std::string::npos, original, 2048, std::string::npos) == 0)
        << "the samples read are the samples written";
    EXPECT_EQ(std::string(b.c_str() + 32), path.substr(0, 99));
    EXPECT_EQ(std::string(b.c_str() + 720), path.substr(0, 99));
}

// One write per identity; changing a control is a new identity, so the file is written
// again as asked; an interrupted frame leaves the previous file and no temporary, and the
// next pass writes the whole file.
// A file's bytes with the header's creation and origination dates and times blanked: two
// writes of the same frame differ there when a second passes between them.
static std::string timeless(std::string file) {
    const size_t stamps[] = {offsetof(ZuxCineonHeader, creationDate),
                             offsetof(ZuxCineonHeader, originDate)};
    const size_t n = sizeof(ZuxCineonHeader::creationDate) + sizeof(ZuxCineonHeader::creationTime);
    static_assert(sizeof(ZuxCineonHeader::originDate) + sizeof(ZuxCineonHeader::originTime) ==
                  sizeof(ZuxCineonHeader::creationDate) + sizeof(ZuxCineonHeader::creationTime));
    for (size_t at : stamps)
        if (file.size() >= at + n) file.replace(at, n, n, '\0');
    return file;
}

TEST_F(CineonWriting, OneWritePerIdentityAndInterruptedFrames) {
    const std::string path = dir / "once.cin";
    TestGen* gen = source(6, 9, 2, 15, true);
    ZuxCineonWriter* w = writer(gen, path);
    w->getPixelFormat()->set("rgba");
    render(w, 4);
    const std::string first = readFile(path);
    ASSERT_EQ(first.size(), 2048u + 4 * 72u);
    std::remove(path.c_str());
    render(w, 4);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the same identity is not written again";
    EXPECT_EQ(w->checkInterrupt(), 0) << "a frame already written does not stop the render";
    w->getFlavor()->set("Matador / Illusion");
    render(w, 4);
    EXPECT_EQ(readFile(path).size(), 2048u + 5 * 54u);
    w->getFlavor()->set("Standard");
    render(w, 4);
    EXPECT_EQ(timeless(readFile(path)), timeless(first));

    {
        std::ofstream out(path);
        out << "previous";
    }
    w->getImageName()->set("");
    w->getImageName()->set(path.c_str());
    gen->failFrom = 1;
    MessageCapture messages;
    render(w, 4);
    ZuiNode::clearInterrupt();
    EXPECT_EQ(readFile(path), "previous");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".zu", 0), std::string::npos)
            << "temporary left: " << e.path();
    gen->failFrom = -1;
    render(w, 4);
    EXPECT_EQ(timeless(readFile(path)), timeless(first))
        << "the pass after an interrupted one writes afresh";

    // A pass that stops short without a failure (the first strip only), then a whole one.
    w->getImageName()->set((dir / "short.cin").c_str());
    w->bgnExec();
    {
        Puller p(w->getOut());
        p.begin(ZuiIRect(0, 0, 6, 9));
        p.pull(0, 8);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "short.cin"));
    render(w, 4);
    const std::string again = readFile(dir / "short.cin");
    ASSERT_EQ(again.size(), first.size());
    EXPECT_TRUE(again.compare(2048, std::string::npos, first, 2048, std::string::npos) == 0);
}

// A file that cannot be made: "error: <file>: <reason>", counted, the file name in error and
// nothing written.
TEST_F(CineonWriting, FilesThatCannotBeMadeAreErrors) {
    for (const char* orientation : {"Top-Down", "Bottom-Up"}) {
        const std::string bad = dir / "missing/dir/x.cin";
        ZuxCineonWriter* w = writer(source(4, 4, 1, 15, true), bad);
        w->getOrientation()->set(orientation);
        MessageCapture messages;
        const int errors = ZuiSys::errorCount();
        render(w, 2);
        EXPECT_EQ(messages.text(), "error: " + bad + ": No such file or directory\n");
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
        EXPECT_TRUE(w->getImageName()->hasError());
        EXPECT_FALSE(std::filesystem::exists(bad));
    }
}

// A device that takes no data: every write is checked, the header's first.
TEST_F(CineonWriting, AFullDeviceIsAnError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* orientation : {"Top-Down", "Bottom-Up"}) {
        ZuxCineonWriter* w = writer(source(4, 4, 1, 15, true), "/dev/full");
        w->getOrientation()->set(orientation);
        MessageCapture messages;
        const int errors = ZuiSys::errorCount();
        render(w, 2);
        EXPECT_EQ(messages.text(), "error: /dev/full: No space left on device\n") << orientation;
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
        ZuiNode::clearInterrupt();
    }
}

// The controls: the orientation's default from the setting, its texts in any case, the
// flavor, and the pixel format made public.
TEST_F(CineonWriting, Controls) {
    ZuxCineonWriter* w = make<ZuxCineonWriter>();
    EXPECT_EQ(w->className(), ZuiName("ZuxCineonWriter"));
    EXPECT_STREQ(w->getOrientation()->asString().text(), "Top-Down");
    EXPECT_STREQ(w->getFlavor()->asString().text(), "Standard");
    EXPECT_STREQ(w->getPixelFormat()->asString().text(), "rgb");
    EXPECT_EQ(w->getInternalPixelFormat(), 14);
    EXPECT_FALSE(w->getPixelFormat()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(w->getForceTopDown()->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(w->getForceTopDown()->asInt(), 1);
    for (const char* o : {"Bottom-Up", "BOTTOM-UP", "bottom-up"}) {
        w->getOrientation()->set(o);
        EXPECT_EQ(w->getForceTopDown()->asInt(), 0) << o;
    }
    w->getOrientation()->set("top-down");
    EXPECT_EQ(w->getForceTopDown()->asInt(), 1);
    ZuiGlobals::ref(ZuiName("script.cineonTopDown"), ZuiPlug::IntType, 0)->set(0);
    EXPECT_STREQ(make<ZuxCineonWriter>()->getOrientation()->asString().text(), "Bottom-Up");
    ZuiGlobals::ref(ZuiName("script.cineonTopDown"), ZuiPlug::IntType, 0)->set(1);
    ZuxImageTranslator* t = ZuxImageTranslator::findWriter(ZuiName("x.cin"), 1);
    ASSERT_NE(t, nullptr);
    ZuxImageWriter* made = t->createWriter();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->className(), ZuiName("ZuxCineonWriter"));
    delete made;
}

// FileOut writes a ".cin" name through the Cineon writer, whose controls it fills from its
// setting texts in order and saves with itself.
TEST_F(CineonWriting, FileOutWritesThroughTheWriter) {
    GenParams g;
    g.width = 4;
    g.height = 3;
    g.active = 15;
    g.dod = ZuiIRect(0, 0, 4, 3);
    TestGen* gen = makeGen(g);
    gen->setName("Gen");
    const std::string name = dir / "out.#.cin";
    addBytesFunction(compiler);
    ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    ZuiIPlug* out = FileOut(7, gen->getOut(), name.c_str(), "Auto", "rgba", "bottom-up",
                            "Matador / Illusion");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(1);
    out->getCacheId();
    ASSERT_NE(dynamic_cast<ZuxCineonWriter*>(f->getWriter()), nullptr);
    ASSERT_EQ(f->getControls().getCount(), 3u);
    const char* names[] = {"pixelFormat", "orientation", "flavor"};
    for (int i = 0; i < 3; i++) EXPECT_STREQ(f->getControls()[size_t(i)]->getName().text(), names[i]);
    MessageCapture messages;
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 4, 3), 15, 1);
    ASSERT_TRUE(p.pullAll(2));
    f->endExec();
    EXPECT_EQ(messages.text(), "");
    const std::string b = readFile(dir / "out.0001.cin");
    ASSERT_EQ(b.size(), 2048u + 5 * 12u);
    EXPECT_EQ(int(b[192]), 1);
    EXPECT_EQ(int(b[193]), 4);
    EXPECT_EQ(int(b[681]), 0);

    const std::string saved = dir / "saved.txt";
    ZuiFile file;
    ASSERT_EQ(file.open(saved.c_str(), "w"), 0);
    ASSERT_EQ(top->save(file, nullptr, 0), 0);
    ASSERT_EQ(file.close(), 0);
    const std::string s = readFile(saved);
    EXPECT_NE(s.find("FileOut(Gen, \"" + name + "\", \"Auto\","), std::string::npos) << s;
    for (const char* text : {"\"rgba\",", "\"bottom-up\",", "\"Matador / Illusion\");"})
        EXPECT_NE(s.find(text), std::string::npos) << text << " in\n" << s;
    f->cleanup();
}

} // namespace
