// The viewer's command line: the input, option words by prefix with their argument counts
// and the messages and statuses of the errors; its help says what it is. It reads and checks
// the native image stream it is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "ILimage.h"
#include "TestDir.h"

namespace {

struct Result {
    int status;
    std::string err;
};

// Runs the viewer with the words (shell-quoted by the caller), its input from the file.
Result run(const std::string& words, const std::string& input = "/dev/null") {
    const std::string cmd =
        std::string("'") + ORVV_PROGRAM + "' " + words + " 2>&1 <'" + input + "'";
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
    EXPECT_EQ(r.status, 1) << "an empty input holds no image";
    EXPECT_EQ(r.err, "orvv: -: (IL25) unknown image format\n");
    r = run("-help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("stand-in"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    -monitor      <width> <height> <mode>\n"), std::string::npos)
        << r.err;
}

// A stream of three frames, as the flipbook views send it, is read through and checked; a
// stream cut inside its last frame is an error naming that frame, and the rest is drained.
TEST(OrvvStream, FramesAreReadAndChecked) {
    TestDir dir;
    const std::string stream = dir / "three.iff";
    {
        ILimage img;
        ASSERT_EQ(img.open(stream.c_str(), "w"), 0);
        std::vector<uint8_t> row(4 * 4);
        for (int f = 0; f < 3; f++) {
            if (f) {
                ASSERT_EQ(img.next(), 0);
            }
            ASSERT_EQ(img.set(ILimage::K_SIZE, 4, 3), 0);
            for (int y = 0; y < 3; y++) {
                for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(f * 50 + y * 10 + i);
                ASSERT_EQ(img.putline(row.data(), nullptr, nullptr), 0);
            }
        }
        ASSERT_EQ(img.close(), 0);
    }
    Result r = run("- -t 1-3", stream);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvv: -: 3 frames checked; this viewer cannot show frames in this build\n");

    std::ifstream in(stream, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir / "cut.iff";
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 20));
    r = run("-", cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("orvv: -: frame 3", 0), 0u) << r.err;
}

} // namespace
