// The image cache: a 2048x1556 16-bit RGBA frame (a 2K film frame) made by a costly
// operator behind its own image cache, rendered again and again with cacheMode 2 and
// script.cacheMode 2, as a batch render of an unchanged frame would:
//  - the first render computes (an image seen once is not kept);
//  - the second computes again and fills a persistent entry (the same image asked for again);
//  - the third and later are served from the memory cache;
//  - a new process then renders the frame from the disk cache, which the first process wrote
//    as it ended.
// Next to them, `cat` reading the entry file (the same bytes, from the page cache) to
// /dev/null. Figures are milliseconds per frame, medians over the rounds, one worker.
//
// Usage: bench_icache [rounds] (default 5).
#include "ZuiDiskCache.h"
#include "ZuiFx.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int W = 2048, H = 1556;

// A generator whose every channel costs a handful of transcendental functions, standing for
// an expensive operator (a blur, a keyer) in front of a cache.
class CostlyGen : public ZuiCFx {
public:
    CostlyGen() {
        ZuiIPlug* o = m_result;
        lockPlugs(
            {o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(), o->oBuf()});
        o->oBuf()->addDependency(o->iBuf());
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_result;
        if (p == o->width()) {
            p->set(W);
        } else if (p == o->height()) {
            p->set(H);
        } else if (p == o->bytes()) {
            p->set(2);
        } else if (p == o->active()) {
            p->set(15);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, W, H);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("CostlyGen(%d,%d)", W, H));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            Strip s;
            if (b && getStrip(o, 0, s) == 0) {
                strips++;
                forkPixels(s, [](auto v) { costly(v); });
            }
            p->set(static_cast<void*>(b));
        }
        return ZuiCFx::eval(p);
    }
    ZuiName className() const override { return ZuiName("CostlyGen"); }

    int strips = 0;

private:
    template <class T> static void costly(const ZuiStripView<T>& v) {
        for (int y = v.y1(); y < v.y2(); y++) {
            T* row = v.row(y);
            if (!row) continue;
            for (int x = v.x1(); x < v.x2(); x++)
                for (int c = 0; c < 4; c++) {
                    const float u = float(x) * 0.003f + float(c), w = float(y) * 0.002f;
                    const float f = 0.5f + 0.25f * std::sin(u * 7.0f + std::cos(w * 5.0f)) +
                                    0.25f * std::tanh(std::exp(-u * w) - 0.5f);
                    row[(x - v.x1()) * 4 + c] = ZuiChannel<T>::fromUnit(f);
                }
        }
    }
    ZuiIRect m_dod;
};

void settings(const std::string& location) {
    ZuiGlobals::ref(ZuiName("diskCache.cacheLocation"), ZuiPlug::StringType, 1)
        ->set(location.c_str());
    ZuiGlobals::ref(ZuiName("script.cacheMode"), ZuiPlug::IntType, 1)->set(2);
    ZuiThread::setMaxThread(1);
}

// One frame: every cache begins the pass, then the whole image is pulled.
double render(ZuiNode* top, StripConsumer* c) {
    const double t0 = now();
    top->bgnExec();
    if (!c->render()) return -1;
    return now() - t0;
}

uint64_t checksum(const std::vector<unsigned char>& px) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char v : px) h = (h ^ v) * 1099511628211ull;
    return h;
}

// Runs a program (an argument vector, no shell) with its standard output going to the file
// `out`; its wall time in milliseconds, or -1 when it failed.
double spawn(std::vector<std::string> args, const std::string& out) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int status = 0;
    const double t0 = now();
    const bool ran = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    const double t = now() - t0;
    posix_spawn_file_actions_destroy(&fa);
    return ran ? t : -1;
}

// A new process: renders the frame once from the disk cache at `location` and prints the
// milliseconds and the pixels' checksum; fails when the frame had to be computed.
int fromDisk(const std::string& location) {
    settings(location);
    CostlyGen* gen = new CostlyGen;
    StripConsumer* c = new StripConsumer(gen->getOut());
    const double ms = render(ZuiNode::getGlobalRoot(), c);
    if (ms < 0 || gen->strips != 0) return 1;
    std::printf("%.3f %llu\n", ms, (unsigned long long)checksum(c->pixels));
    return 0;
}

// Runs this program anew on the disk cache; its render time, or -1 when it failed or its
// pixels differ from `sum`.
double newProcess(const std::string& dir, const std::string& location, uint64_t sum) {
    const std::string out = dir + "/child.txt";
    if (spawn({"/proc/self/exe", "--from-disk", location}, out) < 0) return -1;
    double ms = -1;
    unsigned long long got = 0;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%lf %llu", &ms, &got) != 2) ms = -1;
        std::fclose(f);
    }
    return got == sum ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--from-disk") == 0) return fromDisk(argv[2]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char dir[] = "/tmp/zuicacheXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string location = std::string(dir) + "/cache";
    settings(location);
    ZuiICacheNode* store = ZuiICacheNode::instance();

    ZuiNode* top = ZuiNode::getGlobalRoot();
    std::vector<double> compute, fill, memory, disk, cat;
    uint64_t sum = 0;
    bool ok = true;
    for (int round = 0; round < rounds && ok; round++) {
        // Each round is a first run: an empty store and disk cache, a new graph.
        store->shutdown();
        std::filesystem::remove_all(location);
        CostlyGen* gen = new CostlyGen;
        StripConsumer* c = new StripConsumer(gen->getOut());
        compute.push_back(render(top, c));
        const int computed = gen->strips;
        if (round == 0) sum = checksum(c->pixels);
        fill.push_back(render(top, c));
        const int filled = gen->strips;
        for (int i = 0; i < 3; i++) memory.push_back(render(top, c));
        ok = computed > 0 && filled > computed && gen->strips == filled &&
             checksum(c->pixels) == sum;
        delete c;
        delete gen;
        // The end of the run: the entry goes to disk.
        store->shutdown();
        char path[4096];
        store->init();
        ok = ok && store->getDiskCache()->getFileName(path, sizeof path, 0) == 0;
        store->shutdown();
        for (int i = 0; ok && i < 3; i++) {
            disk.push_back(newProcess(dir, location, sum));
            cat.push_back(spawn({"cat", path}, "/dev/null"));
            ok = disk.back() >= 0 && cat.back() >= 0;
        }
    }
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "bench_icache: a render failed or was not served as expected\n");
        return 1;
    }
    const double mb = double(W) * H * 8 / 1048576.0;
    std::printf("image cache, %dx%d 16-bit RGBA (%.1f MB), ms per frame, median of %d rounds\n",
                W, H, mb, rounds);
    std::printf("  computed, nothing kept        %9.2f\n", median(compute));
    std::printf("  computed, entry filled        %9.2f\n", median(fill));
    std::printf("  from the memory cache         %9.2f\n", median(memory));
    std::printf("  from the disk cache, new run  %9.2f\n", median(disk));
    std::printf("  cat of the entry > /dev/null  %9.2f\n", median(cat));
    return 0;
}
