// Resizing a 2048x1556 16-bit RGBA frame (a 2K film frame) to half and to double size with
// each resampling kernel, next to two independent tools on the same machine in the same run:
// `vips resize` and `oiiotool --resize`.
//
// Our resampler runs in-process: an in-memory source node feeds it and a consumer pulls the
// whole output in strips of its best height, with one worker and with eight. The tools read
// the frame from an uncompressed 16-bit TIFF and write their result, so each is also timed
// copying the frame without resizing, and its time less that copy is reported as well.
// Every configuration runs in turn, round after round, so that the load of a shared machine
// falls on all of them alike; the figures are medians over the rounds.
//
// Usage: bench_resample [rounds [ours|all [kernel]]] (default 5 rounds; "ours" runs no tool;
// a kernel name runs that kernel alone). Tools that are not installed are skipped.
#include "ZuiFilterKernel.h"
#include "ZuiFx.h"
#include "ZuiResampler.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int W = 2048, H = 1556;

// The frame: smooth ramps with fine detail, full-range 16-bit, four channels per pixel in
// the internal order (alpha, blue, green, red).
const std::vector<uint16_t>& frame() {
    static std::vector<uint16_t> px = [] {
        std::vector<uint16_t> v(size_t(W) * H * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                uint16_t* p = &v[(size_t(y) * W + x) * 4];
                p[0] = 65535;
                p[1] = uint16_t((x * 32) ^ (seed >> 20));
                p[2] = uint16_t(y * 42);
                p[3] = uint16_t(((x + y) * 16) & 0xffff);
            }
        return v;
    }();
    return px;
}

// The frame as an uncompressed 16-bit RGBA TIFF (little-endian, one strip).
bool writeTiff(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t dataBytes = uint32_t(W) * H * 8;
    const uint32_t ifdAt = 8 + dataBytes;
    auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    std::fwrite("II", 1, 2, f);
    put16(42);
    put32(ifdAt);
    std::vector<uint16_t> row(size_t(W) * 4);
    for (int y = 0; y < H; y++) {
        const uint16_t* p = &frame()[size_t(H - 1 - y) * W * 4]; // the file's top row first
        for (int x = 0; x < W; x++) {
            row[x * 4 + 0] = p[x * 4 + 3];
            row[x * 4 + 1] = p[x * 4 + 2];
            row[x * 4 + 2] = p[x * 4 + 1];
            row[x * 4 + 3] = p[x * 4 + 0];
        }
        std::fwrite(row.data(), 2, row.size(), f);
    }
    const uint32_t bitsAt = ifdAt + 2 + 11 * 12 + 4;
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    } const entries[] = {
        {256, 4, 1, W},         {257, 4, 1, H}, {258, 3, 4, bitsAt}, {259, 3, 1, 1},
        {262, 3, 1, 2},         {273, 4, 1, 8}, {277, 3, 1, 4},      {278, 4, 1, H},
        {279, 4, 1, dataBytes}, {284, 3, 1, 1}, {338, 3, 1, 2},
    };
    put16(11);
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        if (e.type == 3 && e.count == 1) {
            put16(uint16_t(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    for (int i = 0; i < 4; i++) put16(16);
    return std::fclose(f) == 0;
}

// Runs a command (an argument vector, no shell) with extra environment entries; its wall
// time in milliseconds, or -1 when it failed.
double run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(&e[0]);
    for (char** e = environ; *e; e++) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const double t0 = now();
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double t = now() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

bool have(const char* tool) {
    return run({"sh", "-c", std::string("command -v ") + tool}) >= 0;
}

// What each tool calls the nearest kernel it has (the same or the closest in size and
// shape); "" runs the tool's point sampling.
struct Kernel {
    const char* ours;
    const char* vips;
    const char* oiio;
};
const Kernel kernels[] = {
    {"box", "linear", "box"},
    {"dirac", "nearest", ""},
    {"gauss", "cubic", "gaussian"},
    {"impulse", "nearest", ""},
    {"lanczos", "lanczos3", "lanczos3"},
    {"mitchell", "mitchell", "mitchell"},
    {"quad", "cubic", "bspline"},
    {"sinc", "lanczos2", "sinc"},
    {"triangle", "linear", "triangle"},
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool toolsToo = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    const char* only = argc > 3 ? argv[3] : nullptr; // one kernel
    // The plugs' default expressions compile against the staged installation's prelude.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const bool vips = toolsToo && have("vips"), oiio = toolsToo && have("oiiotool");
    char dir[] = "/tmp/zuresampleXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string in = std::string(dir) + "/frame.tif";
    if (!writeTiff(in)) return 1;
    const std::string vipsOut = std::string(dir) + "/out.v";
    const std::string oiioOut = std::string(dir) + "/out.tif";

    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const struct Size {
        const char* name;
        int w, h;
        const char* factor;
    } sizes[] = {{"half", W / 2, H / 2, "0.5"}, {"double", W * 2, H * 2, "2"}};

    // [size][kernel][column] samples; columns: ours x1, ours x8, vips, vips x1, oiio,
    // oiio x1.
    const int columns = 6;
    std::vector<double> samples[2][9][columns];
    std::vector<double> copies[4]; // vips, vips x1, oiio, oiio x1 copying the frame

    MemorySource* source = new MemorySource(W, H, 2, frame().data(), "FrameSource(2048,1556)");
    for (int round = 0; round < rounds; round++) {
        if (vips) {
            copies[0].push_back(run({"vips", "copy", in, vipsOut}));
            copies[1].push_back(run({"vips", "copy", in, vipsOut}, {"VIPS_CONCURRENCY=1"}));
        }
        if (oiio) {
            copies[2].push_back(run({"oiiotool", in, "--compression", "none", "-o", oiioOut}));
            copies[3].push_back(
                run({"oiiotool", "--threads", "1", in, "--compression", "none", "-o", oiioOut}));
        }
        for (int s = 0; s < 2; s++) {
            const Size& sz = sizes[s];
            const std::string geometry = std::to_string(sz.w) + "x" + std::to_string(sz.h);
            for (int k = 0; k < 9; k++) {
                const Kernel& kn = kernels[k];
                if (only && std::strcmp(only, kn.ours) != 0) continue;
                const std::string w = std::to_string(sz.w), h = std::to_string(sz.h);
                ZuiIPlug* out =
                    Resample(source->getOut(), w.c_str(), h.c_str(), kn.ours, kn.ours, "1", "1",
                             "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0");
                StripConsumer* consumer = new StripConsumer(out);
                consumer->render(); // set-up, weight tables and buffers, untimed
                int c = 0;
                for (int workers : {1, 8}) {
                    ZuiThread::setMaxThread(workers);
                    const double t0 = now();
                    if (!consumer->render())
                        std::fprintf(stderr, "%s %s with %d workers failed\n", sz.name, kn.ours,
                                     workers);
                    samples[s][k][c++].push_back(now() - t0);
                }
                delete consumer;
                delete out->getOwner();
                if (vips) {
                    const std::vector<std::string> cmd = {"vips",    "resize",   in,     vipsOut,
                                                          sz.factor, "--kernel", kn.vips};
                    samples[s][k][2].push_back(run(cmd));
                    samples[s][k][3].push_back(run(cmd, {"VIPS_CONCURRENCY=1"}));
                }
                if (oiio) {
                    std::vector<std::string> cmd = {"oiiotool", in};
                    if (*kn.oiio) {
                        cmd.push_back(std::string("--resize:filter=") + kn.oiio);
                    } else {
                        cmd.push_back("--resample");
                    }
                    cmd.insert(cmd.end(), {geometry, "--compression", "none", "-o", oiioOut});
                    samples[s][k][4].push_back(run(cmd));
                    cmd.insert(cmd.begin() + 1, {"--threads", "1"});
                    samples[s][k][5].push_back(run(cmd));
                }
            }
        }
    }
    delete source;

    const double copy[4] = {median(copies[0]), median(copies[1]), median(copies[2]),
                            median(copies[3])};
    std::printf("2048x1556 16-bit RGBA, medians of %d rounds, ms. Tools: wall time of the "
                "command; 'net' less the same command copying the frame without resizing "
                "(vips %.0f / %.0f ms, oiiotool %.0f / %.0f ms with all threads / one).\n",
                rounds, copy[0], copy[1], copy[2], copy[3]);
    std::printf("%-7s %-9s | %7s %7s | %12s %7s %7s | %12s %7s %7s | %8s %8s\n", "size", "kernel",
                "ours x1", "ours x8", "vips kernel", "vips", "net", "oiio filter", "oiio", "net",
                "vips/us", "oiio/us");
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 9; k++) {
            const double o1 = median(samples[s][k][0]), o8 = median(samples[s][k][1]);
            const double v = median(samples[s][k][2]), oi = median(samples[s][k][4]);
            const double vNet = v - copy[0], oNet = oi - copy[2];
            std::printf("%-7s %-9s | %7.1f %7.1f | %12s %7.1f %7.1f | %12s %7.1f %7.1f | %8.2f "
                        "%8.2f\n",
                        sizes[s].name, kernels[k].ours, o1, o8, kernels[k].vips, v, vNet,
                        *kernels[k].oiio ? kernels[k].oiio : "(resample)", oi, oNet, vNet / o8,
                        oNet / o8);
        }
    std::printf("\nOne thread each (ours x1; VIPS_CONCURRENCY=1; oiiotool --threads 1):\n");
    std::printf("%-7s %-9s | %7s | %7s %7s | %7s %7s | %8s %8s\n", "size", "kernel", "ours", "vips",
                "net", "oiio", "net", "vips/us", "oiio/us");
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 9; k++) {
            const double o1 = median(samples[s][k][0]);
            const double v = median(samples[s][k][3]), oi = median(samples[s][k][5]);
            const double vNet = v - copy[1], oNet = oi - copy[3];
            std::printf("%-7s %-9s | %7.1f | %7.1f %7.1f | %7.1f %7.1f | %8.2f %8.2f\n",
                        sizes[s].name, kernels[k].ours, o1, v, vNet, oi, oNet, vNet / o1,
                        oNet / o1);
        }
    unlink(in.c_str());
    unlink(vipsOut.c_str());
    unlink(oiioOut.c_str());
    rmdir(dir);
    return 0;
}
