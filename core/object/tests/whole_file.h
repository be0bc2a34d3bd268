// The reading and writing of whole files, byte for byte, and the whole output of a
// command, for tests.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes a file of exactly these bytes.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The standard output of a command run through the shell (a test's own fixed commands);
// empty when it cannot be started.
inline std::string commandOutput(const std::string& cmd) {
    std::string text;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    pclose(f);
    return text;
}
