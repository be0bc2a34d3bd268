// ColorX over the worker pool: one scope set per worker, the same pixels with one worker and
// with eight on strips taller and shorter than the worker count (split by columns), positions
// that do not depend on the split, and a slider changed just before a render read by every
// worker.
#include "ZuiColorX.h"
#include "script_kit.h"

#include <vector>

namespace {

class ColorXThreads : public ScriptThreadTest {
protected:
    // The frame of a plug pulled in strips of `strip` rows with `workers` workers, colour and
    // depth bytes together.
    static std::vector<unsigned char> render(ZuiIPlug* out, int workers, int strip) {
        const WorkerPull pulled = pullWithWorkers(out, ZuiIRect(0, 0, 45, 19), workers, strip);
        EXPECT_TRUE(pulled.complete);
        return pulled.bytes();
    }
};

TEST_F(ColorXThreads, OneWorkerOrEightMakeTheSameImage) {
    MessageCapture m;
    const char* const cases[][5] = {
        {"(r+g+b)/3", "(r+g+b)/3", "(r+g+b)/3", "a", "z"},
        {"g*b", "x/45", "y/19+r", "1", "z*r"},
        {"b", "r", "g*0.5", "a*a", "z"},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c[1]) + " at " + std::to_string(bytes) + " bytes");
            ZuiIPlug* plate = KitGen("45", "19", std::to_string(bytes).c_str(), "31", "3", "3", "2",
                                     "40", "17", "0.5", "0.25", "0.75", "0.125", "2");
            ZuiIPlug* out = ColorX(plate, c[0], c[1], c[2], c[3], c[4]);
            ZuiColorX* node = dynamic_cast<ZuiColorX*>(out->getOwner());
            const std::vector<unsigned char> one = render(out, 1, 19);
            EXPECT_EQ(node->getScopeCount(), 1);
            for (int strip : {19, 3, 1}) EXPECT_EQ(render(out, 8, strip), one) << strip;
            EXPECT_EQ(node->getScopeCount(), 8);
        }
    EXPECT_EQ(m.text(), "");
}

TEST_F(ColorXThreads, PositionsAndSlidersAreTheSameOnEveryWorker) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"45\", \"19\", \"4\", \"15\");\n"
              "C = ColorX(Plate, \"x\", \"y\", \"g*gain\", \"a\", \"z\", float gain = 2);\n");
    ZuiColorX* c = nodeOf<ZuiColorX>(doc, "C");
    ASSERT_NE(c, nullptr) << m.text();
    ZuiIPlug* out = c->getOut();
    // Pixel units of a half: x and y count half pixels.
    c->getSettings()->xPixelUnit()->set(0.5f);
    c->getSettings()->yPixelUnit()->set(0.5f);
    render(out, 8, 19);
    // A new slider value just before the render reaches every worker.
    c->getPlug("gain")->set(3.0f);
    for (int strip : {19, 1}) {
        ZuiThread::setMaxThread(8);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, 45, 19), 15);
        ASSERT_TRUE(p.pullAll(strip));
        Puller& in = *new Puller(outOf(doc, "Plate"));
        in.begin(ZuiIRect(0, 0, 45, 19), 15);
        ASSERT_TRUE(in.pullAll());
        for (int y = 0; y < 19; y++)
            for (int x = 0; x < 45; x++) {
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 3), (x + 0.5f) / 0.5f) << x << "," << y;
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 2), (y + 0.5f) / 0.5f) << x << "," << y;
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 1), in.at<float>(x, y, 2) * 3) << x << "," << y;
            }
    }
    EXPECT_EQ(m.text(), "");
}

} // namespace
