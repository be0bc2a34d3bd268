// Shared by the paint node's rendering tests: a paint node over kit generators, strokes
// made point by point (flag-0 keys at frame 1, so visible at every frame unless asked), and
// the painted frame pulled at a frame.
#pragma once

#include "ZuiRStroke.h"
#include "ZuiRetoucher.h"
#include "script_kit.h"

#include <initializer_list>
#include <vector>

class PaintKitTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        ZuiRetoucher::scriptTime()->set(1.0f);
    }

    // A flat generator of one colour (alpha, blue, green, red on 0..1) or of the kit's
    // pattern (seed above 0).
    TestGen* flatGen(int w, int h, int bytes, float value, int seed = 0) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.seed = seed;
        g.dod = ZuiIRect(0, 0, w, h);
        if (!seed) {
            const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
            g.pixels = {value * full, value * full, value * full, value * full, 0};
        }
        return makeGen(g);
    }
    ZuiRetoucher* paintOn(TestGen* first, TestGen* second = nullptr) {
        ZuiRetoucher* n = new ZuiRetoucher;
        n->setParent(ZuiNode::getRoot());
        n->in1->connect(first->getOut());
        if (second) n->in2->connect(second->getOut());
        return n;
    }
    // A stroke of the points (x, y, pressure) at frame `time`, its first key of `flag` 0
    // (visible at every frame) or 3 (at its frame only).
    ZuiRStroke* addPaintStroke(ZuiRetoucher* n, std::initializer_list<float> xyp, float size = 9,
                               int tool = ZuiRStroke::Paint, int mask = 15, float time = 1,
                               int keyed = 0) {
        ZuiRStroke* s = new ZuiRStroke(n, nullptr);
        s->tool = tool;
        s->mask = mask;
        s->size = size;
        s->spray = 0;
        s->initializeTool();
        std::vector<float> v(xyp);
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            s->addPointValues(int(i / 3), time, v[i], v[i + 1], v[i + 2], 0, keyed, 0);
        n->addStroke(s);
        n->pOut()->cacheId()->unset();
        return s;
    }
    // Appends a point to a stroke, as drawing does.
    void extendStroke(ZuiRetoucher* n, ZuiRStroke* s, float x, float y, float time = 1) {
        s->addPointValues(s->numPoints(time), time, x, y, 1, 0, 0, 0);
        n->pOut()->cacheId()->unset();
    }
    // The output frame at a frame (the script's time too), in strips of `strip` rows, as
    // 0..1 values (floats as they are).
    PulledFrame paintedAt(ZuiRetoucher* n, float frame = 1, int strip = 0) {
        ZuiRetoucher::scriptTime()->set(frame);
        ZuiIPlug* out = n->getOut();
        Puller p(out);
        p.in->time()->set(frame);
        PulledFrame f;
        f.width = p.in->getWidth();
        f.height = p.in->getHeight();
        f.bytes = p.in->getBytes();
        p.begin(ZuiIRect(0, 0, f.width, f.height), 15, frame);
        if (!p.pullAll(strip)) return f;
        readPulledColour(p, f);
        return f;
    }
};
