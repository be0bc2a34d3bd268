// Median, Emboss and DilateErode on the worker pool: the same image with one worker and with
// eight at every depth (depth requested too), and each segment of a strip of depth alone
// copying its own columns.
#include "ZuiDilateErode.h"
#include "ZuiEmboss.h"
#include "ZuiMedian.h"
#include "fx_kit.h"

namespace {

// Each case is a factory that takes an input plug, so a test can build its filter node over
// whatever generated image it needs. One test hands its factories to the kit's worker comparison;
// the other pulls depth by itself and holds it to the generator's own values.
class LineFilterWorkers : public FxTest {};

TEST_F(LineFilterWorkers, SameImageForAnyWorkerCount) {
    // The number is the mask of channels requested, with alpha, blue, green, red and depth from
    // bit 0 up: 31 asks for all five, 15 leaves depth out, and 5 (1 + 4) is alpha and green.
    expectSameForAnyWorkerCount({
        {"median", 31, [](ZuiPlug* in) { return Median(in, "rgba", "0.1", "1"); }},
        {"plain median", 15, [](ZuiPlug* in) { return Median(in, "rgba", "0", "1"); }},
        {"median within, grey", 5, [](ZuiPlug* in) { return Median(in, "ga", "0.2", "0"); }},
        {"emboss", 31, [](ZuiPlug* in) { return Emboss(in, "3", "60", "30"); }},
        {"dilate rows, erode columns", 31,
         [](ZuiPlug* in) { return DilateErode(in, "rgba", "10", "-4", "0", "0", "0"); }},
        {"soft erosion, background borders", 31,
         [](ZuiPlug* in) { return DilateErode(in, "rb", "-3", "2", "1", "1", "0.5"); }},
    });
}

TEST_F(LineFilterWorkers, SegmentsOfDepthAloneCopyTheirOwnColumns) {
    GenParams g;
    g.width = 61;
    g.height = 9;
    g.active = 31;
    g.dod = ZuiIRect(0, 0, 61, 9);
    const struct {
        const char* what;
        ZuiIPlug* (*make)(ZuiPlug*);
    } filters[] = {
        {"median", [](ZuiPlug* in) { return Median(in, "rgbaz", "0", "1"); }},
        {"emboss", [](ZuiPlug* in) { return Emboss(in, "1", "0", "45"); }},
        {"dilate", [](ZuiPlug* in) { return DilateErode(in, "rgbaz", "5", "2", "0", "0", "0"); }},
        {"soft dilate", [](ZuiPlug* in) { return DilateErode(in, "z", "3", "3", "0", "1", "1"); }},
    };
    // Set before any pull; 61 columns do not divide evenly by 8.
    ZuiThread::setMaxThread(8);
    for (const auto& f : filters) {
        SCOPED_TRACE(f.what);
        Puller p(f.make(makeGen(g)->getOut()));
        p.begin(ZuiIRect(0, 0, 61, 9), ZuiIBuf::Depth);
        ASSERT_TRUE(p.pullAll(2));
        // Depth must equal the input at the same x and y, even where the channel string names z,
        // so a segment copying from another column's offset shows up as a mismatch.
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, ZuiIBuf::Depth, [&](int x, int y, int c) {
            return genValue(g, x, y, c);
        }));
    }
}

} // namespace
