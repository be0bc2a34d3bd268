// The program's fixed costs, as a user meets them: processor time of `orvx -version`, beside
// the floor under it (startup_floor: a program linked against the same libraries that ends at
// once; what `-version` takes beyond it is orvx's own start-up code), and the load of a chain
// of image operators (FileIn, Flop after Flop, FileOut) with `orvx -script chain.orv -noexec`
// at 4000 and 20,000 nodes: wall time, processor time and the memory each node takes (the peak
// resident size less that of a script without nodes, over the node count); and the chain of
// 4000 made by a loop that gives each new node the variable's name, which renames the node the
// variable named before at each turn. Each figure is the median of several runs of the whole
// process.
//
// With ZU_BENCH_PEER_ORVX naming another build's orvx (main's, say), the same runs of both
// programs alternate, so that a busy machine weighs on both alike, and the ratios are printed.
// ZU_BENCH_ORVX names the program measured in place of this tree's own. The floor is always
// this tree's.
#include "bench_clock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double wallMs = 0, cpuMs = 0, peakKB = 0;
    bool ok = false;
};

// Runs the program with the arguments, its output sent nowhere, and measures it.
Run runOnce(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage u;
    if (wait4(pid, &status, 0, &u) != pid) return r;
    r.wallMs = now() - start;
    r.cpuMs = (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
              (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
    r.peakKB = double(u.ru_maxrss);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

struct Figures {
    std::vector<double> wall, cpu, peak;
    bool failed = false;
    void add(const Run& r) {
        failed = failed || !r.ok;
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(r.peakKB);
    }
};

std::string chainScript(const std::string& dir, int nodes) {
    const std::string path = dir + "/chain" + std::to_string(nodes) + ".orv";
    std::ofstream out(path);
    out << "N0 = FileIn(\"in.tif\");\n";
    for (int i = 1; i < nodes - 1; i++) out << "N" << i << " = Flop(N" << i - 1 << ");\n";
    out << "FileOut(N" << nodes - 2 << ", \"out.tif\");\n";
    return path;
}

// The same chain made by a loop: each turn renames the previous node as it takes the name N.
std::string loopScript(const std::string& dir, int nodes) {
    const std::string path = dir + "/loop" + std::to_string(nodes) + ".orv";
    std::ofstream(path) << "N = FileIn(\"in.tif\");\n"
                        << "for (i = 1; i < " << nodes - 1 << "; i++) N = Flop(N);\n"
                        << "FileOut(N, \"out.tif\");\n";
    return path;
}

} // namespace

int main() {
    const char* oursEnv = getenv("ZU_BENCH_ORVX");
    const std::string ours = oursEnv && *oursEnv ? oursEnv : ORVX_PROGRAM_PATH;
    const char* peerEnv = getenv("ZU_BENCH_PEER_ORVX");
    const std::string peer = peerEnv && *peerEnv ? peerEnv : "";
    std::vector<std::string> programs = {ours};
    if (!peer.empty()) programs.push_back(peer);

    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zustartXXXXXX";
    if (!mkdtemp(&dir[0])) return 1;
    const std::string empty = dir + "/empty.orv";
    std::ofstream(empty) << "// a script without nodes\n";
    const int sizes[] = {4000, 20000};
    const std::string chains[] = {chainScript(dir, sizes[0]), chainScript(dir, sizes[1])};
    const std::string loop = loopScript(dir, sizes[0]);

    struct Case {
        const char* label;
        std::vector<std::string> args;
        int runs;
    };
    const Case cases[] = {
        {"version", {"-version"}, 21},
        {"empty", {"-script", empty, "-noexec"}, 7},
        {"chain4000", {"-script", chains[0], "-noexec"}, 7},
        {"chain20000", {"-script", chains[1], "-noexec"}, 3},
        {"loop4000", {"-script", loop, "-noexec"}, 7},
    };
    const size_t nCase = sizeof cases / sizeof cases[0];
    std::vector<std::vector<Figures>> figures(programs.size(), std::vector<Figures>(nCase));
    // The floor runs in the rounds of `-version`, alternating with it.
    Figures floor;
    for (size_t c = 0; c < nCase; c++)
        for (int i = 0; i < cases[c].runs; i++) {
            for (size_t p = 0; p < programs.size(); p++)
                figures[p][c].add(runOnce(programs[p], cases[c].args));
            if (c == 0) floor.add(runOnce(FLOOR_PROGRAM_PATH, {}));
        }

    int status = 0;
    std::vector<double> version(programs.size()), load4(programs.size()), load20(programs.size()),
        kb4(programs.size()), kb20(programs.size());
    for (size_t p = 0; p < programs.size(); p++) {
        std::vector<Figures>& f = figures[p];
        printf("== %s %s\n", p == 0 ? "this build:" : "peer:", programs[p].c_str());
        for (size_t c = 0; c < nCase; c++) {
            if (f[c].failed) {
                printf("%-11s FAILED (a run did not end with status 0)\n", cases[c].label);
                status = 1;
            }
        }
        const double emptyKB = median(f[1].peak);
        version[p] = median(f[0].cpu);
        load4[p] = median(f[2].wall);
        load20[p] = median(f[3].wall);
        kb4[p] = (median(f[2].peak) - emptyKB) / sizes[0];
        kb20[p] = (median(f[3].peak) - emptyKB) / sizes[1];
        printf("orvx -version           CPU %7.1f ms   (wall %.1f ms, peak %.0f KB)\n", version[p],
               median(f[0].wall), median(f[0].peak));
        printf("script without nodes    CPU %7.1f ms   (wall %.1f ms, peak %.0f KB)\n",
               median(f[1].cpu), median(f[1].wall), emptyKB);
        for (int k = 0; k < 2; k++)
            printf("chain of %5d, -noexec  wall %7.3f s   CPU %.3f s   %.2f KB a node\n", sizes[k],
                   median(f[2 + k].wall) / 1e3, median(f[2 + k].cpu) / 1e3, k ? kb20[p] : kb4[p]);
        printf("20,000 over 4000 nodes  %.2fx the time\n", load20[p] / load4[p]);
        printf("chain of  4000 by loop  wall %7.3f s   CPU %.3f s\n", median(f[4].wall) / 1e3,
               median(f[4].cpu) / 1e3);
    }
    const double floorCpu = median(floor.cpu);
    printf("== the floor: %s\n", FLOOR_PROGRAM_PATH);
    if (floor.failed) {
        printf("floor       FAILED (a run did not end with status 0)\n");
        status = 1;
    }
    printf("libraries alone         CPU %7.1f ms   (wall %.1f ms, peak %.0f KB)\n", floorCpu,
           median(floor.wall), median(floor.peak));
    for (size_t p = 0; p < programs.size(); p++)
        printf("%s -version over it  CPU %7.1f ms\n", p == 0 ? "this build:" : "peer:      ",
               version[p] - floorCpu);
    if (programs.size() == 2) {
        printf("== this build over the peer (medians of alternated runs)\n");
        printf("orvx -version CPU %.2f   4000 nodes %.2f   20,000 nodes %.2f   KB a node %.2f\n",
               version[0] / version[1], load4[0] / load4[1], load20[0] / load20[1],
               kb20[0] / kb20[1]);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
