// Writing and reading 2048x1556 8-bit RGBA run-length Targa frames (a 2K film frame), next to
// `oiiotool` on the same machine in the same run.
//
// Writing: an in-memory source node feeds the Targa writer node, which the render driver's end
// of pass makes write the whole frame. Reading: the Targa reader node decodes the file the
// writer made (by random access through its scan-line table), pulled whole in strips. oiiotool
// reads the same file and writes it again run-length encoded, once per frame in its own
// process, so it is set beside the sum of our read and write.
//
// Usage: bench_tga [frames] (default 50); the figures are medians over the frames.
#include "ZuiGlobals.h"
#include "ZuiThread.h"
#include "ZuxTgaReader.h"
#include "ZuxTgaWriter.h"
#include "bench_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int W = 2048, H = 1556;

// The frame: flat areas (which run-length coding shrinks) beside fine detail (which it does
// not), four 8-bit channels per pixel in the internal order (alpha, blue, green, red).
std::vector<uint8_t> makeFrame() {
    std::vector<uint8_t> v(size_t(W) * H * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &v[(size_t(y) * W + x) * 4];
            const bool flat = ((x / 256) + (y / 256)) % 2 == 0;
            p[0] = 255;
            p[1] = flat ? uint8_t(x / 256 * 30) : uint8_t(seed >> 24);
            p[2] = flat ? uint8_t(y / 256 * 40) : uint8_t(y);
            p[3] = flat ? 200 : uint8_t(x + y);
        }
    return v;
}

bool have(const char* tool) {
    const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a tool (an argument vector, no shell) and answers its time in ms, -1 when it failed.
double run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double t0 = now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? now() - t0 : -1;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    ZuiThread::setMaxThread(1);
    const bool oiio = have("oiiotool");
    char dir[] = "/tmp/zutgabenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string file = std::string(dir) + "/frame.tga";
    const std::string copy = std::string(dir) + "/copy.tga";
    const std::vector<uint8_t> pixels = makeFrame();

    std::vector<double> writes, reads, tool;
    MemorySource* source = new MemorySource(W, H, 1, pixels.data(), "TgaBenchFrame");
    for (int f = 0; f < frames; f++) {
        ZuxTgaWriter* w = new ZuxTgaWriter;
        w->getImageName()->set(file.c_str());
        w->getIn()->connect(source->getOut());
        writes.push_back(timeWrite(w));
        delete w;

        ZuxTgaReader* r = new ZuxTgaReader;
        r->getImageName()->set(file.c_str());
        StripConsumer* reader = new StripConsumer(r->getOut());
        const double t0 = now();
        if (!reader->render()) std::fprintf(stderr, "reading %s failed\n", file.c_str());
        reads.push_back(now() - t0);
        delete reader;
        delete r;

        if (oiio)
            tool.push_back(run({"oiiotool", file, "--compression", "rle", "-o", copy}));
    }
    delete source;

    const double w = median(writes), r = median(reads), t = oiio ? median(tool) : -1;
    std::printf("2048x1556 8-bit RGBA run-length Targa, %d frames, median ms per frame; oiiotool "
                "reads the file and writes it again run-length encoded (one process a frame).\n",
                frames);
    std::printf("%8s %8s %8s | %8s %12s\n", "write", "read", "sum", "oiiotool", "oiiotool/sum");
    std::printf("%8.1f %8.1f %8.1f | %8.1f %12.2f\n", w, r, w + r, t, t > 0 ? t / (w + r) : -1);
    unlink(file.c_str());
    unlink(copy.c_str());
    rmdir(dir);
    return 0;
}
