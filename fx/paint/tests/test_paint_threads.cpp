// The paint node's samples split over the worker pool by bands of rows give the same pixels
// with one worker and with eight, for every tool, at 16-bit and float work.
#include "paint_kit.h"

#include "ZuiThread.h"

namespace {

class PaintThreads : public PaintKitTest {
protected:
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        PaintKitTest::TearDown();
    }
    ZuiRetoucher* painting(int bytes) {
        ZuiRetoucher* n = paintOn(flatGen(64, 48, bytes, 0, 5), flatGen(64, 48, bytes, 0, 9));
        addPaintStroke(n, {5, 5, 1, 30, 20, 0.5f, 60, 40, 1}, 15);
        addPaintStroke(n, {10, 40, 1, 40, 10, 1}, 11, ZuiRStroke::Reveal);
        addPaintStroke(n, {50, 30, 1, 52, 33, 1}, 9, ZuiRStroke::Smudge);
        addPaintStroke(n, {60, 45, 1, 55, 40, 1}, 13, ZuiRStroke::Clone);
        addPaintStroke(n, {20, 20, 1, 25, 30, 1}, 7, ZuiRStroke::Eraser, ZuiIBuf::Green);
        return n;
    }
};

TEST_F(PaintThreads, OneAndEightWorkersPaintTheSame) {
    ZuiThread::setForkGrain(1);
    for (int bytes : {2, 4}) {
        SCOPED_TRACE(bytes);
        ZuiThread::setMaxThread(1);
        const PulledFrame one = paintedAt(painting(bytes));
        ZuiThread::setMaxThread(8);
        const PulledFrame eight = paintedAt(painting(bytes));
        ZuiThread::setMaxThread(1);
        ASSERT_FALSE(one.v.empty());
        EXPECT_EQ(one.v, eight.v);
    }
}

} // namespace
