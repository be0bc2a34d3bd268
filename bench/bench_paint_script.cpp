// Scripts holding a paint node: 1000 strokes of 200 points (random walks) saved and loaded
// again, compressed (the stroke texts as deflated digits); and 100 strokes in the plain
// text form (a node of more than 100 strokes is always saved compressed). Figures: the ms of
// the first save (every stroke encoded), of a second save (the cached texts), of the load,
// and the script's size. The machine is shared: single runs.
#include "frame_bench.h"
#include "paint_bench.h"

#include <filesystem>

int main() {
    BenchDocument bench;
    char dir[] = "/tmp/zupaintscriptXXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::printf("Paint node scripts, strokes of 200 points; ms (single runs, shared machine)\n");
    for (int compressed : {1, 0}) {
        const int strokes = compressed ? 1000 : 100;
        ZuiScript* doc = new ZuiScript;
        ZuiNode::pushRoot(doc);
        ZuiRetoucher* node = new ZuiRetoucher;
        node->setParent(doc);
        node->setName(ZuiName("Paint"), 1);
        node->compressSave->set(compressed);
        std::mt19937 random(31);
        for (int i = 0; i < strokes; i++) addWalkStroke(node, random, [](int) { return 0.75f; });
        ZuiNode::popRoot();
        const std::string path = std::string(dir) + "/paint" + std::to_string(compressed) + ".orv";
        double t0 = now();
        doc->saveAs(ZuiName(path.c_str()), 1);
        const double first = now() - t0;
        t0 = now();
        doc->saveAs(ZuiName(path.c_str()), 1);
        const double second = now() - t0;
        const auto size = std::filesystem::file_size(path);
        ZuiScript* again = new ZuiScript;
        t0 = now();
        again->loadScript(ZuiName(path.c_str()), 0);
        again->buildBody();
        const double load = now() - t0;
        ZuiRetoucher* read = dynamic_cast<ZuiRetoucher*>(again->getChild(ZuiName("Paint")));
        std::printf("%4d strokes %-10s save %8.1f, again %7.1f, load %8.1f, %zu bytes, %d strokes read\n",
                    strokes, compressed ? "compressed" : "plain", first, second, load, size_t(size),
                    read ? read->numStrokes() : -1);
        delete again;
        delete doc;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
