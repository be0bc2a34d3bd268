// The kit of the two-input composites' tests: one-row inputs of explicit pixels at a depth,
// an operator made on them by its script function, and the output's pixels read back in the
// depth's own units (levels at 8 and 16 bits, values in float).
#pragma once

#include "ZuiDiadic.h"
#include "script_kit.h"

#include <array>
#include <functional>
#include <vector>

// A pixel in the depth's own units, in the order alpha, blue, green, red.
typedef std::array<double, 4> ComposePixel;

// An operator on a Foreground and a Background: a script function with its texts bound.
typedef std::function<ZuiIPlug*(ZuiPlug*, ZuiPlug*)> ComposeMaker;

// One case of a kernel table: depth, channels asked, Foreground and Background pixels and the
// output pixel; a negative expected value is the Foreground's own value (a channel the kernel
// leaves alone).
struct ComposeCase {
    int bytes, mask;
    ComposePixel f, b, want;
};

class ComposeTest : public ScriptFxTest {
protected:
    // A one-row image of the pixels (depth 0) at `bytes`, with the channels `active`.
    TestGen* composeRow(const std::vector<ComposePixel>& pixels, int bytes, int active = 15,
                        ZuiBPixel bg = ZuiBPixel()) {
        GenParams g;
        g.width = int(pixels.size());
        g.height = 1;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, 1);
        g.bg = bg;
        for (const ComposePixel& p : pixels) {
            g.pixels.insert(g.pixels.end(), p.begin(), p.end());
            g.pixels.push_back(0);
        }
        return makeGen(g);
    }

    // The operator on one-row inputs of the Foreground's and Background's pixels, asked for
    // `mask`: the output's pixels in the depth's units.
    std::vector<ComposePixel> composeRun(const ComposeMaker& make, int bytes, int mask,
                                         const std::vector<ComposePixel>& fg,
                                         const std::vector<ComposePixel>& bg) {
        ZuiIPlug* out = make(composeRow(fg, bytes)->getOut(), composeRow(bg, bytes)->getOut());
        Puller p(out);
        p.begin(ZuiIRect(0, 0, int(fg.size()), 1), mask);
        std::vector<ComposePixel> result;
        if (!p.pullAll(1)) return result;
        for (int x = 0; x < int(fg.size()); x++) {
            ComposePixel px;
            for (int c = 0; c < 4; c++)
                px[size_t(c)] = bytes == 1   ? double(p.at<uint8_t>(x, 0, c))
                                : bytes == 2 ? double(p.at<uint16_t>(x, 0, c))
                                             : double(p.at<float>(x, 0, c));
            result.push_back(px);
        }
        return result;
    }

    // The output's identity as text, the input identities written out.
    static std::string composeId(ZuiIPlug* p) { return p->getCacheId().expand().text(); }

    // Checks each case of a table on the operator, at the channels the case asks for (the
    // others are not delivered): the case's pixel three times in a row.
    void composeCheck(const char* name, const ComposeMaker& make,
                      const std::vector<ComposeCase>& cases) {
        for (size_t i = 0; i < cases.size(); i++) {
            const ComposeCase& c = cases[i];
            const std::vector<ComposePixel> f(3, c.f), b(3, c.b);
            const std::vector<ComposePixel> got = composeRun(make, c.bytes, c.mask, f, b);
            ASSERT_EQ(got.size(), 3u) << name << " case " << i;
            for (int x = 0; x < 3; x++)
                for (int ch = 0; ch < 4; ch++) {
                    if (!(c.mask & (1 << ch))) continue;
                    const size_t k = size_t(ch);
                    const double want = c.want[k] < 0 ? c.f[k] : c.want[k];
                    if (c.bytes == 4)
                        EXPECT_NEAR(got[size_t(x)][k], want, 1e-6)
                            << name << " case " << i << " channel " << ch;
                    else
                        EXPECT_EQ(got[size_t(x)][k], want)
                            << name << " case " << i << " channel " << ch;
                }
        }
    }
};
