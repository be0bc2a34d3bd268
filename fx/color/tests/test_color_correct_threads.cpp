// Range colour correction over the worker pool: through the real script compiler (its curves
// are expressions), one worker and eight make the same image at each depth, on strips taller
// and shorter than the worker count. Float images run on the calling thread when a curve is
// set, over the workers otherwise.
//
// The pullers are made under the document, which deletes them at its end.
#include "ZuiColorCorrect.h"
#include "script_kit.h"

#include <vector>

namespace {

class RangeCcThreads : public ScriptFxTest {};

TEST_F(RangeCcThreads, OneWorkerOrEightMakeTheSameImage) {
    MessageCapture m;
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        GenParams g;
        g.width = 45;
        g.height = 19;
        g.bytes = bytes;
        g.active = 31;
        g.dod = ZuiIRect(3, 2, 40, 17);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 2.0f);
        TestGen* gen = new TestGen;
        gen->setParent(doc);
        gen->configure(g);
        // With a curve (float values on the calling thread), and without one.
        for (bool curve : {true, false}) {
            ZuiColorCorrect* n = new ZuiColorCorrect;
            n->setParent(doc);
            n->getIn()->connect(gen->getOut());
            if (curve) n->curvePlug(3)->set("x*x");
            n->paramPlug(ZuiColorCorrect::Gain, ZuiColorCorrect::Low, 2)->set(1.5f);
            n->paramPlug(ZuiColorCorrect::Contrast, ZuiColorCorrect::Whole, 1)->set(2.0f);
            n->paramPlug(ZuiColorCorrect::SoftClip, ZuiColorCorrect::Whole, 1)->set(0.4f);
            n->paramPlug(ZuiColorCorrect::Gamma, ZuiColorCorrect::High, 0)->set(1.8f);
            for (int strip : {19, 3}) {
                std::vector<unsigned char> color[2];
                std::vector<float> depth[2];
                for (int i = 0; i < 2; i++) {
                    ZuiThread::setMaxThread(i == 0 ? 1 : 8);
                    Puller& p = *new Puller(n->getOut());
                    p.setParent(doc);
                    p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 3, 2);
                    ASSERT_TRUE(p.pullAll(strip));
                    EXPECT_TRUE(p.sparesUntouched());
                    color[i] = p.color;
                    depth[i] = p.depth;
                }
                EXPECT_EQ(color[0], color[1]) << strip;
                EXPECT_EQ(depth[0], depth[1]) << strip;
            }
        }
    }
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
