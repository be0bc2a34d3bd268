// The Targa translator and reader: found by extension and format name only; every stored
// form converts as the format's writers mean it (a table of depth, colour map, raw rows,
// raw packets and run packets); rows stored either way up and either way across, by random
// access through a scan-line table or sequentially; files of other tools read pixel for pixel
// as their source, 16-bit ones pixel for pixel as oiiotool reads them; cut, hostile and missing
// files give their messages, never a crash.
#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiScript.h"
#include "ZuxTgaReader.h"
#include "ZuxTgaTranslator.h"
#include "capture.h"
#include "tga_kit.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace tga;

namespace {

std::string tgaImage(const char* name) {
    return std::string(ZU_TEST_IMAGES) + "/" + name;
}

typedef std::array<int, 4> Pixel; // alpha, blue, green, red

class TgaReaderTest : public FxTest {
protected:
    ZuxTgaReader* reader(const std::string& path) {
        ZuxTgaReader* r = make<ZuxTgaReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    ZuxTgaReader* reader(const Bytes& file) {
        const std::string path = dir / ("f" + std::to_string(n++) + ".tga");
        save(path, file);
        return reader(path);
    }
    // Pulls the region in strips of `strip` rows.
    Puller* pull(ZuxTgaReader* r, const ZuiIRect& region, int strip = 0) {
        Puller* p = make<Puller>(r->getOut());
        p->begin(region, 15, 1);
        EXPECT_TRUE(p->pullAll(strip));
        return p;
    }
    Puller* pullAll(ZuxTgaReader* r, int strip = 0) {
        ZuiIPlug* o = r->getOut();
        return pull(r, ZuiIRect(0, 0, o->getWidth(), o->getHeight()), strip);
    }
    static Pixel at(const Puller* p, int x, int y) {
        Pixel v;
        for (int c = 0; c < 4; c++) v[size_t(c)] = p->at<uint8_t>(x, y, c);
        return v;
    }
    TestDir dir;
    int n = 0;
};

// The expected pixels of the fixtures: the source quantised to 8 bits, RGBA, top row first.
Pixel sourcePixel(const Bytes& src, int w, int h, int x, int y) {
    const size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
    return {src[i + 3], src[i + 2], src[i + 1], src[i]};
}

// RGB or RGBA samples as RGBA, opaque where there was no alpha.
Bytes rgba(const Bytes& samples, int channels) {
    Bytes out;
    for (size_t i = 0; i + size_t(channels) <= samples.size(); i += size_t(channels)) {
        out.insert(out.end(), samples.begin() + long(i), samples.begin() + long(i) + 3);
        out.push_back(channels == 4 ? samples[i + 3] : 255);
    }
    return out;
}

} // namespace

TEST_F(TgaReaderTest, FoundByExtensionAndFormatNameOnly) {
    ZuxTgaTranslator t;
    EXPECT_STREQ(t.getName().text(), "Targa Image");
    EXPECT_STREQ(t.getReadableFormats().text(), "Targa{tga}");
    EXPECT_STREQ(t.getWritableFormats().text(), "Targa{tga}");
    const std::string img = dir / "x.img";
    save(img, load(tgaImage("targa-8-rgba.tga")));
    ZuiFile f;
    ASSERT_EQ(f.open(img.c_str(), "r"), 0);
    EXPECT_EQ(t.checkHeader(f), 0);

    for (const char* name : {"x.tga", "x.TGA", "y/z.Tga"}) {
        ZuxImageTranslator* found = ZuxImageTranslator::findReader(ZuiName(name), 1);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->getName().text(), "Targa Image") << name;
    }
    for (const char* name : {"Targa", "tga", "TARGA"}) {
        ZuxImageTranslator* found = ZuxImageTranslator::findWriter(ZuiName(name), 0);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->getName().text(), "Targa Image") << name;
    }
    ZuxImageTranslator* other = ZuxImageTranslator::findReader(ZuiName(img.c_str()), 1);
    EXPECT_TRUE(!other || std::string(other->getName().text()) != "Targa Image");
    EXPECT_NE(ZuiName(ZuxImageTranslator::getAllReadableFormats()).text(), nullptr);
    EXPECT_NE(std::string(ZuxImageTranslator::getAllReadableFormats().text()).find("|Targa{tga}"),
              std::string::npos);
}

// One pixel of each stored form: its delivered channels and the image's channel mask.
TEST_F(TgaReaderTest, StoredFormsConvert) {
    enum Data { Raw, RawPacket, RunPacket };
    struct Case {
        const char* what;
        int depth, mapBits;
        Bytes map;
        Data data;
        Bytes pixel;
        int active;
        Pixel want;
    } cases[] = {
        {"32 raw", 32, 0, {}, Raw, {1, 2, 3, 255}, 15, {255, 1, 2, 3}},
        {"32 run", 32, 0, {}, RunPacket, {1, 2, 3, 255}, 15, {255, 1, 2, 3}},
        {"24 raw", 24, 0, {}, Raw, {1, 2, 3}, 14, {255, 1, 2, 3}},
        {"24 raw packet", 24, 0, {}, RawPacket, {1, 2, 3}, 14, {255, 1, 2, 3}},
        {"16 raw 0xFFFF", 16, 0, {}, Raw, {0xFF, 0xFF}, 14, {255, 255, 255, 255}},
        {"16 raw packet 0xFFFF", 16, 0, {}, RawPacket, {0xFF, 0xFF}, 14, {255, 255, 255, 255}},
        {"16 run 0xFFFF", 16, 0, {}, RunPacket, {0xFF, 0xFF}, 14, {255, 255, 255, 255}},
        {"15 raw 0x7FFF", 15, 0, {}, Raw, {0xFF, 0x7F}, 15, {0, 255, 255, 255}},
        {"15 run 0x7FFF", 15, 0, {}, RunPacket, {0xFF, 0x7F}, 15, {0, 255, 255, 255}},
        // red 1, green 2, blue 3 (of 31), the same stored raw or in a packet
        {"16 raw packet rgb", 16, 0, {}, RawPacket, {0x43, 0x04}, 14, {0, 24, 16, 8}},
        {"16 run rgb", 16, 0, {}, RunPacket, {0x43, 0x04}, 14, {0, 24, 16, 8}},
        {"16 raw rgb", 16, 0, {}, Raw, {0x43, 0x04}, 14, {0, 24, 16, 8}},
        {"8 grey raw", 8, 0, {}, Raw, {77}, 4, {77, 77, 77, 77}},
        {"8 grey raw packet", 8, 0, {}, RawPacket, {77}, 4, {255, 255, 77, 255}},
        {"8 grey run", 8, 0, {}, RunPacket, {77}, 4, {255, 255, 77, 255}},
        {"map 24", 8, 24, {9, 9, 9, 1, 2, 3}, Raw, {1}, 14, {255, 1, 2, 3}},
        {"map 24 in a run", 8, 24, {9, 9, 9, 1, 2, 3}, RunPacket, {1}, 14, {255, 1, 2, 3}},
        {"map 32", 8, 32, {1, 2, 3, 255}, Raw, {0}, 15, {255, 1, 2, 3}},
        {"map 16 0xFFFF", 8, 16, {0xFF, 0xFF}, Raw, {0}, 14, {255, 255, 255, 255}},
        {"map 15 0x7FFF", 8, 15, {0xFF, 0x7F}, Raw, {0}, 15, {0, 255, 255, 255}},
        {"index past the map", 8, 24, {1, 2, 3}, Raw, {5}, 14, {0, 0, 0, 0}},
        {"index past the map in a run", 8, 24, {1, 2, 3}, RunPacket, {200}, 14, {0, 0, 0, 0}},
        // Images the reader cannot convert: no channels, the background.
        {"map of 8-bit entries", 8, 8, {10, 20}, Raw, {1}, 0, {0, 0, 0, 0}},
        {"unknown depth", 12, 0, {}, Raw, {1, 2}, 0, {0, 0, 0, 0}},
        {"unknown depth run", 12, 0, {}, RunPacket, {1, 2}, 0, {0, 0, 0, 0}},
        {"map of unknown entries", 8, 7, {}, Raw, {1}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        Header h;
        h.depth = c.depth;
        h.mapType = c.mapBits ? 1 : 0;
        h.mapBits = c.mapBits;
        const int entry = c.mapBits == 32 ? 4 : c.mapBits == 24 ? 3 : c.mapBits >= 15 ? 2 : 1;
        h.mapLength = c.mapBits ? int(c.map.size()) / entry : 0;
        h.type = c.data == Raw ? 2 : 10;
        h.width = 2;
        h.idLength = 3;
        Bytes file = h.bytes();
        append(file, {'i', 'd', '!'});
        append(file, c.map);
        // Two pixels: the one under test twice.
        if (c.data == Raw) {
            append(file, c.pixel);
            append(file, c.pixel);
        } else if (c.data == RawPacket) {
            file.push_back(1);
            append(file, c.pixel);
            append(file, c.pixel);
        } else {
            file.push_back(128 + 1);
            append(file, c.pixel);
        }
        ZuxTgaReader* r = reader(file);
        EXPECT_EQ(r->getOut()->getActive(), c.active) << c.what;
        EXPECT_EQ(r->getOut()->getBytes(), 1);
        Puller* p = pullAll(r);
        for (int x = 0; x < 2; x++) EXPECT_EQ(at(p, x, 0), c.want) << c.what << " x " << x;
        EXPECT_EQ(messages.text(), "") << c.what;
    }
}

// What the file says of its alpha: a 32-bit pixel (blue 50, green 100, red 200, alpha 128) is
// straight colour, multiplied by its alpha in raw rows and in packets, without an extension
// area or with any attributes type but 4 (premultiplied) and 8 (this system's older files);
// 32-bit colour-map entries alike; a 15-bit word (whose attribute bit is delivered as alpha)
// only with an alpha bit in the descriptor.
TEST_F(TgaReaderTest, AlphaAsTheFileSaysIt) {
    const Bytes pixel = {50, 100, 200, 128};
    const Pixel straight = {128, 50, 100, 200}, multiplied = {128, 25, 50, 100};
    enum Footer { None = -1 };
    const struct {
        const char* what;
        int depth, mapBits, descriptor, attributes;
        bool rle;
        Pixel want;
    } cases[] = {
        {"no extension area", 32, 0, 8, None, false, multiplied},
        {"no extension area, packets", 32, 0, 8, None, true, multiplied},
        {"straight (3)", 32, 0, 8, 3, false, multiplied},
        {"no alpha data (0)", 32, 0, 8, 0, true, multiplied},
        {"premultiplied (4)", 32, 0, 8, 4, false, straight},
        {"premultiplied (4), packets", 32, 0, 8, 4, true, straight},
        {"this system's older files (8)", 32, 0, 8, 8, true, straight},
        {"map of 32-bit entries", 8, 32, 0, None, false, multiplied},
        {"map of 32-bit entries, premultiplied", 8, 32, 0, 4, false, straight},
        {"15 bits without alpha bits", 15, 0, 0, None, false, {0, 255, 255, 255}},
        {"15 bits with an alpha bit", 15, 0, 1, None, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.depth = c.depth;
        h.descriptor = c.descriptor;
        h.mapType = c.mapBits ? 1 : 0;
        h.mapBits = c.mapBits;
        h.mapLength = c.mapBits ? 1 : 0;
        h.type = c.rle ? 10 : 2;
        h.width = 2;
        Bytes file = h.bytes();
        if (c.mapBits) append(file, pixel);
        const Bytes stored = c.mapBits ? Bytes{0} : c.depth == 15 ? Bytes{0xFF, 0x7F} : pixel;
        if (c.rle) file.push_back(128 + 1);
        append(file, stored);
        if (!c.rle) append(file, stored);
        if (c.attributes != None) appendFooter(file, {18}, 0, std::string("TRUEVISION-XFILE.", 18), c.attributes);
        MessageCapture messages;
        ZuxTgaReader* r = reader(file);
        Puller* p = pullAll(r);
        for (int x = 0; x < 2; x++) EXPECT_EQ(at(p, x, 0), c.want) << "x " << x;
        EXPECT_EQ(messages.text(), "");
    }
}

// A 3x2 image, pixel values naming their image position, stored every way: raw or run-length,
// bottom up or top down, left to right or right to left, with or without a scan-line table.
TEST_F(TgaReaderTest, RowOrderColumnOrderAndAccess) {
    const int w = 3, hgt = 2;
    auto value = [](int x, int y) { return uint8_t(10 * y + x + 1); };
    for (int rle = 0; rle < 2; rle++)
        for (int descriptor : {0x00, 0x20, 0x10, 0x30})
            for (int table = 0; table < 1 + rle; table++) {
                const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
                Header h;
                h.depth = 8;
                h.type = rle ? 11 : 3;
                h.width = w, h.height = hgt, h.descriptor = descriptor;
                Bytes file = h.bytes();
                std::vector<uint32_t> offsets;
                for (int s = 0; s < hgt; s++) {
                    offsets.push_back(uint32_t(file.size()));
                    const int y = topDown ? hgt - 1 - s : s;
                    if (rle) file.push_back(w - 1);
                    for (int i = 0; i < w; i++) file.push_back(value(rightToLeft ? w - 1 - i : i, y));
                }
                if (table) appendFooter(file, offsets);
                const std::string what = "rle " + std::to_string(rle) + " descriptor " +
                                         std::to_string(descriptor) + " table " +
                                         std::to_string(table);
                MessageCapture messages;
                ZuxTgaReader* r = reader(file);
                EXPECT_EQ(r->getOut()->getWidth(), w);
                EXPECT_EQ(r->getOut()->getHeight(), hgt);
                EXPECT_EQ(r->canSeek(), rle == 0 || table == 1) << what;
                // Whole image in rows of one, then a column range alone.
                Puller* p = pullAll(r, 1);
                for (int y = 0; y < hgt; y++)
                    for (int x = 0; x < w; x++)
                        EXPECT_EQ(p->at<uint8_t>(x, y, 2), value(x, y)) << what << " " << x << "," << y;
                Puller* q = pull(r, ZuiIRect(1, 0, 3, 2), 2);
                for (int y = 0; y < hgt; y++)
                    for (int x = 1; x < w; x++)
                        EXPECT_EQ(q->at<uint8_t>(x, y, 2), value(x, y)) << what << " columns";
                EXPECT_EQ(messages.text(), "") << what;
            }
}

TEST_F(TgaReaderTest, FilesOfOtherToolsReadAsTheirSource) {
    struct Case {
        const char* file;
        const char* expected; // as other tools decode it
        int active;
        bool rle, topDown, seek;
    } cases[] = {
        {"targa-8-rgba.tga", "source-8-rgba.raw", 15, false, false, true},
        {"targa-8-rgb-rle.tga", "targa-8-rgb-rle.rgb", 14, true, true, false},
        {"targa-8-rgba-topdown-raw.tga", "source-8-rgba.raw", 15, false, true, true},
    };
    for (const Case& c : cases)
        for (int strip : {1, 7, 48}) {
            const Bytes src = rgba(load(tgaImage(c.expected)), c.active == 14 ? 3 : 4);
            ASSERT_EQ(src.size(), size_t(64 * 48 * 4));
            MessageCapture messages;
            ZuxTgaReader* r = reader(tgaImage(c.file));
            ZuiIPlug* o = r->getOut();
            ASSERT_EQ(o->getWidth(), 64);
            ASSERT_EQ(o->getHeight(), 48);
            EXPECT_EQ(o->getActive(), c.active) << c.file;
            Puller* p = pullAll(r, strip);
            EXPECT_EQ(bool(r->isRLE()), c.rle);
            EXPECT_EQ(bool(r->needFlip()), c.topDown);
            EXPECT_EQ(bool(r->canSeek()), c.seek);
            int bad = 0;
            for (int y = 0; y < 48; y++)
                for (int x = 0; x < 64; x++) {
                    Pixel want = sourcePixel(src, 64, 48, x, y);
                    // The 32-bit files hold straight colour: delivered times its alpha.
                    if (c.active == 15)
                        for (size_t k = 1; k < 4; k++) want[k] = int(std::floor(want[k] * want[0] / 255.0 + 0.5));
                    if (at(p, x, y) != want && bad++ < 3)
                        ADD_FAILURE() << c.file << " strips of " << strip << " (" << x << ", "
                                      << y << ")";
                }
            EXPECT_TRUE(p->sparesUntouched());
            EXPECT_EQ(messages.text(), "") << c.file;
        }
}

// 16-bit true colour made by hand, in raw rows and in raw and run packets: the five bits of a
// colour widen to full scale (31 gives 255) wherever they are stored, pixel for pixel as
// oiiotool reads them.
TEST_F(TgaReaderTest, SixteenBitFilesReadAsOiiotoolReadsThem) {
    const char* names[] = {"targa-16-rgb.tga", "targa-16-rgb-rle.tga"};
    const std::vector<ToolPixels> listed =
        oiioPixelsOf({tgaImage(names[0]), tgaImage(names[1])}, dir / "dump.txt");
    for (size_t i = 0; i < 2; i++) {
        const char* name = names[i];
        SCOPED_TRACE(name);
        const ToolPixels& t = listed[i];
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.channels, 3);
        MessageCapture messages;
        ZuxTgaReader* r = reader(tgaImage(name));
        ASSERT_EQ(r->getOut()->getWidth(), t.width);
        ASSERT_EQ(r->getOut()->getHeight(), t.height);
        EXPECT_EQ(r->getOut()->getActive(), 14);
        Puller* p = pullAll(r);
        // oiiotool lists the top row first, red first; ours are bottom up, red last.
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(at(p, x, t.height - 1 - y)[size_t(3 - c)], t.at(x, y, c)) << x << "," << y << " " << c;
        EXPECT_EQ(messages.text(), "");
    }
}

// Sequential files: the top-to-bottom row cache serves later strips and column ranges other
// than the first request's; rows stored bottom up continue from the last decoded row and
// start again for a row below it.
TEST_F(TgaReaderTest, SequentialRequestsInAnyOrder) {
    const Bytes src = rgba(load(tgaImage("targa-8-rgb-rle.rgb")), 3);
    auto check = [&](Puller* p, const char* what) {
        for (int y = p->roi.y1; y < p->roi.y2; y++)
            for (int x = p->roi.x1; x < p->roi.x2; x++) {
                if (at(p, x, y) != sourcePixel(src, 64, 48, x, y)) {
                    ADD_FAILURE() << what << " (" << x << ", " << y << ")";
                    return;
                }
            }
    };
    // The top-down run-length fixture, and the same turned bottom-up (descriptor 0, rows
    // reversed through a table-free copy made from the random-access path's rows).
    MessageCapture messages;
    ZuxTgaReader* top = reader(tgaImage("targa-8-rgb-rle.tga"));
    ASSERT_EQ(top->getOut()->getWidth(), 64);
    ASSERT_FALSE(top->canSeek());
    check(pull(top, ZuiIRect(10, 20, 30, 25)), "top-down, first request");
    check(pull(top, ZuiIRect(0, 40, 64, 48)), "top-down, rows above");
    check(pull(top, ZuiIRect(5, 0, 60, 10), 3), "top-down, rows below, other columns");
    check(pull(top, ZuiIRect(0, 0, 64, 48), 5), "top-down, whole");

    // Bottom-up: the fixture's rows in the other order, one raw packet of 64 per row.
    Header h;
    h.type = 10, h.width = 64, h.height = 48, h.depth = 24;
    Bytes file = h.bytes();
    for (int y = 0; y < 48; y++) {
        for (int x0 = 0; x0 < 64; x0 += 32) {
            file.push_back(31);
            for (int x = x0; x < x0 + 32; x++) {
                const Pixel v = sourcePixel(src, 64, 48, x, y);
                append(file, {uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])});
            }
        }
    }
    ZuxTgaReader* up = reader(file);
    ASSERT_EQ(up->getOut()->getWidth(), 64);
    ASSERT_FALSE(up->canSeek());
    check(pull(up, ZuiIRect(0, 30, 64, 40)), "bottom-up, middle");
    check(pull(up, ZuiIRect(3, 40, 50, 48)), "bottom-up, continuing");
    check(pull(up, ZuiIRect(0, 0, 64, 12), 4), "bottom-up, restarting");
    check(pull(up, ZuiIRect(33, 5, 64, 47), 6), "bottom-up, straddling packets");
    EXPECT_EQ(messages.text(), "");
}

// Packets that straddle the columns asked for or the end of a row; requests outside the
// image; footers that do or do not give random access.
TEST_F(TgaReaderTest, PacketsFootersAndRequestsOutside) {
    // Rows of 4 grey pixels: a run of 2 then a raw packet of 3 that runs one pixel past the
    // row end; the next row starts after the packet.
    Header h;
    h.type = 11, h.depth = 8, h.width = 4, h.height = 2;
    Bytes body;
    append(body, {129, 5, 2, 6, 7, 8});       // row 0: 5 5 6 7 (8 dropped)
    append(body, {3, 1, 2, 3, 4});            // row 1: 1 2 3 4
    struct Footer {
        const char* what;
        bool table;
        uint32_t tableOffset;
        std::string sig;
        bool seek;
    } footers[] = {
        {"none", false, 0, "", false},
        {"table", true, 0, std::string("TRUEVISION-XFILE.", 18), true},
        {"table offset 18", true, 18, std::string("TRUEVISION-XFILE.", 18), false},
        {"signature without its NUL", true, 0, "TRUEVISION-XFILE.x", false},
    };
    for (const Footer& f : footers) {
        Bytes file = h.bytes();
        append(file, body);
        if (f.table) appendFooter(file, {18, 24}, f.tableOffset, f.sig);
        MessageCapture messages;
        ZuxTgaReader* r = reader(file);
        EXPECT_EQ(r->getOut()->getWidth(), 4);
        EXPECT_EQ(bool(r->canSeek()), f.seek) << f.what;
        // Columns 1..3 only, then everything with a border of two outside the image.
        Puller* p = pull(r, ZuiIRect(1, 0, 3, 2));
        const int row0[4] = {5, 5, 6, 7}, row1[4] = {1, 2, 3, 4};
        for (int x = 1; x < 3; x++) {
            EXPECT_EQ(p->at<uint8_t>(x, 0, 2), row0[x]) << f.what;
            EXPECT_EQ(p->at<uint8_t>(x, 1, 2), row1[x]) << f.what;
        }
        Puller* q = pull(r, ZuiIRect(-2, -2, 6, 4));
        for (int y = -2; y < 4; y++)
            for (int x = -2; x < 6; x++) {
                const bool in = x >= 0 && x < 4 && y >= 0 && y < 2;
                const int want = !in ? 0 : y == 0 ? row0[x] : row1[x];
                EXPECT_EQ(q->at<uint8_t>(x, y, 2), want) << f.what << " " << x << "," << y;
                if (!in) {
                    EXPECT_EQ(q->at<uint8_t>(x, y, 0), 0);
                }
            }
        EXPECT_EQ(messages.text(), "") << f.what;
    }

    // An empty request leaves the memory untouched.
    Bytes file = h.bytes();
    append(file, body);
    ZuxTgaReader* r = reader(file);
    Puller* p = make<Puller>(r->getOut());
    p->begin(ZuiIRect(0, 0, 4, 2), 0, 1);
    p->pull(0, 2);
    EXPECT_TRUE(p->untouched(0, 0));
}

// Missing, cut and hostile files: each named after its fault.
TEST_F(TgaReaderTest, BrokenFilesReportAndNeverCrash) {
    int dw = 0, dh = 0, db = 0;
    ZuiScript::getDefaultDimensions(dw, dh, db);
    {
        MessageCapture messages;
        const std::string missing = dir / "missing.tga";
        ZuxTgaReader* r = reader(missing);
        EXPECT_EQ(r->getOut()->getWidth(), dw);
        EXPECT_EQ(r->getOut()->getHeight(), dh);
        EXPECT_EQ(r->getOut()->getActive(), 0);
        EXPECT_TRUE(r->getImageName()->hasError());
        EXPECT_EQ(messages.text(), "error: " + missing + ": No such file or directory\n");
    }
    {
        MessageCapture messages;
        const std::string cut = dir / "bad-header-cut.tga";
        save(cut, Bytes(10, 0));
        ZuxTgaReader* r = reader(cut);
        EXPECT_EQ(r->getOut()->getWidth(), dw);
        EXPECT_EQ(r->getOut()->getActive(), 0);
        EXPECT_TRUE(r->getImageName()->hasError());
        EXPECT_EQ(messages.text(), "error: " + cut + ": unexpected end of file\n");
        // A strip request delivers nothing.
        Puller* p = make<Puller>(r->getOut());
        p->begin(ZuiIRect(0, 0, 2, 2));
        p->pull(0, 2);
        EXPECT_TRUE(p->untouched(1, 1));
    }
    {
        // Headers claiming more than the file holds (raw rows cut short, a colour map cut
        // short, the largest image over a few bytes of packets) are refused at once: the
        // frame of other read errors, never the size claimed, and one message.
        struct Case {
            const char* name;
            Header h;
            Bytes data;
        } cases[3];
        cases[0].name = "bad-raw-rows-cut.tga";
        cases[0].h.width = 4, cases[0].h.height = 4, cases[0].h.depth = 24;
        cases[0].data = Bytes(4 * 3 * 2 + 5, 9);
        cases[1].name = "bad-map-cut.tga";
        cases[1].h.mapType = 1, cases[1].h.mapBits = 24, cases[1].h.mapLength = 300;
        cases[1].h.depth = 8;
        cases[1].data = {1, 2, 3};
        cases[2].name = "bad-huge-rle.tga";
        cases[2].h.type = 10, cases[2].h.width = 65535, cases[2].h.height = 65535;
        cases[2].h.depth = 32, cases[2].h.descriptor = 0x20;
        cases[2].data = {255, 1, 2, 3, 4};
        for (const Case& c : cases) {
            Bytes file = c.h.bytes();
            append(file, c.data);
            const std::string path = dir / c.name;
            save(path, file);
            MessageCapture messages;
            ZuxTgaReader* r = reader(path);
            EXPECT_EQ(r->getOut()->getWidth(), dw) << c.name;
            EXPECT_EQ(r->getOut()->getHeight(), dh) << c.name;
            EXPECT_EQ(r->getOut()->getActive(), 0) << c.name;
            EXPECT_TRUE(r->getImageName()->hasError());
            Puller* p = pull(r, ZuiIRect(0, 0, 4, 2));
            EXPECT_TRUE(p->untouched(1, 1)) << c.name;
            EXPECT_EQ(messages.text(),
                      "error: " + path + ": invalid header - image larger than the file\n");
        }
    }
    {
        // Run-length rows cut short, read sequentially or through a scan-line table pointing
        // past the end of the file, stored bottom up and top down, whole and in strips of one
        // row: one message for each row that cannot be read, the rows after the cut are the
        // background. A sequential read names the stored row where the file ends; a read
        // through the table names each image row it could not read, from the bottom up.
        const Pixel bg = {0, 0, 0, 0}, rgb = {255, 1, 2, 3}, grey7 = {255, 255, 7, 255},
                    grey8 = {255, 255, 8, 255};
        const uint32_t past = 4000000000u;
        struct Case {
            const char* name;
            int descriptor, width, depth;
            Bytes data;
            std::vector<uint32_t> table; // empty: no footer, read sequentially
            std::vector<Pixel> rows;     // every pixel of each image row, bottom up
            std::vector<int> scanlines;  // the rows the messages name, in order
        } cases[] = {
            {"bad-rle-cut.tga", 0x00, 4, 24, {131, 1, 2, 3, 131, 4, 5}, {}, {rgb, bg, bg}, {1}},
            {"bad-rle-cut-top-down.tga", 0x20, 4, 24, {131, 1, 2, 3, 131, 4, 5}, {},
             {bg, bg, rgb}, {1}},
            {"bad-table-past-end.tga", 0x00, 2, 8, {129, 7, 129, 8}, {18, past}, {grey7, bg}, {1}},
            {"bad-table-past-end-top-down.tga", 0x20, 2, 8, {129, 7, 129, 8},
             {18, past, 20, past}, {bg, grey8, bg, grey7}, {0, 2}},
        };
        for (const Case& c : cases) {
            Header h;
            h.type = 10, h.width = c.width, h.height = int(c.rows.size()), h.depth = c.depth;
            h.descriptor = c.descriptor;
            Bytes file = h.bytes();
            append(file, c.data);
            if (!c.table.empty()) appendFooter(file, c.table);
            const std::string path = dir / c.name;
            save(path, file);
            std::string said;
            for (int s : c.scanlines)
                said += "error: file " + path + ", RLE decompression failed at scanline " +
                        std::to_string(s) + "\n";
            for (int strip : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + " strips of " + std::to_string(strip));
                MessageCapture messages;
                ZuxTgaReader* r = reader(path);
                ASSERT_EQ(r->getOut()->getWidth(), c.width);
                EXPECT_EQ(bool(r->canSeek()), !c.table.empty());
                Puller* p = pullAll(r, strip);
                for (int y = 0; y < int(c.rows.size()); y++)
                    for (int x = 0; x < c.width; x++)
                        EXPECT_EQ(at(p, x, y), c.rows[size_t(y)]) << x << "," << y;
                EXPECT_EQ(messages.text(), said);
            }
        }
    }
}

// A rewritten file gets a new identity, which reads it again.
TEST_F(TgaReaderTest, IdentityNamesTheFileAndItsDate) {
    const std::string path = dir / "id.tga";
    save(path, load(tgaImage("targa-8-rgba.tga")));
    ZuxTgaReader* r = reader(path);
    const std::string id = r->getOut()->getCacheId().text();
    const std::string text = "ZuxTgaReader(\"" + path + "\" /*" +
                             std::to_string(int(ZuiSys::fileDate(path.c_str()))) + "*/)";
    EXPECT_STREQ(id.c_str(), ZuiName(text.c_str()).compress().text());
}
