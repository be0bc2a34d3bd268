// Softimage PIC reading: 50 frames of 2048x1556 8-bit RGBA written by our Softimage writer
// (mixed run-length records, colour and alpha), then each read back through the file layer
// (the Softimage reader in its own thread behind the memory pipe) and by oiiotool reading the
// same file into memory (`oiiotool <file> --printstats`, started for each frame). Figures in
// ms per frame; the ratio is ours over oiiotool's.
//
// Usage: bench_softimage [frames] (default 50).
#include "bench_clock.h"
#include "file_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int W = 2048, H = 1556;

// Frame f: alpha, blue, green, red; flat bands that code as runs beside noisy rows that code
// raw, as rendered frames hold both.
void fill(std::vector<uint8_t>& px, int f) {
    uint32_t seed = uint32_t(f) * 2654435761u + 1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = px.data() + (size_t(y) * W + size_t(x)) * 4;
            seed = seed * 1664525u + 1013904223u;
            const bool flat = (y / 64 + x / 256) % 2 == 0;
            p[0] = 255;
            p[1] = flat ? uint8_t(y / 64 + f) : uint8_t(seed >> 24);
            p[2] = flat ? uint8_t(x / 256) : uint8_t(seed >> 16);
            p[3] = uint8_t(y * 255 / H);
        }
}

bool oiiotool(const std::string& path) {
    const char* argv[] = {"oiiotool", path.c_str(), "--printstats", nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int e = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    return e == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_softimage." + std::to_string(getpid());

    std::vector<uint8_t> px(size_t(W) * H * 4), back(px.size());
    std::vector<std::string> files;
    int bad = 0;
    double written = 0;
    for (int f = 0; f < frames; f++) {
        fill(px, f);
        files.push_back(base + "." + std::to_string(f) + ".pic");
        double t0 = now();
        if (!writeFrameFile(files.back(), px.data(), W, H)) bad++;
        written += now() - t0;
    }
    double ours = 0, theirs = 0;
    for (int f = 0; f < frames; f++) {
        double t0 = now();
        if (!readFrameFile(files[size_t(f)], back.data(), W, H)) bad++;
        double t1 = now();
        if (!oiiotool(files[size_t(f)])) bad++;
        double t2 = now();
        ours += t1 - t0, theirs += t2 - t1;
        fill(px, f);
        if (back != px) bad++;
    }
    for (const std::string& f : files) unlink(f.c_str());
    if (bad) std::fprintf(stderr, "%d steps failed or frames did not come back\n", bad);
    std::printf("%d Softimage frames of %dx%d 8-bit RGBA, ms per frame\n", frames, W, H);
    std::printf("read: ours %.2f, oiiotool %.2f, ratio %.2f (written by ours: %.2f)\n", ours / frames,
                theirs / frames, ours / theirs, written / frames);
    std::printf("Ours through the file layer, the reader in its own thread behind a memory pipe; oiiotool "
                "started for each frame, reading the file into memory.\n");
    return bad ? 1 : 0;
}
