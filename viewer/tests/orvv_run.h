// Runs the viewer program as a user would, for the viewer's tests.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct OrvvResult {
    int status;      // the exit status; -1 when it did not exit
    std::string err; // what it printed on both outputs
};

// Runs the viewer with the words (shell-quoted by the caller), its standard input from the
// file, and the environment settings (each "NAME=value", shell-quoted) in front.
inline OrvvResult runOrvv(const std::string& words, const std::string& input = "/dev/null",
                          const std::string& env = "") {
    const std::string cmd = env + " '" + ORVV_PROGRAM + "' " + words + " 2>&1 <'" + input + "'";
    FILE* p = popen(cmd.c_str(), "r");
    OrvvResult r{-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.err.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
