// WarpX over the worker pool: one expression set per worker, the same image with 1, 4 and 8
// workers on strips taller and shorter than the worker count, and an expression that reads a
// plug run anew at every read computed on the evaluating thread alone (workers never start
// a graph evaluation; the fork-share check of the sanitizer builds says nothing).
#include "ZuiWarpX.h"
#include "script_kit.h"

#include <vector>

namespace {

class WarpXThreads : public ScriptThreadTest {
protected:
    // The frame of a plug pulled in strips of `strip` rows with `workers` workers, colour and
    // depth bytes together. The puller goes at the end of the pass (pullWithWorkers keeps its
    // own until the test ends), so that the next pass sets the node's workers up again.
    static std::vector<unsigned char> render(ZuiIPlug* out, int workers, int strip) {
        ZuiThread::setMaxThread(workers);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 45, 19), 31, 1, 3, 2);
        EXPECT_TRUE(p.pullAll(strip));
        EXPECT_TRUE(p.sparesUntouched());
        std::vector<unsigned char> all = p.color;
        const unsigned char* z = reinterpret_cast<const unsigned char*>(p.depth.data());
        all.insert(all.end(), z, z + p.depth.size() * sizeof(float));
        return all;
    }
};

TEST_F(WarpXThreads, OneFourOrEightWorkersMakeTheSameImage) {
    MessageCapture m;
    const char* const cases[][4] = {
        {"x+3*sin(y/2)", "y+2*cos(x/3)", "3", "2"},
        {"44-x", "y*0.5+gain", "0", "19"},
        {"x+rnd2d(x,y,1)*4-2", "y", "2", "0"},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c[0]) + " at " + std::to_string(bytes) + " bytes");
            delete doc;
            doc = new ZuiScript;
            load(doc, "Plate = KitGen(\"45\", \"19\", \"" + std::to_string(bytes) +
                          "\", \"31\", \"3\", \"3\", \"2\", \"40\", \"17\", \"0.5\", \"0.25\", "
                          "\"0.75\", \"0.125\", \"2\");\n"
                          "W = WarpX(Plate, \"2\", \"" +
                          c[0] + "\", \"" + c[1] + "\", \"" + c[2] + "\", \"" + c[3] +
                          "\", float gain = 2);\n");
            ZuiWarpX* w = nodeOf<ZuiWarpX>(doc, "W");
            ASSERT_NE(w, nullptr) << m.text();
            const std::vector<unsigned char> one = render(w->getOut(), 1, 19);
            EXPECT_EQ(w->getScopeCount(), 1);
            for (int workers : {4, 8})
                for (int strip : {19, 3, 1}) {
                    EXPECT_EQ(render(w->getOut(), workers, strip), one) << workers << " " << strip;
                    EXPECT_EQ(w->getScopeCount(), workers);
                    EXPECT_FALSE(w->lastStripAlone());
                }
        }
    EXPECT_EQ(m.text(), "");
}

// V's expression plugs are run anew at every read: a strip of W, whose expression reads one,
// runs on the evaluating thread alone, and makes the image one worker makes.
TEST_F(WarpXThreads, ExpressionsReadingLivePlugsRunOnTheEvaluatingThread) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"45\", \"19\", \"4\", \"15\");\n"
              "V = WarpX(Plate, \"1\", \"x*0+1\", \"y\");\n"
              "W = WarpX(Plate, \"1\", \"x+V.xExpr\", \"y\", \"1\", \"0\");\n");
    ZuiWarpX* w = nodeOf<ZuiWarpX>(doc, "W");
    ASSERT_NE(w, nullptr) << m.text();
    const std::vector<unsigned char> one = render(w->getOut(), 1, 19);
    EXPECT_EQ(render(w->getOut(), 8, 3), one);
    EXPECT_TRUE(w->lastStripAlone());
    // The source is one column to the right.
    Puller in(outOf(doc, "Plate"));
    in.begin(ZuiIRect(0, 0, 45, 19), 15);
    ASSERT_TRUE(in.pullAll());
    Puller out(w->getOut());
    out.begin(ZuiIRect(0, 0, 45, 19), 15);
    ASSERT_TRUE(out.pullAll());
    for (int x = 0; x < 44; x++) EXPECT_EQ(out.at<float>(x, 7, 3), in.at<float>(x + 1, 7, 3)) << x;
    EXPECT_EQ(m.text(), "");
}

} // namespace
