// Stabilize and MatchMove asked for a frame other than the script's: through a TimeX, by a
// consumer (a viewer) at another frame, and by one whose frame moves between passes. The
// frame asked for must get the transform of its own tracks: the same pixels and the same
// identity as that frame asked at the script's time.
#include "ZuiMatchMove.h"
#include "ZuiStabilize.h"
#include "ZuiTimeX.h"
#include "plate_kit.h"
#include "script_kit.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A clip of one soft dot: frame t shows the dot at path(t) over a flat 0.1 grey, and its
// identity names the frame. The frame is the time its output is asked at, as a file
// sequence's is, not the script's time.
class TimedDotClip : public FrameSource {
public:
    typedef std::function<std::pair<double, double>(double)> Path;
    TimedDotClip(int W, int H, Path path)
        : FrameSource("TimedDotClip", W, H), m_w(W), m_h(H), m_path(std::move(path)) {}

protected:
    void fillRow(float t, int y, int x1, int x2, float* rgba) override {
        auto it = m_frames.find(t);
        if (it == m_frames.end())
            it = m_frames.emplace(t, softDotPixels(m_w, m_h, {m_path(double(t))}, 2.5)).first;
        const float* from = it->second.data() + (size_t(y) * size_t(m_w) + size_t(x1)) * 4;
        std::copy(from, from + 4 * (x2 - x1), rgba);
    }

private:
    int m_w, m_h;
    Path m_path;
    std::map<float, std::vector<float>> m_frames;
};

// How a consumer asks for frames 5 and then 3 while the script stays at frame 1.
enum class TrackedMoveAsker {
    Viewer,     // a viewer's request at the frame, moved from 5 to 3
    TimeXFixed, // TimeX with newTime "5", then "3"
    TimeXAhead  // TimeX with newTime "time+4", then "time+2"
};

class TrackedMoveTimeTest : public ScriptFxTest {
protected:
    static constexpr int W = 40, H = 32;
    // The dot's path: from (16.3, 14.6) at frame 1, 1.37 pixel right and 0.83 down a frame.
    static std::pair<double, double> path(double t) {
        return {16.3 + 1.37 * (t - 1), 14.6 - 0.83 * (t - 1)};
    }

    // A track on the dot's path along one axis (0 x, 1 y), moved by `offset`: an expression of
    // the time, or keys at frames 1 to 6 (what the tracker leaves).
    static std::string trackText(bool keyed, int axis, double offset) {
        char b[96];
        if (!keyed) {
            std::snprintf(b, sizeof b, axis == 0 ? "%g+1.37*(time-1)" : "%g-0.83*(time-1)",
                          (axis == 0 ? 16.3 : 14.6) + offset);
            return b;
        }
        std::string t = "Linear(0";
        for (int f = 1; f <= 6; f++) {
            const auto at = path(f);
            std::snprintf(b, sizeof b, ",%.4f@%d", (axis == 0 ? at.first : at.second) + offset, f);
            t += b;
        }
        return t + ")";
    }

    ZuiIPlug* clip() {
        TimedDotClip* c = new TimedDotClip(W, H, path);
        c->setParent(ZuiNode::getRoot());
        return c->getOut();
    }

    // What a consumer of `out` at frame `asked` gets while the script is at frame `script`:
    // the identity (read first, as the image engine does) and the pixels.
    struct Shown {
        ZuiName id;
        std::vector<unsigned char> pixels;
    };
    Shown show(Puller& p, ZuiIPlug* out, float script, float asked) {
        doc->getPlug(ZuiName("time"))->set(script);
        p.begin(ZuiIRect(0, 0, W, H), 15, asked);
        Shown s;
        s.id = out->getCacheId();
        ZuiNode::clearInterrupt();
        EXPECT_TRUE(p.pullAll()) << script << " " << asked;
        s.pixels = p.color;
        return s;
    }
    // Frame f of a new chain `make` gives, asked at the script's frame f: the reference.
    template <class Make> Shown atScript(Make&& make, float f) {
        ZuiIPlug* out = make();
        Puller p(out);
        return show(p, out, f, f);
    }
    // Frames 5 and 3 of a new chain `make` gives, asked by `asker` with the script at frame 1,
    // compared with the same frames asked at the script's frame. Each chain has one consumer
    // at a time: a second one would share the node through a fan-out.
    template <class Make> void expectFramesAsked(Make&& make, TrackedMoveAsker asker) {
        const Shown want5 = atScript(make, 5), want3 = atScript(make, 3);
        ZuiIPlug* out = make();
        ZuiIPlug* shown = out;
        ZuiTimeX* remap = nullptr;
        if (asker != TrackedMoveAsker::Viewer) {
            shown = ZuiFx::create<ZuiTimeX>(
                {out},
                {asker == TrackedMoveAsker::TimeXFixed ? "5" : "time+4", "inPoint", "outPoint"});
            remap = dynamic_cast<ZuiTimeX*>(shown->getOwner());
        }
        Puller p(shown);
        expectSame(show(p, shown, 1, remap ? 1 : 5), want5);
        if (remap) remap->getNewTime()->set(asker == TrackedMoveAsker::TimeXFixed ? "3" : "time+2");
        expectSame(show(p, shown, 1, remap ? 1 : 3), want3);
    }
    static void expectSame(const Shown& got, const Shown& want) {
        EXPECT_STREQ(got.id.text(), want.id.text());
        EXPECT_TRUE(got.pixels == want.pixels);
    }
};

const TrackedMoveAsker trackedMoveAskers[] = {
    TrackedMoveAsker::Viewer, TrackedMoveAsker::TimeXFixed, TrackedMoveAsker::TimeXAhead};

// Stabilize on one, two and four points, its tracks on the dot's path (expressions or keys):
// each frame shows the dot back where it was at the reference frame, and a frame asked away
// from the script's frame is stabilised by its own tracks.
TEST_F(TrackedMoveTimeTest, StabilizeFollowsTheFrameAsked) {
    for (const char* type : {"1 point", "2 point", "4 point"})
        for (bool keyed : {false, true}) {
            SCOPED_TRACE(std::string(type) + (keyed ? ", keys" : ", expressions"));
            // The four tracks at the corners of a box around the dot, moving with it.
            const double corner[4][2] = {{-8, -6}, {8, -6}, {8, 6}, {-8, 6}};
            std::string t[8];
            for (int i = 0; i < 8; i++) t[i] = trackText(keyed, i % 2, corner[i / 2][i % 2]);
            auto make = [&]() {
                return ZuiIPlug::cast(Stabilize(
                    23, clip(), "1", "0", type, t[0].c_str(), t[1].c_str(), "1", "1", t[2].c_str(),
                    t[3].c_str(), "1", "1", t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str(),
                    "default", "default", "srt", "0", "1", "0", "1"));
            };
            const auto home = path(1);
            for (float f : {1.0f, 3.0f, 5.0f}) {
                ZuiIPlug* out = make();
                Puller p(out);
                show(p, out, f, f);
                const auto c = centroidAboveGrey(p, W, 1, home.first, home.second, 8);
                EXPECT_NEAR(c.first, home.first, 0.1) << f;
                EXPECT_NEAR(c.second, home.second, 0.1) << f;
            }
            for (TrackedMoveAsker asker : trackedMoveAskers) {
                SCOPED_TRACE(int(asker));
                expectFramesAsked(make, asker);
            }
        }
}

// MatchMove, one point, Over: a still dot laid over a background whose dot its track follows
// by keys; the laid dot moves with the frame asked.
TEST_F(TrackedMoveTimeTest, MatchMoveFollowsTheFrameAsked) {
    // Far enough from the background's dot that its tail stays out of the centroid.
    const double fx = 8.4, fy = 26.2;
    // One set of pixels, so that every chain's foreground has the same identity.
    std::vector<float> dot(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const double dx = x + 0.5 - fx, dy = y + 0.5 - fy;
            const float a = float(std::min(1.0, std::exp(-(dx * dx + dy * dy) / (2 * 2.5 * 2.5))));
            for (int c = 0; c < 4; c++) dot[(size_t(y) * W + size_t(x)) * 4 + size_t(c)] = a;
        }
    const float* still = keptForProgram(std::move(dot)).data();
    const std::string tx = trackText(true, 0, 0), ty = trackText(true, 1, 0);
    auto make = [&]() {
        return ZuiIPlug::cast(MatchMove(32, memoryPlate(still, W, H), clip(), "1", "1 point",
                                        tx.c_str(), ty.c_str(), "1", "1", "0", "0", "0", "0", "0",
                                        "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                        "default", "default", "0", "1", "0", "1", "Over", "0"));
    };
    // At the script's frame the laid dot is where it was plus the track's travel.
    {
        ZuiIPlug* out = make();
        Puller p(out);
        show(p, out, 5, 5);
        const double ex = fx + path(5).first - path(1).first,
                     ey = fy + path(5).second - path(1).second;
        const auto c = centroidAboveGrey(p, W, 2, ex, ey, 5);
        EXPECT_NEAR(c.first, ex, 0.1);
        EXPECT_NEAR(c.second, ey, 0.1);
    }
    for (TrackedMoveAsker asker : trackedMoveAskers) {
        SCOPED_TRACE(int(asker));
        expectFramesAsked(make, asker);
    }
}

} // namespace
