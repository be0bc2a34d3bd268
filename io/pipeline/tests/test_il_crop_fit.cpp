// Tests of the crop and fit operators: pass-through with the matte bit, swapped and relative
// bounds, padding with zeros (colour, matte, depth, aux) without reads, and fitting into a
// size with black bands.
#include "ILcrop.h"
#include "ILfit.h"
#include "ILresampler.h"
#include "il_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A source, the operator under test and a sink, connected in that order. The chain takes ownership
// of the operator passed in, so a test allocates it with new and doesn't delete it. Aux channels,
// when asked for, are one byte each.
struct CropChain {
    ILtestsource* src;
    ILfx* op;
    ILtestsink* sink;
    unsigned long pass = 0;
    CropChain(ILfx* o, int w, int h, int bytes, int z = 0, int aux = 0)
        : src(new ILtestsource(w, h, bytes, z, aux, aux ? 1 : 0)), op(o), sink(new ILtestsink) {
        op->connect(src);
        sink->connect(op);
    }
    ~CropChain() {
        // Consumers go before the operators they are connected to.
        delete sink;
        delete op;
        delete src;
    }
    // A fresh pass number for each call, starting at 1, lets a test change properties and render
    // the same chain again.
    int frame() { return ILtestframe({sink}, ++pass); }
};

// The known pixels of input columns x0 .. x0 + n - 1 of line y, as the sink records them.
ILtestline columns(const ILtestsink& s, int x0, int n, int y) {
    // Serves just to tell whether the sink has a depth channel; the pixels are computed below from
    // input columns, since the sink's own columns are shifted by the crop.
    ILtestline l = s.expected(y, 1);
    ILtestline want;
    const int pb = s.desc.bytes * 4;
    for (int i = 0; i < n; i++) {
        // Room for the largest pixel: four samples of 4 bytes.
        uint8_t px[16];
        for (int c = 0; c < 4; c++) ILtestpixels::colour(s.desc.bytes, x0 + i, y, c, 1, px + c * s.desc.bytes);
        want.colour.insert(want.colour.end(), px, px + pb);
        if (!l.z.empty()) want.z.push_back(ILtestpixels::depth(x0 + i, y, 1));
        for (int j = 0; j < s.desc.auxcount; j++) {
            uint8_t a[4];
            ILtestpixels::aux(s.desc.auxbytes, x0 + i, y, j, a);
            want.aux.insert(want.aux.end(), a, a + s.desc.auxbytes);
        }
    }
    return want;
}

// True when pixels from .. from + n - 1 are zero in colour, depth and aux; pb and ab are the
// colour and aux bytes per pixel. An empty range (n = 0) gives true, so cases without padding on a
// side pass. Testing bytes also works for float samples, as 0.0f has no bit set.
bool zero(const ILtestline& l, int from, int n, int pb, int ab) {
    for (int i = from * pb; i < (from + n) * pb; i++)
        if (l.colour[size_t(i)]) return false;
    for (int i = from; i < from + n && !l.z.empty(); i++)
        if (l.z[size_t(i)] != 0) return false;
    for (int i = from * ab; i < (from + n) * ab; i++)
        if (l.aux[size_t(i)]) return false;
    return true;
}

int depths[] = {1, 2, 4};

} // namespace

TEST(ILcrop, DefaultsPassWithMatte) {
    for (int bytes : depths) {
        CropChain ch(new ILcrop, 20, 10, bytes, 1, 2);
        ch.src->desc.channels = 0xe;
        ASSERT_EQ(ch.frame(), 0);
        EXPECT_EQ(ch.op->desc.channels & 1, 1);
        EXPECT_EQ(ch.op->desc.width, 20);
        ASSERT_EQ(ch.sink->lines.size(), 10u);
        for (int y = 0; y < 10; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(y, 1));
    }
}

TEST(ILcrop, BoundsSwappedRelativeAndPadded) {
    struct {
        const char *left, *right, *bottom, *top, *relative;
        // Bounds are inclusive: 10 and 5 are swapped and give columns 5 to 10, so w is 6. With
        // Relative at 1, Right and Top act as sizes: 50 columns from 20, 5 lines from 2. Negative
        // or too large bounds add padding: -10 to 99 is 110 columns.
        int x0, w, y0, h; // input column and line of the first output pixel; output size
    } cases[] = {
        {"10", "5", "0", "h-1", "0", 5, 6, 0, 12},
        {"20", "50", "2", "5", "1", 20, 50, 2, 5},
        {"-10", "w-1", "0", "h-1", "0", -10, 110, 0, 12},
        {"95", "104", "-5", "h-1", "0", 95, 10, -5, 17},
        {"0", "w-1", "3", "20", "0", 0, 100, 3, 18},
    };
    for (auto& cs : cases)
        for (int bytes : depths) {
            auto* crop = new ILcrop;
            crop->set("Left", cs.left);
            crop->set("Right", cs.right);
            crop->set("Bottom", cs.bottom);
            crop->set("Top", cs.top);
            crop->set("Relative", cs.relative);
            CropChain ch(crop, 100, 12, bytes, 1, 2);
            ASSERT_EQ(ch.frame(), 0);
            ASSERT_EQ(ch.op->desc.width, cs.w) << cs.left;
            ASSERT_EQ(ch.op->desc.height, cs.h) << cs.left;
            ASSERT_EQ(ch.sink->lines.size(), size_t(cs.h));
            const int pb = bytes * 4, ab = 2;
            for (int y = 0; y < cs.h; y++) {
                const ILtestline& l = ch.sink->lines[size_t(y)];
                int iy = cs.y0 + y;
                if (iy < 0 || iy >= 12) {
                    EXPECT_TRUE(zero(l, 0, cs.w, pb, ab)) << cs.left << " line " << y;
                    continue;
                }
                // Input columns a to b - 1 are those the output shares with the image. For x0 = 95
                // and w = 10, a = 95 and b = 100: output pixels 0 to 4 hold picture, 5 to 9 must
                // be zero.
                int a = std::max(0, cs.x0), b = std::min(100, cs.x0 + cs.w);
                EXPECT_TRUE(zero(l, 0, a - cs.x0, pb, ab));
                EXPECT_TRUE(zero(l, b - cs.x0, cs.x0 + cs.w - b, pb, ab));
                ILtestline inner;
                inner.colour.assign(l.colour.begin() + (a - cs.x0) * pb, l.colour.begin() + (b - cs.x0) * pb);
                inner.z.assign(l.z.begin() + (a - cs.x0), l.z.begin() + (b - cs.x0));
                inner.aux.assign(l.aux.begin() + (a - cs.x0) * ab, l.aux.begin() + (b - cs.x0) * ab);
                EXPECT_EQ(inner, columns(*ch.sink, a, b - a, iy)) << cs.left << " line " << y;
            }
            // Lines outside the input are never read.
            for (int r : ch.src->read) EXPECT_TRUE(r >= 0 && r < 12);
            // Lines shared with the input, each read once: for y0 = 3 and h = 18 that is min(12,
            // 21) - 3 = 9.
            int inside = std::min(12, cs.y0 + cs.h) - std::max(0, cs.y0);
            EXPECT_EQ(int(ch.src->read.size()), inside) << cs.left;
        }
}

TEST(ILfit, FitsWithBlackBands) {
    auto* fit = new ILfit;
    fit->set("XSize", 320);
    fit->set("YSize", 320);
    CropChain ch(fit, 640, 480, 1);
    ASSERT_EQ(ch.frame(), 0);
    ASSERT_NE(fit->resampler, nullptr);
    EXPECT_STREQ(fit->resampler->get("XSize"), "320");
    EXPECT_STREQ(fit->resampler->get("YSize"), "240.5");
    EXPECT_STREQ(fit->crop->get("Left"), "0");
    // Half the height left over, as a negative bound: (240.5 - 320) / 2 = -39.75.
    EXPECT_STREQ(fit->crop->get("Bottom"), "-39.75");
    EXPECT_EQ(fit->desc.width, 320);
    EXPECT_EQ(fit->desc.height, 320);
    ASSERT_EQ(ch.sink->lines.size(), 320u);
    // -39.75 rounds to -40: forty black lines, the 241 lines of the picture, then black.
    for (int y : {0, 39, 281, 319}) {
        bool black = true;
        for (uint8_t b : ch.sink->lines[size_t(y)].colour) black = black && b == 0;
        EXPECT_TRUE(black) << y;
    }
    // The picture's first, middle and last line; one non-zero byte is enough to count as not
    // black.
    for (int y : {40, 160, 280}) {
        bool black = true;
        for (uint8_t b : ch.sink->lines[size_t(y)].colour) black = black && b == 0;
        EXPECT_FALSE(black) << y;
    }
    EXPECT_EQ(ch.src->read.size(), 480u);
}

TEST(ILfit, OwnSizeUsesNoInnerOperators) {
    auto* fit = new ILfit;
    fit->set("XSize", 320);
    fit->set("YSize", 320);
    CropChain ch(fit, 64, 48, 2);
    ASSERT_EQ(ch.frame(), 0);
    // The first frame must have made the inner operators, or the null checks after the second
    // frame would not show that they are dropped.
    EXPECT_NE(fit->crop, nullptr);
    // The expressions w and h stand for the input's own size, 64 by 48, so nothing is left to
    // scale or pad.
    fit->set("XSize", "w");
    fit->set("YSize", "h");
    ASSERT_EQ(ch.frame(), 0);
    EXPECT_EQ(fit->crop, nullptr);
    EXPECT_EQ(fit->resampler, nullptr);
    for (int y = 0; y < 48; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(y, 1));
}
