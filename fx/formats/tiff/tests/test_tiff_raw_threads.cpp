// Uncompressed files, whose rows the workers read straight from the file into the request:
// the same pixels as libtiff decodes from a compressed twin, for one worker and for four, at
// every depth, sample count, byte order and row order; and a file cut short after its header
// was read is a read error for that file, never a crash.
#include "ZuiThread.h"
#include "capture.h"
#include "tiff_kit.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class TiffRawThreads : public TiffTest {
protected:
    void TearDown() override {
        ZuiThread::setMaxThread(1);
        TiffTest::TearDown();
    }

    // Pulls the whole image of `path` in strips of 4 rows; the pulled bytes, empty when the
    // pull failed.
    std::vector<unsigned char> readAll(const std::string& path, int w, int h, int bits) {
        ZuxTiffReader* r = reader(path);
        Puller* p = make<Puller>(r->getOut());
        p->begin(ZuiIRect(0, 0, w, h), 15);
        if (!p->pullAll(4) || !p->sparesUntouched()) return {};
        std::vector<unsigned char> bytes;
        auto add = [&](auto v) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
            bytes.insert(bytes.end(), b, b + sizeof(v));
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) {
                    if (bits == 8)
                        add(p->at<uint8_t>(x, y, c));
                    else if (bits == 16)
                        add(p->at<uint16_t>(x, y, c));
                    else
                        add(p->at<float>(x, y, c));
                }
        return bytes;
    }
};

TEST_F(TiffRawThreads, WorkersReadWhatLibtiffDecodes) {
    const int W = 37, H = 23;
    const struct Case {
        int samples, bits, orientation;
        const char* mode; // libtiff's: "l" little-endian, "b" big-endian
    } cases[] = {
        {4, 16, 1, "wl"}, {4, 16, 4, "wb"}, {4, 8, 4, "wl"},  {4, 32, 1, "wb"},
        {3, 8, 1, "wl"},  {3, 16, 4, "wb"}, {2, 16, 1, "wl"}, {1, 32, 4, "wb"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.samples) + " samples of " +
                                 std::to_string(c.bits) + " bits, orientation " +
                                 std::to_string(c.orientation) + ", " + c.mode;
        const std::string raw = dir / "raw.tif", lzw = dir / "lzw.tif";
        ASSERT_TRUE(writeTestTiff(raw, W, H, c.samples, c.bits, c.orientation, 5, COMPRESSION_NONE,
                                  testSample, c.mode));
        ASSERT_TRUE(writeTestTiff(lzw, W, H, c.samples, c.bits, c.orientation, 5, COMPRESSION_LZW,
                                  testSample, c.mode));
        ZuiThread::setMaxThread(1);
        const std::vector<unsigned char> want = readAll(lzw, W, H, c.bits);
        ASSERT_FALSE(want.empty()) << what;
        for (int workers : {1, 4}) {
            ZuiThread::setMaxThread(workers);
            EXPECT_EQ(readAll(raw, W, H, c.bits), want) << what << ", " << workers << " workers";
        }
    }
}

TEST_F(TiffRawThreads, AFileCutShortAfterItsHeaderIsAReadError) {
    const int W = 40, H = 30;
    const std::string path = dir / "cut.tif";
    ASSERT_TRUE(writeTestTiff(path, W, H, 4, 16, 1, 4, COMPRESSION_NONE, testSample));
    ZuiThread::setMaxThread(4);
    MessageCapture messages;
    ZuxTiffReader* r = reader(path);
    ZuiIPlug* out = r->getOut();
    ASSERT_EQ(out->getWidth(), W);
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);
    Puller* p = make<Puller>(out);
    p->begin(ZuiIRect(0, 0, W, H), 15);
    p->pullAll(H);
    EXPECT_NE(messages.text().find("error: " + path + ": error reading line "), std::string::npos)
        << messages.text();
    EXPECT_TRUE(r->getImageName()->hasError());
    EXPECT_TRUE(p->sparesUntouched());
}

} // namespace
