// The roto editor in a headless viewer: one repaint of the viewer (the image reused, the
// editor's drawing of every ring, point and handle recorded in the GL log), the drawing
// alone, and one pick at
// a place where nothing lies (every shape's points, handles and edges tested), over 20
// shapes of 100 vertices. Medians over the rounds.
//
// Usage: bench_roto_overlay [rounds] (default 20).
#include "ZuiGlobals.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoControl.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "bench_clock.h"
#include "frame_bench.h"
#include "roto_bench.h"
// The test API without the GoogleTest fixtures (a benchmark links no test framework).
#define ZUUI_NO_FIXTURE
#include "zuui_test.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    setenv("ZUUI_BACKEND", "headless", 1);
    BenchDocument document;
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    document.doc->makeCurrent();
    ZuitpRotoShape* r = new ZuitpRotoShape;
    r->setParent(document.doc);
    r->getWidth()->set(2048);
    r->getHeight()->set(1556);
    for (ZuiPlug* p : {r->getXPan(), r->getYPan(), r->getAngle()}) p->set(0.0f);
    for (ZuiPlug* p : {r->getAspectRatio(), r->getXScale(), r->getYScale()}) p->set(1.0f);
    r->getXCenter()->set(1024.0f);
    r->getYCenter()->set(778.0f);
    for (int s = 0; s < 20; s++) addWavyShape(r, 200 + 400 * (s % 5), 200 + 380 * (s / 5), 100, 150, 20, 0.9, 1.1);
    r->getShapeMode()->set(0);
    r->getTangentShow()->set(0); // every control point drawn and tested
    ZuiViewer* viewer = ZuiTest::showInViewer(r, 1024, 778, 0.5f);
    ZuitpRotoControl* c = dynamic_cast<ZuitpRotoControl*>(viewer->getOverlay()->getControl());
    if (!c) {
        std::fprintf(stderr, "no roto control\n");
        return 1;
    }
    ZuiTest::repaint();
    const ZuiM4f m = viewer->viewMatrix();
    ZuiWin* win = viewer->getTopWidgetParent();
    std::vector<double> repaint, draw, pick;
    for (int k = 0; k < rounds; k++) {
        double t0 = now();
        ZuiTest::repaint();
        repaint.push_back(now() - t0);
        // The editor's drawing alone, into the window's context.
        win->getGC();
        t0 = now();
        c->draw(0);
        draw.push_back(now() - t0);
        t0 = now();
        c->pick(ZuiV2<float>{1, 1}, m);
        pick.push_back(now() - t0);
    }
    std::printf("roto editor, 20 shapes of 100 vertices, tangents shown, medians of %d rounds "
                "(machine shared): repaint %.2f ms (the editor's drawing %.2f ms of it), pick %.3f ms\n",
                rounds, median(repaint), median(draw), median(pick));
    // The viewer lets its overlay go before the windows do.
    ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(nullptr));
    ZuiTest::deleteWidgets();
    delete src;
    return 0;
}
