// ImageMagick's fill of a closed cubic path, for tests that compare a shape's coverage with an
// independent rasteriser.
#pragma once

#include "TestDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// A vertex of a closed cubic path in the image's pixel coordinates (y up, pixel centres at
// halves): its point, the control point entering it and the one leaving it.
struct PathVertex {
    double px, py, lcx, lcy, rcx, rcy;
};

// Runs a program with its arguments (no shell); its exit status, or -1.
inline int runPathTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The coverage ImageMagick's convert gives the closed path filled white on a black W x H
// frame, summed over the frame (1 a fully covered pixel); -1 when convert did not run or gave
// no frame of that size. Its rows run down and its pixel centres lie on whole coordinates, so
// every coordinate moves by half a pixel.
inline double convertPathCoverage(const std::vector<PathVertex>& v, int W, int H) {
    std::string path;
    char part[200];
    for (size_t i = 0; i < v.size(); i++) {
        const PathVertex& a = v[i];
        const PathVertex& b = v[(i + 1) % v.size()];
        if (i == 0) {
            std::snprintf(part, sizeof part, "M %.4f,%.4f ", a.px - 0.5, H - a.py - 0.5);
            path += part;
        }
        std::snprintf(part, sizeof part, "C %.4f,%.4f %.4f,%.4f %.4f,%.4f ", a.rcx - 0.5,
                      H - a.rcy - 0.5, b.lcx - 0.5, H - b.lcy - 0.5, b.px - 0.5, H - b.py - 0.5);
        path += part;
    }
    path += "Z";
    TestDir dir;
    const std::string out = dir / "fill.gray";
    const std::string size = std::to_string(W) + "x" + std::to_string(H);
    if (runPathTool({"convert", "-size", size, "xc:black", "-fill", "white", "-draw",
                     "path '" + path + "'", "-depth", "8", "gray:" + out}) != 0)
        return -1;
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size_t(W) * size_t(H)) return -1;
    double sum = 0;
    for (unsigned char c : bytes) sum += c / 255.0;
    return sum;
}
