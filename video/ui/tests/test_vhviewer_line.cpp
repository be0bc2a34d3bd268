// The video-out viewer's line encoding: video levels for black and white, the even part of
// an odd pixel count, and, for rows of one colour, the very bytes VTROut writes into its
// client's frame buffer (the remainders carried along the line alike).
#include "ZuiVHViewer.h"
#include "ZuiVtrOut.h"
#include "script_kit.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> encodeRow(const std::vector<uint32_t>& pixels, int count, size_t guard = 0) {
    std::vector<uint8_t> out(pixels.size() * 2 + guard, 0xEE);
    ZuiVHViewer::lineRGBA2YUV422(out.data(), reinterpret_cast<const uint8_t*>(pixels.data()), count);
    return out;
}

TEST(VHViewerLine, VideoLevelsAndOddCounts) {
    // Bytes B, G, R and a fourth that is never read.
    const std::vector<uint32_t> black(8, 0xAB000000u), white(8, 0x12FFFFFFu);
    EXPECT_EQ(encodeRow(black, 8), std::vector<uint8_t>({128, 16, 128, 16, 128, 16, 128, 16,
                                                         128, 16, 128, 16, 128, 16, 128, 16}));
    EXPECT_EQ(encodeRow(white, 8), std::vector<uint8_t>({128, 235, 128, 235, 128, 235, 128, 235,
                                                         128, 235, 128, 235, 128, 235, 128, 235}));
    // Five pixels: two pairs, the fifth pixel's bytes untouched; one pixel: nothing.
    const std::vector<uint8_t> odd = encodeRow(white, 5);
    EXPECT_EQ(std::vector<uint8_t>(odd.begin(), odd.begin() + 8),
              std::vector<uint8_t>({128, 235, 128, 235, 128, 235, 128, 235}));
    EXPECT_EQ(std::vector<uint8_t>(odd.begin() + 8, odd.end()), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(encodeRow(white, 1), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(encodeRow(white, 0), std::vector<uint8_t>(16, 0xEE));
}

class VHViewerLineVtrOut : public ScriptFxTest {};

// Rows of one colour, 720 and 1920 pixels wide (where white's carried remainders lift a luma
// by one), encoded here and rendered through VTROut into a client's buffer.
TEST_F(VHViewerLineVtrOut, SameBytesAsVTROut) {
    renderDefaults();
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    ZuiNode::pushRoot(doc);
    const struct {
        int width, r, g, b;
    } cases[] = {{720, 255, 255, 255}, {1920, 255, 255, 255}, {720, 255, 0, 0},
                 {720, 37, 201, 90},   {1920, 3, 250, 129},   {720, 128, 128, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.r) + "," +
                     std::to_string(c.g) + "," + std::to_string(c.b));
        GenParams p = frameGenParams(c.width, 1, 1);
        p.pixels = {255, double(c.b), double(c.g), double(c.r), 0};
        TestGen* gen = new TestGen;
        gen->setParent(doc);
        gen->configure(p);
        ZuiVtrOut* v = dynamic_cast<ZuiVtrOut*>(
            VTROut(9, gen->getOut(), "25 FPS", "00:00:00:00", "00:00:01:00", "00:00:01:00", "1",
                   "crop", "default")
                ->getOwner());
        ASSERT_NE(v, nullptr);
        std::vector<uint8_t> buffer(size_t(c.width) * 2, 0xEE);
        v->rendering()->set(1);
        v->getSettings()->render()->set(1);
        v->outBuffer()->set(static_cast<void*>(buffer.data()));
        v->outBufferWidth()->set(c.width);
        v->outBufferHeight()->set(1);
        ASSERT_EQ(doc->execute(1), 0);
        v->getSettings()->render()->set(0);
        v->rendering()->set(0);

        const std::vector<uint32_t> row(size_t(c.width),
                                        uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16);
        EXPECT_EQ(encodeRow(row, c.width), buffer);
    }
    ZuiNode::popRoot();
}

} // namespace
