// Real X events through the XTest extension, on an Xvfb display of the test's own, to orvx's
// interface: in the gui.hsp layout, Tab over the top-right container shows its next tab, a
// left click on the force-render button renders once, and closing the window with a changed
// script asks to save; in the default layout, a click on a node's box in the node view shows
// its image in the viewer.
#include "orvx_run.h"
#include "ppm_image.h"
#include "x11_window.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A widget of a tree dump with its rectangle in screen coordinates (origin lower left).
struct DumpedWidget {
    std::string line;
    int x = 0, y = 0, w = 0, h = 0;
};

int valueOf(const std::string& line, const char* key) {
    const std::string k = std::string(" ") + key + "=";
    const size_t at = line.find(k);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + k.size());
}

// Every widget of a dump, its position summed along its ancestors.
std::vector<DumpedWidget> widgetsOf(const std::string& dump) {
    std::vector<DumpedWidget> out;
    std::vector<std::pair<int, int>> origin; // per depth
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        const size_t depth = line.find_first_not_of(' ') / 2;
        origin.resize(depth + 1);
        DumpedWidget w;
        w.line = line;
        const int px = depth ? origin[depth - 1].first : 0, py = depth ? origin[depth - 1].second : 0;
        w.x = px + valueOf(line, "x");
        w.y = py + valueOf(line, "y");
        w.w = valueOf(line, "width");
        w.h = valueOf(line, "height");
        origin[depth] = {w.x, w.y};
        out.push_back(w);
    }
    return out;
}

struct GuiX11 : Orvx {};

TEST_F(GuiX11, RealEventsReachTheInterface) {
    // The layout at this screen size, from a headless run.
    const std::string script = dir / "x.orv";
    {
        Result r = run({"-script", comp("src.orv"), "-savescript", script});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    writeFile(dir / "layout.txt", "dump tree " + dir / "layout.tree" + "\n");
    Result r = run({script, "-gui", "1"}, {{"ZUUI_DRIVER", dir / "layout.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<DumpedWidget> widgets = widgetsOf(readFile(dir / "layout.tree"));
    const DumpedWidget *topRight = nullptr, *force = nullptr, *updater = nullptr;
    for (size_t i = 0; i + 1 < widgets.size(); i++)
        if (widgets[i].line.find("ZuiTabber") != std::string::npos &&
            widgets[i + 1].line.find("ZuiViewCtrl \"Viewer\"") != std::string::npos)
            topRight = &widgets[i];
    for (const DumpedWidget& w : widgets) {
        if (w.line.find("help=\"Force render of current node\"") != std::string::npos) force = &w;
        if (w.line.find("ZuiUpdater \"\"") != std::string::npos) updater = &w;
    }
    ASSERT_TRUE(topRight && force && updater);

    XvfbServer server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string display = server.display();

    // orvx tells when it is ready for the events (the script changed, the answer to the save
    // question queued, the window on the screen) by writing ready.tree, and dumps once the
    // last event's effects are there (the save question, the render and the tab): no step
    // waits a fixed time.
    const DumpedWidget expected = widgets.at(0);
    const std::string ready = dir / "ready.tree";
    writeFile(dir / "x11.txt", "run OrvxSet(ZuiScript1.Src, \"width\", \"100\");\n"
                               "run OrvxView(ZuiScript1.Src);\nanswer 2\n"
                               "waitwin Velar\n"
                               "dump tree " + ready + "\n"
                               "waitfor log message=\"Script hasn't been saved. Save now ?\"\n"
                               "waitfor tree " + updater->line + " renders=1\n"
                               "waitfor tree " + topRight->line + " tab=1\n"
                               "dump tree " + dir / "x11.tree" + "\ndump log " + dir / "x11.log" + "\nquit\n");
    int geometry[4] = {-1, -1, -1, -1}; // the window's x, y (X's, from the top), width, height
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr) << "no display " << display;
    std::atomic<bool> orvxEnded{false};
    std::thread sender([&] {
        // The events go out once orvx is ready and the window is on the screen where the
        // layout puts it; never after orvx has ended (a generous deadline for a loaded
        // machine).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        Window win = 0;
        auto placed = [&] {
            win = findWindowNamed(d, DefaultRootWindow(d), "Velar");
            XWindowAttributes a;
            Window child;
            if (!win || !XGetWindowAttributes(d, win, &a) || a.map_state != IsViewable ||
                !XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &geometry[0], &geometry[1], &child))
                return false;
            geometry[2] = a.width;
            geometry[3] = a.height;
            return geometry[0] == expected.x && geometry[1] == 800 - (expected.y + expected.h) &&
                   geometry[2] == expected.w && geometry[3] == expected.h;
        };
        bool go = false;
        auto dumped = [&] {
            const std::string text = exists(ready) ? readFile(ready) : std::string();
            return text.find("\n[overlays]\n") != std::string::npos;
        };
        while (!(go = dumped() && placed()) && !orvxEnded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (go) {
            auto to = [&](int x, int y) {
                XTestFakeMotionEvent(d, 0, x, 800 - 1 - y, 0);
                XSync(d, False);
            };
            to(topRight->x + topRight->w / 2, topRight->y + topRight->h / 2);
            const KeyCode tab = XKeysymToKeycode(d, XK_Tab);
            XTestFakeKeyEvent(d, tab, True, 0);
            XTestFakeKeyEvent(d, tab, False, 0);
            to(force->x + force->w / 2, force->y + force->h / 2);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            sendCloseRequest(d, win);
        }
        XCloseDisplay(d);
    });
    r = run({script, "-gui", "1"},
            {{"ZUUI_DRIVER", dir / "x11.txt"}, {"DISPLAY", display}, {"ZUUI_BACKEND", "x11"}});
    orvxEnded = true;
    sender.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
    const std::string tree = readFile(dir / "x11.tree");
    // The X window's geometry is the main window's of the dump, y flipped.
    const DumpedWidget main = widgetsOf(tree).at(0);
    EXPECT_EQ(geometry[0], main.x);
    EXPECT_EQ(geometry[1], 800 - (main.y + main.h));
    EXPECT_EQ(geometry[2], main.w);
    EXPECT_EQ(geometry[3], main.h);
    // The same layout on the display: the top-right container on its next tab, and one
    // render from the click.
    EXPECT_NE(tree.find(topRight->line + " tab=1\n"), std::string::npos) << topRight->line << "\n" << tree;
    EXPECT_NE(tree.find(updater->line + " renders=1\n"), std::string::npos) << updater->line << "\n" << tree;
    EXPECT_NE(readFile(dir / "x11.log").find("message=\"Script hasn't been saved. Save now ?\""),
              std::string::npos)
        << readFile(dir / "x11.log");
}

} // namespace

namespace {

// A node's box in the [nodes] section of a dump ("  node \"plate\" ... box=l,b,w,h"), in its
// view's coordinates, and the whole line.
bool nodeBox(const std::string& dump, const std::string& node, int box[4], std::string& line) {
    const size_t at = dump.find("\n  node \"" + node + "\" ");
    if (at == std::string::npos) return false;
    line = dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
    return std::sscanf(line.c_str() + line.find(" box="), " box=%d,%d,%d,%d", &box[0], &box[1],
                       &box[2], &box[3]) == 4;
}

// The shipped demo on a display: a real click (XTest) on the FileIn's box in the node view
// makes it the viewed and tweaked node, and a screenshot of the window shows the frame's
// pixels in the viewer, as an independent reader decodes the file; the headless interface
// shows the same.
TEST_F(GuiX11, ClickingTheFileInShowsItsFrameInTheViewer) {
    // The demo in a folder of the test's own: leaving the interface never touches the
    // checkout.
    const std::string demo = dir / "demo";
    std::filesystem::create_directories(demo);
    std::filesystem::copy(zuTestSourcePath("demo/frames"), demo + "/frames");
    std::filesystem::copy_file(zuTestSourcePath("demo/demo.orv"), demo + "/demo.orv");
    const std::string script = demo + "/demo.orv";
    ASSERT_EQ(std::system(("convert " + demo + "/frames/plate.0001.tif ppm:" + dir / "plate.ppm").c_str()), 0)
        << "ImageMagick's convert is missing: run scripts/install-deps";
    PpmImage plate;
    ASSERT_TRUE(plate.loadFile(dir / "plate.ppm"));
    ASSERT_EQ(plate.w, 160);
    ASSERT_EQ(plate.h, 120);

    // Where the layout puts the node view, the FileIn's box and the viewer at this size.
    writeFile(dir / "layout.txt", "dump tree " + dir / "layout.tree" + "\n");
    Result r = run({script}, {{"ZUUI_DRIVER", dir / "layout.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layout = readFile(dir / "layout.tree");
    const DumpedWidget *view = nullptr, *viewer = nullptr;
    const std::vector<DumpedWidget> widgets = widgetsOf(layout.substr(0, layout.find("\n[")));
    for (const DumpedWidget& w : widgets) {
        if (!view && w.line.find("ZuiNodeView \"Node View\" ") != std::string::npos) view = &w;
        if (!viewer && w.line.find("ZuiViewer \"\"") != std::string::npos) viewer = &w;
    }
    ASSERT_TRUE(view && viewer) << layout;
    int box[4];
    std::string plateLine;
    ASSERT_TRUE(nodeBox(layout, "plate", box, plateLine)) << layout;
    EXPECT_NE(plateLine.find("kind=input"), std::string::npos) << plateLine;
    const int clickX = view->x + box[0] + box[2] / 2, clickY = view->y + box[1] + box[3] / 2;
    // The viewer centres the image at zoom 1.
    const int imageX = viewer->x + (viewer->w - 160) / 2, imageY = viewer->y + (viewer->h - 120) / 2;
    const int probe[2] = {80, 60};
    const std::string probeColour = plate.hex(probe[0], probe[1]);
    const std::string shownLine = plateLine + " selected viewed tweaked";
    auto showsPlate = [&](auto pixelHex) {
        int differ = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 160; x++) differ += pixelHex(imageX + x, imageY + y) != plate.hex(x, y);
        return differ;
    };

    // Headless, the same click through the driver.
    writeFile(dir / "headless.txt", "button 0 click " + std::to_string(box[0] + box[2] / 2) + " " +
                                        std::to_string(box[1] + box[3] / 2) +
                                        " in ZuiNodeView[name=Node View]\ndump frame " +
                                        dir / "headless.ppm" + "\ndump tree " + dir / "headless.tree" + "\n");
    r = run({script}, {{"ZUUI_DRIVER", dir / "headless.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir / "headless.tree").find(shownLine + "\n"), std::string::npos);
    PpmImage headless;
    ASSERT_TRUE(headless.loadFile(dir / "headless.ppm"));
    EXPECT_EQ(showsPlate([&](int x, int y) { return headless.hex(x, y); }), 0);

    XvfbServer server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string ready = dir / "ready.tree", shown = dir / "shown.tree";
    // orvx says it is ready by dumping ready.tree, and dumps shown.tree once the click has
    // made the FileIn current and the viewer shows the frame; leaving, it is told not to save.
    writeFile(dir / "x11.txt", "waitwin Velar\ndump tree " + ready + "\nwaitfor tree " + shownLine +
                                   "\nwaitfor pixel " + std::to_string(imageX + probe[0]) + " " +
                                   std::to_string(imageY + probe[1]) + " " + probeColour +
                                   "\ndump tree " + shown + "\nanswer 1\n");
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    std::atomic<bool> orvxEnded{false};
    std::string screenshot; // RGB rows from the bottom, the window's whole area
    int shotW = 0, shotH = 0;
    std::thread sender([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto complete = [](const std::string& path) {
            const std::string text = exists(path) ? readFile(path) : std::string();
            return text.find("\n[overlays]\n") != std::string::npos; // the dump is renamed into place whole
        };
        Window win = 0;
        auto mapped = [&] {
            win = findWindowNamed(d, DefaultRootWindow(d), "Velar");
            XWindowAttributes a;
            return win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable;
        };
        auto waitFor = [&](const std::function<bool()>& ready) {
            while (!ready()) {
                if (orvxEnded || std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return true;
        };
        if (waitFor([&] { return complete(ready) && mapped(); })) {
            XTestFakeMotionEvent(d, 0, clickX, 800 - 1 - clickY, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            if (waitFor([&] { return complete(shown); })) {
                XWindowAttributes a;
                XGetWindowAttributes(d, win, &a);
                if (XImage* image = XGetImage(d, win, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
                    shotW = a.width;
                    shotH = a.height;
                    for (int y = shotH - 1; y >= 0; y--)
                        for (int x = 0; x < shotW; x++) {
                            const unsigned long p = XGetPixel(image, x, y);
                            screenshot += char((p & image->red_mask) >> 16);
                            screenshot += char((p & image->green_mask) >> 8);
                            screenshot += char(p & image->blue_mask);
                        }
                    XDestroyImage(image);
                }
            }
            sendCloseRequest(d, win);
        }
        XCloseDisplay(d);
    });
    r = run({script}, {{"ZUUI_DRIVER", dir / "x11.txt"}, {"DISPLAY", server.display()}, {"ZUUI_BACKEND", "x11"}});
    orvxEnded = true;
    sender.join();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string after = readFile(shown);
    EXPECT_NE(after.find(shownLine + "\n"), std::string::npos) << after;
    ASSERT_EQ(shotW, 1280) << "no screenshot";
    ASSERT_EQ(shotH, 800);
    auto shot = [&](int x, int y) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(screenshot.data()) + (size_t(y) * 1280 + size_t(x)) * 3;
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x%02x", p[0], p[1], p[2]);
        return std::string(b);
    };
    EXPECT_EQ(showsPlate(shot), 0) << "the viewer's pixels differ from the frame's";
    // The FileIn's box on the screen: its kind's colour, and its name in the text colour.
    EXPECT_EQ(shot(clickX, view->y + box[1] + 3), "3a6294");
    int named = 0;
    for (int y = view->y + box[1]; y < view->y + box[1] + box[3]; y++)
        for (int x = view->x + box[0]; x < view->x + box[0] + box[2]; x++) named += shot(x, y) == "f0f0f0";
    EXPECT_GT(named, 20) << "the name's glyphs";
    EXPECT_EQ(readFile(script), readFile(zuTestSourcePath("demo/demo.orv"))) << "nothing saved";
}

} // namespace
