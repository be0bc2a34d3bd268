// How well the engine finds motion made by the system's own transforms, on 8-bit frames: a
// textured plate moved by fractional pans, found to a tenth of a pixel at a step of 1/16 and to
// whole pixels at a step of 1, and soft dots rotated and scaled about a distant point, found
// where the transform's own matrix takes them.
#include "ZuiBytes.h"
#include "ZuiMove.h"
#include "ZuiTransforms.h"
#include "engine_kit.h"
#include "plate_kit.h"
#include "script_kit.h"

#include <cmath>
#include <list>

namespace {

class EngineAccuracyTest : public ScriptFxTest {
protected:
    static constexpr int W = 128, H = 128;

    // An image served from float pixels in memory (alpha, blue, green, red per pixel), which
    // the fixture keeps alive.
    ZuiIPlug* fromMemory(std::vector<float> pixels) {
        return memoryPlate(kept, std::move(pixels), W, H);
    }
    // The whole frame of `out` brought to 8 bits, as the engine reads it.
    EngineFrame pull8(ZuiIPlug* out) {
        Puller p(Bytes(out, "1"));
        p.begin(ZuiIRect(0, 0, W, H), 15);
        EXPECT_TRUE(p.pullAll());
        EXPECT_EQ(p.bytes, 1);
        EngineFrame f(W, H, 4);
        f.pixels = p.color;
        return f;
    }
    // Seeded noise blurred to a correlation length of about two pixels, mid-grey on average.
    ZuiIPlug* texturedPlate() { return blurredNoisePlate(kept, 2024, W, H); }

    std::list<std::vector<float>> kept;
};

// The standard deviation, in levels, of the red bytes inside a box, and their correlation with
// the bytes `lag` columns to the right.
struct Texture {
    double deviation, lagCorrelation;
};
Texture texture(EngineFrame& f, const corBox& b, int lag) {
    double s = 0, s2 = 0, n = 0;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) {
            s += f.at(x, y)[3];
            s2 += double(f.at(x, y)[3]) * f.at(x, y)[3];
            n++;
        }
    const double mean = s / n;
    double cross = 0;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++)
            cross += (f.at(x, y)[3] - mean) * (f.at(x + lag, y)[3] - mean);
    const double variance = s2 / n - mean * mean;
    return {std::sqrt(variance), cross / n / variance};
}

TEST_F(EngineAccuracyTest, FractionalPansOfATexturedPlate) {
    ZuiIPlug* plate = texturedPlate();
    EngineFrame ref = pull8(plate);
    // About 50 levels about the mean; neighbours two pixels apart correlate by about 1/e.
    const Texture t = texture(ref, corBox(20, 20, 107, 107), 2);
    EXPECT_NEAR(t.deviation, 50, 5);
    EXPECT_NEAR(t.lagCorrelation, 0.37, 0.07);
    // Forty offsets spread over [-2, 2] on both axes.
    std::vector<std::pair<double, double>> offsets;
    for (int k = 0; k < 40; k++) {
        const double a = std::fmod(0.5 + k * 0.6180339887, 1.0);
        const double b = std::fmod(0.3 + k * 0.7548776662, 1.0);
        offsets.emplace_back(-2 + 4 * a, -2 + 4 * b);
    }
    std::vector<EngineFrame> moved;
    for (const auto& o : offsets) {
        char xs[32], ys[32];
        std::snprintf(xs, sizeof xs, "%.9g", o.first);
        std::snprintf(ys, sizeof ys, "%.9g", o.second);
        moved.push_back(pull8(Pan(plate, xs, ys, "0", "1", "0")));
    }
    for (int size : {25, 41}) {
        const int x0 = W / 2 - size / 2, y0 = H / 2 - size / 2;
        const corBox pat(x0, y0, x0 + size - 1, y0 + size - 1);
        // A search box twice as wide, about the pattern's centre.
        const corBox search(x0 - size / 2, y0 - size / 2, x0 - size / 2 + 2 * size - 1,
                            y0 - size / 2 + 2 * size - 1);
        for (float step : {1.0f / 16, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "pattern " << size << " step " << step);
            Engine e;
            ASSERT_TRUE(e.init(ref, pat, search, step, 1));
            double worst = 0, sum = 0, worstX = 0, worstY = 0;
            for (size_t k = 0; k < offsets.size(); k++) {
                const corMatch m = e.correlate(search, moved[k]);
                const double ex = m.x - (x0 + offsets[k].first);
                const double ey = m.y - (y0 + offsets[k].second);
                const double err = std::hypot(ex, ey);
                worst = std::max(worst, err);
                worstX = std::max(worstX, std::fabs(ex));
                worstY = std::max(worstY, std::fabs(ey));
                sum += err;
                EXPECT_GT(m.corr, 0.9f);
            }
            if (step < 1) {
                EXPECT_LT(worst, 0.1);
                EXPECT_LT(sum / double(offsets.size()), 0.05);
            } else {
                EXPECT_LE(worstX, 0.6);
                EXPECT_LE(worstY, 0.6);
            }
        }
    }
}

TEST_F(EngineAccuracyTest, SoftDotsRotatedAndScaledAboutADistantPoint) {
    const double cx = 40.5, cy = 64.5; // the dot's centre
    const double px = cx + 30, py = cy + 40; // the pivot, 50 pixels away
    ZuiIPlug* dots = fromMemory(softDotPixels(W, H, {{cx, cy}}, 3.0));
    const EngineFrame ref = pull8(dots);
    const int size = 25;
    const corBox pat(28, 52, 28 + size - 1, 52 + size - 1); // centred on the dot
    ASSERT_EQ(pat.x0 + size / 2.0, cx);
    ASSERT_EQ(pat.y0 + size / 2.0, cy);
    const corBox search(16, 40, 16 + 2 * size - 1, 40 + 2 * size - 1);
    char pxs[32], pys[32];
    std::snprintf(pxs, sizeof pxs, "%.9g", px);
    std::snprintf(pys, sizeof pys, "%.9g", py);
    struct Case {
        const char* what;
        ZuiIPlug* out;
    };
    std::vector<Case> cases;
    for (const char* angle : {"0.5", "2", "5", "10", "-7"})
        cases.push_back({angle, Rotate(dots, angle, "1", pxs, pys, "0", "1", "0")});
    for (const char* scale : {"0.9", "0.95", "1.05", "1.1"})
        cases.push_back({scale, Scale(dots, scale, scale, pxs, pys, "0", "1", "0")});
    Engine e;
    ASSERT_TRUE(e.init(ref, pat, search, 1.0f / 16, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiMove* move = dynamic_cast<ZuiMove*>(c.out->getOwner());
        ASSERT_NE(move, nullptr);
        ZuiM4d m;
        move->evalMatrix(m, 0, 0);
        const double tx = m[0] * cx + m[1] * cy + m[3];
        const double ty = m[4] * cx + m[5] * cy + m[7];
        // The transform moves the dot by several pixels.
        EXPECT_GT(std::hypot(tx - cx, ty - cy), 0.4);
        const corMatch r = e.correlate(search, pull8(c.out));
        EXPECT_NEAR(r.x + size / 2.0, tx, 0.1);
        EXPECT_NEAR(r.y + size / 2.0, ty, 0.1);
    }
}

} // namespace
