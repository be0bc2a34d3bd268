// RotoShape in saved scripts: a document with one roto node of 10 shapes of 200 vertices,
// each vertex keyed at three frames, saved (the first save writes every vertex text, a second
// one reuses the keyed vertices' cached texts) and loaded again into a new document (the
// creator inflating and reading the shape data and every vertex text). Medians over the
// rounds; each round builds its node afresh, untimed.
//
// Usage: bench_roto_script [rounds] (default 5 rounds).
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "frame_bench.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// Fills the document's node with 10 shapes of 200 vertices, keyed at frames 1, 10 and 20.
void fillShapes(ZuitpRotoShape* r) {
    r->getShapeMode()->set(0);
    for (int s = 0; s < 10; s++) {
        if (s > 0) r->createShape();
        r->setCurrentShape(r->getNbShapes() - 1);
        const double cx = 250 + 380 * (s % 5), cy = 450 + 650 * (s / 5);
        for (int i = 0; i < 200; i++) {
            ZuitpVertex* v = r->createVertex(unsigned(i));
            for (int k = 0; k < 3; k++) {
                const double a = 2 * M_PI * i / 200, rad = 160 + 25 * std::sin(7 * a + k);
                ZuitpVertex::VData d;
                std::memset(&d, 0, sizeof d);
                for (int ring = 0; ring < 3; ring++) {
                    float* p = d.values() + 8 * ring;
                    const double g = ring == 2 ? 1.12 : 1.0; // the soft edge 12% out
                    p[0] = float(cx + g * rad * std::cos(a)), p[1] = float(cy + g * rad * std::sin(a));
                    p[2] = 1, p[4] = 1, p[6] = 1, p[7] = 1;
                }
                d.values()[24] = 1;
                v->setKey(k == 0 ? 1.0f : k == 1 ? 10.0f : 20.0f, d, 1);
            }
        }
    }
}

std::string readAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

bool writeAll(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Loads a script file into a document, as a script reader does.
void loadInto(ZuiScript* d, const std::string& path) {
    d->loadScript(ZuiName(path.c_str()), 0);
    d->buildBody();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    std::string dir = "/tmp/zurotoscriptXXXXXX";
    if (!mkdtemp(&dir[0])) return 1;
    const std::string start = dir + "/start.orv";
    if (!writeAll(start, "Roto1 = RotoShape(2048, 1556, 1, 0, 0, 0, 1, 1, 1, 1024, 778, 0, 0.5, "
                         "0, 0, \"\");\n"))
        return 1;
    std::vector<double> first, again, reload;
    size_t bytes = 0;
    bool sameText = true;
    for (int k = 0; k < rounds; k++) {
        ZuiScript* doc = new ZuiScript;
        loadInto(doc, start);
        ZuitpRotoShape* r = dynamic_cast<ZuitpRotoShape*>(doc->getChild(ZuiName("Roto1")));
        if (!r) {
            std::fprintf(stderr, "the roto node was not made\n");
            return 1;
        }
        fillShapes(r);
        const std::string saved = dir + "/saved.orv", saved2 = dir + "/saved2.orv",
                          resaved = dir + "/resaved.orv";
        double t0 = now();
        if (doc->saveAs(ZuiName(saved.c_str()), 1) != 0) return 1;
        first.push_back(now() - t0);
        t0 = now();
        if (doc->saveAs(ZuiName(saved2.c_str()), 1) != 0) return 1;
        again.push_back(now() - t0);
        ZuiScript* back = new ZuiScript;
        t0 = now();
        loadInto(back, saved);
        reload.push_back(now() - t0);
        ZuitpRotoShape* b = dynamic_cast<ZuitpRotoShape*>(back->getChild(ZuiName("Roto1")));
        if (!b || b->getNbShapes() != 10 || b->getNbVertices(9) != 200) {
            std::fprintf(stderr, "the reloaded node lacks shapes or vertices\n");
            return 1;
        }
        if (back->saveAs(ZuiName(resaved.c_str()), 1) != 0) return 1;
        const std::string text = readAll(saved);
        sameText = sameText && text == readAll(saved2) && text == readAll(resaved);
        bytes = text.size();
        delete back;
        delete doc;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("RotoShape script of 10 shapes x 200 vertices keyed at 3 frames (%zu bytes), "
                "medians of %d rounds, ms (machine shared).\n",
                bytes, rounds);
    std::printf("save %8.2f | save again (cached vertex texts) %8.2f | reload %8.2f | "
                "texts identical: %s\n",
                median(first), median(again), median(reload), sameText ? "yes" : "NO");
    return sameText ? 0 : 1;
}
