// Whether the workers pay off end to end: `orvx -exec` of ten 2048x1556 16-bit RGBA frames
// read from uncompressed TIFFs, through one operator (Blur 72,72; ApplyFilter with a gaussian
// of sigma 10; Over of a second clip; Rotate 30) or none (the plain read and write), and
// written as uncompressed TIFFs, with `-cpus 1` and with `-cpus N` (8 unless given). The two
// counts of a job run in turn, round after round, so that the load of a shared machine falls
// on both alike; the figures are medians of the rounds: wall ms for the ten frames, the
// processor ms of the whole process, and the ratio of the wall times (one worker over N,
// higher is better).
//
// Each run is timed three times over: writing over the frames the run before it wrote (as a render
// made again does) and into a folder the frames were removed from first, untimed. Replacing a
// file frees the blocks of the one it replaces; on a file system mounted to discard freed
// blocks without a journal, that discard (about 10 ms for a 2K 16-bit frame) is made by the
// disk in turn for each file, which bounds the many-worker run of the plain read and write
// from below whatever the program does. The third time, into an empty folder again, the input
// frames are first dropped from the system's file cache, so that the run reads them from the
// disk as a render of frames nobody read lately does: the reading ahead of the next frame's
// files then decides how much of the disk's time the work hides.
//
// Usage: bench_orvx_workers [rounds [N]] (default 3 rounds, N 8; on a machine shared with
// other work, N the cores the run is given, as `taskset -c 2-7 bench_orvx_workers 3 6`).
//
// With ZU_BENCH_PEER_ORVX naming another build's orvx (main's, say), each run of this build is
// followed by the same run of the peer, and both tables are printed with the ratios of this
// build's times to the peer's. ZU_BENCH_ORVX names the program measured in place of this tree's
// own (a build of the same type as the peer's, say). ZU_BENCH_KEEP_FRAMES=1 keeps the frames and
// scripts (their directory is printed), for profiling one job by hand.
#include "frame_bench.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The wall ms of one run of `args` and the processor ms it took (its own and its threads').
double runCpu(const std::vector<std::string>& args, double& cpuMs) {
    const double before = processorMs(RUSAGE_CHILDREN);
    const double wall = run(args);
    cpuMs = processorMs(RUSAGE_CHILDREN) - before;
    return wall;
}

struct Job {
    const char* name;
    const char* call; // a script expression of Fg, the frames, and Bg, the second clip
    // [mode][program][worker count]: over the last run's frames, into an empty folder, and
    // into an empty folder with the input frames dropped from the file cache; this build's,
    // then the peer's
    std::vector<double> wall[3][2][2], cpu[3][2][2];
};

// The output frames of the last run removed, so that the next one writes new files.
void removeOutputs(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("out.", 0) == 0)
            std::filesystem::remove(e.path(), ec);
}

// Drops the input frames (fg.*, bg.*) from the system's file cache, so that the next run reads
// them from the disk; false when some stay (a file system kept in memory).
bool evictInputs(const std::string& dir) {
    bool all = true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("fg.", 0) != 0 && name.rfind("bg.", 0) != 0) continue;
        const int fd = open(e.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                const size_t page = size_t(sysconf(_SC_PAGESIZE));
                std::vector<unsigned char> in((size_t(st.st_size) + page - 1) / page);
                if (mincore(map, size_t(st.st_size), in.data()) == 0)
                    for (unsigned char c : in) all = all && !(c & 1);
                munmap(map, size_t(st.st_size));
            }
        }
        close(fd);
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int many = argc > 2 ? std::max(2, std::atoi(argv[2])) : 8;
    char dirTemplate[] = "/tmp/zuorvxworkersXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const char* oursEnv = getenv("ZU_BENCH_ORVX");
    std::vector<std::string> programs = {oursEnv && *oursEnv
                                             ? std::string(oursEnv)
                                             : std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx"};
    const char* peerEnv = getenv("ZU_BENCH_PEER_ORVX");
    if (peerEnv && *peerEnv) programs.push_back(peerEnv);
    const char* keepEnv = getenv("ZU_BENCH_KEEP_FRAMES");
    const bool keep = keepEnv && std::atoi(keepEnv) != 0;
    const int frames = 10;
    if (!writeFramePairs(dir, frames, rampFrame<uint16_t>())) return 1;

    Job jobs[] = {
        {"read and write", "Fg", {}, {}},
        {"Blur 72,72", "Blur(Fg, \"72\", \"72\")", {}, {}},
        // Sigma 10: scale 10 sqrt(4.5) of the gaussian kernel.
        {"ApplyFilter gauss sigma 10",
         "ApplyFilter(Fg, \"gauss\", \"gauss\", \"21.2132\", \"21.2132\")",
         {},
         {}},
        {"Over", "Over(Fg, Bg)", {}, {}},
        {"Rotate 30", "Rotate(Fg, 30)", {}, {}},
    };
    std::vector<std::string> scripts;
    for (const Job& j : jobs)
        scripts.push_back(writePairScript(dir, "job" + std::to_string(scripts.size()), j.call));
    const int counts[2] = {1, many};
    const std::string range = "1-" + std::to_string(frames);
    int failed = 0, notEvicted = 0;
    for (int round = 0; round < rounds; round++)
        for (size_t k = 0; k < scripts.size(); k++)
            for (int c = 0; c < 2; c++)
                for (int mode = 0; mode < 3; mode++)
                    for (size_t p = 0; p < programs.size(); p++) {
                        if (mode) removeOutputs(dir);
                        if (mode == 2 && !evictInputs(dir)) notEvicted++;
                        double cpu = 0;
                        const double wall = runCpu({programs[p], "-exec", scripts[k], "-t", range,
                                                    "-cpus", std::to_string(counts[c])},
                                                   cpu);
                        if (wall < 0) failed++;
                        jobs[k].wall[mode][p][c].push_back(wall);
                        jobs[k].cpu[mode][p][c].push_back(cpu);
                    }
    if (keep) {
        std::printf("frames and scripts kept in %s\n", dir.c_str());
    } else {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::printf("orvx -exec of %d 2048x1556 16-bit RGBA TIFF frames, read, worked and written "
                "uncompressed; medians of %d rounds, ms for the %d frames\n",
                frames, rounds, frames);
    const std::string xn = "x" + std::to_string(many);
    const char* folders[3] = {"over the last run's frames", "into an empty folder",
                              "into an empty folder, the input frames read from the disk"};
    for (size_t p = 0; p < programs.size(); p++)
        for (int f = 0; f < 3; f++) {
            std::printf("== %s %s, %s\n", p == 0 ? "this build:" : "peer:", programs[p].c_str(),
                        folders[f]);
            std::printf("%-28s | %9s %9s | %9s %9s | %10s\n", "job", "wall x1", "cpu x1",
                        ("wall " + xn).c_str(), ("cpu " + xn).c_str(),
                        ("x1/" + xn + " wall").c_str());
            for (const Job& j : jobs) {
                const double w1 = median(j.wall[f][p][0]), wn = median(j.wall[f][p][1]);
                std::printf("%-28s | %9.1f %9.1f | %9.1f %9.1f | %10.2f\n", j.name, w1,
                            median(j.cpu[f][p][0]), wn, median(j.cpu[f][p][1]),
                            wn > 0 ? w1 / wn : -1);
            }
        }
    if (programs.size() > 1)
        for (int f = 0; f < 3; f++) {
            std::printf("== this build over the peer (below 1: this build is faster), %s\n",
                        folders[f]);
            std::printf("%-28s | %9s %9s | %9s %9s\n", "job", "wall x1", "cpu x1",
                        ("wall " + xn).c_str(), ("cpu " + xn).c_str());
            auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
                const double mb = median(b);
                return mb > 0 ? median(a) / mb : -1;
            };
            for (const Job& j : jobs)
                std::printf(
                    "%-28s | %9.2f %9.2f | %9.2f %9.2f\n", j.name,
                    ratio(j.wall[f][0][0], j.wall[f][1][0]), ratio(j.cpu[f][0][0], j.cpu[f][1][0]),
                    ratio(j.wall[f][0][1], j.wall[f][1][1]), ratio(j.cpu[f][0][1], j.cpu[f][1][1]));
        }
    if (notEvicted)
        std::printf("(%d runs read input frames the file cache kept: its file system keeps "
                    "them in memory)\n",
                    notEvicted);
    if (failed) std::fprintf(stderr, "%d runs failed\n", failed);
    return failed ? 1 : 0;
}
