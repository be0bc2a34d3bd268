// libtiff's messages reach the node whose handle they are about: each handle has its own
// handlers, never libtiff's process-wide ones, so two files read on two threads each get
// their own fault's text and nothing is printed raw. Through the reader, libtiff's error is
// part of the read error and its first warning is told once per file with the file's name.
#include "FLsystem.h"
#include "ILimage.h"
#include "capture.h"
#include "tiff_kit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

uint16_t le16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16;
}

class TiffMessages : public TiffTest {
protected:
    // A little-endian 8-bit RGB file of 32 x 32 pixels in strips of 8 rows.
    std::string good(const char* name, uint16_t compression) {
        const std::string path = dir / name;
        EXPECT_TRUE(writeTestTiff(path, 32, 32, 3, 8, 1, 8, compression, testSample, "wl"));
        return path;
    }
    // The same with its first strip's data (which libtiff writes right after the header)
    // overwritten by garbage that the codec cannot decode.
    std::string garbled(const char* name, uint16_t compression) {
        const std::string path = good(name, compression);
        std::string b = slurp(path);
        for (size_t i = 8; i < 40 && i < b.size(); i++) b[i] = char(0xFF - i);
        spill(path, b);
        return path;
    }
    // The same with the Orientation entry's tag changed into one libtiff does not know (275),
    // which keeps the directory sorted: a warning, the image reading as before.
    std::string unknownTag(const char* name) {
        const std::string path = good(name, COMPRESSION_NONE);
        std::string b = slurp(path);
        const uint32_t ifd = le32(b, 4);
        for (uint16_t i = 0, n = le16(b, ifd); i < n; i++) {
            const size_t e = ifd + 2 + size_t(i) * 12;
            if (le16(b, e) == TIFFTAG_ORIENTATION) b[e] = char(TIFFTAG_ORIENTATION + 1);
        }
        spill(path, b);
        return path;
    }
};

// Reads every row of `path` through the translator's handle `rounds` times; answers the
// error libtiff gave about it.
std::string readThroughHandle(const std::string& path, int rounds) {
    std::string error;
    for (int r = 0; r < rounds; r++) {
        ZuiFile file;
        if (file.open(path.c_str(), "r") != 0) return "cannot open";
        ZuxTiffMessages messages;
        TIFF* tif = ZuxTiffTranslator::open(path.c_str(), "rm", &file, &messages);
        if (!tif) return "refused";
        std::vector<unsigned char> row(size_t(TIFFScanlineSize64(tif)));
        for (uint32_t y = 0; y < 32; y++) TIFFReadScanline(tif, row.data(), y, 0);
        TIFFClose(tif);
        if (r > 0 && messages.error != error) return "changed: " + messages.error;
        error = messages.error;
    }
    return error;
}

// Two faulty files, two codecs, two threads at once: each handle gets its own codec's text,
// libtiff prints nothing.
TEST_F(TiffMessages, TwoThreadsEachGetTheirOwnMessage) {
    const std::string lzw = garbled("garbled-lzw.tif", COMPRESSION_LZW);
    const std::string zip = garbled("garbled-deflate.tif", COMPRESSION_ADOBE_DEFLATE);
    // Alone first, to know each file's own text.
    const std::string lzwAlone = readThroughHandle(lzw, 1);
    const std::string zipAlone = readThroughHandle(zip, 1);
    ASSERT_NE(lzwAlone, "");
    ASSERT_NE(zipAlone, "");
    ASSERT_NE(lzwAlone, zipAlone);

    testing::internal::CaptureStderr();
    std::string lzwGot, zipGot;
    std::thread a([&] { lzwGot = readThroughHandle(lzw, 200); });
    std::thread b([&] { zipGot = readThroughHandle(zip, 200); });
    a.join();
    b.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lzwGot, lzwAlone);
    EXPECT_EQ(zipGot, zipAlone);
}

// The converter of libzuxt reads TIFF files through the file layer with libtiff's standard
// handlers, in a thread of its own, while the translator reads on another: the translator's
// handles keep their own texts and print nothing; what the converter's library says reaches
// the standard error stream.
TEST_F(TiffMessages, TranslatorAndConverterReadAtOnce) {
    const std::string lzw = garbled("garbled-lzw.tif", COMPRESSION_LZW);
    const std::string zip = garbled("garbled-deflate.tif", COMPRESSION_ADOBE_DEFLATE);
    const std::string fine = good("fine.tif", COMPRESSION_LZW);
    const std::string lzwAlone = readThroughHandle(lzw, 1);
    ASSERT_NE(lzwAlone, "");
    FLsystem::set_install_location(zuTestBuildPath("image"));
    // Rows of the image read through the converter, or -1 when the open failed.
    auto convert = [](const std::string& path) {
        ILimage img;
        if (img.open(path.c_str(), "r") != 0) return -1;
        int w = 0, h = 0, n = 0;
        if (img.get(ILimage::K_SIZE, &w, &h) != 0) return -1;
        img.set(ILimage::K_PACKED, 1);
        std::vector<unsigned char> line(size_t(w) * 16);
        while (n < h && img.getline(line.data(), nullptr, nullptr) == 0) n++;
        return n;
    };
    testing::internal::CaptureStderr();
    std::string lzwGot;
    int fineRows = 0, zipRows = 0;
    std::thread a([&] { lzwGot = readThroughHandle(lzw, 100); });
    std::thread b([&] {
        for (int i = 0; i < 10; i++) {
            fineRows = convert(fine);
            zipRows = convert(zip);
        }
    });
    a.join();
    b.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lzwGot, lzwAlone);
    EXPECT_EQ(fineRows, 32);
    EXPECT_LT(zipRows, 32);
    EXPECT_NE(err, "");
    EXPECT_EQ(err.find(lzwAlone), std::string::npos) << err;
}

// Through the reader node: libtiff's error is the read error's reason, its warning is told
// once per file with the file's name, whatever the number of strips.
TEST_F(TiffMessages, ReaderWordsLibtiffsTexts) {
    const std::string lzw = garbled("garbled-lzw.tif", COMPRESSION_LZW);
    const std::string tagged = unknownTag("unknown-tag.tif");
    struct Case {
        std::string file;
        std::string message;
        bool failed;
    } cases[] = {
        {lzw, "error: " + lzw + ": error reading line 0: " + readThroughHandle(lzw, 1) + "\n",
         true},
        {tagged, "warning: " + tagged + ": Unknown field with tag 275 (0x113) encountered\n",
         false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        MessageCapture messages;
        ZuxTiffReader* r = reader(c.file);
        ZuiIPlug* out = r->getOut();
        ASSERT_EQ(out->getWidth(), 32) << c.file;
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, 32, 32), 15);
        p->pullAll(3);
        p->pullAll(5);
        EXPECT_EQ(messages.text(), c.message);
        EXPECT_EQ(r->getImageName()->hasError(), c.failed) << c.file;
        if (!c.failed) {
            EXPECT_EQ(p->at<uint8_t>(1, 31, 3), std::lround(testSample(1, 0, 0) * 255));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
    }
}

} // namespace

namespace {

// libtiff is loaded when the first TIFF is opened. A library that does not load, or lacks a
// function the TIFF code calls, leaves every entry of the table null and says why; the opens
// report that text instead of calling it.
TEST(TiffLibrary, LoadsItsFunctionsOrSaysWhyNot) {
    const ZuxTiffLib& table = ZuxTiffLib::get();
    EXPECT_EQ(table.failure, "");
    EXPECT_NE(table.ClientOpenExt, nullptr);
    EXPECT_EQ(&ZuxTiffLib::get(), &table);

    const ZuxTiffLib missing = ZuxTiffLib::load("libzu-no-such-tiff.so.9");
    EXPECT_EQ(missing.failure.rfind("cannot load the TIFF library: libzu-no-such-tiff.so.9", 0), 0u)
        << missing.failure;
    EXPECT_EQ(missing.OpenOptionsAlloc, nullptr);
    // zlib loads, but has none of libtiff's functions.
    const ZuxTiffLib lacking = ZuxTiffLib::load("libz.so.1");
    EXPECT_EQ(lacking.failure,
              "cannot load the TIFF library: libz.so.1 lacks a function this program calls");
    EXPECT_EQ(lacking.OpenOptionsAlloc, nullptr);
    EXPECT_EQ(lacking.WriteRawStrip, nullptr);
}

} // namespace
