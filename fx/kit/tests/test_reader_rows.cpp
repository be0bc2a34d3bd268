// The reader base's row order: a reader that fills its rows top row first, through
// rowRequest(), delivers them in the system's order (row 0 the bottom) into the consumer's
// own memory, for every strip height, a region reaching past the image, row skips, a depth
// plane, and 8-bit and float channels.
#include "ZuiPixels.h"
#include "ZuiStrip.h"
#include "ZuxImageReader.h"

#include "fx_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file of W x H whose row r from the top holds the value base + r in every channel and in
// depth; rows outside the image hold the same rule, so that every row of a request shows
// which file row it was filled from.
class TopRowReader : public ZuxImageReader {
public:
    static constexpr int W = 5, H = 7, base = 20;
    explicit TopRowReader(int bytes) { m_fileBytes = bytes; setRowOrder(TopRowFirst); }

private:
    void readHeaderOnce() override {
        m_width = W;
        m_height = H;
        m_bytes = m_fileBytes;
        m_mask = 15 | 16;
        m_dod = ZuiIRect(0, 0, W, H);
    }
    ZuiIBuf* serve() override {
        ZuiIBuf* request = rowRequest();
        if (!request) return nullptr;
        const ZuiIRect roi = m_out->getRoi();
        const ZuiStrip s = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), m_bytes);
        for (int r = s.rect.y1; r < s.rect.y2; r++) {
            const float v = float(base + r);
            for (int x = 0; x < s.width(); x++) {
                for (int c = 0; c < 4; c++) {
                    if (m_bytes == 1)
                        static_cast<unsigned char*>(s.colorRow(r))[x * 4 + c] = (unsigned char)v;
                    else
                        static_cast<float*>(s.colorRow(r))[x * 4 + c] = v;
                }
                if (s.depthRow(r)) s.depthRow(r)[x] = v;
            }
        }
        return request;
    }
    int m_fileBytes;
};

class ReaderRows : public FxTest {};

} // namespace

TEST_F(ReaderRows, TopRowFirstReachesTheSystemsOrder) {
    struct Case {
        int bytes, channels, strip, colorSkip, depthSkip;
        ZuiIRect region;
    };
    const int W = TopRowReader::W, H = TopRowReader::H;
    const Case cases[] = {
        {1, 15, 0, 0, 0, ZuiIRect(0, 0, W, H)},         // whole, one strip
        {1, 15, 1, 0, 0, ZuiIRect(0, 0, W, H)},         // a row at a time
        {1, 15, 3, 3, 0, ZuiIRect(1, 0, W, H)},         // strips of 3, a row skip, columns
        {4, 31, 2, 5, 2, ZuiIRect(0, -2, W, H + 3)},    // float with depth, past the image
        {4, 31, 4, 0, 0, ZuiIRect(2, 1, 4, 6)},         // an inner window
    };
    for (const Case& k : cases) {
        const std::string what = "bytes " + std::to_string(k.bytes) + ", strip " +
                                 std::to_string(k.strip) + ", rows " +
                                 std::to_string(k.region.y1) + ".." + std::to_string(k.region.y2);
        TopRowReader* reader = make<TopRowReader>(k.bytes);
        reader->getImageName()->set("rows.img");
        Puller p(reader->getOut());
        p.begin(k.region, k.channels, 1, k.colorSkip, k.depthSkip);
        ASSERT_TRUE(p.pullAll(k.strip > 0 ? k.strip : k.region.height())) << what;
        for (int y = k.region.y1; y < k.region.y2; y++) {
            const float want = float(TopRowReader::base + H - 1 - y);
            for (int x = k.region.x1; x < k.region.x2; x++) {
                for (int c = 0; c < 4; c++) {
                    const float got = k.bytes == 1 ? float(p.at<unsigned char>(x, y, c))
                                                   : p.at<float>(x, y, c);
                    ASSERT_EQ(got, want) << what << ", pixel " << x << "," << y << " channel " << c;
                }
                if (k.channels & 16) {
                    ASSERT_EQ(p.z(x, y), want) << what << ", depth at " << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(p.sparesUntouched()) << what;
    }
}
