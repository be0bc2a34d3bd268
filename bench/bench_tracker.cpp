// Tracks per second: the Tracker following 1, 4 and 16 points through 30 frames of a
// 2048x1556 plate (box-blurred noise in float memory, moved by a fractional Pan per frame and
// brought to 8 bits),
// with its default boxes (patterns of about 104 pixels, search boxes of about 207) and with
// 41-pixel patterns (search boxes of 83), at a step of 1/16, on one worker and on eight. Each
// frame is one pass as a viewer's tracking run makes it (the grab of the search boxes'
// region, in 8 bits, and one tracking step per track), timed from the reference frame to the
// last; the keys are then made. Beside it, on the same windows of the same frames (rendered
// beforehand, untimed), two OpenCV trackers on one thread: matchTemplate (normalised
// correlation coefficient) with a parabolic peak fit over a search window twice the
// pattern's size, and calcOpticalFlowPyrLK with a window of the pattern's size and three
// pyramid levels. The closing note gives tracks per second, the ratios, and each
// tracker's mean and largest error against the known motion.
//
// Usage: bench_tracker [frames] (default 30).
#include "ZuiBytes.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiMemIn.h"
#include "ZuiThread.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "frame_bench.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double vx = 0.37, vy = -0.23; // pixels per frame

// The plate: noise blurred twice by a 5x5 box, 8 bits, alpha blue green red per pixel.
const std::vector<float>& plate() {
    static const std::vector<float> px = [] {
        std::vector<float> a(size_t(W) * H), b(a.size());
        uint32_t s = 99;
        for (float& v : a) {
            s = s * 1664525u + 1013904223u;
            v = float(s >> 24);
        }
        for (int pass = 0; pass < 2; pass++) {
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    float sum = 0;
                    int n = 0;
                    for (int dy = -2; dy <= 2; dy++)
                        for (int dx = -2; dx <= 2; dx++) {
                            const int xx = x + dx, yy = y + dy;
                            if (xx < 0 || yy < 0 || xx >= W || yy >= H) continue;
                            sum += a[size_t(yy) * W + xx];
                            n++;
                        }
                    b[size_t(y) * W + x] = sum / float(n);
                }
            a.swap(b);
        }
        std::vector<float> out(size_t(W) * H * 4);
        for (size_t i = 0; i < a.size(); i++) {
            const float v = ((a[i] - 127.5f) * 4 + 127.5f) / 255;
            out[i * 4] = 1;
            out[i * 4 + 1] = out[i * 4 + 2] = out[i * 4 + 3] = v < 0 ? 0 : v > 1 ? 1 : v;
        }
        return out;
    }();
    return px;
}

ZuiIPlug* sequence() {
    ZuiMemIn* in = new ZuiMemIn;
    in->setParent(ZuiNode::getRoot());
    in->getCMemPtr()->set(const_cast<void*>(static_cast<const void*>(plate().data())));
    in->getWidth()->set(W);
    in->getHeight()->set(H);
    in->getBytes()->set(4);
    in->getActive()->set(15);
    return Bytes(Pan(in->getOut(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1");
}

// The points: a grid over the middle of the frame.
std::vector<std::pair<int, int>> points(int n) {
    std::vector<std::pair<int, int>> p;
    const int side = n == 1 ? 1 : n == 4 ? 2 : 4;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++)
            p.emplace_back(W / 2 + (i - side / 2) * 300 + (side == 1 ? 0 : 150),
                           H / 2 + (j - side / 2) * 300 + (side == 1 ? 0 : 150));
    return p;
}

struct Errors {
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

// One tracking run; answers the seconds from the reference frame to the last.
double runOurs(ZuiScript* doc, int tracks, int half, int frames, Errors& err) {
    ZuiTracker* t = dynamic_cast<ZuiTracker*>(
        Tracker(10, sequence(), "1-30", "1/16", "luminance", "0.75", "use start frame", "0.5",
                "stop", "0", "1")
            ->getOwner());
    const auto pts = points(tracks);
    for (size_t k = 1; k < pts.size(); k++) t->addTrackPoint();
    for (size_t k = 0; k < pts.size(); k++) {
        const int x = pts[k].first, y = pts[k].second;
        const std::string X = std::to_string(x), Y = std::to_string(y);
        auto set = [&](ZuiTracker::PointPlug p, int v) {
            t->trackPlug(int(k), p)->set(float(v));
        };
        set(ZuiTracker::X, x);
        set(ZuiTracker::Y, y);
        set(ZuiTracker::CenterX, x);
        set(ZuiTracker::CenterY, y);
        if (half > 0) {
            set(ZuiTracker::Left, x - half);
            set(ZuiTracker::Right, x + half);
            set(ZuiTracker::Bottom, y - half);
            set(ZuiTracker::Top, y + half);
            set(ZuiTracker::LeftSearch, x - 2 * half);
            set(ZuiTracker::RightSearch, x + 2 * half);
            set(ZuiTracker::BottomSearch, y - 2 * half);
            set(ZuiTracker::TopSearch, y + 2 * half);
        } else {
            // The default boxes about the point: height/30 and height/15.
            const float p = H / 30.0f, s = H / 15.0f;
            t->trackPlug(int(k), ZuiTracker::Left)->set(x - p);
            t->trackPlug(int(k), ZuiTracker::Right)->set(x + p);
            t->trackPlug(int(k), ZuiTracker::Bottom)->set(y - p);
            t->trackPlug(int(k), ZuiTracker::Top)->set(y + p);
            t->trackPlug(int(k), ZuiTracker::LeftSearch)->set(x - s);
            t->trackPlug(int(k), ZuiTracker::RightSearch)->set(x + s);
            t->trackPlug(int(k), ZuiTracker::BottomSearch)->set(y - s);
            t->trackPlug(int(k), ZuiTracker::TopSearch)->set(y + s);
        }
    }
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    t->getComputeSeachPos()->asVoid();
    // The viewer: a corner of the tracker's output is shown at each frame.
    StripConsumer* view = new StripConsumer(t->getOut());
    view->setParent(ZuiNode::getRoot());
    ZuiIRect corner(0, 0, 8, 8);
    std::vector<unsigned char> shown(8 * 8 * 4);
    // A warm-up pull of the fresh chain (its first pull can be interrupted by its set-up).
    for (int warm = 0; warm < 2; warm++) {
        view->in->time()->set(1.0f);
        view->in->enable()->set(1);
        view->in->mask()->set(15);
        view->in->roi()->set(static_cast<void*>(&corner));
        ZuiNode::clearInterrupt();
        ZuiIBuf req;
        req.colorPtr = shown.data();
        req.rowCount = 8;
        view->in->iBuf()->set(static_cast<void*>(&req));
        view->in->getOBuf();
    }
    ZuiNode::clearInterrupt();
    const double t0 = now();
    for (int f = 1; f <= frames; f++) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->bgnExec();
        view->in->time()->set(float(f));
        view->in->enable()->set(1);
        view->in->mask()->set(15);
        view->in->roi()->set(static_cast<void*>(&corner));
        // As a render driver starting a frame: an interrupt raised while the frame was
        // described does not stop it.
        ZuiNode::clearInterrupt();
        ZuiIBuf req;
        req.colorPtr = shown.data();
        req.rowCount = 8;
        view->in->iBuf()->set(static_cast<void*>(&req));
        view->in->getOBuf();
        ZuiNode::clearInterrupt();
        t->endExec();
    }
    const double seconds = (now() - t0) / 1000;
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
    for (size_t k = 0; k < pts.size(); k++) {
        ZuiCurve* cx = ZuiCurveManager::getCurve(t->trackPlug(int(k), ZuiTracker::X)->getLogicalUpdater(), 0);
        ZuiCurve* cy = ZuiCurveManager::getCurve(t->trackPlug(int(k), ZuiTracker::Y)->getLogicalUpdater(), 0);
        for (int f = 2; f <= frames; f++)
            if (cx && cy && cx->getCV(f) && cy->getCV(f))
                err.add(cx->getCV(f)->val - pts[k].first - vx * (f - 1),
                        cy->getCV(f)->val - pts[k].second - vy * (f - 1));
    }
    return seconds;
}

double parabola(float a, float b, float c) {
    const double d = double(a) - 2 * double(b) + double(c);
    return d == 0 ? 0 : 0.5 * (double(a) - double(c)) / d;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    BenchDocument bench;
    cv::setNumThreads(1);
    // The frames for OpenCV, one grey byte per pixel (untimed), pulled in strips as a render
    // driver pulls them.
    std::vector<cv::Mat> grey;
    {
        StripConsumer* c = new StripConsumer(sequence());
        c->setParent(ZuiNode::getRoot());
        // The first pull through a fresh chain can be interrupted by what its set-up raised: a
        // warm-up pull goes first.
        for (int f = 0; f <= frames; f++) {
            ZuiNode::clearInterrupt();
            c->roi = ZuiIRect(0, 0, W, H);
            c->in->time()->set(float(std::max(f, 1)));
            c->in->enable()->set(1);
            c->in->mask()->set(15);
            c->in->roi()->set(static_cast<void*>(&c->roi));
            const int h = c->in->getBestTileHeight();
            // As a render driver starting a frame: an interrupt raised while the frame was
            // described does not stop it.
            ZuiNode::clearInterrupt();
            for (int y = 0; y < H; y += h) {
                c->req = ZuiIBuf();
                c->req.colorPtr = &c->pixels[size_t(y) * W * 4];
                c->req.firstRow = y;
                c->req.rowCount = std::min(h, H - y);
                c->in->iBuf()->set(static_cast<void*>(&c->req));
                if (c->in->getOBuf() != &c->req && f > 0) {
                    std::fprintf(stderr, "frame %d could not be rendered\n", f);
                    return 1;
                }
            }
            if (f == 0) continue;
            cv::Mat m(H, W, CV_8UC1);
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) m.at<uint8_t>(y, x) = c->pixels[(size_t(y) * W + x) * 4 + 3];
            grey.push_back(m);
        }
    }
    std::printf("Tracks through %d frames of %dx%d 8-bit, step 1/16; tracks per second\n", frames,
                W, H);
    std::printf("%-7s %-8s %10s %10s %12s %12s\n", "tracks", "pattern", "1 worker", "8 workers",
                "matchTempl", "opticalFlow");
    struct Row {
        int tracks;
        const char* pattern;
        double ours1, ours8, mt, lk;
        Errors eOurs, eMt, eLk;
    };
    std::vector<Row> rows;
    for (int half : {0, 20})
        for (int tracks : {1, 4, 16}) {
            Row r{tracks, half ? "41" : "default", 0, 0, 0, 0, {}, {}, {}};
            ZuiThread::setMaxThread(1);
            r.ours1 = tracks * (frames - 1) / runOurs(bench.doc, tracks, half, frames, r.eOurs);
            ZuiThread::setMaxThread(8);
            Errors ignored;
            r.ours8 = tracks * (frames - 1) / runOurs(bench.doc, tracks, half, frames, ignored);
            ZuiThread::setMaxThread(1);
            const int p = half ? 2 * half + 1 : int(2 * (H / 30.0f)) + 1;
            const auto pts = points(tracks);
            double mtSec = 0, lkSec = 0;
            for (const auto& pt : pts) {
                const int left = pt.first - p / 2, bottom = pt.second - p / 2;
                const cv::Mat pattern = grey[0](cv::Rect(left, bottom, p, p));
                double t0 = now();
                for (int f = 2; f <= frames; f++) {
                    const cv::Rect window(left - p / 2, bottom - p / 2, 2 * p, 2 * p);
                    cv::Mat score;
                    cv::matchTemplate(grey[size_t(f - 1)](window), pattern, score,
                                      cv::TM_CCOEFF_NORMED);
                    cv::Point peak;
                    cv::minMaxLoc(score, nullptr, nullptr, nullptr, &peak);
                    double px = peak.x, py = peak.y;
                    if (peak.x > 0 && peak.x < score.cols - 1)
                        px += parabola(score.at<float>(peak.y, peak.x - 1),
                                       score.at<float>(peak.y, peak.x),
                                       score.at<float>(peak.y, peak.x + 1));
                    if (peak.y > 0 && peak.y < score.rows - 1)
                        py += parabola(score.at<float>(peak.y - 1, peak.x),
                                       score.at<float>(peak.y, peak.x),
                                       score.at<float>(peak.y + 1, peak.x));
                    r.eMt.add(px + window.x - left - vx * (f - 1),
                              py + window.y - bottom - vy * (f - 1));
                }
                mtSec += (now() - t0) / 1000;
                t0 = now();
                const cv::Point2f centre(float(left) + p / 2.0f, float(bottom) + p / 2.0f);
                for (int f = 2; f <= frames; f++) {
                    std::vector<cv::Point2f> from = {centre}, to;
                    std::vector<uchar> status;
                    std::vector<float> e;
                    cv::calcOpticalFlowPyrLK(grey[0], grey[size_t(f - 1)], from, to, status, e,
                                             cv::Size(p, p), 3);
                    r.eLk.add(to[0].x - centre.x - vx * (f - 1), to[0].y - centre.y - vy * (f - 1));
                }
                lkSec += (now() - t0) / 1000;
            }
            r.mt = tracks * (frames - 1) / mtSec;
            r.lk = tracks * (frames - 1) / lkSec;
            std::printf("%-7d %-8s %10.1f %10.1f %12.1f %12.1f\n", r.tracks, r.pattern, r.ours1,
                        r.ours8, r.mt, r.lk);
            rows.push_back(r);
        }
    std::printf("\nRatios (ours on one worker over each OpenCV tracker; above 1: faster) and "
                "errors in pixels (mean / largest)\n");
    for (const Row& r : rows)
        std::printf("%2d tracks %-7s  /matchTemplate %.2f  /opticalFlow %.2f   ours %.3f/%.3f  "
                    "matchTemplate %.3f/%.3f  opticalFlow %.3f/%.3f\n",
                    r.tracks, r.pattern, r.ours1 / r.mt, r.ours1 / r.lk, r.eOurs.mean(),
                    r.eOurs.worst, r.eMt.mean(), r.eMt.worst, r.eLk.mean(), r.eLk.worst);
    return 0;
}
