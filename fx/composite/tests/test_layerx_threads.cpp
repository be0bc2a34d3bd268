// LayerX over the worker pool: one scope set per worker, the same pixels with one worker and
// with eight on strips taller and shorter than the worker count (split by columns), and
// positions that do not depend on the split, and a plug outside the node changed just before a
// render read by every worker.
#include "ZuiLayerX.h"
#include "script_kit.h"

#include <vector>

namespace {

// Renders LayerX nodes over a 45 by 19 area and compares the results across worker counts and
// strip heights. The first test takes raw bytes from renderLayer, with the one-worker image as the
// reference. The other two set eight workers themselves, call begin and then pullAll on a Puller,
// and check float pixels against values worked out from the position or from the input. Each test
// also requires that no message was captured.
class LayerXThreads : public ScriptThreadTest {
protected:
    static std::vector<unsigned char> renderLayer(ZuiIPlug* out, int workers, int strip) {
        const WorkerPull pulled = pullWithWorkers(out, ZuiIRect(0, 0, 45, 19), workers, strip);
        EXPECT_TRUE(pulled.complete);
        return pulled.bytes();
    }
};

TEST_F(LayerXThreads, OneWorkerOrEightMakeTheSameImage) {
    MessageCapture m;
    const char* const cases[][5] = {
        {"(r+r2)/2", "g*g2", "b2", "a", "z+z2"},
        {"x/45", "y/19+r2", "(r+g+b)/3", "1", "z"},
        {"(r+g+b)/3", "(r+g+b)/3", "(r+g+b)/3", "a2", "z2"},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c[1]) + " at " + std::to_string(bytes) + " bytes");
            const std::string b = std::to_string(bytes);
            ZuiIPlug* f = KitGen("45", "19", b.c_str(), "31", "3", "3", "2", "40", "17", "0.5",
                                 "0.25", "0.75", "0.125", "2");
            ZuiIPlug* g = KitGen("45", "19", b.c_str(), "15", "9", "10", "0", "45", "12", "1",
                                 "0.5", "0.5", "0.5", "4");
            ZuiIPlug* out = LayerX(f, g, c[0], c[1], c[2], c[3], c[4]);
            ZuiLayerX* node = dynamic_cast<ZuiLayerX*>(out->getOwner());
            // The one-worker render comes first: its bytes are the reference, and the count of 1
            // must be read before eight workers have run on this node.
            const std::vector<unsigned char> one = renderLayer(out, 1, 19);
            EXPECT_EQ(node->getScopeCount(), 1);
            // Strips of 3 rows and 1 row have fewer rows than workers, and 45 columns over 8
            // workers leave 5, so uneven column shares must still meet exactly.
            for (int strip : {19, 3, 1}) EXPECT_EQ(renderLayer(out, 8, strip), one) << strip;
            EXPECT_EQ(node->getScopeCount(), 8);
        }
    EXPECT_EQ(m.text(), "");
}

TEST_F(LayerXThreads, PixelCentresWhateverTheSplit) {
    MessageCapture m;
    ZuiIPlug* f = KitGen("45", "19", "4", "15", "", "", "", "", "", "", "", "", "", "");
    ZuiIPlug* out = LayerX(f, f, "x", "y", "b", "a", "z");
    for (int strip : {19, 3, 1}) {
        ZuiThread::setMaxThread(8);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, 45, 19), 15);
        ASSERT_TRUE(p.pullAll(strip));
        for (int y = 0; y < 19; y++)
            for (int x = 0; x < 45; x++) {
                // Channel 3 is red and channel 2 green, fed by the expressions x and y. Column 44
                // must give 44.5 and row 18 must give 18.5; a worker that counted from the start
                // of its own share would give smaller values.
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 3), x + 0.5f) << x << "," << y;
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 2), y + 0.5f) << x << "," << y;
            }
    }
    EXPECT_EQ(m.text(), "");
}

TEST_F(LayerXThreads, APlugChangedJustBeforeTheRenderReachesEveryWorker) {
    MessageCapture m;
    load(doc, "F = KitGen(\"45\", \"19\", \"4\", \"15\");\n"
              "Knob = KitGen(\"1\", \"1\", \"1\", \"15\", \"\", \"\", \"\", \"\", \"\", "
              "\"\", \"\", \"\", \"\", \"\", float k = 2);\n"
              "L = LayerX(F, F, \"g2*Knob.k\", \"g\", \"b\", \"a\", \"z\");\n");
    ZuiIPlug *out = outOf(doc, "L"), *f = outOf(doc, "F");
    ASSERT_NE(out, nullptr) << m.text();
    ZuiThread::setMaxThread(8);
    // This render runs while k is still 2, so the later ones start from a node that has already
    // evaluated its expressions with the old value.
    Puller& first = *new Puller(out);
    first.begin(ZuiIRect(0, 0, 45, 19), 15);
    ASSERT_TRUE(first.pullAll(19));
    nodeOf<ZuiNode>(doc, "Knob")->getPlug("k")->set(3.0f);
    // F is pulled directly to get the expected values: both inputs of L are F, so g2 is F's green,
    // and red must be three times it.
    Puller& in = *new Puller(f);
    in.begin(ZuiIRect(0, 0, 45, 19), 15);
    ASSERT_TRUE(in.pullAll());
    for (int strip : {19, 1}) {
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, 45, 19), 15);
        ASSERT_TRUE(p.pullAll(strip));
        for (int y = 0; y < 19; y++)
            for (int x = 0; x < 45; x++)
                EXPECT_FLOAT_EQ(p.at<float>(x, y, 3), in.at<float>(x, y, 2) * 3) << x << "," << y;
    }
    EXPECT_EQ(m.text(), "");
}

} // namespace
