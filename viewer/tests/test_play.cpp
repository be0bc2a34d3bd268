// The flipbook playing a native image stream from a driver file: each frame's pixels as the
// window shows them, stepping with the arrow keys, closing; and the same run on a real X
// display (a server of the test's own) against the headless frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "ILimage.h"
#include "ppm_image.h"
#include "TestDir.h"
#include "orvv_run.h"
#include "x11_window.h"
#include "xvfb_server.h"

namespace {

const int kPlayW = 40, kPlayH = 36;

// The colour of pixel (x, y) of frame f (1, 2, 3): rows from the bottom.
void playColour(int f, int x, int y, uint8_t* rgba) {
    rgba[0] = uint8_t(f * 60 + x);
    rgba[1] = uint8_t(y * 5);
    rgba[2] = uint8_t(100 + f);
    rgba[3] = 255;
}

std::string hexOf(const uint8_t* rgb) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return b;
}

// Writes frames 1 to `frames` as a native image stream, 8-bit RGBA.
bool writePlayStream(const std::string& path, int frames = 3) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    std::vector<uint8_t> row(size_t(kPlayW) * 4);
    for (int f = 1; f <= frames; f++) {
        if (f > 1 && img.next() != 0) return false;
        if (img.set(ILimage::K_SIZE, kPlayW, kPlayH) != 0) return false;
        for (int y = 0; y < kPlayH; y++) {
            // Lines hold alpha, blue, green, red.
            for (int x = 0; x < kPlayW; x++) {
                uint8_t c[4];
                playColour(f, x, y, c);
                for (int k = 0; k < 4; k++) row[size_t(x) * 4 + size_t(k)] = c[3 - k];
            }
            if (img.putline(row.data(), nullptr, nullptr) != 0) return false;
        }
    }
    return img.close() == 0;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The quoted text of the last title painted in a GL log ("" when none was).
std::string lastTitle(const std::string& gl) {
    const size_t at = gl.rfind("TEXT ");
    if (at == std::string::npos) return "";
    const std::string line = gl.substr(at, gl.find('\n', at) - at);
    const size_t quote = line.find('"');
    return quote == std::string::npos ? "" : line.substr(quote);
}

// The title box as the headless run drew it (its last "RECT" in the window's GL log), one
// pixel wider each way: on a display the viewport is a pixel smaller than the window.
struct TitleBox {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool load(const std::string& glLog) {
        const size_t at = glLog.rfind("RECT c=000000 ");
        if (at == std::string::npos ||
            std::sscanf(glLog.c_str() + at, "RECT c=000000 %d,%d %d,%d", &x1, &y1, &x2, &y2) != 4)
            return false;
        x1--, y1--, x2++, y2++;
        return true;
    }
    bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The pixels of frame f that the window shows outside the title box, where they differ.
int differencesFromFrame(const PpmImage& p, int f, const TitleBox& box) {
    int differ = 0;
    for (int y = 0; y < kPlayH; y++)
        for (int x = 0; x < kPlayW; x++) {
            if (box.holds(x, y)) continue;
            uint8_t want[4];
            playColour(f, x, y, want);
            if (hexOf(p.at(x, y)) != hexOf(want)) differ++;
        }
    return differ;
}

// The driver: it waits until the last frame is drawn whole (its top row, above the title
// box, shows frame 3), dumps it, steps forward (round to frame 1), forward, back, and closes.
std::string stepDriver(const std::string& dir) {
    uint8_t top[4];
    playColour(3, 0, kPlayH - 1, top);
    return "waitwin\nwaitfor pixel 0 " + std::to_string(kPlayH - 1) + " " + hexOf(top) + "\n" +
           "dump frame " + dir + "/f3.ppm\ndump gl " + dir + "/gl.txt\nkey Right\ndump frame " + dir + "/f1.ppm\n" +
           "key Right\ndump frame " + dir + "/f2.ppm\nkey Left\ndump frame " + dir + "/back.ppm\n" +
           "close\n";
}

void expectStepped(const std::string& dir, const TitleBox& box) {
    const struct {
        const char* file;
        int frame;
    } shots[] = {{"f3.ppm", 3}, {"f1.ppm", 1}, {"f2.ppm", 2}, {"back.ppm", 1}};
    for (const auto& s : shots) {
        SCOPED_TRACE(s.file);
        PpmImage p;
        ASSERT_TRUE(p.loadFile(dir + "/" + s.file));
        ASSERT_EQ(p.w, kPlayW);
        ASSERT_EQ(p.h, kPlayH);
        EXPECT_EQ(differencesFromFrame(p, s.frame, box), 0);
    }
}

// Headless, the driver's lines run on the display thread between its own reads of the
// queue: the keys reach the viewer (none is taken by the driver), each frame is shown as
// stored, and closing the window ends the program with 0.
TEST(OrvvPlay, DriverStepsThroughTheFramesAndCloses) {
    TestDir dir;
    const std::string stream = dir / "three.iff";
    ASSERT_TRUE(writePlayStream(stream));
    std::ofstream(dir / "driver.txt") << stepDriver(dir.path());
    const OrvvResult r = runOrvv("- -t 1-3 -nofork -z 1", stream,
                                   "ZUUI_BACKEND=headless ZUUI_DRIVER='" + dir / "driver.txt" + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    TitleBox box;
    ASSERT_TRUE(box.load(readAll(dir / "gl.txt"))) << readAll(dir / "gl.txt");
    // The box lies across the window, with image rows above and below it.
    EXPECT_GT(box.y1, 0);
    EXPECT_LT(box.y2, kPlayH - 1);
    expectStepped(dir.path(), box);
}

// Without a sequence one frame plays, number 1. The back end: under "auto" a display that
// does not open leaves the viewer headless without a word; asked for "x11", it says so.
TEST(OrvvPlay, OneFrameWithoutASequenceAndTheBackEndChoice) {
    TestDir dir;
    const std::string stream = dir / "three.iff";
    ASSERT_TRUE(writePlayStream(stream));
    uint8_t top[4];
    playColour(1, 0, kPlayH - 1, top);
    std::ofstream(dir / "driver.txt") << "waitwin\nwaitfor pixel 0 " << kPlayH - 1 << " " << hexOf(top)
                                      << "\ndump gl " << dir / "gl.txt" << "\nclose\n";
    OrvvResult r = runOrvv("- -nofork", stream, "ZUUI_BACKEND=headless ZUUI_DRIVER='" + dir / "driver.txt" + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string gl = readAll(dir / "gl.txt");
    // The title last painted is that of the complete frame: no share of lines stored. The
    // image name of the standard input is "-".
    EXPECT_EQ(lastTitle(gl), "\"  40x36 - 0001 1:1 - -\"") << gl;
    EXPECT_EQ(gl.find(" - 0002"), std::string::npos) << gl;
    // A stream file of one image, named: its frame fills as well, and the title says so.
    ASSERT_TRUE(writePlayStream(dir / "one.iff", 1));
    std::filesystem::remove(dir / "gl.txt");
    r = runOrvv("one.iff -nofork", "/dev/null",
                "cd '" + dir.path() + "' && ZUUI_BACKEND=headless ZUUI_DRIVER='" + dir / "driver.txt" + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string named = readAll(dir / "gl.txt");
    EXPECT_EQ(lastTitle(named), "\"  40x36 - 0001 1:1 - one.iff\"") << named;

    const struct {
        const char* backend;
        const char* err;
    } choices[] = {{"auto", ""}, {"x11", "zuui: cannot open display :97, running headless\n"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.backend);
        r = runOrvv("- -nofork", stream, std::string("ZUUI_BACKEND=") + c.backend + " DISPLAY=:97 ZUUI_LINGER=200");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// On an X display (Xvfb) the same run shows the same pixels, read back from the window's
// front buffer, as the headless run: equal outside the title box, whose text the fixed X
// font draws. The screenshot of the X run is kept as a PNG in the test's output folder.
TEST(OrvvPlay, X11FramesMatchTheHeadlessFrames) {
    TestDir dir;
    const std::string stream = dir / "three.iff";
    ASSERT_TRUE(writePlayStream(stream));
    const std::string x11 = dir / "x11", headless = dir / "headless";
    std::filesystem::create_directories(x11);
    std::filesystem::create_directories(headless);
    std::ofstream(x11 + "/driver.txt") << stepDriver(x11);
    std::ofstream(headless + "/driver.txt") << stepDriver(headless);
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    OrvvResult r = runOrvv("- -t 1-3 -nofork -z 1", stream,
                             "ZUUI_BACKEND=x11 DISPLAY=" + server.display() + " ZUUI_DRIVER='" +
                                 x11 + "/driver.txt'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the display opened";
    r = runOrvv("- -t 1-3 -nofork -z 1", stream,
                  "ZUUI_BACKEND=headless ZUUI_SCREEN=640x480 ZUUI_DRIVER='" + headless + "/driver.txt'");
    ASSERT_EQ(r.status, 0) << r.err;
    TitleBox box;
    ASSERT_TRUE(box.load(readAll(headless + "/gl.txt")));
    expectStepped(x11, box);
    expectStepped(headless, box);
    for (const char* shot : {"f3.ppm", "f1.ppm", "f2.ppm", "back.ppm"}) {
        SCOPED_TRACE(shot);
        PpmImage a, b;
        ASSERT_TRUE(a.loadFile(x11 + "/" + shot));
        ASSERT_TRUE(b.loadFile(headless + "/" + shot));
        ASSERT_EQ(a.w, b.w);
        ASSERT_EQ(a.h, b.h);
        int differ = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++)
                if (!box.holds(x, y)) differ += hexOf(a.at(x, y)) != hexOf(b.at(x, y));
        EXPECT_EQ(differ, 0);
        // Inside the box the X font drew the title in white; headless, text goes to the log.
        int white = 0;
        for (int y = std::max(box.y1, 0); y <= std::min(box.y2, a.h - 1); y++)
            for (int x = std::max(box.x1, 0); x <= std::min(box.x2, a.w - 1); x++)
                white += hexOf(a.at(x, y)) == "ffffff";
        EXPECT_GT(white, 0);
    }
    const std::string png = std::string(ORVV_TEST_OUTPUT) + "/x11-frame3.png";
    std::filesystem::create_directories(ORVV_TEST_OUTPUT);
    ASSERT_EQ(std::system(("convert '" + x11 + "/f3.ppm' '" + png + "'").c_str()), 0);
    EXPECT_FALSE(readAll(png).empty());
}

// Whether a dumped frame is complete (the driver writes it while the test looks).
bool wholeShot(const std::string& path) {
    PpmImage p;
    return p.loadFile(path) && p.w == kPlayW && p.h == kPlayH;
}

extern "C" char** environ;

// Real X events (XTest) on the display: the Right key steps the viewer from the last frame
// round to the first, and the window manager's close ends the program with 0. The driver
// only dumps what the window shows, before the key and once the first frame is shown.
TEST(OrvvPlay, RealXEventsStepAndClose) {
    TestDir dir;
    const std::string stream = dir / "three.iff";
    ASSERT_TRUE(writePlayStream(stream));
    // The title box, from a headless run of the stepping driver.
    const std::string headless = dir / "headless";
    std::filesystem::create_directories(headless);
    std::ofstream(headless + "/driver.txt") << stepDriver(headless);
    OrvvResult r = runOrvv("- -t 1-3 -nofork", stream,
                             "ZUUI_BACKEND=headless ZUUI_SCREEN=640x480 ZUUI_DRIVER='" + headless + "/driver.txt'");
    ASSERT_EQ(r.status, 0) << r.err;
    TitleBox box;
    ASSERT_TRUE(box.load(readAll(headless + "/gl.txt")));

    uint8_t last[4], first[4];
    playColour(3, 0, kPlayH - 1, last);
    playColour(1, 0, kPlayH - 1, first);
    const std::string f3 = dir / "f3.ppm", f1 = dir / "f1.ppm";
    std::ofstream(dir / "x.txt") << "waitwin\nwaitfor pixel 0 " << kPlayH - 1 << " " << hexOf(last)
                                 << "\ndump frame " << f3 << "\nwaitfor within=120000 pixel 0 "
                                 << kPlayH - 1 << " " << hexOf(first) << "\ndump frame " << f1 << "\n";
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "ZUUI_", 5) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    env.push_back("ZUUI_BACKEND=x11");
    env.push_back("DISPLAY=" + server.display());
    env.push_back("ZUUI_DRIVER=" + dir / "x.txt");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stream.c_str(), O_RDONLY, 0);
    const std::string errPath = dir / "err.txt";
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = ORVV_PROGRAM, dash = "-", t = "-t", range = "1-3", nofork = "-nofork";
    char* argv[] = {program.data(), dash.data(), t.data(), range.data(), nofork.data(), nullptr};
    pid_t viewer = -1;
    ASSERT_EQ(posix_spawn(&viewer, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Generous deadlines for a loaded machine; the conditions end the waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = -1;
    auto ended = [&] { return status != -1 || waitpid(viewer, &status, WNOHANG) == viewer; };
    auto waitFor = [&](const std::function<bool()>& ready) {
        while (!ready() && !ended() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ready();
    };
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    Window win = 0;
    const bool shown = waitFor([&] { return wholeShot(f3); }) && waitFor([&] {
        win = findWindowNamed(d, DefaultRootWindow(d), "Velar");
        XWindowAttributes a;
        return win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable;
    });
    EXPECT_TRUE(shown) << readAll(errPath);
    if (shown) {
        // The pointer over the window (the keyboard follows it without a window manager).
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(d, win, DefaultRootWindow(d), kPlayW / 2, kPlayH / 2, &x, &y, &child);
        XTestFakeMotionEvent(d, 0, x, y, 0);
        const KeyCode right = XKeysymToKeycode(d, XK_Right);
        XTestFakeKeyEvent(d, right, True, 0);
        XTestFakeKeyEvent(d, right, False, 0);
        XSync(d, False);
        EXPECT_TRUE(waitFor([&] { return wholeShot(f1); })) << readAll(errPath);
    }
    if (win) sendCloseRequest(d, win);
    XCloseDisplay(d);
    if (!waitFor([&] { return ended(); })) {
        kill(viewer, SIGKILL);
        waitpid(viewer, &status, 0);
        FAIL() << "orvv did not end: " << readAll(errPath);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath);
    EXPECT_EQ(readAll(errPath), "");
    PpmImage p;
    ASSERT_TRUE(p.loadFile(f3));
    EXPECT_EQ(differencesFromFrame(p, 3, box), 0);
    ASSERT_TRUE(p.loadFile(f1));
    EXPECT_EQ(differencesFromFrame(p, 1, box), 0);
}

} // namespace
