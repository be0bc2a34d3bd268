// The Targa writer: packets as the format's readers expect them (a table of rows), the header
// of every channel choice, the scan-line table, extension area (attributes type 3: straight
// colour) and footer; every channel set of 8-bit, 16-bit and float images reads back with its
// channels and pixels, by random access (32-bit files hold the image's colour divided by its
// alpha, which the reader multiplies again); other tools read the files alike; images too large, failed and interrupted frames leave an
// existing file as it was.
#include "TestDir.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuxTgaReader.h"
#include "ZuxTgaWriter.h"
#include "capture.h"
#include "fileout_kit.h"
#include "tga_kit.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace tga;

namespace {

class TgaWriterTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
        addBytesFunction(compiler);
    }
    TestGen* gen(const GenParams& g) {
        TestGen* t = make<TestGen>();
        t->configure(g);
        return t;
    }
    ZuxTgaWriter* writer(TestGen* in, const std::string& path, const char* format = "as-is") {
        ZuxTgaWriter* w = make<ZuxTgaWriter>();
        w->getImageName()->set(path.c_str());
        w->getPixelFormat()->set(format);
        w->getIn()->connect(in->getOut());
        w->getSettings()->render()->set(1);
        return w;
    }
    // A pass as the render loop ends it: the writer gets every row, in strips.
    void render(ZuxTgaWriter* w) {
        renderPass(w);
    }
    Puller* readBack(const std::string& path, ZuxTgaReader** out = nullptr) {
        ZuxTgaReader* r = make<ZuxTgaReader>();
        r->getImageName()->set(path.c_str());
        ZuiIPlug* o = r->getOut();
        Puller* p = make<Puller>(o);
        p->begin(ZuiIRect(0, 0, o->getWidth(), o->getHeight()));
        EXPECT_TRUE(p->pullAll(5));
        if (out) *out = r;
        return p;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TestDir dir;
};

// Pixels named by letters, alpha blue green red bytes of the letter (and a variant differing
// in alpha only).
Bytes pixels(const std::string& letters) {
    Bytes b;
    for (char c : letters) {
        const uint8_t v = uint8_t(c >= 'a' ? c - 'a' + 'A' : c);
        append(b, {uint8_t(c >= 'a' ? 1 : 2), v, uint8_t(v + 1), uint8_t(v + 2)});
    }
    return b;
}

} // namespace

TEST(TgaWriterPackets, RowsEncodeAsTheFormatSays) {
    // Stored pixel of letter L: 32 bits L, L+1, L+2, alpha; 24 bits L, L+1, L+2; 8 bits L+1.
    auto px = [](char c, int bpp) {
        const uint8_t v = uint8_t(c >= 'a' ? c - 'a' + 'A' : c);
        Bytes b = {v, uint8_t(v + 1), uint8_t(v + 2), uint8_t(c >= 'a' ? 1 : 2)};
        if (bpp == 1) return Bytes{uint8_t(v + 1)};
        b.resize(size_t(bpp));
        return b;
    };
    struct Case {
        std::string row;
        std::vector<std::pair<int, std::string>> packets; // header byte, pixels
    } cases[] = {
        {"AAABCD", {{130, "A"}, {1, "BC"}, {0, "D"}}},
        {"ABA", {{0, "A"}, {1, "BA"}}},
        {"ABCDE", {{1, "AB"}, {1, "CD"}, {0, "E"}}},
        {std::string(130, 'A'), {{255, "A"}, {129, "A"}}},
        {std::string(129, 'A'), {{255, "A"}, {0, "A"}}},
        {"A", {{0, "A"}}},
        {"AB", {{1, "AB"}}},
        {"ABB", {{1, "AB"}, {0, "B"}}},
        {"ABBB", {{1, "AB"}, {129, "B"}}},
        // Equal in colour, different in alpha: never one run, whatever the file stores.
        {"Aa", {{1, "Aa"}}},
        {"AaA", {{0, "A"}, {1, "aA"}}},
    };
    for (const Case& c : cases)
        for (int bpp : {4, 3, 1}) {
            Bytes want;
            for (const auto& p : c.packets) {
                want.push_back(uint8_t(p.first));
                for (char l : p.second) append(want, px(l, bpp));
            }
            const Bytes in = pixels(c.row);
            Bytes out(c.row.size() * 5 + 1, 0xEE);
            const size_t n = ZuxTgaWriter::encodeRow(in.data(), int(c.row.size()), bpp, out.data());
            EXPECT_LE(n, c.row.size() * 5);
            out.resize(n);
            EXPECT_EQ(out, want) << c.row.substr(0, 8) << " x" << c.row.size() << " bpp " << bpp;
        }
}

// Every channel set, from every depth: the header, the footer, and the pixels read back.
TEST_F(TgaWriterTest, ChannelSetsReadBackAsWritten) {
    struct Case {
        int active;
        const char* format;
        int depth, type, descriptor, readActive;
    } cases[] = {
        {15, "as-is", 32, 10, 8, 15},  {14, "as-is", 24, 10, 0, 14}, {4, "as-is", 8, 11, 0, 4},
        {5, "as-is", 32, 10, 8, 15},   {1, "as-is", 32, 10, 8, 15},  {14, "rgba", 32, 10, 8, 15},
        {15, "rgb", 24, 10, 0, 14},    {15, "g", 8, 11, 0, 4},       {15, "As-Is", 32, 10, 8, 15},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            const std::string what = std::to_string(c.active) + " " + c.format + " bytes " +
                                     std::to_string(bytes);
            MessageCapture messages;
            GenParams g;
            // Wide enough for runs longer than a packet in the background around the domain.
            g.width = 300, g.height = 9, g.bytes = bytes, g.active = c.active;
            g.dod = ZuiIRect(140, 1, 160, 8);
            g.seed = c.active;
            const std::string path = dir / "w.tga";
            ZuxTgaWriter* w = writer(gen(g), path, c.format);
            render(w);
            EXPECT_EQ(messages.text(), "") << what;
            const Bytes file = load(path);
            ASSERT_GT(file.size(), size_t(18 + 495 + 26)) << what;
            EXPECT_EQ(file[0], 0);
            EXPECT_EQ(file[1], 0);
            EXPECT_EQ(file[2], c.type) << what;
            EXPECT_EQ(Bytes(file.begin() + 3, file.begin() + 12), Bytes(9, 0));
            EXPECT_EQ(file[12] | file[13] << 8, 300);
            EXPECT_EQ(file[14] | file[15] << 8, 9);
            EXPECT_EQ(file[16], c.depth) << what;
            EXPECT_EQ(file[17], c.descriptor) << what;
            // Footer, extension area, scan-line table.
            const size_t end = file.size();
            EXPECT_EQ(std::string(file.begin() + long(end) - 18, file.end()),
                      std::string("TRUEVISION-XFILE.", 18));
            EXPECT_EQ(u32(file, end - 22), 0u);
            const uint32_t ext = u32(file, end - 26);
            ASSERT_EQ(ext + 495 + 26, end) << what;
            EXPECT_EQ(file[ext] | file[ext + 1] << 8, 495);
            EXPECT_EQ(Bytes(file.begin() + ext + 2, file.begin() + ext + 490), Bytes(488, 0));
            EXPECT_EQ(file[ext + 494], 3); // straight colour
            const uint32_t table = u32(file, ext + 490);
            ASSERT_EQ(table + 9 * 4, ext) << what;
            EXPECT_EQ(u32(file, table), 18u);
            for (int r = 1; r < 9; r++) EXPECT_GT(u32(file, table + 4 * r), u32(file, table + 4 * (r - 1)));

            ZuxTgaReader* r = nullptr;
            Puller* p = readBack(path, &r);
            EXPECT_TRUE(r->canSeek()) << what;
            EXPECT_EQ(r->getOut()->getActive(), c.readActive) << what;
            auto value = [&](int x, int y, int ch) {
                return int(unitValue<uint8_t>(genValue(g, x, y, ch)));
            };
            int bad = 0;
            for (int y = 0; y < 9; y++)
                for (int x = 0; x < 300; x++) {
                    int want[4];
                    if (c.depth == 8) {
                        want[0] = 255, want[1] = 255, want[2] = value(x, y, 2), want[3] = 255;
                    } else {
                        for (int ch = 0; ch < 4; ch++) want[ch] = value(x, y, ch);
                        // Grey images give their green to red and blue.
                        if ((c.active & 14) == 4) want[1] = want[3] = want[2];
                        if (c.depth == 24) want[0] = 255;
                        // 32-bit files hold straight colour, the image's divided by its alpha:
                        // multiplied again it is the image where colour does not exceed alpha,
                        // as in a premultiplied image, else the alpha.
                        if (c.depth == 32)
                            for (int ch = 1; ch < 4; ch++) want[ch] = std::min(want[ch], want[0]);
                    }
                    for (int ch = 0; ch < 4; ch++)
                        if (p->at<uint8_t>(x, y, ch) != want[ch] && bad++ < 3)
                            ADD_FAILURE() << what << " (" << x << ", " << y << ") channel " << ch
                                          << ": " << int(p->at<uint8_t>(x, y, ch)) << " instead of "
                                          << want[ch];
                }
        }
}

// The files read alike in oiiotool, which multiplies the straight colour of the 32-bit file
// by its alpha as the reader does: within one code of the image where its colour does not
// exceed its alpha (a premultiplied image), else of the alpha.
TEST_F(TgaWriterTest, OtherToolsReadTheFiles) {
    const int actives[] = {15, 14, 4};
    std::vector<GenParams> params;
    std::vector<std::string> paths;
    for (int active : actives) {
        GenParams g;
        g.width = 70, g.height = 5, g.active = active;
        g.dod = ZuiIRect(3, 0, 40, 5);
        params.push_back(g);
        paths.push_back(dir / ("o" + std::to_string(active) + ".tga"));
        render(writer(gen(g), paths.back()));
    }
    const std::vector<ToolPixels> shown = oiioPixelsOf(paths, dir / "dump.txt");
    for (size_t i = 0; i < paths.size(); i++) {
        const GenParams& g = params[i];
        const ToolPixels& t = shown[i];
        SCOPED_TRACE(paths[i]);
        ASSERT_TRUE(t.ok);
        const int nch = g.active == 15 ? 4 : g.active == 14 ? 3 : 1;
        ASSERT_EQ(t.channels, nch);
        int bad = 0;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 70; x++) {
                auto v = [&](int ch) { return int(unitValue<uint8_t>(genValue(g, x, y, ch))); };
                // oiiotool's rows top first, channels R, G, B, A.
                for (int c = 0; c < nch; c++) {
                    const int ch = nch == 1 ? 2 : c == 3 ? 0 : 3 - c;
                    const int want = nch == 4 && ch != 0 ? std::min(v(ch), v(0)) : v(ch);
                    if (std::abs(t.at(x, 4 - y, c) - want) > 1 && bad++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << t.at(x, 4 - y, c)
                                      << " instead of " << want;
                }
            }
    }
}

// 65535 pixels across are written; 65536 are refused, and an existing file stays.
TEST_F(TgaWriterTest, ImagesTooLargeLeaveTheFile) {
    const std::string path = dir / "big.tga";
    {
        MessageCapture messages;
        GenParams g;
        g.width = 65535, g.height = 1, g.dod = ZuiIRect(0, 0, 65535, 1);
        render(writer(gen(g), path));
        EXPECT_EQ(messages.text(), "");
        const Bytes file = load(path);
        ASSERT_GT(file.size(), size_t(18));
        EXPECT_EQ(file[12] | file[13] << 8, 65535);
    }
    save(path, Bytes{'o', 'l', 'd'});
    MessageCapture messages;
    GenParams g;
    g.width = 65536, g.height = 1, g.dod = ZuiIRect(0, 0, 65536, 1);
    ZuxTgaWriter* w = writer(gen(g), path);
    render(w);
    EXPECT_EQ(messages.text(), "error: " + path + ": Image too large for targa encoding\n");
    EXPECT_EQ(load(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(files(), std::vector<std::string>{"big.tga"});
}

// A frame that stops before its last row, or whose file cannot be made, leaves what was there
// before and no other file; the next full pass writes the frame.
TEST_F(TgaWriterTest, FailedAndInterruptedFramesLeaveTheFile) {
    const std::string path = dir / "keep.tga";
    save(path, Bytes{'o', 'l', 'd'});
    GenParams g;
    g.width = 8, g.height = 20;
    g.dod = ZuiIRect(0, 0, 8, 20);
    ZuxTgaWriter* w = writer(gen(g), path);
    // The first strip, then the end of a pass that produced nothing.
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, 8, 20));
    p.pull(0, 4);
    w->endOutput(1);
    EXPECT_EQ(load(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(files(), std::vector<std::string>{"keep.tga"});

    {
        MessageCapture messages;
        const std::string nowhere = dir / "no-such-dir/x.tga";
        ZuxTgaWriter* bad = writer(gen(g), nowhere);
        render(bad);
        EXPECT_EQ(messages.text().rfind("error: " + nowhere + ": ", 0), 0u) << messages.text();
        EXPECT_TRUE(bad->getImageName()->hasError());
    }

    // The next pass of the same writer renders the whole frame.
    w->bgnExec();
    render(w);
    EXPECT_EQ(files(), std::vector<std::string>{"keep.tga"});
    ZuxTgaReader* r = nullptr;
    Puller* q = readBack(path, &r);
    EXPECT_EQ(r->getOut()->getWidth(), 8);
    EXPECT_EQ(q->at<uint8_t>(7, 19, 3), unitValue<uint8_t>(genValue(g, 7, 19, 3)));
}

// Through FileOut: a .tga name finds the writer, whose one control is the pixel format.
TEST_F(TgaWriterTest, FileOutWritesTargaWithItsPixelFormatControl) {
    MessageCapture messages;
    GenParams g;
    g.bytes = 2, g.active = 15;
    TestGen* in = gen(g);
    const std::string path = dir / "f.tga";
    ZuiIPlug* out = FileOut(4, in->getOut(), path.c_str(), "Auto", "rgb");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(1);
    out->getCacheId();
    ASSERT_NE(dynamic_cast<ZuxTgaWriter*>(f->getWriter()), nullptr);
    ASSERT_EQ(f->getControls().getCount(), 1u);
    EXPECT_STREQ(f->getControls()[0]->getName().text(), "pixelFormat");
    EXPECT_STREQ(f->getWriter()->getPixelFormat()->asString().text(), "rgb");
    EXPECT_STREQ(make<ZuxTgaWriter>()->getPixelFormat()->asString().text(), "as-is");
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 64, 48));
    EXPECT_TRUE(p.pullAll(16));
    f->endExec();
    const Bytes file = load(path);
    ASSERT_GT(file.size(), size_t(18));
    EXPECT_EQ(file[16], 24);
    Puller* back = readBack(path);
    EXPECT_EQ(back->at<uint8_t>(10, 20, 3), unitValue<uint8_t>(genValue(g, 10, 20, 3)));
    EXPECT_EQ(messages.text(), "");
    f->cleanup();
}
