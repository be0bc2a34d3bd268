// The viewer's command line: the input, option words by prefix with their argument counts
// and the messages and statuses of the errors; a stream that plays and ends with its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "ILimage.h"
#include "TestDir.h"
#include "orvv_run.h"

namespace {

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
        {"- -t 1-10x0", "bad sequence 1-10x0\n"},
        {"- -t 1,5-9x0.0", "bad sequence 1,5-9x0.0\n"},
        {"- -t x", "bad sequence x\n"},
    };
    for (const Case& c : cases) {
        OrvvResult r = runOrvv(c.words);
        EXPECT_EQ(r.status, 1) << c.words;
        EXPECT_EQ(r.err, c.err) << c.words;
    }
}

// A stream of three frames, as the flipbook views send it, plays headless: the window
// closes itself once idle (a short linger), which ends the program with 0. An input that
// gives no frame opens no window, and the program ends with 1 instead of waiting.
TEST(OrvvStream, FramesPlayAndTheLastWindowEndsTheProgram) {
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
    const std::string env = "ZUUI_BACKEND=headless ZUUI_LINGER=200 ";
    OrvvResult r = runOrvv("- -t 1-3 -nofork -fps 24 -z 1", stream, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = runOrvv("'" + dir / "missing.iff" + "' -nofork", "/dev/null", env);
    EXPECT_EQ(r.status, 1) << r.err;
}

// An image file named on the command line plays too: a TIFF (made by ImageMagick, which
// scripts/install-deps installs) through its converter, in a window of its size.
TEST(OrvvStream, ImageFilesPlayThroughTheirConverters) {
    TestDir dir;
    const std::string tif = dir / "red.tif", tree = dir / "window.tree";
    ASSERT_EQ(std::system(("convert -size 5x4 xc:red '" + tif + "'").c_str()), 0);
    std::ofstream(dir / "driver.txt") << "waitwin\ndump tree " << tree << "\n";
    OrvvResult r = runOrvv("'" + tif + "' -nofork", "/dev/null",
                   "ZUUI_BACKEND=headless ZUUI_LINGER=200 ZUUI_DRIVER='" + dir / "driver.txt" + "' ");
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(tree);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ZuiWin \"\" x=958 y=538 width=5 height=4"), std::string::npos) << text;
}

} // namespace
