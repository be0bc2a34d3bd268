// The tracker beside two independent trackers of OpenCV on the same 8-bit sequence (a
// textured plate panned by known fractional amounts, the tracker's default boxes):
// calcOpticalFlowPyrLK with a window of the pattern's size, and matchTemplate (normalised
// correlation coefficient) with a parabolic fit of its peak. Optical flow staying within a
// tenth of a pixel of the truth shows the truth is right; each tracker's mean and largest
// error are printed.
#include "ZuiBytes.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "plate_kit.h"
#include "script_kit.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <cstdio>
#include <list>

namespace {

const int OcvW = 480, OcvH = 360, OcvFrames = 12;

class TrackerBesideOpenCV : public ScriptFxTest {
protected:

    // The panned plate at 8 bits (blurred noise, as the run tests make it).
    ZuiIPlug* sequence() {
        ZuiIPlug* still = blurredNoisePlate(kept, 77, OcvW, OcvH);
        return Bytes(Pan(still, "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1");
    }
    std::list<std::vector<float>> kept;
    // Frame f of an 8-bit image as one grey byte per pixel, rows as the image numbers them.
    static cv::Mat greyFrame(ZuiIPlug* seq, int f) {
        Puller p(seq);
        p.begin(ZuiIRect(0, 0, OcvW, OcvH), 15, float(f));
        EXPECT_TRUE(p.pullAll());
        cv::Mat m(OcvH, OcvW, CV_8UC1);
        for (int y = 0; y < OcvH; y++)
            for (int x = 0; x < OcvW; x++) m.at<uint8_t>(y, x) = p.at<uint8_t>(x, y, 3);
        return m;
    }
    static double truthX(int f) { return 0.37 * (f - 1); }
    static double truthY(int f) { return -0.23 * (f - 1); }
};

struct ErrorStats {
    double sum = 0, worst = 0;
    int n = 0;
    void add(double ex, double ey) {
        const double e = std::hypot(ex, ey);
        sum += e;
        worst = std::max(worst, e);
        n++;
    }
    double mean() const { return n ? sum / n : 0; }
};

// The offset of a parabola's vertex through three samples, from the middle one.
double parabolaPeak(float a, float b, float c) {
    const double d = double(a) - 2 * double(b) + double(c);
    return d == 0 ? 0 : 0.5 * (double(a) - double(c)) / d;
}

TEST_F(TrackerBesideOpenCV, SameSequenceThreeTrackers) {
    // Two chains of the same frames: one read by the tracker, one read whole for OpenCV (a
    // source read by two consumers would serve them through a fan-out).
    ZuiIPlug* seq = sequence();

    // Ours: a run over the frames; the keys of X and Y.
    ZuiTracker* t = dynamic_cast<ZuiTracker*>(Tracker(10, seq, "1-12", "1/16", "luminance",
                                                      "0.75", "use start frame", "0.5", "stop",
                                                      "0", "1")
                                                  ->getOwner());
    // The default point: the frame's centre.
    const float x0 = OcvW / 2.0f, y0 = OcvH / 2.0f;
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    Puller& view = *new Puller(t->getOut());
    for (int f = 1; f <= OcvFrames; f++) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
        ASSERT_TRUE(view.pullAll()) << "frame " << f;
        t->endExec();
    }
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
    ZuiIPlug* whole = sequence();
    std::vector<cv::Mat> frames;
    for (int f = 1; f <= OcvFrames; f++) frames.push_back(greyFrame(whole, f));
    ZuiCurve* cx = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ZuiCurve* cy = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1Y"))->getLogicalUpdater(), 0);
    ASSERT_TRUE(cx && cy);
    ErrorStats ours, flow, template_;
    for (int f = 2; f <= OcvFrames; f++) {
        ASSERT_TRUE(cx->getCV(f) && cy->getCV(f));
        ours.add(cx->getCV(f)->val - x0 - truthX(f), cy->getCV(f)->val - y0 - truthY(f));
    }

    // The pattern: the tracker's default box, 25 pixels about the frame's centre.
    const int size = 25, left = OcvW / 2 - size / 2, bottom = OcvH / 2 - size / 2;
    const cv::Point2f centre(float(left) + size / 2.0f, float(bottom) + size / 2.0f);
    const cv::Mat pattern = frames[0](cv::Rect(left, bottom, size, size));
    for (int f = 2; f <= OcvFrames; f++) {
        std::vector<cv::Point2f> from = {centre}, to;
        std::vector<uchar> status;
        std::vector<float> err;
        cv::calcOpticalFlowPyrLK(frames[0], frames[size_t(f - 1)], from, to, status, err,
                                 cv::Size(size, size), 0,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                                                  50, 0.001));
        ASSERT_EQ(status[0], 1);
        flow.add(to[0].x - centre.x - truthX(f), to[0].y - centre.y - truthY(f));

        // matchTemplate over a search window twice the pattern's size, its peak fitted.
        const cv::Rect window(left - size / 2, bottom - size / 2, 2 * size, 2 * size);
        cv::Mat score;
        cv::matchTemplate(frames[size_t(f - 1)](window), pattern, score, cv::TM_CCOEFF_NORMED);
        cv::Point peak;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &peak);
        double px = peak.x, py = peak.y;
        if (peak.x > 0 && peak.x < score.cols - 1)
            px += parabolaPeak(score.at<float>(peak.y, peak.x - 1), score.at<float>(peak.y, peak.x),
                               score.at<float>(peak.y, peak.x + 1));
        if (peak.y > 0 && peak.y < score.rows - 1)
            py += parabolaPeak(score.at<float>(peak.y - 1, peak.x), score.at<float>(peak.y, peak.x),
                               score.at<float>(peak.y + 1, peak.x));
        template_.add(px + window.x - left - truthX(f), py + window.y - bottom - truthY(f));
    }
    std::printf("tracking errors in pixels over %d frames (mean, largest):\n"
                "  Tracker              %.4f  %.4f\n"
                "  calcOpticalFlowPyrLK %.4f  %.4f\n"
                "  matchTemplate + fit  %.4f  %.4f\n",
                ours.n, ours.mean(), ours.worst, flow.mean(), flow.worst, template_.mean(),
                template_.worst);
    EXPECT_LT(flow.worst, 0.1);
    EXPECT_LT(ours.worst, 0.1);
    EXPECT_LT(ours.mean(), 0.05);
}

} // namespace
