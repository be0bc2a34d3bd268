// The node view drawing a script of 200 nodes (20 columns of a Color generator and eight
// Flops, merged one after another by 19 Overs, and a last Flop): each repaint builds the
// view's model from the script, lays the nodes out and draws every box, name and curve.
// Measured headless (the toolkit's own raster and log) and, on an Xvfb server of the
// benchmark's own, through the X11 back end with Mesa's GL (each repaint finished with
// glFinish), in a window of 1600 by 900 where the whole graph shows with its names. The
// interface wants a repaint well under 50 ms.
#include "xvfb_server.h"

#include "ZuiFlop.h"
#include "ZuiScript.h"

#include "zuui.h"
#include "zuui_gl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The script: 200 nodes whose names and connections make the layout's work real.
std::string graphScript() {
    std::string text;
    const int columns = 20, flops = 8;
    for (int c = 0; c < columns; c++) {
        text += "C" + std::to_string(c) + "_0 = Color(\"64\", \"48\", \"1\", \"0.5\", \"0.5\", \"0.5\", \"1\", \"0\");\n";
        for (int k = 1; k <= flops; k++)
            text += "C" + std::to_string(c) + "_" + std::to_string(k) + " = Flop(C" + std::to_string(c) + "_" +
                    std::to_string(k - 1) + ");\n";
    }
    std::string last = "C0_" + std::to_string(flops);
    for (int c = 1; c < columns; c++) {
        const std::string merge = "Merge" + std::to_string(c);
        text += merge + " = Over(" + last + ", C" + std::to_string(c) + "_" + std::to_string(flops) + ");\n";
        last = merge;
    }
    text += "Result = Flop(" + last + ");\n";
    return text;
}

// Repaints of the node view over the script, on the back end named; the time per repaint.
void drawGraph(benchmark::State& state, const char* backend) {
    setenv("ZUUI_BACKEND", backend, 1);
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    if (std::string(backend) == "x11" && src->headless()) {
        state.SkipWithError("the X11 back end did not open the display");
        delete src;
        return;
    }
    ZuiScript* script = new ZuiScript;
    script->executeCmd(ZuiName(graphScript().c_str()), ZuiName("bench"), 1);
    ZuiWin* win = new ZuiWin;
    win->setGeometry(0, 0, 1600, 900);
    ZuiNodeView* view = new ZuiNodeView(script, ZuiName("bench"));
    win->addChild(view);
    win->layout();
    src->addNow(win);
    src->update();
    view->frameAll();
    int nodes = 0;
    for (ZuiNode* n : ZuiPArray<ZuiNode>(script->getChildren())) nodes += n->getOutput() ? 1 : 0;
    for (auto _ : state) {
        win->getGC();
        view->paint();
        glFinish();
    }
    state.counters["nodes"] = nodes;
    state.counters["zoom"] = view->zoom();
    delete win;
    delete script;
    delete src;
}

void BM_NodeViewDrawHeadless(benchmark::State& state) {
    drawGraph(state, "headless");
}

void BM_NodeViewDrawX11(benchmark::State& state) {
    XvfbServer server("1600x900x24");
    if (server.display().empty()) {
        state.SkipWithError("Xvfb did not start (scripts/install-deps installs it)");
        return;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    drawGraph(state, "x11");
}

BENCHMARK(BM_NodeViewDrawHeadless)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NodeViewDrawX11)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    // The script calls the operators' creators by name: keep their library.
    volatile auto keepFlop = &Flop;
    (void)keepFlop;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
