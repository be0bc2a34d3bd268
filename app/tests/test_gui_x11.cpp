// Real X events through the XTest extension, on an Xvfb display of the test's own, to orvx's
// interface: in the gui.hsp layout, Tab over the top-right container shows its next tab, a
// left click on the force-render button renders once, and closing the window with a changed
// script asks to save; in the default layout, a click on a node's box in the node view shows
// its image in the viewer.
#include "orvx_run.h"
#include "ppm_image.h"
#include "x11_window.h"
#include "xvfb_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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

namespace {

// A person's session with the shipped demo on a display, through real pointer and key events
// (XTest) and nothing else (no driver: the dialogs wait for the person): load the script
// through the file browser by typing its path, view the FileOut node, step to frame 3 with
// the time bar and compare the viewer's pixels with the frame rendered independently, zoom
// to 2:1 and find a pixel where it must be, type a new value into a parameter's field, save
// the script under a new name through the browser, and read the saved script back.
// Menus and dialogs close while the person looks at the screen: a window that went between
// listing the windows and asking for its name is not an error of the test. Other X errors go
// to the handler that was there before.
XErrorHandler previousXErrorHandler = nullptr;
int ignoreWindowsThatWent(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    return previousXErrorHandler ? previousXErrorHandler(d, e) : 0;
}

class Person {
public:
    explicit Person(Display* d) : m_d(d) {
        XErrorHandler before = XSetErrorHandler(ignoreWindowsThatWent);
        if (before != ignoreWindowsThatWent) previousXErrorHandler = before;
    }
    void moveTo(int x, int y) { // lower-left origin, as the dumps
        XTestFakeMotionEvent(m_d, 0, x, 800 - 1 - y, 0);
        XSync(m_d, False);
    }
    void click(int x, int y) {
        moveTo(x, y);
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XSync(m_d, False);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(m_d, sym);
        // A character on the key's second level is typed with Shift.
        const bool shift = XkbKeycodeToKeysym(m_d, code, 0, 0) != sym;
        const KeyCode shiftCode = XKeysymToKeycode(m_d, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(m_d, shiftCode, True, 0);
        XTestFakeKeyEvent(m_d, code, True, 0);
        XTestFakeKeyEvent(m_d, code, False, 0);
        if (shift) XTestFakeKeyEvent(m_d, shiftCode, False, 0);
        XSync(m_d, False);
    }
    void type(const std::string& text) {
        for (char c : text) key(KeySym(static_cast<unsigned char>(c)));
    }
    // The screen's pixel (lower-left origin) as rrggbb.
    std::string pixel(int x, int y) {
        XImage* image = XGetImage(m_d, DefaultRootWindow(m_d), x, 800 - 1 - y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return "";
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        char b[8];
        std::snprintf(b, sizeof b, "%02lx%02lx%02lx", (p >> 16) & 255, (p >> 8) & 255, p & 255);
        return b;
    }
    Window shown(const char* name) {
        const Window w = findWindowNamed(m_d, DefaultRootWindow(m_d), name);
        XWindowAttributes a;
        return w && XGetWindowAttributes(m_d, w, &a) && a.map_state == IsViewable ? w : 0;
    }
    // The window's lower-left corner on the screen.
    bool placeOf(Window w, int& x, int& y, int& h) {
        XWindowAttributes a;
        Window child;
        int tx, ty;
        if (!XGetWindowAttributes(m_d, w, &a) ||
            !XTranslateCoordinates(m_d, w, DefaultRootWindow(m_d), 0, 0, &tx, &ty, &child))
            return false;
        x = tx;
        y = 800 - (ty + a.height);
        h = a.height;
        return true;
    }

private:
    Display* m_d;
};

bool until(const std::function<bool()>& ready, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

TEST_F(GuiX11, APersonLoadsViewsStepsZoomsAndSavesTheDemo) {
    const std::string demo = dir / "demo";
    std::filesystem::create_directories(demo);
    std::filesystem::copy(zuTestSourcePath("demo/frames"), demo + "/frames");
    std::filesystem::copy_file(zuTestSourcePath("demo/demo.orv"), demo + "/demo.orv");
    const std::string script = demo + "/demo.orv", saved = demo + "/saved.orv";
    // Frame 3 rendered by a batch run (the FileOut's 16-bit file), decoded by an independent
    // tool at 8 bits: what the viewer must show of the image the FileOut writes.
    std::filesystem::create_directories(dir / "build/demo");
    Result rendered = run({"-exec", script, "-t", "3"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    ASSERT_EQ(std::system(("convert " + dir / "build/demo/plate_out.0003.tif -depth 8 ppm:" + dir / "frame3.ppm").c_str()), 0)
        << "ImageMagick's convert is missing: run scripts/install-deps";
    PpmImage frame3;
    ASSERT_TRUE(frame3.loadFile(dir / "frame3.ppm"));
    ASSERT_EQ(frame3.w, 160);

    // The layout with the demo loaded, headless: the load button, the node view's boxes, the
    // time bar's track and the viewer.
    writeFile(dir / "layout.txt", "dump tree " + dir / "layout.tree" + "\n");
    Result r = run({script}, {{"ZUUI_DRIVER", dir / "layout.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layout = readFile(dir / "layout.tree");
    const std::vector<DumpedWidget> widgets = widgetsOf(layout.substr(0, layout.find("\n[")));
    const DumpedWidget *view = nullptr, *viewer = nullptr, *track = nullptr, *load = nullptr, *file = nullptr;
    for (const DumpedWidget& w : widgets) {
        if (!view && w.line.find("ZuiNodeView \"Node View\" ") != std::string::npos) view = &w;
        if (!viewer && w.line.find("ZuiViewer \"\"") != std::string::npos) viewer = &w;
        if (!track && w.line.find("ZuiTimeTrack \"\"") != std::string::npos) track = &w;
        if (!load && w.line.find("image=\"general/title.load.zui\"") != std::string::npos) load = &w;
        if (!file && w.line.find("label=\"File\"") != std::string::npos) file = &w;
    }
    ASSERT_TRUE(view && viewer && track && load && file) << layout;
    int box[4], deepBox[4];
    std::string outLine, deepLine;
    ASSERT_TRUE(nodeBox(layout, "out", box, outLine)) << layout;
    ASSERT_TRUE(nodeBox(layout, "deep", deepBox, deepLine)) << layout;
    // The Bytes node's panel, shown by a click on its box: the field of its outBytes row.
    const int deepX = deepBox[0] + deepBox[2] / 2, deepY = deepBox[1] + deepBox[3] / 2;
    writeFile(dir / "panel.txt",
              "button 0 click " + std::to_string(deepX) + " " + std::to_string(deepY) +
                  " in ZuiNodeView[name=Node View]\ndump tree " + dir / "panel.tree" + "\n");
    r = run({script}, {{"ZUUI_DRIVER", dir / "panel.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string panel = readFile(dir / "panel.tree");
    const std::vector<DumpedWidget> panelWidgets = widgetsOf(panel.substr(0, panel.find("\n[")));
    const DumpedWidget* field = nullptr;
    for (size_t i = 0; i < panelWidgets.size() && !field; i++)
        if (panelWidgets[i].line.find("ZuiPCtrl \"outBytes\"") != std::string::npos)
            for (size_t j = i + 1; j < panelWidgets.size() && !field; j++)
                if (panelWidgets[j].line.find("ZuiTField \"\" ") != std::string::npos)
                    field = &panelWidgets[j];
    ASSERT_TRUE(field && field->line.find("text=\"3\"") != std::string::npos) << panel;

    XvfbServer server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    std::atomic<bool> orvxEnded{false};
    std::atomic<pid_t> orvxPid{0};
    std::vector<std::string> failures;
    std::string firstColour;
    std::thread person([&] {
        Person p(d);
        auto fail = [&](const std::string& what) {
            failures.push_back(what);
            return false;
        };
        auto step = [&]() -> bool {
            // The interface is up once the tool box's current tab is drawn raised.
            if (!until([&] { return orvxEnded || (p.shown("Velar") && p.pixel(2, view->y + view->h + 100) != ""); }))
                return fail("no main window");
            if (!until([&] { return p.pixel(load->x + 2, load->y + 2) == "34343a"; })) return fail("no load button");
            p.click(load->x + load->w / 2, load->y + load->h / 2);
            // Asked to save the empty script first, the person answers no.
            if (!until([&] { return p.shown("Load a script") || p.shown("Warning"); })) return fail("no browser to load");
            if (p.shown("Warning")) p.key(XK_n);
            if (!until([&] { return p.shown("Load a script") != 0; })) return fail("no browser to load");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            p.type(script);
            p.key(XK_Return);
            if (!until([&] { return p.shown("Load a script") == 0; })) return fail("the browser stayed");
            // The FileOut's box, then frame 3 on the track: the viewer shows frame 3.
            const int boxX = view->x + box[0] + box[2] / 2, boxY = view->y + box[1] + box[3] / 2;
            if (!until([&] { return p.pixel(boxX, view->y + box[1] + 3) != p.pixel(view->x + 3, view->y + 3); }))
                return fail("no box to view");
            p.click(boxX, boxY);
            const int frameX = track->x + 48 + int(std::lround(0.5 * (track->w - 96)));
            p.click(frameX, track->y + track->h / 2);
            const int ix = viewer->x + (viewer->w - 160) / 2, iy = viewer->y + (viewer->h - 120) / 2;
            auto differing = [&] {
                int n = 0;
                for (int y = 0; y < 120; y += 3)
                    for (int x = 0; x < 160; x += 3) n += p.pixel(ix + x, iy + y) != frame3.hex(x, y);
                return n;
            };
            if (!until([&] { return differing() == 0; }, 30)) return fail("the viewer does not show frame 3");
            // 2:1 about the viewer's centre: the image 320 by 240 pixels there, so that image
            // pixel (40, 40) covers viewer pixels (80, 80) to (81, 81) from its corner.
            p.moveTo(viewer->x + viewer->w / 2, viewer->y + viewer->h / 2);
            p.key(XK_plus);
            const int ox = int(std::floor((viewer->w - 320) / 2.0)),
                      oy = int(std::floor((viewer->h - 240) / 2.0));
            if (!until(
                    [&] {
                        return p.pixel(viewer->x + ox + 80, viewer->y + oy + 80) ==
                                   frame3.hex(40, 40) &&
                               p.pixel(viewer->x + ox + 81, viewer->y + oy + 81) ==
                                   frame3.hex(40, 40) &&
                               p.pixel(viewer->x + ox + 82, viewer->y + oy + 82) ==
                                   frame3.hex(41, 41);
                    },
                    30))
                return fail("pixel (40, 40) is not where 2:1 puts it");
            // The Bytes node's panel: its outBytes field edited by hand, 3 made 2. While the
            // person types, the field shows the caret.
            // Its panel is there once the box shows the tweaked node's mark (a blue square
            // at its right end).
            p.click(view->x + deepX, view->y + deepY);
            const int markX = view->x + deepBox[0] + deepBox[2] - 6, markY = view->y + deepY;
            if (!until([&] { return p.pixel(markX, markY) == "50aaf0"; }))
                return fail("the Bytes node is not tweaked");
            const int fieldY = field->y + field->h / 2;
            if (!until([&] { return p.pixel(field->x + 2, fieldY) == "101012"; }))
                return fail("no outBytes field");
            p.click(field->x + field->w - 4, fieldY);
            p.key(XK_BackSpace);
            p.type("2");
            auto caretShown = [&] {
                for (int x = field->x; x < field->x + 40; x++)
                    if (p.pixel(x, fieldY) == "f0c850") return true;
                return false;
            };
            if (!until(caretShown)) return fail("no caret in the field being edited");
            p.key(XK_Return);
            if (!until([&] { return p.pixel(field->x + 2, fieldY) == "101012"; }))
                return fail("the edit did not end");
            // File > Save As...: the menu pops up at the entry; "Save As..." is its sixth line.
            p.click(file->x + file->w / 2, file->y + file->h / 2);
            Window menu = 0;
            if (!until([&] { return (menu = p.shown("File")) != 0; })) return fail("no File menu");
            int mx, my, mh;
            if (!p.placeOf(menu, mx, my, mh)) return fail("no menu place");
            p.click(mx + 20, my + mh - (5 * 21 + 10));
            if (!until([&] { return p.shown("Save the script as") != 0; })) return fail("no browser to save");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The browser starts at the script's own name: take it away, type the new one.
            for (size_t i = 0; i < std::string("demo.orv").size(); i++) p.key(XK_BackSpace);
            p.type("saved.orv");
            p.key(XK_Return);
            if (!until([&] { return exists(saved); })) return fail("nothing saved");
            if (!until([&] { return p.shown("Save the script as") == 0; })) return fail("the save browser stayed");
            return true;
        };
        step();
        // The person closes the main window once, right after the save; asked to save again,
        // the person answers no.
        auto close = [&] {
            if (Window w = p.shown("Velar")) sendCloseRequest(d, w);
            if (until([&] { return orvxEnded || p.shown("Warning") != 0; }, 30) && !orvxEnded) p.key(XK_n);
        };
        close();
        // The interface leaves once its window is closed; one that stays is a failure, not a
        // test that waits for ever. A second close then tells a close that was lost from an
        // interface that does not leave.
        if (!until([&] { return orvxEnded.load(); }, 30)) {
            failures.push_back("the interface did not leave when its window was closed");
            close();
            if (until([&] { return orvxEnded.load(); }, 10))
                failures.back() += " (a second close ended it: the first was lost)";
            else if (const pid_t pid = orvxPid)
                kill(pid, SIGKILL);
        }
        XCloseDisplay(d);
    });
    r = run({}, {{"DISPLAY", server.display()}, {"ZUUI_BACKEND", "x11"}, {"ZUUI_STRICT", "1"}}, {"ZUUI_DRIVER"},
            [&](pid_t pid) { orvxPid = pid; });
    orvxEnded = true;
    person.join();
    EXPECT_TRUE(failures.empty()) << failures.front() << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // The saved script reads back with the demo's nodes.
    const std::string text = readFile(saved);
    for (const char* statement : {"plate = FileIn(", "mirrored = Flop(plate",
                                  "deep = Bytes(mirrored, 2)", "out = FileOut(deep"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << "\n" << text;
    writeFile(dir / "check.txt", "dump tree " + dir / "check.tree" + "\n");
    r = run({saved}, {{"ZUUI_DRIVER", dir / "check.txt"}, {"ZUUI_SCREEN", "1280x800"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir / "check.tree").find("  node \"out\" "), std::string::npos);
}

} // namespace
