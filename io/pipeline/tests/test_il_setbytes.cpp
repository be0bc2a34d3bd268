// Tests of the byte-depth operator: every conversion between 8-bit, 16-bit and float on
// chosen values, colour only (depth and aux untouched), and an invalid "Bytes".
#include "ILsetbytes.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A source whose colour samples are the given values in turn, at its depth; depth and aux
// are the known pixels.
class ValueSource : public ILtestsource {
public:
    // Four colour samples make a pixel, so the width is the value count divided by four and
    // rounded up: 4 values give 1 pixel, 8 give 2. The image has two lines.
    ValueSource(int bytes, std::vector<double> v)
        : ILtestsource(int(v.size() + 3) / 4, 2, bytes, 1, 2, 1), m_bytes(bytes), m_v(std::move(v)) {}
    // The base class fills the whole line first, then the colour samples alone are overwritten,
    // which leaves depth and aux at the known pixels. A failed read or a null colour buffer is
    // returned as it is.
    int readline(ILline* line) override {
        int rc = ILtestsource::readline(line);
        if (rc || !line->color) return rc;
        for (size_t i = 0; i < size_t(desc.roi.w) * 4; i++) {
            double v = i < m_v.size() ? m_v[i] : 0;
            // Values for the integer depths must fit the type, since converting an out-of-range
            // double to an integer is undefined.
            if (m_bytes == 1) static_cast<uint8_t*>(line->color)[i] = uint8_t(v);
            if (m_bytes == 2) static_cast<uint16_t*>(line->color)[i] = uint16_t(v);
            if (m_bytes == 4) static_cast<float*>(line->color)[i] = float(v);
        }
        return 0;
    }

private:
    int m_bytes;
    std::vector<double> m_v;
};

// Reads sample i back from the raw colour bytes; memcpy avoids a misaligned or wrongly typed
// access.
double at(const ILtestline& l, int bytes, size_t i) {
    if (bytes == 1) return l.colour[i];
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, &l.colour[i * 2], 2);
        return v;
    }
    float f;
    std::memcpy(&f, &l.colour[i * 4], 4);
    return f;
}

} // namespace

// Narrowing 16 to 8 bits keeps the high byte, so 0x00ff gives 0, not 1. Widening multiplies by
// 257: 0x80 becomes 0x8080. Float input is clamped to 0..1, scaled and rounded, so 0.1 * 255 =
// 25.5 gives 26, and NaN gives 0. Equal depths pass values through unclamped, such as -0.5 and
// 3.5.
TEST(ILsetbytes, Conversions) {
    struct {
        int from, to;
        std::vector<double> in, out;
    } cases[] = {
        {2, 1, {0x1234, 0xffff, 0x00ff, 0x0100}, {0x12, 0xff, 0, 1}},
        {1, 2, {0x80, 0, 255, 1}, {0x8080, 0, 65535, 257}},
        {4, 1, {0.5, -0.2, 1.7, NAN, 1.0, 0.0, 0.1, 0.999}, {128, 0, 255, 0, 255, 0, 26, 255}},
        {4, 2, {0.5, -0.2, 1.7, NAN}, {32768, 0, 65535, 0}},
        {1, 4, {0, 255, 51, 128}, {0, 1, 0.2f, 128 / 255.0f}},
        {2, 4, {0, 65535, 13107, 32768}, {0, 1, 0.2f, 32768 / 65535.0f}},
        {1, 1, {0, 7, 200, 255}, {0, 7, 200, 255}},
        {4, 4, {-0.5, 3.5, 0.25, 1}, {-0.5, 3.5, 0.25, 1}},
    };
    for (auto& cs : cases) {
        auto* src = new ValueSource(cs.from, cs.in);
        auto* sb = new ILsetbytes;
        sb->set("Bytes", cs.to);
        ILtestsink sink;
        sb->connect(src);
        sink.connect(sb);
        ASSERT_EQ(ILtestframe({&sink}, 1), 0);
        EXPECT_EQ(sb->desc.bytes, cs.to);
        EXPECT_EQ(sb->mode != 0, cs.from != cs.to);
        ASSERT_EQ(sink.lines.size(), 2u);
        for (size_t i = 0; i < cs.out.size(); i++)
            EXPECT_FLOAT_EQ(float(at(sink.lines[1], cs.to, i)), float(cs.out[i]))
                << cs.from << " to " << cs.to << " sample " << i;
        // Depth and aux are the source's own.
        ILtestline want = sink.expected(1, 1);
        EXPECT_EQ(sink.lines[1].z, want.z);
        EXPECT_EQ(sink.lines[1].aux, want.aux);
        // The sink outlives both operators, so it lets go of them before they are deleted.
        sink.disconnect();
        delete sb;
        delete src;
    }
}

TEST(ILsetbytes, InvalidBytesKeepsTheDepth) {
    for (const char* bytes : {"3", "0", "8"}) {
        ILtestsource src(7, 5, 2, 1, 1, 2);
        ILsetbytes sb;
        ILtestsink sink;
        sb.set("Bytes", bytes);
        sb.connect(&src);
        sink.connect(&sb);
        // Capturing starts just before the frame, and the exact match below requires the message
        // to appear once per frame.
        StderrCapture err;
        ASSERT_EQ(ILtestframe({&sink}, 1), 0);
        EXPECT_EQ(err.text(), std::string("invalid number of byte per channel (") + bytes + "), ignored\n");
        EXPECT_EQ(sb.desc.bytes, 2);
        for (int y = 0; y < 5; y++) EXPECT_EQ(sink.lines[size_t(y)], sink.expected(y, 1));
        sink.disconnect();
        sb.disconnect();
    }
}
