// Interactive painting: strokes begun, extended and ended with pressure and the paint-frame
// modes, the cache requests, stepping back and forward, deleting, and the reactions of the
// paint node to its plugs (notify) and to tool changes.
#include "paint_kit.h"

#include "ZuiCurveManager.h"

#include <cmath>
#include <string>

namespace {

// The fixture gives each test a node without strokes over a flat 120 by 90 source and puts its
// output at frame 1, the frame that the first strokes of the tests are keyed at.
class PaintDraw : public PaintKitTest {
protected:
    ZuiRetoucher* node = nullptr;
    void SetUp() override {
        PaintKitTest::SetUp();
        node = paintOn(flatGen(120, 90, 2, 0));
        node->pOut()->time()->set(1.0f);
    }
    // A stroke drawn at the current frame through the given points.
    void draw(std::initializer_list<float> xy, float pressure = 1) {
        // The list holds x, y pairs: the first begins the stroke and each later one extends it. At
        // least one pair is needed, since v[0] and v[1] are read unchecked, while an odd value at
        // the end is ignored.
        std::vector<float> v(xy);
        node->bgnStroke(v[0], v[1], pressure);
        for (size_t i = 2; i + 1 < v.size(); i += 2) node->movStroke(v[i], v[i + 1], pressure);
        node->endStroke();
    }
    ZuiRStroke* last() { return node->getStroke(node->numStrokes() - 1); }
    // The output's time and the script time are separate plugs, and SetUp sets only the first.
    // Moving both keeps the frame drawn at and expressions on script.time in step.
    void atFrame(float t) {
        node->pOut()->time()->set(t);
        ZuiRetoucher::scriptTime()->set(t);
    }
    // The strokes stepped back are counted too, so moving a stroke between the two lists leaves
    // the sum alone. A deleted stroke takes its count with it.
    int fullHashes() {
        int n = 0;
        for (int i = 0; i < node->numStrokes(); i++) n += node->getStroke(i)->fullHashes;
        for (ZuiRStroke* s : node->undoneStrokes) n += s->fullHashes;
        return n;
    }
};

TEST_F(PaintDraw, DrawingStoresEachPointAndPaintsOnlyIt) {
    node->bgnStroke(10, 10, 0.5f);
    EXPECT_EQ(node->cacheRequest(), -1);
    EXPECT_EQ(node->numStrokes(), 1);
    EXPECT_EQ(node->strokeIndex->asInt(), 1);
    EXPECT_EQ(last()->getTimeFlag(1), 3) << "pFrame 1: the stroke's own frame only";
    paintedAt(node);
    const long long first = node->samplesPainted;
    // Beginning the stroke paints one sample. The move then covers 4 pixels, adding samples at x
    // 11, 12, 13 and 14. A repaint from the start would add 5, so the difference of 4 shows that
    // the first sample was kept.
    EXPECT_EQ(first, 1);
    node->movStroke(14, 10, 0.5f);
    EXPECT_EQ(last()->numPoints(1), 2);
    EXPECT_EQ(node->cacheRequest(), -1);
    paintedAt(node);
    EXPECT_EQ(node->samplesPainted, first + 4) << "three between, one at the point";
    node->endStroke();
    EXPECT_EQ(node->cacheRequest(), 0);
    EXPECT_EQ(last()->getKey(0)->values[2], 0.5f) << "pressure x at its default curve";
    atFrame(2);
    EXPECT_FALSE(last()->validAtTime(2));

    // Pressure: constant, scaled, reshaped.
    struct Row {
        int constant;
        float maxPressure;
        const char* curve;
        float pen, stored;
    };
    // A constant pressure ignores the pen, so 0.3 gives 1 at 100 percent. At 0 percent 0.001 is
    // stored, not 0. In the third row 50 percent and x*2 make 0.5 * 2 = 1; in the fourth the pen's
    // 0.5 is squared to 0.25; in the last 200 percent doubles it to 1.
    const Row rows[] = {{1, 100, "x", 0.3f, 1.0f},     {1, 0, "x", 0.3f, 0.001f},
                        {1, 50, "x*2", 0.3f, 1.0f},    {0, 100, "x*x", 0.5f, 0.25f},
                        {0, 200, "x", 0.5f, 1.0f}};
    for (const Row& r : rows) {
        node->constPressure->set(r.constant);
        node->maxPressure->set(r.maxPressure);
        node->pressureCurve->set(ZuiName(r.curve));
        node->bgnStroke(50, 50, r.pen);
        node->endStroke();
        EXPECT_FLOAT_EQ(last()->getKey(0)->values[2], r.stored) << r.curve;
    }
}

TEST_F(PaintDraw, CacheRequestsSnapshotsAndEmptyStrokes) {
    // With interval 2 the first stroke asks for no snapshot and the second does. Four strokes
    // exist by the end of the interval checks, the count that the two dropped strokes below must
    // leave unchanged.
    node->snapshotInterval->set(2);
    draw({10, 10});
    EXPECT_EQ(node->cacheRequest(), 0);
    draw({20, 10});
    EXPECT_EQ(node->cacheRequest(), 1) << "the second stroke";
    EXPECT_EQ(last()->snapshot, 1);
    node->snapshotInterval->set(0);
    draw({30, 10});
    draw({40, 10});
    EXPECT_EQ(node->cacheRequest(), 0) << "interval 0: never";
    // Mask 0, or no point at the frame: the stroke goes.
    node->setCurrentMask(0);
    draw({50, 10});
    EXPECT_EQ(node->numStrokes(), 4);
    node->setCurrentMask(15);
    node->bgnStroke(60, 10, 1);
    // The stroke already counts from bgnStroke on. Taking away its only key before endStroke
    // leaves it nothing at the frame, so ending it has to bring the count from 5 back to 4.
    last()->remove(1.0f);
    node->endStroke();
    EXPECT_EQ(node->numStrokes(), 4);
}

TEST_F(PaintDraw, PaintFrameModes) {
    // The order of the modes matters: the loop ends on mode 2, so the rest of the test starts with
    // that mode set and with a flag-4 stroke, keyed at frame 1, as the last one.
    for (int mode = 0; mode < 3; mode++) {
        node->pFrame->set(mode);
        draw({10, 10});
        EXPECT_EQ(last()->getTimeFlag(1), mode == 0 ? 0 : mode == 1 ? 3 : 4);
    }
    // Mode 2: the same tool and hardSoft at another frame key the last stroke.
    const int strokes = node->numStrokes();
    atFrame(5);
    node->brushSize->set(40.0f);
    draw({30, 30, 35, 30});
    EXPECT_EQ(node->numStrokes(), strokes);
    EXPECT_EQ(last()->getTimeFlag(5), 4);
    ASSERT_NE(last()->ownPlug(ZuiRStroke::Size), nullptr) << "the changed size is keyed";
    // Both frames are checked because the new plug has to carry the old size as well: 30 at frame
    // 1, where the stroke was first drawn, and 40 at frame 5. Keying only the new size would alter
    // the earlier frame.
    EXPECT_EQ(last()->ownPlug(ZuiRStroke::Size)->asFloat(1), 30);
    EXPECT_EQ(last()->ownPlug(ZuiRStroke::Size)->asFloat(5), 40);
    // Drawing again at that frame replaces the key.
    draw({60, 60});
    EXPECT_EQ(last()->numTimes(), 2);
    // The key at frame 5 held two points, 6 values. Three values starting with 60 show that the
    // new drawing replaced them and was not appended.
    EXPECT_EQ(last()->getKey(1)->values[0], 60);
    EXPECT_EQ(last()->getKey(1)->values.getCount(), 3u);
    // A change of pFrame between makes a new stroke.
    node->pFrame->set(0);
    // The mode is 2 again by the time of drawing, so the change itself ends the reuse of the last
    // stroke. Without it, frame 7 would become a further key of that stroke, as frame 5 did.
    node->pFrame->set(2);
    atFrame(7);
    draw({5, 5});
    EXPECT_EQ(node->numStrokes(), strokes + 1);
}

TEST_F(PaintDraw, StepsBackAndForward) {
    node->setCurrentTool(ZuiRStroke::Reveal);
    draw({10, 10});
    node->setCurrentTool(ZuiRStroke::Paint);
    draw({20, 10});
    draw({30, 10});
    ZuiRStroke* a = node->getStroke(0);
    ZuiRStroke* b = node->getStroke(1);
    ZuiRStroke* c = node->getStroke(2);
    EXPECT_EQ(node->revealCount, 1);
    // A count of 0 or below steps nothing back.
    node->bwdStroke(0);
    node->bwdStroke(-3);
    EXPECT_EQ(node->numStrokes(), 3);
    node->bwdStroke(2);
    EXPECT_EQ(node->numStrokes(), 1);
    EXPECT_EQ(node->strokeIndex->asInt(), 1);
    // Strokes return in the reverse of the order they left in: c stepped back first, then b, so b
    // comes forward first and the original order is restored.
    node->fwdStroke(2);
    ASSERT_EQ(node->numStrokes(), 3);
    EXPECT_EQ(node->getStroke(1), b);
    EXPECT_EQ(node->getStroke(2), c);
    node->bwdStroke(2);
    draw({40, 10});
    ZuiRStroke* d = last();
    // Drawing d did not discard the strokes stepped back. They are put after it, which makes the
    // order a, d, b, c.
    node->fwdStroke(2);
    ASSERT_EQ(node->numStrokes(), 4);
    EXPECT_EQ(node->getStroke(0), a);
    EXPECT_EQ(node->getStroke(1), d);
    EXPECT_EQ(node->getStroke(2), b);
    EXPECT_EQ(node->getStroke(3), c);
    // A count above the number of strokes stops at the empty list. The reveal stroke a leaves
    // last, so it is also the first that fwdStroke brings back, and revealCount follows it both
    // ways.
    node->bwdStroke(9);
    EXPECT_EQ(node->numStrokes(), 0);
    EXPECT_EQ(node->revealCount, 0) << "the reveal stroke stepped back";
    EXPECT_EQ(node->strokeIndex->asInt(), 0);
    node->fwdStroke(1);
    EXPECT_EQ(node->revealCount, 1);
    EXPECT_EQ(node->identityCount, 0) << "a step forward into an empty list";
    node->fwdStroke(9);
    EXPECT_EQ(node->numStrokes(), 4);
    node->fwdStroke(1);
    EXPECT_EQ(node->numStrokes(), 4) << "nothing stepped back";
}

TEST_F(PaintDraw, DeletingStrokes) {
    for (float x : {10.0f, 20.0f, 30.0f, 40.0f}) draw({x, 10});
    ZuiRStroke* first = node->getStroke(0);
    ZuiRStroke* third = node->getStroke(2);
    // With first argument 0 the second picks the stroke, counted from 0. Here -1 and 4, one past
    // the end, pick none, while -2 below deletes the last stroke. Index 1 then deletes the second,
    // leaving the first and third. First argument 1 deletes every stroke, whatever the second
    // says.
    node->delStrokes(0, -1);
    node->delStrokes(0, 4);
    EXPECT_EQ(node->numStrokes(), 4);
    node->delStrokes(0, -2);
    EXPECT_EQ(node->numStrokes(), 3);
    node->delStrokes(0, 1);
    ASSERT_EQ(node->numStrokes(), 2);
    EXPECT_EQ(node->getStroke(0), first);
    EXPECT_EQ(node->getStroke(1), third);
    EXPECT_EQ(node->strokeIndex->asInt(), 1) << "names the stroke before";
    EXPECT_EQ(node->connectedStroke, -1);
    node->delStrokes(1, 7);
    EXPECT_EQ(node->numStrokes(), 0);
}

TEST_F(PaintDraw, EditsRehashOnlyAsFarAsTheyReach) {
    for (float x : {10.0f, 30.0f, 50.0f, 70.0f}) draw({x, 10, x + 5, 12});
    paintedAt(node);
    // The baseline is taken again before each edit and compared only after a paint, so each
    // expectation measures one edit alone.
    int before = fullHashes();
    node->movStroke(80, 14, 1);
    paintedAt(node);
    EXPECT_EQ(fullHashes(), before) << "a new point hashes only itself";
    before = fullHashes();
    node->bwdStroke(1);
    paintedAt(node);
    EXPECT_EQ(fullHashes(), before) << "a step back reuses the identities before it";
    before = fullHashes();
    node->fwdStroke(1);
    paintedAt(node);
    EXPECT_EQ(fullHashes(), before + 1) << "a step forward: the stroke stepped forward";
    // The stroke at index 1 is about to go, and its count leaves the sum with it, so it is
    // subtracted beforehand. Of four strokes, two lie after it, hence the 2 expected below.
    before = fullHashes() - node->getStroke(1)->fullHashes;
    node->delStrokes(0, 1);
    paintedAt(node);
    EXPECT_EQ(fullHashes(), before + 2) << "a deletion: only the strokes after it";
}

TEST_F(PaintDraw, NotifyReactions) {
    EXPECT_FLOAT_EQ(node->getFormat(), 0.1f);
    node->version->set("v1.02");
    EXPECT_FLOAT_EQ(node->getFormat(), -1.0f);
    node->version->set("v1.10");
    node->cRed->set(0.25f);
    EXPECT_EQ(node->red->asFloat(), 0.25f);
    // An expression is passed on to the other plug as text, not as its value at the current frame.
    node->cGreen->set(ZuiName("script.time/4"));
    EXPECT_STREQ(node->green->asExpr().text(), "script.time/4");
    node->cBlue->set(0.5f);
    EXPECT_EQ(node->blue->asFloat(), 0.5f);

    node->red->set(1.0f);
    draw({10, 10, 20, 10});
    ZuiRStroke* s = last();
    // The hash name holds the stroke's cached saved text. Text in one form is no use once
    // compressSave selects the other, so the change has to empty it.
    s->setHashName(ZuiName("saved"));
    node->compressSave->set(0);
    EXPECT_TRUE(s->getHashName().isNull());

    node->setCurrentTool(0);
    // The stroke plugs set from here on reach s only while it is connected, so the test stops if
    // the connection failed.
    ASSERT_EQ(node->connectedStroke, 0);
    node->strokeSoft->set(ZuiName("script.time>3"));
    ASSERT_NE(s->ownPlug(ZuiRStroke::Spray), nullptr) << "an expression makes the own plug";
    node->strokeSoft->set(0);
    EXPECT_EQ(s->ownPlug(ZuiRStroke::Spray), nullptr) << "a plain value destroys it";
    EXPECT_EQ(s->spray, 0);
    node->strokeSize->set(17.0f);
    EXPECT_EQ(s->size, 17);

    // Paint, eraser, paint restores the colour, expressions included.
    node->strokeRed->set(ZuiName("script.time/8"));
    node->strokeGreen->set(0.75f);
    node->strokeTool->set(ZuiRStroke::Eraser);
    EXPECT_EQ(s->tool, ZuiRStroke::Eraser);
    // While the tool is the eraser the stroke itself holds neither the 0.75 nor the red
    // expression, so going back to paint has to restore them from somewhere other than the
    // stroke's own values.
    EXPECT_EQ(s->green, 0);
    EXPECT_EQ(s->ownPlug(ZuiRStroke::Red), nullptr);
    node->strokeTool->set(ZuiRStroke::Paint);
    ASSERT_NE(s->ownPlug(ZuiRStroke::Red), nullptr);
    EXPECT_STREQ(s->ownPlug(ZuiRStroke::Red)->asExpr().text(), "script.time/8");
    EXPECT_EQ(s->green, 0.75f);
    // Clone, paint, clone restores the offsets; reveal counts.
    node->strokeTool->set(ZuiRStroke::Clone);
    node->strokeXOff->set(-7.0f);
    node->strokeTool->set(ZuiRStroke::Paint);
    node->strokeTool->set(ZuiRStroke::Clone);
    EXPECT_EQ(s->xOff, -7);
    node->strokeTool->set(ZuiRStroke::Reveal);
    EXPECT_EQ(node->revealCount, 1);
    node->strokeTool->set(ZuiRStroke::Paint);
    EXPECT_EQ(node->revealCount, 0);

    // A keyFrames edit moves the connected stroke's keys; one left without keys is deleted.
    s->addTime(4, 0);
    s->getKeyFrames(node->keyFrames);
    ZuiCurve* keys = ZuiCurveManager::getCurve(node->keyFrames, 0);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->getNbCVs(), 2);
    keys->setCV(keys->getNthCV(1), 6, 1, 1);
    // Moving the point in the curve is followed by a set of keyFrames, since the stroke's keys are
    // moved in reaction to that plug. The key from frame 4 arrives at 6 with its flag 0 intact.
    node->keyFrames->set(keys->curvePlug()->asExpr());
    EXPECT_EQ(s->getTimeFlag(6), 0);
    keys->removeCVs();
    keys->makeCurve();
    node->keyFrames->set(ZuiName("0"));
    node->keyFrames->set(1);
    EXPECT_EQ(node->numStrokes(), 0) << "no key left: deleted";
    EXPECT_EQ(node->connectedStroke, -1);
}

} // namespace
