// The Cineon translator and reader node: one table of tiny files built in the test over
// channel counts, header packings, flavors and orientations, read whole, by column subsets
// and past the image's edges; files stored as columns; the refusals and hostile files; the
// film header attachment, the identity and the menu texts; and the independent fixture,
// compared with what another program's tool prints.
#include "TestDir.h"
#include "ZuiOrient.h"
#include "ZuiScript.h"
#include "ZuxCineonReader.h"
#include "ZuxCineonTranslator.h"
#include "capture.h"
#include "cineon_files.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace cinfiles;

namespace {

const std::string cineonFixtures = std::string(ZU_TEST_SOURCE_DIR) + "/fixtures/";
const char* const warnPacking =
    "warning: file size doesn't match resolution and packing information.\n";

class CineonReader : public FxTest {
protected:
    ZuxCineonReader* reader(const std::string& path, const char* flavor = nullptr) {
        ZuxCineonReader* r = make<ZuxCineonReader>();
        r->getImageName()->set(path.c_str());
        if (flavor) r->getFlavor()->set(flavor);
        return r;
    }
    // The reader of a w x h RGB file of the given orientation, its header read, and then the
    // file cut after its first `lines` lines: a file changed while it is read.
    ZuxCineonReader* cutWhileOpen(const std::string& path, int w, int h, int orientation,
                                  int lines) {
        CineonLayout s;
        s.width = w;
        s.height = h;
        s.orientation = orientation;
        writeFile(path, cineonFile(s));
        ZuxCineonReader* r = reader(path);
        EXPECT_EQ(r->getOut()->getActive(), 14);
        std::filesystem::resize_file(path, 2048 + uint64_t(lines) * uint64_t(w) * 4);
        return r;
    }
    TestDir dir;
};

// The 16-bit value of channel c (alpha, blue, green, red) of image pixel (x, y) of a w x h
// file of the given channels stored with orientation o (0 to 3); background outside. The
// reader's own output gives a one-channel file in green alone; through the orientation node,
// as operators complete a grey image asked for colour, in red and blue too (`grey`).
uint16_t expected(int x, int y, int c, int w, int h, int channels, int o, bool grey = true) {
    if (x < 0 || x >= w || y < 0 || y >= h) return 0;
    const int line = (o & 1) ? y : h - 1 - y, col = (o & 2) ? w - 1 - x : x;
    if (channels == 1) return c == 2 || (grey && c != 0) ? widened(sample(line, col, 0)) : 0;
    const int k = 3 - c;  // file channel: red 0, green 1, blue 2, alpha 3
    return k < channels ? widened(sample(line, col, k)) : 0;
}

::testing::AssertionResult pixelsAre(ZuiIPlug* out, const ZuiIRect& region, int w, int h,
                                     int channels, int o, int stripHeight) {
    Puller p(out);
    p.begin(region, 15, 1, 3);
    if (!p.pullAll(stripHeight)) return ::testing::AssertionFailure() << "a strip failed";
    for (int y = region.y1; y < region.y2; y++)
        for (int x = region.x1; x < region.x2; x++)
            for (int c = 0; c < 4; c++)
                if (p.at<uint16_t>(x, y, c) != expected(x, y, c, w, h, channels, o))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": "
                           << p.at<uint16_t>(x, y, c) << " instead of "
                           << expected(x, y, c, w, h, channels, o);
    if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "row skips written";
    return ::testing::AssertionSuccess();
}

} // namespace

// Channels x header packing x flavor: the packing read is the flavor's, with the warning
// when the header says otherwise; every orientation, whole, by columns and past the edges.
TEST_F(CineonReader, ChannelsPackingsFlavorsAndOrientations) {
    const struct {
        int channels, headerPacking;
        const char* flavor;
        int readPacking;
    } cases[] = {
        {1, 5, "Standard", 5}, {1, 3, "Matador / Illusion", 3}, {1, 3, "Standard", 5},
        {1, 5, "Matador / Illusion", 3}, {3, 5, "Standard", 5}, {3, 5, "Matador / Illusion", 5},
        {4, 5, "Standard", 5}, {4, 0, "Matador / Illusion", 0}, {4, 5, "Matador / Illusion", 0},
        {4, 0, "Standard", 5}, {1, 5, "Unknown flavor", 5},
    };
    const int w = 5, h = 3;
    for (const auto& c : cases)
        for (int o = 0; o < 4; o++) {
            CineonLayout s;
            s.width = w;
            s.height = h;
            s.channels = c.channels;
            s.packing = c.headerPacking;
            s.orientation = o;
            const std::string path = dir / "f.cin";
            writeFile(path, cineonHeader(s) + packCineon(w, h, c.channels, c.readPacking));
            MessageCapture m;
            ZuxCineonReader* r = reader(path, c.flavor);
            const std::string what = std::to_string(c.channels) + " channels, packing " +
                                     std::to_string(c.headerPacking) + ", " + c.flavor +
                                     ", orientation " + std::to_string(o);
            ZuiIPlug* out = r->getOut();
            EXPECT_EQ(out->getWidth(), w) << what;
            EXPECT_EQ(out->getHeight(), h) << what;
            EXPECT_EQ(out->getBytes(), 2) << what;
            EXPECT_EQ(out->getActive(), c.channels == 1 ? 4 : c.channels == 3 ? 14 : 15) << what;
            EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, w, h)) << what;
            EXPECT_EQ(r->getOrient()->getNTurn()->asInt(), 0) << what;
            EXPECT_EQ(m.text(), c.readPacking == c.headerPacking ? "" : warnPacking) << what;
            for (const ZuiIRect& region :
                 {ZuiIRect(0, 0, w, h), ZuiIRect(1, 0, 3, h), ZuiIRect(3, 1, 4, 2),
                  ZuiIRect(-2, -1, w + 3, h + 2), ZuiIRect(w + 1, 0, w + 3, h)})
                for (int strip : {1, 2})
                    EXPECT_TRUE(pixelsAre(out, region, w, h, c.channels, o, strip))
                        << what << ", region " << region.x1 << "," << region.y1 << ","
                        << region.x2 << "," << region.y2 << ", strips of " << strip;
            delete r;
        }
}

// Codes 4 to 7 (lines stored as columns) are read as stored with bit 0 inverted, and the
// inner Orient node turns them three quarter turns (a turn and both mirrors): output pixel
// (X, Y) of the 3 x 4 image is the pixel read at (3 - Y, X).
TEST_F(CineonReader, ColumnWiseFilesAreReadAsStoredAndTurned) {
    for (int code = 4; code < 8; code++) {
        CineonLayout s;
        s.width = 4;
        s.height = 3;
        s.orientation = code;
        writeFile(dir / "c.cin", cineonFile(s));
        ZuxCineonReader* r = reader(dir / "c.cin");
        ZuiIPlug* raw = r->getRawOut();
        EXPECT_EQ(raw->getWidth(), 4);
        EXPECT_EQ(raw->getHeight(), 3);
        EXPECT_EQ(r->getHeader().orientation, code ^ 1) << code;
        EXPECT_EQ(r->getOrient()->getNTurn()->asInt(), -1) << code;
        EXPECT_EQ(r->getOrient()->getIn()->getCacheId(), raw->getCacheId());
        EXPECT_TRUE(pixelsAre(raw, ZuiIRect(0, 0, 4, 3), 4, 3, 3, (code ^ 1) & 3, 2)) << code;
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), 3);
        EXPECT_EQ(out->getHeight(), 4);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 3, 4), 15);
        ASSERT_TRUE(p.pullAll(3));
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++)
                for (int c = 0; c < 4; c++)
                    EXPECT_EQ(p.at<uint16_t>(x, y, c), expected(3 - y, x, c, 4, 3, 3, (code ^ 1) & 3))
                        << code << ": (" << x << ", " << y << ") channel " << c;
        delete r;
    }
}

TEST_F(CineonReader, RefusedAndHostileFiles) {
    auto with = [](auto change) {
        CineonLayout s;
        change(s);
        return cineonFile(s);
    };
    auto headerOnly = [](auto change) {
        CineonLayout s;
        change(s);
        return cineonHeader(s);
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* messages;  // after "<file>: " of the error line
    } cases[] = {
        {"magic", with([](CineonLayout& s) { s.magic = 0xD75F2A80u; }),
         "invalid header - not a Cineon file"},
        {"two channels", with([](CineonLayout& s) { s.channels = 2; }),
         "invalid header - unsupported number of channels"},
        {"packing 3 with rgb", with([](CineonLayout& s) { s.packing = 3; }),
         "invalid header - unsupported packing"},
        {"interleave", with([](CineonLayout& s) { s.interleave = 2; }),
         "invalid header - unsupported interleave"},
        {"12 bits", with([](CineonLayout& s) { s.bits[2] = 12; }),
         "invalid header - unsupported bit depth"},
        {"header cut", cineonFile(CineonLayout()).substr(0, 1000), "invalid header - file too short"},
        {"data cut", cineonFile(CineonLayout()).substr(0, 2048 + 28),
         "invalid header - file too short"},
        {"huge size", headerOnly([](CineonLayout& s) { s.width = 0x7FFFFFFF; s.height = 0x7FFFFFFF; }),
         "invalid header - file too short"},
        {"huge rgba size",
         headerOnly([](CineonLayout& s) { s.channels = 4; s.width = 0x7FFFFFFF; s.height = 0x7FFFFFFF; }),
         "invalid header - file too short"},
        {"zero height", with([](CineonLayout& s) { s.height = 0; }),
         "invalid header - invalid image size"},
        {"empty", "", "invalid header - file too short"},
    };
    int w, h, b;
    ZuiScript::getDefaultDimensions(w, h, b);
    for (const auto& c : cases) {
        const std::string path = dir / "bad.cin";
        writeFile(path, c.bytes);
        MessageCapture m;
        ZuxCineonReader* r = reader(path);
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getActive(), 0) << c.what;
        EXPECT_EQ(out->getWidth(), w) << c.what;
        EXPECT_EQ(out->getHeight(), h) << c.what;
        EXPECT_EQ(out->getBytes(), 2) << c.what;
        EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 0, 0)) << c.what;
        EXPECT_TRUE(r->getImageName()->hasError()) << c.what;
        // The flavor's packing always replaces another in the header, even in a file refused.
        const std::string text = m.text();
        EXPECT_NE(text.find("error: " + path + ": " + c.messages + "\n"), std::string::npos)
            << c.what << ": " << text;
        // A strip of a refused file is the background, zero, in the channels asked for.
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 2, 2), 15);
        EXPECT_TRUE(p.pullAll());
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(p.at<uint16_t>(1, 1, ch), 0) << c.what;
        delete r;
    }
    // A missing file: the system's text, once.
    MessageCapture m;
    ZuxCineonReader* r = reader(dir / "none.cin");
    EXPECT_EQ(r->getOut()->getActive(), 0);
    r->getOut()->getWidth();
    EXPECT_EQ(m.text(), "error: " + (dir / "none.cin") + ": No such file or directory\n");
    const ZuiName id = ZuiName::fromAtom(r->getOut()->getCacheId());
    EXPECT_EQ(std::string(id.text()),
              "ZuxCineonReader(\"" + (dir / "none.cin") + "\",Standard, /*0*/)");
}

TEST_F(CineonReader, AFileCutWhileReadingLeavesBackgroundAndReportsOnce) {
    // Bottom line first.
    ZuxCineonReader* r = cutWhileOpen(dir / "a.cin", 64, 64, 1, 32);
    MessageCapture m;
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 64, 64), 15);
    EXPECT_EQ(p.pull(0, 32), &p.req);
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(p.pull(32, 32), &p.req);
    EXPECT_EQ(p.pull(32, 32), &p.req);
    EXPECT_EQ(m.text(), "error: " + (dir / "a.cin") + ": unexpected end of file\n");
    EXPECT_TRUE(r->getImageName()->hasError());
    for (int y = 0; y < 64; y += 7)
        for (int c = 0; c < 4; c++)
            ASSERT_EQ(p.at<uint16_t>(9, y, c), y < 32 ? expected(9, y, c, 64, 64, 3, 1) : 0)
                << y << " " << c;
}

// A file stored top line first, cut inside the strip asked for: the lines before the cut
// give the image's top rows, and every row below them is background, reported once.
TEST_F(CineonReader, ATopFirstFileCutInsideAStripKeepsItsTopRows) {
    ZuxCineonReader* r = cutWhileOpen(dir / "cut.cin", 16, 64, 0, 40);
    MessageCapture m;
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 16, 64), 15);
    for (int again = 0; again < 2; again++) {
        EXPECT_EQ(p.pull(0, 64), &p.req);
        EXPECT_EQ(m.text(), "error: " + (dir / "cut.cin") + ": unexpected end of file\n");
        for (int y = 0; y < 64; y++)
            for (int x : {0, 7, 15})
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(p.at<uint16_t>(x, y, c),
                              again == 0 && y >= 64 - 40 ? expected(x, y, c, 16, 64, 3, 0) : 0)
                        << "pull " << again << ": (" << x << ", " << y << ") channel " << c;
    }
    EXPECT_TRUE(r->getImageName()->hasError());
    delete r;
}

TEST_F(CineonReader, FilmHeaderIdentityAndFlavorChange) {
    CineonLayout s;
    s.channels = 1;
    s.packing = 3;
    const std::string path = dir / "g.cin";
    const std::string bytes = cineonHeader(s) + packCineon(s.width, s.height, 1, 3);
    writeFile(path, bytes);
    MessageCapture m;
    ZuxCineonReader* r = reader(path);
    const ZuiName id1 = r->getOut()->getCacheId();
    EXPECT_EQ(m.text(), warnPacking);
    const long date = long(ZuiSys::fileDate(path.c_str()));
    EXPECT_EQ(std::string(ZuiName::fromAtom(id1).text()),
              "ZuxCineonReader(\"" + path + "\",Standard, /*" + std::to_string(date) + "*/)");
    ZuiBData* data = r->getOut()->getBData();
    ASSERT_NE(data, nullptr);
    size_t size = 0;
    const void* film = data->get(ZuiName("CineonFilmInfo"), &size);
    ASSERT_EQ(size, 1024u);
    EXPECT_EQ(0, std::memcmp(film, bytes.data() + 1024, 1024));
    // The flavor that matches the header: a new identity, the header read again, no warning.
    r->getFlavor()->set("Matador / Illusion");
    const ZuiName id2 = r->getOut()->getCacheId();
    EXPECT_NE(id1, id2);
    EXPECT_EQ(m.text(), warnPacking);
    EXPECT_TRUE(pixelsAre(r->getOut(), ZuiIRect(0, 0, s.width, s.height), s.width, s.height, 1, 0, 1));
}

TEST_F(CineonReader, TranslatorMenusAndSettings) {
    ZuxImageTranslator* t = ZuxImageTranslator::findReader(ZuiName("Cineon"), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getName(), ZuiName("Cineon"));
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName("a.CIN"), 1), t);
    EXPECT_EQ(std::string(xfxGetCineonTypes()), "Standard|Matador / Illusion");
    EXPECT_EQ(std::string(xfxGetCineonTypes()).size(), 27u);
    EXPECT_EQ(std::string(xfxGetCineonOrientations()), "Bottom-Up|Top-Down");
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("script.cineonTopDown"), ZuiPlug::IntType, 0)->asInt(), 1);
    EXPECT_EQ(ZuxCineonTranslator::getPacking(ZuiName("Matador / Illusion"), 1), 3);
    EXPECT_EQ(ZuxCineonTranslator::getPacking(ZuiName("Standard"), 4), 5);
    // By header: at least 2048 bytes beginning with the magic number.
    writeFile(dir / "frame.img", cineonFile(CineonLayout()));
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName((dir / "frame.img").c_str()), 1), t);
    writeFile(dir / "small.img", cineonFile(CineonLayout()).substr(0, 2047));
    EXPECT_NE(ZuxImageTranslator::findReader(ZuiName((dir / "small.img").c_str()), 1), t);
    ZuxImageReader* r = t->createReader();
    EXPECT_EQ(r->className(), ZuiName("ZuxCineonReader"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuxCineonReader")), ZuiName("ZuxImageReader"));
    delete r;
}

// The fixture written by another program, 10 bits, three channels; its pixels are what that
// program's tool prints (scaled to 16 bits). Its 16-bit file is refused.
TEST_F(CineonReader, IndependentFileMatchesTheOtherTool) {
    const std::string path = cineonFixtures + "cineon-10-rgb.cin";
    FILE* f = popen(("oiiotool --dumpdata " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char line[512];
    while (fgets(line, sizeof line, f)) text += line;
    ASSERT_EQ(pclose(f), 0) << text;
    const int w = 64, h = 48;
    ZuxCineonReader* r = reader(path);
    MessageCapture m;
    ASSERT_EQ(r->getOut()->getActive(), 14);
    ASSERT_EQ(r->getOut()->getWidth(), w);
    ASSERT_EQ(r->getOut()->getHeight(), h);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, w, h), 14);
    ASSERT_TRUE(p.pullAll());
    std::istringstream in(text);
    std::string l;
    int count = 0;
    while (std::getline(in, l)) {
        int x, y;
        unsigned v[3];
        if (std::sscanf(l.c_str(), " Pixel (%d, %d): %u %u %u", &x, &y, &v[0], &v[1], &v[2]) != 5)
            continue;
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(p.at<uint16_t>(x, h - 1 - y, 3 - c), widened((v[c] * 1023 + 32767) / 65535))
                << "(" << x << ", " << y << ") " << c;
        count++;
    }
    EXPECT_EQ(count, w * h);
    EXPECT_EQ(m.text(), "");

    const std::string deep = cineonFixtures + "cineon-16-rgb.cin";
    ZuxCineonReader* d = reader(deep);
    MessageCapture md;
    EXPECT_EQ(d->getOut()->getActive(), 0);
    EXPECT_EQ(md.text(), "error: " + deep + ": invalid header - unsupported bit depth\n");
}
