// What the benchmarks share: a render driver that pulls a whole image in strips, a wall
// clock, running a command and timing it, and the median of samples.
#pragma once

#include "ZuiIPlug.h"
#include "ZuiNode.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The render driver: pulls a whole image in strips of its best height.
class Consumer : public ZuiNode {
public:
    explicit Consumer(ZuiPlug* source) {
        in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
        addPlug(in);
        in->connect(source);
        // The output's memory, touched before any render is timed.
        pixels.assign(size_t(in->getWidth()) * size_t(in->getHeight()) * 4, 0);
    }
    bool render() {
        // As a render driver starting a frame: an interrupt raised while the graph was set
        // up does not stop it.
        ZuiNode::clearInterrupt();
        roi = ZuiIRect(0, 0, in->getWidth(), in->getHeight());
        in->time()->set(1.0f);
        in->enable()->set(1);
        in->mask()->set(15);
        in->roi()->set(static_cast<void*>(&roi));
        const int h = in->getBestTileHeight();
        for (int y = 0; y < roi.y2; y += h) {
            req = ZuiIBuf();
            req.colorPtr = &pixels[size_t(y) * size_t(roi.width()) * 4];
            req.firstRow = y;
            req.rowCount = std::min(h, roi.y2 - y);
            in->iBuf()->set(static_cast<void*>(&req));
            if (in->getOBuf() != &req) return false;
        }
        return true;
    }
    ZuiIPlug* in;
    ZuiIRect roi;
    ZuiIBuf req;
    std::vector<uint16_t> pixels; // 16-bit RGBA
};

inline double now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a command (an argument vector, no shell) with extra environment entries; its wall
// time in milliseconds, or -1 when it failed.
inline double run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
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

inline bool have(const char* tool) {
    return run({"sh", "-c", std::string("command -v ") + tool}) >= 0;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
