// The interface as a person reads it: in both layouts, at 1280x800 and 1920x1080, with the
// demo loaded, no two texts of the screen are drawn over each other, every text lies inside
// its window, and none is an internal widget name; the tabs, bars and buttons show the names
// and labels the layouts give them.
#include "orvx_run.h"
#include "ppm_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ShownText {
    std::string text, owner;
    int x, y, w, h;
};

// The texts of the [labels] section of a tree dump, and the window they belong to.
std::vector<ShownText> labelsOf(const std::string& dump, int window[4]) {
    std::vector<ShownText> out;
    std::istringstream in(dump.substr(dump.find("\n[labels]\n") + 10));
    bool first = true;
    for (std::string line; std::getline(in, line) && line[0] != '[';) {
        if (line.compare(0, 7, "window ") == 0) {
            // The main window only: it is the first.
            if (!first) break;
            first = false;
            std::sscanf(line.c_str() + line.rfind(' ') + 1, "%d,%d,%d,%d", &window[0], &window[1],
                        &window[2], &window[3]);
            continue;
        }
        const size_t close = line.find("\" ", 3);
        ShownText t;
        t.text = line.substr(3, close - 3);
        std::sscanf(line.c_str() + close + 2, "%d,%d,%d,%d", &t.x, &t.y, &t.w, &t.h);
        t.owner = line.substr(line.find(' ', close + 2) + 1);
        out.push_back(t);
    }
    return out;
}

struct GuiLook : Orvx {};

TEST_F(GuiLook, NoTextIsDrawnOverAnotherAndNoneIsAnInternalName) {
    const std::string demo = zuTestSourcePath("demo/demo.orv");
    // Internal names: the settings and lookup names of widgets, never meant for a person.
    const std::regex internal("([a-z]+[A-Z][A-Za-z]*(Bar|Button|Quad|Win|Tog|Settings))|TW[12]|STW|NV[12]");
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> shown; // texts a person must find
    } layouts[] = {
        {{demo}, {"Parameters1", "Parameters2", "Globals", "Node View", "Color Picker", "Pixel Analyzer",
                  "Viewers", "load", "quicksave", "undo", "redo", "update", "always", "proxy", "File"}},
        {{"-gui", "1", demo}, {"Viewer", "Node View", "Web Browser", "Globals", "Parameters", "Time View",
                               "Expression ", "load", "undo", "redo", "stow", "exit", "menu"}},
    };
    for (const char* screen : {"1280x800", "1920x1080"})
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(screen) + (layout.words.size() > 1 ? " gui.hsp" : " default"));
            writeFile(dir / "driver.txt", "dump tree " + dir / "tree.txt" + "\n");
            Result r = run(layout.words, {{"ZUUI_DRIVER", dir / "driver.txt"}, {"ZUUI_SCREEN", screen},
                                          {"ZUUI_STRICT", "1"}});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string dump = readFile(dir / "tree.txt");
            int win[4] = {0, 0, 0, 0};
            const std::vector<ShownText> texts = labelsOf(dump, win);
            ASSERT_GT(texts.size(), 20u) << dump;
            for (const std::string& want : layout.shown) {
                bool found = false;
                for (const ShownText& t : texts) found = found || t.text == want;
                EXPECT_TRUE(found) << "no \"" << want << "\" on the screen";
            }
            for (size_t i = 0; i < texts.size(); i++) {
                const ShownText& a = texts[i];
                EXPECT_FALSE(std::regex_match(a.text, internal)) << "internal name shown: " << a.text;
                EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= win[2] && a.y + a.h <= win[3])
                    << a.text << " lies outside the window";
                for (size_t j = i + 1; j < texts.size(); j++) {
                    const ShownText& b = texts[j];
                    const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
                    EXPECT_FALSE(overlap) << "\"" << a.text << "\" (" << a.owner << ") over \"" << b.text
                                          << "\" (" << b.owner << ")";
                }
            }
        }
}

} // namespace

namespace {

// The time bar through the driver, headless: a click on the track goes to the frame under
// it, Right and Left step, End and Home jump to the range's ends, and play shows frames
// around the range until the poll answers a user abort; the viewer's status line follows.
TEST_F(GuiLook, TheTimeBarStepsJumpsAndPlaysOverTheScriptsRange) {
    const std::string demo = zuTestSourcePath("demo/demo.orv");
    writeFile(dir / "layout.txt", "dump tree " + dir / "layout.tree" + "\n");
    Result r = run({demo}, {{"ZUUI_DRIVER", dir / "layout.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layout = readFile(dir / "layout.tree");
    const size_t at = layout.find("ZuiTimeTrack \"\" ");
    ASSERT_NE(at, std::string::npos) << layout;
    int tx = 0, tw = 0;
    ASSERT_EQ(std::sscanf(layout.c_str() + at, "ZuiTimeTrack \"\" x=%d width=%d", &tx, &tw), 2);
    // The track runs from 48 pixels in to 48 before its end over frames 1 to 5.
    const int frame3 = 48 + (tw - 96) / 2;
    // One run, a dump after each step.
    const struct {
        std::string lines;
        const char* frame;
    } steps[] = {
        {"button 0 click " + std::to_string(frame3) + " 14 in ZuiTimeTrack\n", "frame 3"},
        {"key 0xff53 at ZuiTimeTrack\n", "frame 4"},
        {"key 0xff57 at ZuiTimeTrack\nkey 0xff51 at ZuiTimeTrack\n", "frame 4"},
        {"key 0xff50 at ZuiTimeTrack\nkey 0xff51 at ZuiTimeTrack\n", "frame 1"},
        // Two frames shown (the third poll stops), from 5 around to 2.
        {"key 0xff57 at ZuiTimeTrack\ninterrupt after=3\npress ZuiButton[label=play]\n", "frame 2"},
    };
    std::string driver;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++)
        driver += steps[i].lines + "dump tree " + dir / ("tree" + std::to_string(i) + ".txt") + "\n";
    writeFile(dir / "driver.txt", driver);
    r = run({demo}, {{"ZUUI_DRIVER", dir / "driver.txt"}, {"ZUUI_SCREEN", "1280x800"}, {"ZUUI_STRICT", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SCOPED_TRACE(steps[i].lines);
        const std::string tree = readFile(dir / ("tree" + std::to_string(i) + ".txt"));
        EXPECT_NE(tree.find(std::string("  \"") + steps[i].frame + "\" "), std::string::npos)
            << tree.substr(tree.find("[labels]"));
        EXPECT_NE(tree.find(std::string("  \"") + steps[i].frame + "  zoom 1:1\" "), std::string::npos)
            << "the viewer's status";
    }
}

} // namespace

namespace {

// The view's box of a node in the first node view of a dump: "  node \"out\" ... box=l,b,w,h".
bool boxOf(const std::string& dump, const std::string& node, int box[4]) {
    const size_t at = dump.find("\n  node \"" + node + "\" ");
    if (at == std::string::npos) return false;
    const size_t b = dump.find(" box=", at);
    return b != std::string::npos &&
           std::sscanf(dump.c_str() + b, " box=%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// Viewing a FileOut shows the image it writes (its input's), as viewing the node that feeds it
// does, and writes no file: the interface renders nothing to disk by looking.
TEST_F(GuiLook, ViewingAFileOutShowsTheImageItWrites) {
    const std::string demo = dir / "demo";
    std::filesystem::create_directories(demo);
    std::filesystem::create_directories(dir / "build/demo");
    std::filesystem::copy(zuTestSourcePath("demo/frames"), demo + "/frames");
    std::filesystem::copy_file(zuTestSourcePath("demo/demo.orv"), demo + "/demo.orv");
    const std::string script = demo + "/demo.orv";
    writeFile(dir / "layout.txt", "dump tree " + dir / "layout.tree" + "\n");
    Result r = run({script}, {{"ZUUI_DRIVER", dir / "layout.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layout = readFile(dir / "layout.tree");
    std::string driver;
    for (const char* node : {"deep", "out"}) {
        int box[4];
        ASSERT_TRUE(boxOf(layout, node, box)) << node << "\n" << layout;
        const std::string at = dir / node;
        driver += "button 0 click " + std::to_string(box[0] + box[2] / 2) + " " + std::to_string(box[1] + box[3] / 2) +
                  " in ZuiNodeView[name=Node View]\ndump tree " + at + ".tree\ndump gl " + at + ".gl\ndump frame " +
                  at + ".ppm\n";
    }
    writeFile(dir / "driver.txt", driver);
    r = run({script}, {{"ZUUI_DRIVER", dir / "driver.txt"}, {"ZUUI_SCREEN", "1280x800"}, {"ZUUI_STRICT", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tree = readFile(dir / "out.tree");
    EXPECT_NE(tree.find("  node \"out\" kind=output box="), std::string::npos);
    EXPECT_EQ(tree.find("cannot show"), std::string::npos) << tree.substr(tree.find("[labels]"));
    EXPECT_NE(tree.find("  \"frame 1  160x120  zoom 1:1\" "), std::string::npos) << "the viewer's status";
    // Both images drawn at one place, pixel for pixel the same.
    int place[2][2];
    for (int i = 0; i < 2; i++) {
        const std::string gl = readFile(dir / (i ? "out.gl" : "deep.gl"));
        const size_t at = gl.rfind("DRAWPIXELS 160x120 at=");
        ASSERT_NE(at, std::string::npos) << gl;
        ASSERT_EQ(std::sscanf(gl.c_str() + at, "DRAWPIXELS 160x120 at=%d,%d", &place[i][0], &place[i][1]), 2);
    }
    ASSERT_EQ(place[0][0], place[1][0]);
    ASSERT_EQ(place[0][1], place[1][1]);
    PpmImage fed, out;
    ASSERT_TRUE(fed.loadFile(dir / "deep.ppm"));
    ASSERT_TRUE(out.loadFile(dir / "out.ppm"));
    int differ = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) differ += fed.bytes(place[0][0] + x, place[0][1] + y) != out.bytes(place[0][0] + x, place[0][1] + y);
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "build/demo")) << "a file was written by looking";
}

} // namespace
