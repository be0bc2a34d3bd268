// What the frame benchmarks share: a 2048x1556 16-bit RGBA frame (a 2K film frame) served
// from memory by a source node, a render driver pulling a whole image in strips of its best
// height, the frame written as an uncompressed TIFF for independent tools, and the running
// and timing of those tools (an argument vector, no shell).
#pragma once

#include "ZuiBytes.h"
#include "ZuiFx.h"
#include "ZuiIOutput.h"
#include "ZuiScript.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A frame of ramps at any depth: opaque, blue a ramp along a steep diagonal, green rising
// with y, red with x.
template <class T> const std::vector<T>& rampFrame() {
    static const std::vector<T> px = unitFrame<T>(W, H, [](int x, int y, float* f) {
        f[0] = 1.0f;
        f[1] = float((x * 13 + y) % 2048) / 2047.0f;
        f[2] = float(y) / float(H);
        f[3] = float(x) / float(W);
    });
    return px;
}

// An 8-bit video frame of w x h: smooth ramps with fine detail, alpha blue green red per
// pixel, rows from the bottom up.
inline std::vector<uint8_t> videoRamps8(int w, int h) {
    std::vector<uint8_t> v(size_t(w) * size_t(h) * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = 255;
            p[1] = uint8_t((x / 8) ^ (seed >> 28));
            p[2] = uint8_t(y * 255 / h);
            p[3] = uint8_t((x + y) / 12);
        }
    return v;
}

// A w x h 8-bit frame in that layout as a raw RGB file (ImageMagick's rgb: input): the top
// row first, red green blue; false when it could not be written.
inline bool writeRawRgb(const std::string& path, const std::vector<uint8_t>& px, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = h - 1; y >= 0; y--) {
        const uint8_t* p = &px[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; x++) {
            row[size_t(x) * 3] = p[x * 4 + 3];
            row[size_t(x) * 3 + 1] = p[x * 4 + 2];
            row[size_t(x) * 3 + 2] = p[x * 4 + 1];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// A source node serving the frame from memory.
class FrameSource : public MemorySource {
public:
    FrameSource() : MemorySource(W, H, 2, frame().data(), "FrameSource(2048,1556)") {}
};

// The render driver: pulls a whole image in strips of its best height.
using Consumer = StripConsumer;

// What an in-process benchmark of script operators stands in: the staged installation's
// start-up code (the prelude and the curve functions the argument texts compile against),
// eight processors, a document and a group that is the root while it lives, under which the
// benchmark's nodes go.
struct BenchDocument {
    BenchDocument() {
        setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
        ZuiThread::setOnlineProcessors(8);
        doc = new ZuiScript;
        top = new ZuiNode;
        ZuiNode::pushRoot(top);
    }
    ~BenchDocument() {
        ZuiNode::popRoot();
        delete top;
        delete doc;
    }
    BenchDocument(const BenchDocument&) = delete;
    BenchDocument& operator=(const BenchDocument&) = delete;
    ZuiScript* doc;
    ZuiNode* top;
};

// The median ms of a render of `c` with the current worker count, less that of its sources'
// renders timed just before it in each round; rounds + 1 rounds, the first of which warms the
// caches up and is not kept. A failed render ends the benchmark.
inline double netMs(const std::vector<StripConsumer*>& sources, StripConsumer* c, int rounds) {
    std::vector<double> net;
    for (int r = 0; r <= rounds; r++) {
        double source = 0;
        for (StripConsumer* s : sources) source += renderMs(s);
        const double t = renderMs(c);
        if (r > 0) net.push_back(t - source);
    }
    return median(net);
}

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

// A scratch folder for the tools beside ours: the frame as an uncompressed 16-bit TIFF (in),
// and the names of the tools' outputs (vipsOut, oiioOut). The folder goes, with everything
// in it, when the scratch does.
struct ToolScratch {
    std::string dir, in, vipsOut, oiioOut;
    // Makes the folder /tmp/<prefix>XXXXXX and writes the frame; false when either failed.
    bool make(const char* prefix) {
        std::string name = std::string("/tmp/") + prefix + "XXXXXX";
        if (!mkdtemp(&name[0])) return false;
        dir = name;
        in = dir + "/frame.tif";
        vipsOut = dir + "/out.v";
        oiioOut = dir + "/out.tif";
        return writeTiff(in);
    }
    ~ToolScratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

// Frame pairs on disk for the two-input benchmarks: frames 1 to `frames` of a Foreground
// (fg.0001.tif ...) and of the shared frame as the Background (bg.0001.tif ...) in `dir`, as
// uncompressed 16-bit TIFFs; false when a file could not be written.
inline bool writeFramePairs(const std::string& dir, int frames, const std::vector<uint16_t>& fg) {
    for (int f = 1; f <= frames; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "/fg.%04d.tif", f);
        if (!writeTiff(dir + name, fg)) return false;
        std::snprintf(name, sizeof name, "/bg.%04d.tif", f);
        if (!writeTiff(dir + name)) return false;
    }
    return true;
}

// The script `dir`/<name>.orv that reads the frame pairs as Fg and Bg, makes Comp by `call`
// (a script expression of Fg and Bg) and writes it as uncompressed out.#.tif; its path. Bg is
// read only when `call` takes it: a file input that nothing reads is an output of its own,
// which a render reads in full.
inline std::string writePairScript(const std::string& dir, const std::string& name,
                                   const std::string& call) {
    const std::string script = dir + "/" + name + ".orv";
    std::ofstream out(script);
    out << "Fg = FileIn(\"" << dir << "/fg.#.tif\");\n";
    if (call.find("Bg") != std::string::npos) out << "Bg = FileIn(\"" << dir << "/bg.#.tif\");\n";
    out << "Comp = " << call << ";\n"
        << "Out = FileOut(Comp, \"" << dir << "/out.#.tif\", \"Auto\", \"as-is\", \"None\");\n";
    return script;
}

// oiiotool combining each frame pair by `op` (--over ...) with `threads` threads and writing
// it uncompressed, once per pair (it has no sequences here): the total ms, or -1 when a run
// failed.
inline double oiiotoolPairsMs(const std::string& dir, int frames, const std::string& threads,
                              const char* op) {
    double total = 0;
    for (int f = 1; f <= frames; f++) {
        char a[64], b[64], out[64];
        std::snprintf(a, sizeof a, "/fg.%04d.tif", f);
        std::snprintf(b, sizeof b, "/bg.%04d.tif", f);
        std::snprintf(out, sizeof out, "/tool.%04d.tif", f);
        const double t = run({"oiiotool", "--threads", threads, dir + a, dir + b, op,
                              "--compression", "none", "-o", dir + out});
        total = total < 0 || t < 0 ? -1 : total + t;
    }
    return total;
}

// Our time for one render of `out` with one worker and with eight, ms, after an untimed
// render that sets the graph up.
inline void timeOneAndEight(ZuiIPlug* out, std::vector<double>& one, std::vector<double>& eight) {
    Consumer* consumer = new Consumer(out);
    consumer->render(); // set-up, untimed
    for (int workers : {1, 8}) {
        ZuiThread::setMaxThread(workers);
        const double t0 = now();
        if (!consumer->render()) std::fprintf(stderr, "render failed\n");
        (workers == 1 ? one : eight).push_back(now() - t0);
    }
    delete consumer;
}

// The median of `rounds` renders of `out` with `workers` workers, ms, after an untimed render
// that sets the graph up.
inline double medianRenderMs(ZuiIPlug* out, int workers, int rounds) {
    Consumer* consumer = new Consumer(out);
    consumer->render(); // set-up, untimed
    std::vector<double> t;
    ZuiThread::setMaxThread(workers);
    for (int r = 0; r < rounds; r++) {
        const double t0 = now();
        if (!consumer->render()) std::fprintf(stderr, "a render failed\n");
        t.push_back(now() - t0);
    }
    delete consumer;
    return median(t);
}

// Ours in one round of a filter benchmark: the frame of `source` converted to 8-bit, 16-bit
// and float by a Bytes node, and each operator makes[k] made on the converted frame, each
// timed with one worker and with eight (timeOneAndEight) into ours[d][k][0] and ours[d][k][1]
// for depth d (1, 2, 4 bytes a channel); the conversion alone, to be subtracted, is operator
// makes.size().
template <class Ours>
void timeOursAtEachDepth(ZuiIPlug* source,
                         const std::vector<std::function<ZuiIPlug*(ZuiPlug*)>>& makes,
                         Ours& ours) {
    const int depths[3] = {1, 2, 4};
    const size_t alone = makes.size();
    for (int d = 0; d < 3; d++) {
        const std::string bytes = std::to_string(depths[d]);
        ZuiIPlug* converted = Bytes(source, bytes.c_str());
        timeOneAndEight(converted, ours[d][alone][0], ours[d][alone][1]);
        for (size_t k = 0; k < alone; k++) {
            ZuiIPlug* out = makes[k](converted);
            timeOneAndEight(out, ours[d][k][0], ours[d][k][1]);
            delete out->getOwner();
        }
        delete converted->getOwner();
    }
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

// Operators of one input on ten 2048x1556 16-bit RGBA frames, in process with one worker and
// with eight (an in-memory source, a consumer pulling the whole output in strips of its best
// height, ten times), next to oiiotool's operation of each (empty: none) reading the ten frames
// from uncompressed 16-bit TIFFs and writing its results in one command; oiiotool is also
// timed copying the frames unchanged, and its time less that copy is reported as well.
// Configurations run in turn, round after round; the figures are medians over the rounds.
// Arguments: [rounds [ours]] (default 5 rounds; "ours" runs no tool).
struct OneInputCase {
    const char* name;
    ZuiIPlug* (*fn)(ZuiPlug*);
    std::vector<std::string> oiio;
};
inline int timeBesideOiiotool(const std::vector<OneInputCase>& ops, int argc, char** argv) {
    const int frames = 10;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool oiio = !(argc > 2 && std::strcmp(argv[2], "ours") == 0) && have("oiiotool");
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    char dir[] = "/tmp/zuoneinputXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string first = std::string(dir) + "/frame.1.tif";
    if (!writeTiff(first)) return 1;
    for (int f = 2; f <= frames; f++)
        if (link(first.c_str(),
                 (std::string(dir) + "/frame." + std::to_string(f) + ".tif").c_str()))
            return 1;
    const std::string in = std::string(dir) + "/frame.@.tif";
    const std::string out = std::string(dir) + "/out.@.tif";
    const std::string range = "1-" + std::to_string(frames);
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    const int nops = int(ops.size());
    auto tool = [&](const std::vector<std::string>& op, bool one) {
        std::vector<std::string> args = {"oiiotool", "--frames", range};
        if (one) args.insert(args.end(), {"--threads", "1"});
        args.push_back(in);
        args.insert(args.end(), op.begin(), op.end());
        args.insert(args.end(), {"--compression", "none", "-o", out});
        return run(args);
    };
    // [op][column]: ours x1, ours x8, oiiotool, oiiotool --threads 1.
    std::vector<std::array<std::vector<double>, 4>> samples(ops.size());
    std::vector<double> copies[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++) {
        if (oiio) {
            copies[0].push_back(tool({}, false));
            copies[1].push_back(tool({}, true));
        }
        for (int k = 0; k < nops; k++) {
            ZuiIPlug* result = ops[k].fn(source->getOut());
            Consumer* consumer = new Consumer(result);
            consumer->render(); // set-up, untimed
            int c = 0;
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                const double t0 = now();
                for (int f = 0; f < frames; f++)
                    if (!consumer->render())
                        std::fprintf(stderr, "%s with %d workers failed\n", ops[k].name, workers);
                samples[k][c++].push_back(now() - t0);
            }
            delete consumer;
            delete result->getOwner();
            if (oiio && !ops[k].oiio.empty()) {
                samples[k][2].push_back(tool(ops[k].oiio, false));
                samples[k][3].push_back(tool(ops[k].oiio, true));
            }
        }
    }
    delete source;

    const double copy = median(copies[0]), copy1 = median(copies[1]);
    std::printf("%d frames of 2048x1556 16-bit RGBA, medians of %d rounds, ms. oiiotool: wall "
                "time of one command over the frames; 'net' less the same command copying them "
                "(%.0f ms, %.0f ms with one thread).\n",
                frames, rounds, copy, copy1);
    std::printf("%-13s | %7s %7s | %7s %7s %8s | %7s %7s %8s\n", "op", "ours x1", "ours x8", "oiio",
                "net", "net/x8", "oiio x1", "net", "net/x1");
    for (int k = 0; k < nops; k++) {
        const double o1 = median(samples[k][0]), o8 = median(samples[k][1]);
        if (samples[k][2].empty()) {
            std::printf("%-13s | %7.1f %7.1f |\n", ops[k].name, o1, o8);
            continue;
        }
        const double t = median(samples[k][2]), t1 = median(samples[k][3]);
        std::printf("%-13s | %7.1f %7.1f | %7.1f %7.1f %8.2f | %7.1f %7.1f %8.2f\n", ops[k].name,
                    o1, o8, t, t - copy, (t - copy) / o8, t1, t1 - copy1, (t1 - copy1) / o1);
    }
    for (int f = 1; f <= frames; f++) {
        unlink((std::string(dir) + "/frame." + std::to_string(f) + ".tif").c_str());
        unlink((std::string(dir) + "/out." + std::to_string(f) + ".tif").c_str());
    }
    rmdir(dir);
    return 0;
}

} // namespace
