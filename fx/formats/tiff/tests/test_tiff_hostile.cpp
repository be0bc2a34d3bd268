// Small TIFF files that claim more than they hold, laid out by hand: a header whose image the
// file could not hold even at its codec's best is refused before anything of its size is
// made, whatever strips share or claim; a strip whose data ends early (a codec that fails, or
// one that warns and fills the rest, as JPEG's does) ends there: the rows decoded before
// stay, the strip's rest is the background, with one read error naming the row.
#include "ZuiScript.h"
#include "capture.h"
#include "tiff_kit.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <fstream>

namespace {

// A little-endian TIFF laid out by hand: the header, the blobs of data the test places, then
// the values too long for their entries and one directory of the entries, sorted by tag.
class HandTiff {
public:
    HandTiff() : m_bytes("II*\0\0\0\0\0", 8) {}
    // Places data in the file; answers its offset.
    uint32_t blob(const std::string& data) {
        const uint32_t at = uint32_t(m_bytes.size());
        m_bytes += data;
        if (m_bytes.size() % 2) m_bytes += '\0';
        return at;
    }
    // An entry of SHORT (3) or LONG (4) values.
    void entry(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        m_entries.push_back({tag, type, std::move(values), {}});
    }
    // An entry of UNDEFINED bytes.
    void bytesEntry(uint16_t tag, const std::string& bytes) {
        m_entries.push_back({tag, 7, {}, bytes});
    }
    // The usual entries of a stripped image of 8-bit samples (photometric grey or RGB).
    void image(uint32_t w, uint32_t h, int samples, uint16_t compression, uint32_t rowsPerStrip,
               const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& counts) {
        entry(TIFFTAG_IMAGEWIDTH, 4, {w});
        entry(TIFFTAG_IMAGELENGTH, 4, {h});
        entry(TIFFTAG_BITSPERSAMPLE, 3, std::vector<uint32_t>(size_t(samples), 8));
        entry(TIFFTAG_COMPRESSION, 3, {compression});
        entry(TIFFTAG_PHOTOMETRIC, 3, {samples >= 3 ? 2u : 1u});
        entry(TIFFTAG_STRIPOFFSETS, 4, offsets);
        entry(TIFFTAG_SAMPLESPERPIXEL, 3, {uint32_t(samples)});
        entry(TIFFTAG_ROWSPERSTRIP, 4, {rowsPerStrip});
        entry(TIFFTAG_STRIPBYTECOUNTS, 4, counts);
    }
    std::string finish() {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::string out = m_bytes;
        std::vector<std::string> packed(m_entries.size());
        std::vector<uint32_t> at(m_entries.size(), 0);
        for (size_t i = 0; i < m_entries.size(); i++) {
            const Entry& e = m_entries[i];
            packed[i] = e.raw;
            for (uint32_t v : e.values) e.type == 3 ? put16(packed[i], v) : put32(packed[i], v);
            if (packed[i].size() > 4) {
                at[i] = uint32_t(out.size());
                out += packed[i];
                if (out.size() % 2) out += '\0';
            }
        }
        const uint32_t ifd = uint32_t(out.size());
        put16(out, uint32_t(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); i++) {
            const Entry& e = m_entries[i];
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, uint32_t(e.type == 7 ? e.raw.size() : e.values.size()));
            if (packed[i].size() > 4) {
                put32(out, at[i]);
            } else {
                out += packed[i];
                out.append(4 - packed[i].size(), '\0');
            }
        }
        put32(out, 0);
        for (int k = 0; k < 4; k++) out[size_t(4 + k)] = char((ifd >> (8 * k)) & 0xFF);
        return out;
    }

private:
    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;
        std::string raw;
    };
    static void put16(std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }
    std::string m_bytes;
    std::vector<Entry> m_entries;
};

std::string hostileSpill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A JPEG stream of a grey w x h image of one value, by libjpeg.
std::string flatJpeg(int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(w), 200);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string s(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    free(mem);
    return s;
}

// The coded data of the first strip of a file libtiff writes: an 8 x 8 grey image of the
// test's samples.
std::string firstStripOf(const std::string& path, uint16_t compression) {
    if (!writeTestTiff(path, 8, 8, 1, 8, 1, 8, compression, testSample, "wl")) return "";
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return "";
    std::string raw(size_t(TIFFRawStripSize(tif, 0)), '\0');
    const tmsize_t got = TIFFReadRawStrip(tif, 0, &raw[0], tmsize_t(raw.size()));
    TIFFClose(tif);
    return got > 0 ? raw.substr(0, size_t(got)) : "";
}

class TiffHostile : public TiffTest {};

// Files of a few hundred bytes claiming images that no data of their size decodes to: one
// strip far larger than its data, strips sharing one run of data, raw rows the file does not
// hold, a JPEG stream whose frame size was raised. Each is refused with the header, before
// any strip of its size is made; the image is the script's default.
TEST_F(TiffHostile, HeadersClaimingMoreThanTheFileHoldsAreRefused) {
    const std::string lzw = firstStripOf(dir / "lzw.tif", COMPRESSION_LZW);
    const std::string packbits = firstStripOf(dir / "packbits.tif", COMPRESSION_PACKBITS);
    const std::string deflate = firstStripOf(dir / "deflate.tif", COMPRESSION_ADOBE_DEFLATE);
    ASSERT_FALSE(lzw.empty());
    ASSERT_FALSE(packbits.empty());
    ASSERT_FALSE(deflate.empty());
    // A JPEG frame of 16 x 16 said to be 4096 x 4096: libjpeg decodes its first blocks and
    // fills the rest.
    std::string jpeg = flatJpeg(16, 16);
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (int k : {5, 7}) {
        jpeg[sof + size_t(k)] = char(0x10);
        jpeg[sof + size_t(k) + 1] = char(0);
    }
    struct Case {
        const char* name;
        uint32_t w, h;
        int samples;
        uint16_t compression;
        uint32_t rowsPerStrip;
        const std::string* data; // every strip's
        uint32_t count;          // every strip's byte count (0: the data's)
    } cases[] = {
        {"lzw-one-strip-of-a-gigabyte.tif", 16384, 16384, 4, COMPRESSION_LZW, 16384, &lzw, 0},
        {"lzw-strips-sharing-their-data.tif", 1024, 65536, 1, COMPRESSION_LZW, 4096, &lzw, 0},
        {"deflate-strip-count-past-the-end.tif", 8192, 8192, 1, COMPRESSION_ADOBE_DEFLATE, 8192,
         &deflate, 0xFFFFFFF0u},
        {"packbits-runs-too-long-for-the-file.tif", 1024, 1024, 1, COMPRESSION_PACKBITS, 1024,
         &packbits, 0},
        {"raw-rows-not-in-the-file.tif", 8192, 8192, 1, COMPRESSION_NONE, 8192, &lzw, 0},
        {"jpeg-frame-raised-to-4096-squared.tif", 4096, 16384, 1, COMPRESSION_JPEG, 4096, &jpeg, 0},
    };
    int dw = 0, dh = 0, db = 0;
    ZuiScript::getDefaultDimensions(dw, dh, db);
    for (const Case& c : cases) {
        HandTiff t;
        const uint32_t at = t.blob(*c.data);
        const uint32_t strips = (c.h + c.rowsPerStrip - 1) / c.rowsPerStrip;
        t.image(c.w, c.h, c.samples, c.compression, c.rowsPerStrip,
                std::vector<uint32_t>(strips, at),
                std::vector<uint32_t>(strips, c.count ? c.count : uint32_t(c.data->size())));
        if (c.samples == 4) t.entry(TIFFTAG_EXTRASAMPLES, 3, {EXTRASAMPLE_UNASSALPHA});
        const std::string path = hostileSpill(dir / c.name, t.finish());
        MessageCapture messages;
        ZuxTiffReader* r = reader(path);
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), dw) << c.name;
        EXPECT_EQ(out->getHeight(), dh) << c.name;
        EXPECT_EQ(out->getActive(), 0) << c.name;
        EXPECT_EQ(messages.text(), "error: " + path + ": invalid header - image larger than the file\n");
        EXPECT_TRUE(r->getImageName()->hasError()) << c.name;
    }
}

// Images of one value compressed as far as each codec goes, in one strip, still read: the
// bound on what a file may claim is the codec's own.
TEST_F(TiffHostile, FlatImagesAtTheirCodecsBestStillRead) {
    const int W = 1024, H = 1024;
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW,
                                 COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG}) {
        const std::string path = dir / "flat.tif";
        ASSERT_TRUE(writeTestTiff(path, W, H, 1, 8, 1, H, compression,
                                  [](int, int, int) { return 200 / 255.0; }));
        MessageCapture messages;
        ZuxTiffReader* r = reader(path);
        ZuiIPlug* out = r->getOut();
        EXPECT_EQ(out->getWidth(), W) << compression;
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, W, H), 15);
        EXPECT_TRUE(p->pullAll(256)) << compression;
        EXPECT_EQ(messages.text(), "") << compression;
        EXPECT_EQ(p->at<uint8_t>(W - 1, 0, 2), 200) << compression;
        EXPECT_EQ(p->at<uint8_t>(0, H - 1, 2), 200) << compression;
    }
}

// Samples that hardly compress.
double hostileNoise(int x, int y, int) {
    const uint32_t v = (uint32_t(x) * 7919u + uint32_t(y) * 104729u) * 2654435761u;
    return double(v >> 24) / 255.0;
}

// A grey file of 32 x 96 in three strips of 32 rows written by libtiff with `compression`
// (whole), laid out again by hand with the second strip's data cut to its first half; the
// path of the cut file.
std::string secondStripCut(const std::string& whole, const std::string& cut,
                           uint16_t compression) {
    if (!writeTestTiff(whole, 32, 96, 1, 8, 1, 32, compression, hostileNoise, "wl")) return "";
    TIFF* tif = TIFFOpen(whole.c_str(), "r");
    if (!tif) return "";
    HandTiff t;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t k = 0; k < 3; k++) {
        std::string raw(size_t(TIFFRawStripSize(tif, k)), '\0');
        raw.resize(size_t(std::max<tmsize_t>(0, TIFFReadRawStrip(tif, k, &raw[0], tmsize_t(raw.size())))));
        if (k == 1) raw.resize(raw.size() / 2);
        offsets.push_back(t.blob(raw));
        counts.push_back(uint32_t(raw.size()));
    }
    uint32_t tablesSize = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables))
        t.bytesEntry(TIFFTAG_JPEGTABLES, std::string(static_cast<char*>(tables), tablesSize));
    TIFFClose(tif);
    t.image(32, 96, 1, compression, 32, offsets, counts);
    return hostileSpill(cut, t.finish());
}

// The second of three strips cut in half: a codec that fails (LZW, deflate) or one that
// warns and fills the rest (JPEG) ends that strip's data there. Its rows decoded before stay,
// as libtiff decodes them from the whole file, and so do the other strips; the strip's rows
// from there on are the background; one error names the first row lost, with the codec's
// text. The same with one worker in small requests (the last strip served first) and with
// several decoding the strips at once.
TEST_F(TiffHostile, AStripCutShortEndsTheImageWhereItsDataEnds) {
    const int W = 32, H = 96;
    for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG}) {
        const std::string whole = dir / "whole.tif";
        const std::string path = secondStripCut(whole, dir / "cut.tif", compression);
        ASSERT_FALSE(path.empty()) << compression;
        const TiffSamples want = tiffSamples(whole);
        ASSERT_EQ(want.v.size(), size_t(W) * H) << compression;
        std::vector<unsigned char> first;
        for (int workers : {1, 4}) {
            const std::string what =
                "compression " + std::to_string(compression) + ", " + std::to_string(workers) + " workers";
            ZuiThread::setMaxThread(workers);
            MessageCapture messages;
            ZuxTiffReader* r = reader(path);
            ZuiIPlug* out = r->getOut();
            ASSERT_EQ(out->getHeight(), H) << what;
            Puller* p = make<Puller>(out);
            p->begin(ZuiIRect(0, 0, W, H), 15);
            p->pullAll(workers == 1 ? 7 : H);
            EXPECT_TRUE(r->getImageName()->hasError()) << what;
            const std::string text = messages.text();
            const std::string lead = "error: " + path + ": error reading line ";
            ASSERT_EQ(text.rfind(lead, 0), 0u) << what << ": " << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            const int end = std::atoi(text.c_str() + lead.size());
            EXPECT_GT(end, 32) << what << ": " << text;
            EXPECT_LT(end, 64) << what << ": " << text;
            int bad = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const int f = H - 1 - y;
                    const bool lost = f >= end && f < 64;
                    const int expected = lost ? 0 : int(std::lround(want.at(f, x, 0) * 255));
                    if (p->at<uint8_t>(x, y, 2) != expected && bad++ < 3)
                        ADD_FAILURE() << what << ": file row " << f << ", column " << x << ": "
                                      << int(p->at<uint8_t>(x, y, 2)) << " instead of " << expected;
                }
            EXPECT_TRUE(p->sparesUntouched()) << what;
            if (workers == 1) {
                first = p->color;
            } else {
                EXPECT_EQ(p->color, first) << what;
            }
        }
    }
}

} // namespace
