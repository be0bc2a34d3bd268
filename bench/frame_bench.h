// What the frame benchmarks share: a 2048x1556 16-bit RGBA frame (a 2K film frame) served
// from memory by a source node, a render driver pulling a whole image in strips of its best
// height, the frame written as an uncompressed TIFF for independent tools, and the running
// and timing of those tools (an argument vector, no shell).
#pragma once

#include "ZuiFx.h"
#include "ZuiIOutput.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// A source node serving the frame from memory.
class FrameSource : public MemorySource {
public:
    FrameSource() : MemorySource(W, H, 2, frame().data(), "FrameSource(2048,1556)") {}
};

// The render driver: pulls a whole image in strips of its best height.
using Consumer = StripConsumer;

// The frame, or another of its size and layout, as an uncompressed 16-bit RGBA TIFF
// (little-endian, one strip).
bool writeTiff(const std::string& path, const std::vector<uint16_t>& pixels = frame()) {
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
        const uint16_t* p = &pixels[size_t(H - 1 - y) * W * 4]; // the file's top row first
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

// End to end beside the independent tools: ten 2048x1556 16-bit RGBA TIFF frames (frame())
// in a scratch folder, read, run through `body` and written uncompressed by `orvx -exec` (the
// script's In reads the frames, `body` ends in an image named F, which is written), and each
// frame through oiiotool and ImageMagick's convert with the given operation arguments and as
// many threads; ms for the ten frames per worker count, medians over at most three rounds.
// An empty argument list skips that tool, as does one that is not installed (-1, as a failure).
struct ToolTimes {
    double orvx, oiiotool, convert;
};
inline std::vector<ToolTimes> timeWithTools(const std::string& body,
                                            const std::vector<std::string>& oiiotoolOp,
                                            const std::vector<std::string>& convertOp,
                                            const std::vector<int>& workers, int rounds) {
    std::vector<ToolTimes> result;
    char dirTemplate[] = "/tmp/zutoolbenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return result;
    const std::string dir = dirTemplate;
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    const int frames = 10;
    for (int f = 1; f <= frames; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "/in.%04d.tif", f);
        if (!writeTiff(dir + name)) return result;
    }
    const std::string script = dir + "/ops.orv";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f, "In = FileIn(\"%s/in.#.tif\");\n%s\nOut = FileOut(F, \"%s/out.#.tif\", "
                        "\"Auto\", \"None\");\n",
                     dir.c_str(), body.c_str(), dir.c_str());
        std::fclose(f);
    }
    const bool oiio = !oiiotoolOp.empty() && have("oiiotool");
    const bool magick = !convertOp.empty() && have("convert");
    std::vector<std::vector<double>> samples[3];
    for (auto& s : samples) s.resize(workers.size());
    for (int round = 0; round < std::min(rounds, 3); round++)
        for (size_t w = 0; w < workers.size(); w++) {
            const std::string n = std::to_string(workers[w]);
            samples[0][w].push_back(run({orvx, "-exec", script, "-t", "1-10", "-cpus", n}));
            double to = 0, tm = 0;
            for (int f = 1; f <= frames; f++) {
                char in[64], out[64];
                std::snprintf(in, sizeof in, "/in.%04d.tif", f);
                std::snprintf(out, sizeof out, "/tool.%04d.tif", f);
                if (oiio) {
                    std::vector<std::string> a = {"oiiotool", "--threads", n, dir + in};
                    a.insert(a.end(), oiiotoolOp.begin(), oiiotoolOp.end());
                    a.insert(a.end(), {"--compression", "none", "-o", dir + out});
                    const double t = run(a);
                    to = to < 0 || t < 0 ? -1 : to + t;
                }
                if (magick) {
                    std::vector<std::string> a = {"convert", "-limit", "thread", n, dir + in};
                    a.insert(a.end(), convertOp.begin(), convertOp.end());
                    a.insert(a.end(), {"-compress", "None", dir + out});
                    const double t = run(a);
                    tm = tm < 0 || t < 0 ? -1 : tm + t;
                }
            }
            if (oiio) samples[1][w].push_back(to);
            if (magick) samples[2][w].push_back(tm);
        }
    for (size_t w = 0; w < workers.size(); w++)
        result.push_back({median(samples[0][w]), median(samples[1][w]), median(samples[2][w])});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

// The table of timeWithTools, with the tools' times as ratios to ours.
inline void printToolTimes(const char* what, const std::vector<int>& workers,
                           const std::vector<ToolTimes>& t) {
    std::printf("\n%s on ten 2048x1556 16-bit RGBA TIFF frames, read and written, ms for the ten "
                "frames (-1: failed or not run)\n",
                what);
    std::printf("%-7s | %10s %10s %10s | %13s %13s\n", "workers", "orvx", "oiiotool", "convert",
                "oiiotool/orvx", "convert/orvx");
    for (size_t w = 0; w < t.size() && w < workers.size(); w++)
        std::printf("%-7d | %10.1f %10.1f %10.1f | %13.2f %13.2f\n", workers[w], t[w].orvx,
                    t[w].oiiotool, t[w].convert, t[w].oiiotool / t[w].orvx,
                    t[w].convert / t[w].orvx);
}

} // namespace
