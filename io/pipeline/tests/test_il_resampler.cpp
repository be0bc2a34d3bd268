// Tests of the resampler: pass-through, kernel choice, fractional sizes, size limits,
// nearest sampling, unknown filters, depth and aux, the domain of definition, skipping, the
// pixel values at every depth against sums worked out from the kernels' areas, and frames
// that change depth, channels or size through one resampler.
#include "ILfkern.h"
#include "ILresampler.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// source -> resampler -> sink.
struct ResampleChain {
    ILtestsource* src;
    ILresampler* rs;
    ILtestsink* sink;
    unsigned long pass = 0;
    ResampleChain(int w, int h, int bytes, int z = 0, int aux = 0, int auxbytes = 0)
        : src(new ILtestsource(w, h, bytes, z, aux, auxbytes)), rs(new ILresampler),
          sink(new ILtestsink) {
        // The chain is linked from the source down, and the struct owns all three operators.
        rs->connect(src);
        sink->connect(rs);
    }
    ~ResampleChain() {
        // Deleting from the sink upwards means that no operator outlives the input it reads.
        delete sink;
        delete rs;
        delete src;
    }
    // The pass number goes up before use, so it starts at 1 and a second frame on the same chain
    // counts as a new pass.
    int frame() { return ILtestframe({sink}, ++pass); }
    int init() { return ILtestinit({sink}, ++pass); }
};

int depths[] = {1, 2, 4};

// Sample c of pixel x of a recorded line, as a number.
double sample(const ILtestline& l, int bytes, int x, int c) {
    // Recorded lines are plain bytes with four samples to a pixel. The wider types are copied out
    // with memcpy, since a byte array promises no alignment for them.
    const uint8_t* p = &l.colour[size_t(x * 4 + c) * bytes];
    if (bytes == 1) return *p;
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

double known(int bytes, int x, int y, int c) {
    uint8_t b[4];
    ILtestpixels::colour(bytes, x, y, c, 1.0f, b);
    ILtestline l;
    // The single sample is wrapped as a one-sample line so that sample() decodes it exactly as it
    // decodes the resampler's output.
    l.colour.assign(b, b + bytes);
    return sample(l, bytes, 0, 0);
}

// The taps of one output pixel worked out from the kernel's areas: first source pixel,
// weights (integers in 1/16384 for 8- and 16-bit, else raw areas) and the normalisation.
struct Ref {
    int first = 0;
    std::vector<double> w;
    double norm = 1;
};
Ref reference(const char* kname, int W, int N, int i, int bytes, float lo = 0, float hi = 0,
              int black = 0) {
    ILfkern* k = ILfkern::find(kname);
    float step = (float(W) - lo - hi) / float(N);
    // s stretches the kernel when reducing and stays 1 when enlarging. From 640 to 320 the step is
    // 2, s is 2 and pixel 0 is centred at 0.5 * 2 = 1; from 640 to 1280 the step is 0.5, s is 1
    // and the centre is 0.25.
    float s = N < W ? step : 1.0f;
    float radius = s * k->support, inv = 1 / s;
    float c = (float(i) + 0.5f) * step + lo;
    // The small offsets pull both ends inwards, so a footprint that ends exactly on a pixel border
    // does not take in the next pixel: with centre 1 and radius 2 the end is just under 3, and the
    // last pixel is 2.
    float a = c - radius + 0.000001f, b = c + radius - 0.000001f;
    int first = std::max(0, std::min(W - 1, int(a))), last = std::max(0, std::min(W - 1, int(b)));
    Ref r;
    r.first = first;
    double total = 0;
    for (int p = first; p <= last; p++) {
        // x is the left edge of source pixel p in kernel units, and the pixel is inv wide there.
        // Its weight is the kernel's area over that stretch, not a single value at the pixel's
        // centre.
        float x = (float(p) - c) * inv;
        r.w.push_back(k->integral(x, x + inv));
        total += r.w.back();
    }
    if (black && a < 0) total += k->integral((a - c) * inv, -c * inv);
    if (black && (float(W) < b || i == N - 1)) total += k->integral((float(W) - c) * inv, (b - c) * inv);
    while (!r.w.empty() && r.w.front() == 0) r.w.erase(r.w.begin()), r.first++;
    while (!r.w.empty() && r.w.back() == 0) r.w.pop_back();
    if (bytes == 4) {
        r.norm = total;
    } else {
        int sum = 0;
        // The rounded weight is stored back through the reference and also summed. Adding 0.5 and
        // truncating moves negative weights towards zero, -2.3 to -1, and this has to match the
        // resampler because integer samples are compared exactly.
        for (double& v : r.w) sum += int(v = int(v * 16384 / total + 0.5));
        // The middle tap takes the rounding error, so the weights sum to exactly 16384. Three
        // equal weights round to 5461 each, which is 16383, and the middle one becomes 5462.
        r.w[r.w.size() / 2] += 16384 - sum;
    }
    return r;
}

// One output sample from samples of a row of the source through the taps.
double apply(const Ref& r, int bytes, const std::function<double(int)>& at) {
    if (bytes == 4) {
        double sum = 0;
        // Float weights stay raw areas, and the division by the norm comes once, after the sum.
        for (size_t k = 0; k < r.w.size(); k++) sum += float(at(r.first + int(k)) * r.w[k]);
        return float(sum / r.norm);
    }
    // Starting at 8192, half of 16384, makes the shift by 14 round to nearest instead of down.
    long long acc = 8192;
    for (size_t k = 0; k < r.w.size(); k++) acc += (long long)at(r.first + int(k)) * (long long)r.w[k];
    acc >>= 14;
    // Kernels with negative lobes can overshoot the sample range, so the result of each pass is
    // clamped.
    return double(std::max(0LL, std::min(acc, bytes == 1 ? 255LL : 65535LL)));
}

} // namespace

TEST(ILresampler, DefaultsPassThrough) {
    for (int bytes : depths) {
        ResampleChain ch(30, 20, bytes, 1, 2, bytes);
        ch.sink->region = ILroi{3, 2, 20, 15};
        ASSERT_EQ(ch.frame(), 0);
        // Neither direction needs resampling, so the sink's region must reach the source
        // unchanged.
        EXPECT_EQ(ch.rs->xneeded + ch.rs->yneeded, 0);
        ASSERT_EQ(ch.src->regions.size(), 1u);
        EXPECT_EQ(ch.src->regions[0].x, 3);
        EXPECT_EQ(ch.src->regions[0].y, 2);
        EXPECT_EQ(ch.src->regions[0].w, 20);
        EXPECT_EQ(ch.src->regions[0].h, 15);
        ASSERT_EQ(ch.sink->lines.size(), 15u);
        for (int y = 0; y < 15; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(y + 2, 1));
    }
}

TEST(ILresampler, AutoPicksSincToReduceAndMitchellToEnlarge) {
    struct {
        int out;
        const char* kernel;
    } cases[] = {{320, "Sinc"}, {1280, "Mitchell"}};
    for (auto& cs : cases) {
        ResampleChain ch(640, 4, 4);
        ch.rs->set("XSize", cs.out);
        ASSERT_EQ(ch.init(), 0);
        ASSERT_NE(ch.rs->xweights, nullptr);
        // Both borders, where the footprint is cut off by the image, plus one pixel near the left
        // border and one in the middle.
        for (int i : {0, 7, cs.out / 2, cs.out - 1}) {
            Ref r = reference(cs.kernel, 640, cs.out, i, 4);
            const ILrsweight& w = ch.rs->xweights[i];
            // Horizontal entries count samples, not pixels, hence the factor 4.
            ASSERT_EQ(w.first, r.first * 4) << cs.kernel << " " << i;
            ASSERT_EQ(size_t(w.count), r.w.size());
            EXPECT_FLOAT_EQ(w.norm, float(r.norm));
            for (int k = 0; k < w.count; k++)
                EXPECT_FLOAT_EQ(static_cast<float*>(w.weights)[k], float(r.w[size_t(k)]));
        }
        // The height stays 4, so no vertical weights are built.
        EXPECT_EQ(ch.rs->yweights, nullptr);
    }
}

// Pixel values at every depth: a reduction and an enlargement in both directions, against
// sums worked out from the kernels' areas (integer images through 14-bit weights, each pass
// rounded and clamped).
TEST(ILresampler, ValuesFollowTheKernelAreas) {
    // The last case reduces across (12 to 5) while it enlarges down (10 to 17), so the two
    // directions cannot share one scale.
    struct {
        int w, h, ow, oh;
        const char* xk;
        const char* yk;
    } cases[] = {{13, 11, 6, 5, "Mitchell", "Lanczos"}, {9, 7, 20, 15, "Lanczos", "Triangle"},
                 {12, 10, 5, 17, "Gauss", "Sinc10"}};
    for (auto& cs : cases)
        for (int bytes : depths) {
            ResampleChain ch(cs.w, cs.h, bytes);
            ch.rs->set("XSize", cs.ow);
            ch.rs->set("YSize", cs.oh);
            ch.rs->set("XFilter", cs.xk);
            ch.rs->set("YFilter", cs.yk);
            ASSERT_EQ(ch.frame(), 0);
            ASSERT_EQ(ch.sink->lines.size(), size_t(cs.oh));
            for (int y = 0; y < cs.oh; y++) {
                Ref ry = reference(cs.yk, cs.h, cs.oh, y, bytes);
                for (int x = 0; x < cs.ow; x++) {
                    Ref rx = reference(cs.xk, cs.w, cs.ow, x, bytes);
                    for (int c = 0; c < 4; c++) {
                        // The inner call resamples one source line across and the outer one
                        // combines those results down. The order matters for integers: each pass
                        // rounds and clamps, so swapping the passes could change the last digit.
                        double want = apply(ry, bytes, [&](int sy) {
                            return apply(rx, bytes, [&](int sx) { return known(bytes, sx, sy, c); });
                        });
                        double got = sample(ch.sink->lines[size_t(y)], bytes, x, c);
                        // Float sums may differ in their last bits, so the tolerance grows with
                        // the value. Integer samples have to match exactly.
                        if (bytes == 4)
                            ASSERT_NEAR(got, want, 1e-4 * (1 + std::fabs(want)))
                                << cs.xk << " " << x << "," << y << "," << c;
                        else
                            ASSERT_EQ(got, want) << cs.xk << " " << bytes << " " << x << "," << y << "," << c;
                    }
                }
            }
        }
}

// A source of one value everywhere.
class ConstSource : public ILtestsource {
public:
    ConstSource(int w, int h, int bytes, double v) : ILtestsource(w, h, bytes), m_bytes(bytes), m_v(v) {}
    int readline(ILline* line) override {
        // The base reads first, so its own bookkeeping and return code stay in force, and then its
        // samples are overwritten.
        int rc = ILtestsource::readline(line);
        if (rc || !line->color) return rc;
        // A line holds the pixels of the region, so the loop runs over the region's width, not the
        // image's.
        for (int i = 0; i < desc.roi.w * 4; i++) {
            if (m_bytes == 1) static_cast<uint8_t*>(line->color)[i] = uint8_t(m_v);
            if (m_bytes == 2) static_cast<uint16_t*>(line->color)[i] = uint16_t(m_v);
            if (m_bytes == 4) static_cast<float*>(line->color)[i] = float(m_v);
        }
        return 0;
    }

private:
    int m_bytes;
    double m_v;
};

TEST(ILresampler, FractionalSize) {
    for (int bytes : depths) {
        double v = bytes == 1 ? 200 : bytes == 2 ? 50000 : 0.75;
        ILresampler rs;
        ConstSource src(200, 3, bytes, v);
        ILtestsink sink;
        rs.connect(&src);
        sink.connect(&rs);
        rs.set("XSize", "100.5");
        ASSERT_EQ(ILtestframe({&sink}, 1), 0);
        // A fractional size is rounded up to whole pixels, 100.5 to 101.
        EXPECT_EQ(rs.desc.width, 101);
        // The margin makes up for the missing half pixel. One output pixel spans 200 / 101 = 1.980
        // source pixels, and half of that is 0.990.
        EXPECT_NEAR(std::atof(rs.get("RMargin")), -0.990, 0.001);
        const ILtestline& l = sink.lines[1];
        // The fraction makes the outside black for this frame: float edges whose kernel
        // reaches outside change, the inside does not; integer weights keep summing to 16384.
        for (int x = bytes == 4 ? 5 : 0; x < (bytes == 4 ? 95 : 100); x++)
            EXPECT_NEAR(sample(l, bytes, x, 2), v, 1e-5) << x;
        if (bytes == 4) {
            EXPECT_LT(sample(l, bytes, 100, 2), v - 0.01);
        } else {
            // Weights that sum to 16384 return a constant unchanged: (200 * 16384 + 8192) >> 14 =
            // 200. The last pixel is therefore not darkened as it is in float.
            EXPECT_EQ(sample(l, bytes, 100, 2), v);
            for (int i = 0; i < 101; i++) {
                const ILrsweight& w = rs.xweights[i];
                int sum = 0;
                for (int k = 0; k < w.count; k++) sum += static_cast<int32_t*>(w.weights)[k];
                EXPECT_EQ(sum, 16384) << i;
            }
        }
        // Locals are destroyed in reverse order, so src would go while rs still reads from it. The
        // links are undone first.
        sink.disconnect();
        rs.disconnect();
    }
}

TEST(ILresampler, SizesOutOfRangeKeepTheInputSize) {
    // Zero, negative sizes, one that is too large and two far beyond the range of int are all
    // ignored without an error: the frame succeeds at the input's width of 50.
    for (const char* size : {"0", "40000", "-7.5", "1e30", "-1e30"}) {
        ResampleChain ch(50, 4, 1);
        ch.rs->set("XSize", size);
        ASSERT_EQ(ch.frame(), 0) << size;
        EXPECT_EQ(ch.rs->desc.width, 50) << size;
        EXPECT_STREQ(ch.rs->get("RMargin"), "0") << size;
        EXPECT_EQ(ch.sink->lines[2], ch.sink->expected(2, 1)) << size;
    }
}

TEST(ILresampler, ImpulseAndDegradedTakeTheNearestPixel) {
    for (int way = 0; way < 3; way++)
        for (int bytes : depths) {
            ResampleChain ch(37, 9, bytes, 1, 1, 2);
            ch.rs->set("XSize", 16);
            ch.rs->set("YSize", 20);
            // The margins are set but must have no effect here: the expected positions below are
            // worked out from the full 37 x 9 source.
            ch.rs->set("LMargin", 5);
            ch.rs->set("BMargin", 2);
            if (way == 0) {
                ch.rs->set("XFilter", "IMPULSE");
                ch.rs->set("YFilter", "Impulse");
            } else if (way == 1) {
                ch.rs->set("XFilter", "dirac");
                ch.rs->set("YFilter", "DIRAC");
            } else {
                // def also works for a name that is not in the list yet, where set would fail.
                ch.rs->def("Degrade", 1);
            }
            ASSERT_EQ(ch.frame(), 0);
            EXPECT_EQ(ch.rs->xweights, nullptr);
            for (int y = 0; y < 20; y++)
                for (int x = 0; x < 16; x++) {
                    // The centre of the output pixel is mapped back and truncated: x = 0 gives 37
                    // * 0.5 / 16 = 1.16, so pixel 1, and x = 15 gives 35.84, so pixel 35.
                    int sx = int(37 * ((x + 0.5f) / 16)), sy = int(9 * ((y + 0.5f) / 20));
                    for (int c = 0; c < 4; c++)
                        ASSERT_EQ(sample(ch.sink->lines[size_t(y)], bytes, x, c), known(bytes, sx, sy, c));
                    ASSERT_EQ(ch.sink->lines[size_t(y)].z[size_t(x)], ILtestpixels::depth(sx, sy, 1));
                }
        }
}

TEST(ILresampler, UnknownFilterSamplesNearestLines) {
    ResampleChain ch(10, 30, 1);
    ch.rs->set("YSize", 12);
    ch.rs->set("YFilter", "foo");
    StderrCapture err;
    ASSERT_EQ(ch.frame(), 0);
    // An unknown filter is reported but does not fail the frame. Comparing the whole text also
    // shows that the message appears once, not once per line.
    EXPECT_EQ(err.text(), "foo: (ZuiFx6) filter not found\n");
    ASSERT_EQ(ch.sink->lines.size(), 12u);
    for (int y = 0; y < 12; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(int(30 * ((y + 0.5f) / 12)), 1));
}

TEST(ILresampler, DepthAndAuxAreNeverBlended) {
    for (int bytes : depths) {
        ResampleChain ch(21, 17, bytes, 1, 3, 1);
        ch.rs->set("XSize", 9);
        ch.rs->set("YSize", 40);
        ch.rs->set("XFilter", "Lanczos");
        ASSERT_EQ(ch.frame(), 0);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 9; x++) {
                // Colour is filtered here, but depth and aux are copied from the one source pixel
                // that these two tables name, since a mix of two depths would belong to neither
                // surface.
                int sx = ch.rs->xindex[x], sy = ch.rs->yindex[y];
                EXPECT_EQ(ch.sink->lines[size_t(y)].z[size_t(x)], ILtestpixels::depth(sx, sy, 1));
                uint8_t a;
                ILtestpixels::aux(1, sx, sy, 2, &a);
                // Aux samples are interleaved, three to a pixel, so this is the last one of pixel
                // x.
                EXPECT_EQ(ch.sink->lines[size_t(y)].aux[size_t(x) * 3 + 2], a);
            }
    }
}

TEST(ILresampler, LinesOutsideTheDomainAreZeroWithoutReads) {
    for (int bytes : depths) {
        ResampleChain ch(20, 40, bytes, 1);
        ch.src->setdod(ILroi{0, 10, 20, 10});
        ch.rs->set("XSize", 10);
        ASSERT_EQ(ch.frame(), 0);
        EXPECT_EQ(ch.rs->desc.dod.y, 10);
        EXPECT_EQ(ch.rs->desc.dod.h, 10);
        ASSERT_EQ(ch.sink->lines.size(), 40u);
        for (int y : {0, 9, 20, 39}) {
            for (uint8_t b : ch.sink->lines[size_t(y)].colour) ASSERT_EQ(b, 0);
            for (float z : ch.sink->lines[size_t(y)].z) ASSERT_EQ(z, 0.0f);
        }
        EXPECT_EQ(ch.src->read.size(), 10u);
        EXPECT_EQ(ch.src->read.front(), 10);
    }
}

TEST(ILresampler, SkippingThenReadingGivesTheLineAfter) {
    struct {
        int oh;
        // From 30 lines, 12 is a reduction, 70 an enlargement and 30 no change at all, so skipping
        // is tried on filtered, nearest and pass-through lines.
        const char* filter;
    } cases[] = {{12, "auto"}, {70, "auto"}, {30, "auto"}, {70, "impulse"}, {12, "impulse"}};
    for (auto& cs : cases)
        for (int bytes : depths) {
            ResampleChain whole(8, 30, bytes, 1);
            whole.rs->set("YSize", cs.oh);
            whole.rs->set("YFilter", cs.filter);
            ASSERT_EQ(whole.frame(), 0);
            ResampleChain skip(8, 30, bytes, 1);
            skip.rs->set("YSize", cs.oh);
            skip.rs->set("YFilter", cs.filter);
            ASSERT_EQ(skip.init(), 0);
            ASSERT_EQ(skip.sink->skipline(10), 0);
            ASSERT_EQ(skip.sink->pull(), 0);
            EXPECT_EQ(skip.sink->lines[0], whole.sink->lines[10]) << cs.oh << " " << cs.filter;
            skip.sink->flush();
        }
}

TEST(ILresampler, TapsStayInsideTheRegionAskedOfTheInput) {
    for (const char* center : {"0.5", "3", "-2"})
        for (const char* lm : {"0", "-10", "6.5"}) {
            ResampleChain ch(90, 60, 4);
            ch.rs->set("XSize", 41);
            ch.rs->set("YSize", 130);
            ch.rs->set("XCenter", center);
            ch.rs->set("YCenter", center);
            ch.rs->set("LMargin", lm);
            ch.rs->set("BMargin", lm);
            ch.rs->set("XBlackOutside", 1);
            // The region lies inside the 41 x 130 output, so the input is asked for a part of the
            // image and a tap outside that part would read beyond the delivered data.
            ch.sink->region = ILroi{5, 17, 20, 30};
            ASSERT_EQ(ch.frame(), 0);
            const ILroi& in = ch.src->regions.back();
            for (int x = 5; x < 25; x++) {
                // The table is indexed by position in the whole output, not within the region,
                // hence the loop from 5 to 24.
                const ILrsweight& w = ch.rs->xweights[x];
                EXPECT_GE(w.first / 4, in.x);
                // The last tap is first + count - 1, so this sum may equal the region's end but
                // not pass it.
                EXPECT_LE(w.first / 4 + w.count, in.x + in.w);
            }
            for (int y = 17; y < 47; y++) {
                const ILrsweight& w = ch.rs->yweights[y];
                // Vertical entries count lines, so there is no division by 4 here.
                EXPECT_GE(w.first, in.y);
                EXPECT_LE(w.first + w.count, in.y + in.h);
            }
        }
}

// What a fresh resampler delivers for one frame of the given format and size.
std::vector<ILtestline> fresh(int bytes, int z, int aux, const char* xsize) {
    ResampleChain ch(40, 30, bytes, z, aux, aux ? 2 : 0);
    ch.rs->set("XSize", xsize);
    ch.rs->set("YSize", 17);
    // ASSERT_EQ returns without a value and so works in void functions only, which is why this is
    // an EXPECT.
    EXPECT_EQ(ch.frame(), 0);
    return ch.sink->lines;
}

TEST(ILresampler, LaterFramesRebuildForTheirFormatAndSize) {
    struct Fmt {
        int bytes, z, aux;
        const char* xsize;
    };
    struct {
        // Each pair runs a and then b through one resampler. Between them the pairs change the
        // sample depth, add or drop depth and aux, and go from a fractional size to a whole one.
        Fmt a, b;
    } cases[] = {{{1, 0, 0, "23"}, {4, 0, 0, "23"}},      {{4, 0, 0, "60"}, {2, 1, 0, "60"}},
                 {{2, 0, 0, "23"}, {2, 1, 2, "23"}},      {{1, 0, 0, "100.5"}, {1, 0, 0, "100"}},
                 {{4, 0, 0, "100.5"}, {4, 0, 0, "100"}}, {{4, 1, 1, "31"}, {1, 0, 0, "31"}}};
    for (auto& cs : cases) {
        ResampleChain ch(40, 30, cs.a.bytes, cs.a.z, cs.a.aux, cs.a.aux ? 2 : 0);
        ch.rs->set("XSize", cs.a.xsize);
        ch.rs->set("YSize", 17);
        ASSERT_EQ(ch.frame(), 0);
        EXPECT_EQ(ch.sink->lines, fresh(cs.a.bytes, cs.a.z, cs.a.aux, cs.a.xsize));
        // The source changes format while it stays connected, so the resampler has to notice at
        // the next frame that its buffers and weights no longer fit.
        ch.src->reformat(cs.b.bytes, cs.b.z, cs.b.aux, cs.b.aux ? 2 : 0);
        ch.rs->set("XSize", cs.b.xsize);
        ASSERT_EQ(ch.frame(), 0);
        // Anything kept from frame a, such as weights of the wrong type or a black outside left
        // over from 100.5, would show as a difference from a resampler that never saw a.
        EXPECT_EQ(ch.sink->lines, fresh(cs.b.bytes, cs.b.z, cs.b.aux, cs.b.xsize))
            << cs.a.xsize << " then " << cs.b.xsize;
        // A whole size has to put the margin left by 100.5 back to "0". For a size of "100.5" the
        // property would be compared with itself, which checks nothing.
        EXPECT_STREQ(ch.rs->get("RMargin"), std::strcmp(cs.b.xsize, "100.5") ? "0" : ch.rs->get("RMargin"));
    }
}
