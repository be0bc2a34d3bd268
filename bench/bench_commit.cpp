// Commit timed: fifty 2048x1556 16-bit RGBA frames behind a costly upstream (a blur of 50
// pixels, every colour channel and alpha). The first render stores every frame (Commit with
// _control 1); a new node, as in a second run of the same script, then serves every frame from
// its file without pulling the blur; and `cat` reads the same fifty frame files to /dev/null,
// on the same machine in the same run, for what reading the bytes costs at the least. Both
// reads find the files where the first render left them (normally the page cache). Figures
// are milliseconds per frame, medians over the rounds, with 1 worker for the pixel work. The
// served frames are also timed with the node's own image cache switched off, which shows what
// its copy of each frame costs.
//
// Usage: bench_commit [rounds] (default 3).
#include "frame_bench.h"

#include "ZuiBlur.h"
#include "ZuiCommit.h"
#include "ZuiICache.h"

#include <filesystem>

namespace {

const int frames = 50;

// The frame, under an identity of its own at every frame, as a sequence of images would be.
class SequenceSource : public MemorySource {
public:
    SequenceSource() : MemorySource(W, H, 2, frame().data(), "") {
        m_out->cacheId()->addDependency(m_out->time());
    }
    int eval(ZuiPlug* p) override {
        if (p == m_out->cacheId()) {
            p->set(makeIdentity("SequenceSource(2048,1556,%g)", double(m_out->getTime())));
            return ZuiFx::eval(p);
        }
        return MemorySource::eval(p);
    }
};

// Renders every frame of the range through the consumer; the wall time per frame in ms, or -1
// when a frame failed.
double renderAll(Consumer* c, ZuiCommit* commit) {
    const double t0 = now();
    for (int f = 1; f <= frames; f++) {
        c->roi = ZuiIRect(0, 0, W, H);
        c->in->time()->set(float(f));
        c->in->enable()->set(1);
        c->in->mask()->set(15);
        c->in->roi()->set(static_cast<void*>(&c->roi));
        // As a render driver starting a frame: the interrupt that the new frame time raised
        // does not stop it.
        ZuiNode::clearInterrupt();
        const int h = c->in->getBestTileHeight();
        const size_t row = size_t(W) * 4 * 2;
        for (int y = 0; y < H; y += h) {
            c->req = ZuiIBuf();
            c->req.colorPtr = &c->pixels[size_t(y) * row];
            c->req.firstRow = y;
            c->req.rowCount = std::min(h, H - y);
            c->in->iBuf()->set(static_cast<void*>(&c->req));
            if (c->in->getOBuf() != &c->req) {
                std::fprintf(stderr, "frame %d rows %d: no pixels\n", f, y);
                return -1;
            }
        }
        commit->endExec();
    }
    return (now() - t0) / frames;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char dirTemplate[] = "/tmp/zucommitbenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    // The plugs' default expressions compile against the staged installation's prelude.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(1);

    // The served frames go through the node's own image cache, which keeps a copy of each
    // (ZuiCMonadic); the third pass serves them with that cache off, for the split.
    std::vector<double> store, serve, direct, cat;
    for (int round = 0; round < rounds; round++) {
        std::error_code ec;
        std::filesystem::remove_all(dir + "/cache", ec);
        SequenceSource* source = new SequenceSource;
        ZuiIPlug* blurred = Blur(source->getOut(), "50", "50", "1", "gauss", "gauss", "rgba");
        for (int pass = 0; pass < 3; pass++) {
            ZuiPlug* out = Commit(3, blurred, (dir + "/cache").c_str(), "1-50");
            ZuiCommit* commit = static_cast<ZuiCommit*>(out->getOwner());
            commit->getControl()->set(pass == 0 ? 1 : 0);
            if (pass == 2) SetCacheMode(out, 0);
            Consumer* c = new Consumer(out);
            (pass == 0 ? store : pass == 1 ? serve : direct).push_back(renderAll(c, commit));
            delete c;
            delete commit; // writes the index
        }
        std::vector<std::string> args = {"cat"};
        for (int i = 0; i < frames; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "/cache/100x100/%06d", i);
            args.push_back(dir + name);
        }
        const double t = run(args);
        cat.push_back(t < 0 ? -1 : t / frames);
        delete blurred->getOwner();
        delete source;
    }

    std::printf("Commit of fifty 2048x1556 16-bit RGBA frames behind a blur of 50, 1 worker, "
                "medians of %d rounds, ms per frame (-1: failed).\n",
                rounds);
    const double s = median(store), v = median(serve), d = median(direct), c = median(cat);
    std::printf("%-34s %8.2f\n", "first render, storing", s);
    std::printf("%-34s %8.2f   (%.1fx faster than the first)\n", "second, served", v, s / v);
    std::printf("%-34s %8.2f\n", "second, served, node's cache off", d);
    std::printf("%-34s %8.2f   (served / cat: %.2f; cache off / cat: %.2f)\n", "cat to /dev/null",
                c, v / c, d / c);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
