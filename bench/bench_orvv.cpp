// The flipbook program as the flipbook views run it: 100 frames of 2048 x 1556, 16-bit,
// piped from a native file into "orvv - -nofork", headless. A driver file waits until the
// last frame is shown whole, turns drop mode on ('t'), plays the kept frames once at 24 fps
// and closes. Each frame is bands of one 16-bit grey per 128 columns, frame f's grey its
// own; the clip is written run-length coded (a few kilobytes a frame) and plain (the whole
// frame through the pipe).
// Counters: frames accepted per second (start to the last frame shown), the playback rate
// the viewer measured and the share of frames it dropped (from its title), and the memory
// each kept frame takes (the growth of the process's resident size from its first frame to
// its last, per frame). On a loaded machine, the processor time per frame of the viewer's
// main thread (which reads, decodes and stores the frames) and of the whole viewer, until
// the last frame is shown, say more than the rates. The stream's size per frame, and what
// the producer alone delivers through the pipe (`cat` of the clip, drained by the
// benchmark).
#include "ILimage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int W = 2048, H = 1556, Frames = 100;

// The 16-bit grey of frame f's band b; the display shows its high byte.
uint16_t grey(int f, int b) {
    return uint16_t(((f * 2 + b) % 256) << 8 | 0x55);
}

// The clip, its tiles coded by the compressor given (1 run-length, 0 plain).
bool writeClip(const std::string& path, int compressor) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    std::vector<uint16_t> line(size_t(W) * 4);
    for (int f = 1; f <= Frames; f++) {
        if (f > 1 && img.next() != 0) return false;
        if (img.set(ILimage::K_SIZE, W, H) != 0 || img.set(ILimage::K_BYTES, 2) != 0 ||
            img.set(ILimage::K_COMPRESSOR, compressor, -1, -1) != 0)
            return false;
        for (int x = 0; x < W; x++) {
            const uint16_t v = grey(f, x / 128);
            line[size_t(x) * 4] = 65535; // alpha, then blue, green, red
            line[size_t(x) * 4 + 1] = line[size_t(x) * 4 + 2] = line[size_t(x) * 4 + 3] = v;
        }
        for (int y = 0; y < H; y++)
            if (img.putline(line.data(), nullptr, nullptr) != 0) return false;
    }
    return img.close() == 0;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The resident size of a process, in bytes.
double residentBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
    return 0;
}

// Processor seconds (user and system) of a process's thread, or of the whole process when
// the thread is 0, from /proc.
double cpuSeconds(pid_t pid, pid_t thread) {
    const std::string path = "/proc/" + std::to_string(pid) +
                             (thread ? "/task/" + std::to_string(thread) + "/stat" : "/stat");
    const std::string text = readText(path);
    // The fields after the command name, which is in parentheses and may hold blanks.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// What the producer alone delivers: the clip through `cat` and a pipe, drained here, in
// megabytes a second; 0 when it fails.
double producerRate(const std::string& clip) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string catPath = "/bin/cat";
    char* args[] = {catPath.data(), const_cast<char*>(clip.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t cat = -1;
    const int rc = posix_spawn(&cat, args[0], &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::vector<char> buffer(size_t(1) << 20);
    double bytes = 0;
    for (ssize_t n; rc == 0 && (n = read(fds[0], buffer.data(), buffer.size())) > 0;) bytes += double(n);
    close(fds[0]);
    if (rc == 0) waitpid(cat, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 && seconds > 0 ? bytes / 1e6 / seconds : 0;
}

bool waitForFile(const std::string& path, pid_t pid) {
    for (;;) {
        if (std::filesystem::exists(path)) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_OrvvPlaysAPipedClip(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / ("bench_orvv." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string clip = dir + "/clip.iff";
    if (!writeClip(clip, int(state.range(0)))) {
        std::filesystem::remove_all(dir);
        state.SkipWithError("cannot write the clip");
        return;
    }
    const double streamBytes = double(std::filesystem::file_size(clip));
    // Read once before the viewer's run, so that both find the clip in the page cache.
    const double producer = producerRate(clip);
    // The window shows the whole frame (the screen exceeds it by the 64-pixel margin); the
    // top row, above the title box, is the frame's last line.
    char top[8];
    std::snprintf(top, sizeof top, "%02x%02x%02x", grey(Frames, 8) >> 8, grey(Frames, 8) >> 8, grey(Frames, 8) >> 8);
    const std::string wait = "waitfor within=600000 pixel 1024 " + std::to_string(H - 1) + " " + top + "\n";
    std::ofstream(dir + "/driver.txt") << "waitwin\ndump log " << dir << "/open.txt\n"
                                       << wait << "dump log " << dir << "/accepted.txt\n"
                                       << "key t\nkey . state=8\n"
                                       << wait << "dump gl " << dir << "/gl.txt\nclose\n";
    double acceptSeconds = 0, perFrame = 0, measured = 0, drop = 0, readerCpu = 0, viewerCpu = 0;
    for (auto _ : state) {
        std::filesystem::remove(dir + "/open.txt");
        std::filesystem::remove(dir + "/accepted.txt");
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; e++)
            if (std::strncmp(*e, "ZUUI_", 5) != 0) env.push_back(*e);
        env.push_back("ZUUI_BACKEND=headless");
        env.push_back("ZUUI_SCREEN=2200x1700");
        env.push_back("ZUUI_DRIVER=" + dir + "/driver.txt");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t catActions, viewActions;
        posix_spawn_file_actions_init(&catActions);
        posix_spawn_file_actions_adddup2(&catActions, fds[1], 1);
        posix_spawn_file_actions_addclose(&catActions, fds[0]);
        posix_spawn_file_actions_addclose(&catActions, fds[1]);
        posix_spawn_file_actions_init(&viewActions);
        posix_spawn_file_actions_adddup2(&viewActions, fds[0], 0);
        posix_spawn_file_actions_addclose(&viewActions, fds[0]);
        posix_spawn_file_actions_addclose(&viewActions, fds[1]);
        std::string catPath = "/bin/cat", program = ORVV_PROGRAM_PATH, dash = "-", range = "1-100",
                    t = "-t", nofork = "-nofork", fps = "-fps", rate = "24";
        char* catArgs[] = {catPath.data(), const_cast<char*>(clip.c_str()), nullptr};
        char* viewArgs[] = {program.data(), dash.data(), t.data(),    range.data(),
                            fps.data(),     rate.data(), nofork.data(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t cat = -1, viewer = -1;
        posix_spawn(&cat, catArgs[0], &catActions, nullptr, catArgs, envp.data());
        posix_spawn(&viewer, viewArgs[0], &viewActions, nullptr, viewArgs, envp.data());
        close(fds[0]);
        close(fds[1]);
        posix_spawn_file_actions_destroy(&catActions);
        posix_spawn_file_actions_destroy(&viewActions);
        double openBytes = 0;
        if (waitForFile(dir + "/open.txt", viewer)) openBytes = residentBytes(viewer);
        if (waitForFile(dir + "/accepted.txt", viewer)) {
            acceptSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            perFrame = (residentBytes(viewer) - openBytes) / double(Frames - 1);
            // The viewer's main thread reads, decodes and stores the frames; on a loaded
            // machine its processor time says what a quiet one would accept.
            readerCpu = cpuSeconds(viewer, viewer);
            viewerCpu = cpuSeconds(viewer, 0);
        }
        int status = 0;
        waitpid(viewer, &status, 0);
        waitpid(cat, nullptr, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("orvv failed");
            return;
        }
        // The title of the last frame played: "  <rate>:24T", then "  Drop <n>%" when frames
        // were dropped.
        const std::string gl = readText(dir + "/gl.txt");
        const size_t at = gl.rfind(":24T");
        const size_t from = at == std::string::npos ? std::string::npos : gl.rfind("  ", at);
        if (from != std::string::npos) measured = std::atof(gl.c_str() + from + 2);
        const size_t end = gl.find('\n', at == std::string::npos ? 0 : at);
        const size_t d = gl.find("Drop ", at == std::string::npos ? gl.size() : at);
        drop = d != std::string::npos && d < end ? std::atof(gl.c_str() + d + 5) : 0;
    }
    state.counters["accepted_fps"] = double(Frames) / acceptSeconds;
    state.counters["playback_fps"] = measured;
    state.counters["dropped_percent"] = drop;
    state.counters["MB_per_frame"] = perFrame / 1e6;
    state.counters["reader_cpu_ms_per_frame"] = readerCpu * 1e3 / double(Frames);
    state.counters["viewer_cpu_ms_per_frame"] = viewerCpu * 1e3 / double(Frames);
    state.counters["stream_MB_per_frame"] = streamBytes / 1e6 / double(Frames);
    state.counters["producer_MB_per_s"] = producer;
    std::filesystem::remove_all(dir);
}

// The clip run-length coded (a few kilobytes a frame), and plain: 25.5 MB a frame through
// the pipe, about 600 MB a second at 24 frames a second.
BENCHMARK(BM_OrvvPlaysAPipedClip)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
