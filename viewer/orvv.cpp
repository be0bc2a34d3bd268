// The flipbook viewer program: one operator tree with a file source at its head (the input,
// "-" for the native image stream on the standard input), operators appended by the option
// words, and a viewer at its end. It goes to the background unless told not to, renders the
// frames of its sequence one by one into the viewer, and ends when the last window closes.
#include "FLframe.h"
#include "FLsystem.h"
#include "ILfilein.h"
#include "ILfit.h"
#include "ILresampler.h"
#include "ILtree.h"
#include "ILviewer.h"
#include "ILviewshare.h"
#include "LKfx.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kDisplayWord = "Velar Works's Viewer";

// The display word: appends a new viewer, or gives one unconnected.
class DisplayWord : public LKfx {
public:
    const char* name() override { return kDisplayWord; }
    int build(ILtree* tree, const char**) override {
        tree->append(new ILviewer);
        return 0;
    }
    ILfx* getfx() override { return new ILviewer; }
};

// A word that sets or defines one property of the tree.
class PropertyWord : public LKfx {
public:
    PropertyWord(const char* name, const char* help, int args, const char* property,
                 const char* fixed, bool define)
        : m_name(name), m_help(help), m_args(args), m_property(property), m_fixed(fixed),
          m_define(define) {}
    const char* name() override { return m_name; }
    const char* help() override { return m_help ? m_help : ""; }
    int nbarg() override { return m_args; }
    int build(ILtree* tree, const char** argv) override {
        const char* value = m_fixed ? m_fixed : argv[1];
        if (m_define)
            tree->def(m_property, value);
        else
            tree->set(m_property, value);
        return 0;
    }

private:
    const char *m_name, *m_help;
    int m_args;
    const char *m_property, *m_fixed;
    bool m_define;
};

class ViewWord : public LKfx {
public:
    const char* name() override { return "view"; }
    const char* help() override { return "displays intermediate image"; }
    int build(ILtree* tree, const char**) override {
        LKfx* display = LKfx::find(kDisplayWord, 1);
        ILfx* viewer = display ? display->getfx() : nullptr;
        if (!viewer) return -1;
        viewer->def("Compare", tree->get("Compare"));
        tree->def("Compare", "");
        tree->append(viewer);
        return 0;
    }
};

class MonitorWord : public LKfx {
public:
    const char* name() override { return "monitor"; }
    const char* help() override { return "<width> <height> <mode>"; }
    int nbarg() override { return 3; }
    int build(ILtree* tree, const char** argv) override {
        ILfit* fit = new ILfit;
        fit->set("XSize", argv[1]);
        fit->set("YSize", argv[2]);
        fit->set("XFilter", "impulse");
        fit->set("YFilter", "impulse");
        tree->append(fit);
        ILviewer::monitorflag = std::strtol(argv[3], nullptr, 10) == 0 ? 1 : 0;
        return 0;
    }
};

class ZoomWord : public LKfx {
public:
    ZoomWord(const char* name, const char* help, int args) : m_name(name), m_help(help), m_args(args) {}
    const char* name() override { return m_name; }
    const char* help() override { return m_help; }
    int nbarg() override { return m_args; }
    int build(ILtree* tree, const char** argv) override {
        ILresampler* r = new ILresampler;
        const std::string x = std::string("w*(") + argv[1] + ")";
        const std::string y = std::string("h*(") + argv[m_args == 2 ? 2 : 1] + ")";
        r->set("XSize", x.c_str());
        r->set("YSize", y.c_str());
        if (const char* filter = tree->get("Filter")) {
            r->set("XFilter", filter);
            r->set("YFilter", filter);
        }
        tree->append(r);
        return 0;
    }

private:
    const char *m_name, *m_help;
    int m_args;
};

// The program's words, registered by their construction.
DisplayWord displayWord;
PropertyWord tWord("t", "<seq> sets the input sequence", 1, "iseq", nullptr, false);
PropertyWord fpsWord("fps", "<fps> sets the default display frame rate", 1, "fps", nullptr, true);
PropertyWord noforkWord("nofork", nullptr, 0, "NoFork", "on", true);
PropertyWord fullscreenWord("fullscreen", nullptr, 0, "fullscreen", "1", true);
PropertyWord compareWord("compare", "<image>", 1, "Compare", nullptr, true);
ViewWord viewWord;
MonitorWord monitorWord;
ZoomWord zWord("z", "<zoom>", 1);
ZoomWord zoomWord("zoom", "<xzoom> <yzoom>", 2);

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) ZuiSys::exit(1);
    if (!getenv("DISPLAY")) setenv("DISPLAY", ":0", 1);
    ZuiSys::initialize(argc, argv);
    FLsystem::set_install_location(ZuiSys::installPath());

    ILtree* tree = new ILtree;
    tree->def("Motion", "0");
    tree->def("Shutter_Open", "0");
    tree->def("Shutter_Close", "1");
    tree->def("InputFile", static_cast<const char*>(nullptr));
    tree->def("OutputFile", static_cast<const char*>(nullptr));
    tree->def("SetFileOut", static_cast<const char*>(nullptr));
    tree->def("iseq", static_cast<const char*>(nullptr));
    tree->def("oseq", static_cast<const char*>(nullptr));
    tree->def("PreviewFilter", "box");
    tree->def("XPixelSize", 1.0f);
    tree->def("YPixelSize", 1.0f);
    tree->scope.set("t", 0.0f, 0);

    std::vector<const char*> args(argv + 1, argv + argc);
    if (std::strcmp(args[0], "-vp") == 0) args.erase(args.begin());
    if (args.empty()) ZuiSys::exit(1);
    ILfilein* source = new ILfilein;
    source->set("FileName", args[0]);
    tree->prepend(source);
    args.erase(args.begin());

    while (!args.empty()) {
        const char* a = args[0];
        LKfx* word = a[0] == '-' && a[1] ? LKfx::find(a + 1, 0) : nullptr;
        if (!word) {
            std::fprintf(stderr, "unknown command %s\n", a);
            ZuiSys::exit(1);
        }
        const int n = word->nbarg();
        if (int(args.size()) - 1 < n) {
            std::fprintf(stderr, "%d argument%s required for operator %s\n", n, n > 1 ? "s" : "", word->name());
            ZuiSys::exit(1);
        }
        const int r = word->build(tree, args.data());
        if (r < 0) ZuiSys::exit(1);
        const size_t used = size_t(r > 0 ? r - 1 : n) + 1;
        args.erase(args.begin(), args.begin() + long(std::min(used, args.size())));
    }
    // The chain always ends in a viewer.
    if (viewWord.build(tree, nullptr) != 0) ZuiSys::exit(1);

    const char* iseq = tree->get("iseq");
    const std::string sequence = iseq && *iseq ? iseq : "1";
    tree->def("oseq", sequence.c_str());
    float* frames = nullptr;
    const int count = FLsequence(sequence.c_str(), &frames);
    if (count <= 0) ZuiSys::exit(1);

    if (!tree->get("NoFork")) {
        FLsystem::init_threads();
        const pid_t child = fork();
        if (child != 0) _exit(child < 0 ? 1 : 0);
    }
    for (int i = 0; i < count; i++)
        if (tree->exec(frames[i], nullptr, nullptr, nullptr) == 5) break;
    FLfree(frames);
    // With no window ever opened (every frame failed) nothing would end the wait.
    bool anyWindow = false;
    for (ILfx* fx = tree->nodes.head; fx; fx = fx->next)
        if (ILviewer* v = dynamic_cast<ILviewer*>(fx)) anyWindow = anyWindow || v->display != nullptr;
    if (!anyWindow && !ILviewshare::timeToDie) ZuiSys::exit(1);
    FLsystem::wait_wproc();
    delete tree;
    while (!ILviewshare::timeToDie) ZuiSys::sleep(0.4);
    return 0;
}
