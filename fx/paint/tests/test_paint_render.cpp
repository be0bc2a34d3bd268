// The paint node's evaluation and painting: identities with and without visible strokes,
// channels, domains and depths, the pixels each tool paints at 8-bit, 16-bit and float
// inputs, the incremental work (samples counted), snapshots, and the damaged region.
#include "paint_kit.h"

#include "capture.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"

#include <cmath>
#include <string>

namespace {

class PaintRender : public PaintKitTest {};

std::string expanded(const ZuiName& id) { return id.expand().text(); }

TEST_F(PaintRender, IdentitiesChannelsDomainsAndDepths) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        TestGen* g = flatGen(40, 30, bytes, 0);
        GenParams small;
        small.width = 40;
        small.height = 30;
        small.bytes = bytes;
        small.active = 8;
        small.dod = ZuiIRect(5, 5, 20, 20);
        g->configure(small);
        ZuiRetoucher* n = paintOn(g);
        const std::string id1 = expanded(n->internalInput(0)->getCacheId());
        EXPECT_EQ(expanded(n->pOut()->getCacheId()), "QuickPaint(" + id1 + ",)");
        EXPECT_EQ(n->cacheIds->asString(), n->innerCrop->getOut()->getCacheId());
        EXPECT_EQ(n->getBytes(), bytes == 4 ? 4 : 2) << "the working depth";

        // A stroke visible at frame 1 only.
        ZuiRStroke* s = addPaintStroke(n, {10, 10, 1}, 9, ZuiRStroke::Paint, 15, 1, 1);
        ZuiRetoucher::scriptTime()->set(1.0f);
        n->pOut()->cacheId()->unset();
        const std::string painted = expanded(n->pOut()->getCacheId());
        EXPECT_EQ(painted, "QuickPaint(" + id1 + ",," + std::to_string(int32_t(s->hash)) + ")");
        EXPECT_NE(s->hash, 0u);
        EXPECT_EQ(n->pOut()->getActive(), 15);
        EXPECT_EQ(n->pOut()->getDod(), ZuiIRect(0, 0, 40, 30));
        EXPECT_EQ(n->getOut()->getBytes(), bytes);

        ZuiRetoucher::scriptTime()->set(2.0f);
        EXPECT_EQ(n->pOut()->getActive(), 8) << "the crop's channels";
        EXPECT_EQ(n->pOut()->getDod(), ZuiIRect(5, 5, 20, 20)) << "the crop's domain";
        EXPECT_EQ(n->getOut()->getBytes(), bytes) << "the first input's depth";
        EXPECT_EQ(n->cacheIds->asString(), n->innerCrop->getOut()->getCacheId());
        ZuiRetoucher::scriptTime()->set(1.0f);
    }
    // The larger input depth where a stroke is visible.
    ZuiRetoucher* n = paintOn(flatGen(40, 30, 1, 0), flatGen(40, 30, 4, 0));
    addPaintStroke(n, {10, 10, 1});
    EXPECT_EQ(n->getBytes(), 4);
    EXPECT_EQ(n->getOut()->getBytes(), 4);
}

// Value of channel c at (x, y) of a pulled frame.
double px(const PulledFrame& f, int x, int y, int c = 3) { return f.at(x, y, c); }

TEST_F(PaintRender, BrushSamplesAtEachDepth) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const double step = bytes == 2 ? 1.0 / 65535 : 0;
        ZuiRetoucher* n = paintOn(flatGen(40, 30, bytes, 0));
        addPaintStroke(n, {20, 15, 1});
        PulledFrame f = paintedAt(n);
        // Under the brush centre: one step below the colour at 16 bits, the colour in float,
        // 255 at 8 bits.
        EXPECT_DOUBLE_EQ(px(f, 20, 15), 1 - step);
        EXPECT_DOUBLE_EQ(px(f, 20, 15, 0), 1 - step);
        EXPECT_EQ(px(f, 25, 15), 0) << "outside the brush";
        EXPECT_GT(px(f, 22, 15), 0);
        EXPECT_LT(px(f, 22, 15), px(f, 21, 15)) << "a cone";
    }
}

TEST_F(PaintRender, OpacitySprayAndSize) {
    for (int bytes : {2, 4}) {
        SCOPED_TRACE(bytes);
        ZuiRetoucher* spray = paintOn(flatGen(40, 30, bytes, 0));
        addPaintStroke(spray, {20, 15, 1})->spray = 1;
        spray->pOut()->cacheId()->unset();
        const double sprayed = px(paintedAt(spray), 20, 15);
        // 1/9 of the colour: float exactly, 16-bit floor((65535 * a) / 65536), a the weight.
        if (bytes == 4) {
            EXPECT_FLOAT_EQ(float(sprayed), 1.0f / 9);
        } else {
            const uint32_t A = uint32_t(std::trunc((1.0f / 9) * 65536.0));
            const uint32_t a = (A * 65535u) >> 16;
            EXPECT_EQ(sprayed, double((65535ull * a) >> 16) / 65535);
        }

        ZuiRetoucher* strong = paintOn(flatGen(40, 30, bytes, 0.25f));
        addPaintStroke(strong, {20, 15, 1})->opacity = 2;
        ZuiRetoucher* plain = paintOn(flatGen(40, 30, bytes, 0.25f));
        addPaintStroke(plain, {20, 15, 1});
        const PulledFrame fs = paintedAt(strong), fp = paintedAt(plain);
        if (bytes == 4) {
            EXPECT_FLOAT_EQ(float(px(fs, 20, 15)), 1.75f) << "overshoots: 2 - 0.25";
        } else {
            EXPECT_EQ(fs.v, fp.v) << "the weight is capped at 65536";
        }

        ZuiRetoucher* none = paintOn(flatGen(40, 30, bytes, 0.25f));
        addPaintStroke(none, {20, 15, 1}, 0);
        const PulledFrame f0 = paintedAt(none);
        for (double v : f0.v) EXPECT_DOUBLE_EQ(v, bytes == 4 ? 0.25 : std::round(0.25 * 65535) / 65535);
    }
}

TEST_F(PaintRender, SamplesAlongAStrokeAndIncrementalWork) {
    ZuiRetoucher* n = paintOn(flatGen(40, 30, 2, 0));
    ZuiRStroke* s = addPaintStroke(n, {10, 10, 1});
    paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 1);
    extendStroke(n, s, 13, 10);
    paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 4) << "two samples between, one at the point";
    paintedAt(n, 1, 5);
    EXPECT_EQ(n->samplesPainted, 4) << "other strips of the same frame paint nothing";
    extendStroke(n, s, 13, 12);
    paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 6) << "only the new samples";
    // A new first input starts afresh: every sample again.
    TestGen* other = flatGen(40, 30, 2, 0.5f);
    n->in1->connect(other->getOut());
    paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 12);
    // A new second input does not, while no reveal stroke counts.
    n->in2->connect(flatGen(40, 30, 2, 0.25f)->getOut());
    paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 12);
}

TEST_F(PaintRender, SourceTools) {
    for (int bytes : {2, 4}) {
        SCOPED_TRACE(bytes);
        // Smudge: nothing at the first point; then the pixel behind its motion.
        GenParams ramp;
        ramp.width = 40;
        ramp.height = 30;
        ramp.bytes = bytes;
        ramp.dod = ZuiIRect(0, 0, 40, 30);
        const double full = bytes == 2 ? 65535 : 1;
        for (int x = 0; x < 40; x++)
            for (int c = 0; c < 5; c++) ramp.pixels.push_back(std::round(x / 40.0 * full) / full * full);
        ZuiRetoucher* n = paintOn(makeGen(ramp));
        ZuiRStroke* smudge = addPaintStroke(n, {20, 15, 1}, 9, ZuiRStroke::Smudge);
        const PulledFrame before = paintedAt(n);
        EXPECT_EQ(n->samplesPainted, 1);
        for (int x = 14; x < 27; x++) EXPECT_DOUBLE_EQ(px(before, x, 15), std::round(x / 40.0 * full) / full);
        extendStroke(n, smudge, 21, 15);
        const PulledFrame after = paintedAt(n);
        const double D = std::round(21 / 40.0 * full) / full, S = std::round(20 / 40.0 * full) / full;
        if (bytes == 4)
            EXPECT_NEAR(px(after, 21, 15), D + (S - D) * 0.75, 1e-6);
        else
            EXPECT_NEAR(px(after, 21, 15), D + (S - D) * 0.75, 2.0 / 65535);

        // Clone (-50, -50) copies from 50 columns left and 50 rows up.
        ZuiRetoucher* c = paintOn(flatGen(120, 100, bytes, 0, 3));
        addPaintStroke(c, {80, 70, 1}, 9, ZuiRStroke::Clone);
        const PulledFrame in = paintedAt(paintOn(flatGen(120, 100, bytes, 0, 3)));
        const PulledFrame cloned = paintedAt(c);
        // At the brush centre the weight is the whole colour in float, one step short at 16
        // bits (the floor of the weighted mean).
        for (int ch = 0; ch < 4; ch++)
            EXPECT_NEAR(px(cloned, 80, 70, ch), px(in, 30, 20, ch), bytes == 2 ? 1.01 / 65535 : 0);

        // Clone two columns to the left overlaps its own source: visited backwards, every
        // pixel blends the source as it was before the sample.
        ZuiRetoucher* near = paintOn(makeGen(ramp));
        ZuiRStroke* shift = addPaintStroke(near, {20, 15, 1}, 9, ZuiRStroke::Clone);
        shift->xOff = -2;
        shift->yOff = 0;
        near->pOut()->cacheId()->unset();
        const PulledFrame shifted = paintedAt(near);
        for (int x = 16; x < 25; x++) {
            const double d = std::round(x / 40.0 * full) / full, s = std::round((x - 2) / 40.0 * full) / full;
            EXPECT_LE(px(shifted, x, 15), d) << x;
            EXPECT_GE(px(shifted, x, 15), s - 1.0 / 65535) << x;
        }
        EXPECT_NEAR(px(shifted, 20, 15), std::round(18 / 40.0 * full) / full, 1.01 / 65535);

        // Reveal shows the second input.
        ZuiRetoucher* rv = paintOn(flatGen(40, 30, bytes, 0), flatGen(40, 30, bytes, 0.5f));
        addPaintStroke(rv, {20, 15, 1}, 9, ZuiRStroke::Reveal);
        EXPECT_NEAR(px(paintedAt(rv), 20, 15), 0.5, 1.01 / 65535) << "the second input";

        // Reveal without a second input, eraser over a paint stroke.
        ZuiRetoucher* r = paintOn(flatGen(40, 30, bytes, 1));
        addPaintStroke(r, {20, 15, 1}, 9, ZuiRStroke::Reveal);
        EXPECT_DOUBLE_EQ(px(paintedAt(r), 20, 15, 0), 0) << "transparent black";
        ZuiRetoucher* e = paintOn(flatGen(40, 30, bytes, 0.5f));
        addPaintStroke(e, {20, 15, 1});
        addPaintStroke(e, {20, 15, 1}, 9, ZuiRStroke::Eraser);
        EXPECT_NEAR(px(paintedAt(e), 20, 15), 0.5, 1.5 / 65535) << "the first input again";
    }
}

TEST_F(PaintRender, ARegionOffTheOriginGetsItsOwnColumns) {
    ZuiRetoucher* n = paintOn(flatGen(40, 30, 4, 0, 2));
    addPaintStroke(n, {20, 15, 1, 30, 18, 1});
    const PulledFrame whole = paintedAt(n);
    Puller p(n->getOut());
    p.begin(ZuiIRect(12, 7, 35, 26), 15, 1, 5);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_TRUE(p.sparesUntouched());
    for (int y = 7; y < 26; y++)
        for (int x = 12; x < 35; x++)
            for (int c = 0; c < 4; c++) ASSERT_EQ(p.at<float>(x, y, c), float(whole.at(x, y, c)));
}

TEST_F(PaintRender, EdgesAndMasks) {
    ZuiRetoucher* n = paintOn(flatGen(40, 30, 4, 0));
    addPaintStroke(n, {0, 0, 1});
    addPaintStroke(n, {30, 20, 1}, 9, ZuiRStroke::Paint, ZuiIBuf::Red);
    const PulledFrame f = paintedAt(n);
    EXPECT_DOUBLE_EQ(px(f, 0, 0), 1) << "the part inside the frame";
    EXPECT_DOUBLE_EQ(px(f, 6, 0), 0);
    EXPECT_DOUBLE_EQ(px(f, 30, 20, 3), 1);
    for (int ch = 0; ch < 3; ch++) EXPECT_DOUBLE_EQ(px(f, 30, 20, ch), 0) << "only the mask";
}

TEST_F(PaintRender, DamagedRegion) {
    ZuiRetoucher* n = paintOn(flatGen(200, 150, 2, 0));
    EXPECT_EQ(*static_cast<ZuiIRect*>(n->damagedRegion->asPtr()), ZuiIRect(0, 0, 200, 150))
        << "an empty paint buffer: the domain";
    ZuiRStroke* s = addPaintStroke(n, {20, 20, 1}, 30);
    paintedAt(n);
    extendStroke(n, s, 100, 100);
    n->damagedRegion->unset();
    EXPECT_EQ(*static_cast<ZuiIRect*>(n->damagedRegion->asPtr()), ZuiIRect(81, 81, 119, 119));
    extendStroke(n, s, 195, 140);
    n->damagedRegion->unset();
    EXPECT_EQ(*static_cast<ZuiIRect*>(n->damagedRegion->asPtr()), ZuiIRect(81, 81, 200, 150))
        << "clipped to the domain";
}

TEST_F(PaintRender, SnapshotsResumeLaterEvaluations) {
    ZuiRetoucher* n = paintOn(flatGen(40, 30, 2, 0));
    for (int i = 0; i < 3; i++) addPaintStroke(n, {5.0f + 10 * i, 10, 1});
    ZuiRStroke* snap = n->getStroke(2);
    snap->snapshot = 1;
    n->getOutputCache()->force = 1;
    n->bgnExec();
    paintedAt(n);
    n->endExec();
    EXPECT_EQ(n->samplesPainted, 3);
    EXPECT_EQ(snap->snapshot, 0);
    ASSERT_FALSE(snap->identity.isNull());
    EXPECT_EQ(ZuiICacheNode::instance()->colourBytesOf(snap->identity), size_t(40 * 30 * 4 * 2));
    // A fourth stroke, then a fresh start: painting resumes after the snapshot's stroke.
    addPaintStroke(n, {35, 20, 1});
    n->paintBuffer.deallocate();
    const PulledFrame resumed = paintedAt(n);
    EXPECT_EQ(n->samplesPainted, 4) << "only the fourth stroke";
    ZuiRetoucher* full = paintOn(flatGen(40, 30, 2, 0));
    for (int i = 0; i < 3; i++) addPaintStroke(full, {5.0f + 10 * i, 10, 1});
    addPaintStroke(full, {35, 20, 1});
    EXPECT_EQ(paintedAt(full).v, resumed.v);
}

// The identity chain: a later stroke's identity carries the strokes before it, and stays the
// same when it is evaluated again at the same time (also after the current stroke moved back,
// which asks for full hash passes).
TEST_F(PaintRender, IdentityChainsTheStrokesBefore) {
    ZuiRetoucher* two = paintOn(flatGen(40, 30, 2, 0));
    addPaintStroke(two, {10, 10, 1});
    addPaintStroke(two, {20, 10, 1});
    ZuiRetoucher* one = paintOn(flatGen(40, 30, 2, 0));
    addPaintStroke(one, {20, 10, 1});
    const ZuiName chained = two->pOut()->getCacheId();
    EXPECT_NE(expanded(chained), expanded(one->pOut()->getCacheId()));
    for (int current : {2, 1, 0}) {
        SCOPED_TRACE(current);
        two->strokeIndex->set(current);
        two->pOut()->cacheId()->unset();
        EXPECT_EQ(expanded(two->pOut()->getCacheId()), expanded(chained));
    }
}

// Hostile stroke values: a brush far larger than any frame is refused with a message instead
// of a mask of billions of values; points far outside the frame paint only what reaches it,
// without stepping through the samples on the way.
TEST_F(PaintRender, HugeBrushesAndFarPointsStayBounded) {
    ZuiRetoucher* big = paintOn(flatGen(40, 30, 2, 0));
    addPaintStroke(big, {20, 15, 1}, 1e7f);
    MessageCapture m;
    const PulledFrame f = paintedAt(big);
    EXPECT_DOUBLE_EQ(px(f, 20, 15), 0) << "nothing painted";
    EXPECT_NE(m.text().find("brush"), std::string::npos) << m.text();

    for (float far : {1e9f, 1e12f, -1e12f}) {
        SCOPED_TRACE(far);
        ZuiRetoucher* n = paintOn(flatGen(40, 30, 4, 0));
        addPaintStroke(n, {far, 15, 1, 20, 15, 1});
        const PulledFrame g = paintedAt(n);
        EXPECT_DOUBLE_EQ(px(g, 20, 15), 1) << "the point inside";
        EXPECT_DOUBLE_EQ(px(g, 0, 15), far < 0 ? 1 : 0) << "the samples on the way";
        EXPECT_LT(n->samplesPainted, 100);
    }
}

} // namespace
