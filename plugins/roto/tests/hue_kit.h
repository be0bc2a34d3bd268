// What the tests of the hue nodes share: the kit's generator declared to the scripts, a
// one-row generator of given colours at any depth, and the check of pulled colours against
// expected ones on the 0..1 scale.
//
// The plug-in compiles its declarations while the library loads, so the fixture declares
// KitGen itself (kitgen_now.h).
#pragma once

#include "kitgen_now.h"

#include <cmath>
#include <vector>

// A colour on the 0..1 scale.
struct HueRgba {
    double r, g, b, a;
};

class HueNodeTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        ASSERT_EQ(declareKitGenNow(), 0);
    }

    typedef HueRgba Rgba;
    // A generator of one row of the colours (0..1; levels rounded at 8 and 16 bits) with the
    // channels of `active`.
    TestGen* colours(int bytes, const std::vector<Rgba>& px, int active = 15) {
        GenParams g;
        g.width = int(px.size());
        g.height = 1;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, 1);
        const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
        for (const Rgba& p : px)
            g.pixels.insert(g.pixels.end(), {p.a * full, p.b * full, p.g * full, p.r * full, 0});
        return makeGen(g);
    }
    // The colour of a generator's pixel as it delivers it at its depth, on the 0..1 scale.
    static Rgba delivered(int bytes, const Rgba& p) {
        auto q = [bytes](double v) {
            if (bytes == 4) return double(float(v));
            const double full = bytes == 1 ? 255 : 65535;
            const double l = std::floor(v * full + 0.5);
            return (l < 0 ? 0 : l > full ? full : l) / full;
        };
        return {q(p.r), q(p.g), q(p.b), q(p.a)};
    }
    // The tolerance of a value computed in single precision and stored at a depth: half a
    // level and a little at 8 and 16 bits (the level may round either way), a few units of
    // the last place for float.
    static double tolerance(int bytes) {
        return bytes == 1 ? 0.51 / 255 : bytes == 2 ? 0.51 / 65535 : 2e-6;
    }
    // Pixel x of a pulled one-row frame against the expected colour, within the tolerance.
    static ::testing::AssertionResult pixelIs(const PulledFrame& f, int x, const Rgba& want,
                                              int mask = 15) {
        const double w[4] = {want.a, want.b, want.g, want.r};
        const double tol = tolerance(f.bytes);
        for (int c = 0; c < 4; c++) {
            if (!(mask & (1 << c))) continue;
            const double got = f.at(x, 0, c);
            if (!(std::fabs(got - w[c]) <= tol))
                return ::testing::AssertionFailure()
                       << "pixel " << x << " channel " << "abgr"[c] << ": " << got
                       << " instead of " << w[c] << " at " << f.bytes << " bytes";
        }
        return ::testing::AssertionSuccess();
    }
};
