// The viewer's command line: the input, option words by prefix with their argument counts
// and the messages and statuses of the errors; its help says what it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string err;
};

// Runs the viewer with the words (shell-quoted by the caller), its input from /dev/null.
Result run(const std::string& words) {
    const std::string cmd = std::string("'") + ORVV_PROGRAM + "' " + words + " 2>&1 </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    Result r{-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.err.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(OrvvArgs, ErrorsAndPrefixes) {
    struct Case {
        const char* words;
        const char* err;
    } cases[] = {
        {"", ""},
        {"-vp", ""},
        {"- -t", "1 argument required for operator t\n"},
        {"- -f", "1 argument required for operator fps\n"}, // -f is fps, the first in order
        {"- -mon 1", "3 arguments required for operator monitor\n"},
        {"- plain", "unknown command plain\n"},
        {"- -F", "unknown command -F\n"},
        {"- -", "unknown command -\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.words);
        EXPECT_EQ(r.status, 1) << c.words;
        EXPECT_EQ(r.err, c.err) << c.words;
    }
}

TEST(OrvvArgs, ValidLinesReachTheInputAndHelpSaysWhatItIs) {
    Result r =
        run("- -t 1-10 -fps 24 -fu -compare a.iff -view -z 2 -zoom 1 2 -monitor 720 486 0 -nofork");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvv: -: the flipbook viewer cannot read the native image stream or show "
                     "frames in this build\n");
    r = run("-help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("stand-in"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    -monitor      <width> <height> <mode>\n"), std::string::npos)
        << r.err;
}

} // namespace
