// The flipbook program's option words: command words that build its operator tree. They
// register themselves when this file's objects are made; orvvViewWord ties the file into a
// program that uses it.
#include "orvv_words.h"

#include "FLframe.h"
#include "ILfit.h"
#include "ILresampler.h"
#include "ILtree.h"
#include "ILviewer.h"

#include <cstdlib>
#include <string>

namespace {

// Both DisplayWord::name and the lookup in ViewWord::build use this constant: if the two differed,
// the view word would find no display word and fail.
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
    // A null fixed value means the word takes its value from the command line, so args must then
    // be at least 1. The strings are kept as pointers, not copied, and must outlive the word, as
    // literals do.
    PropertyWord(const char* name, const char* help, int args, const char* property,
                 const char* fixed, bool define)
        : m_name(name), m_help(help), m_args(args), m_property(property), m_fixed(fixed),
          m_define(define) {}
    const char* name() override { return m_name; }
    const char* help() override { return m_help ? m_help : ""; }
    int nbarg() override { return m_args; }
    int build(ILtree* tree, const char** argv) override {
        // argv[0] is the option word itself. "-fps 24" gives "24" from argv[1], while "-nofork"
        // takes its fixed "on" and never looks at argv.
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

// Gets its viewer from the display word's getfx. It must not read argv, since main passes null
// there when it adds the viewer that ends the chain.
class ViewWord : public LKfx {
public:
    const char* name() override { return "view"; }
    const char* help() override { return "displays intermediate image"; }
    int build(ILtree* tree, const char**) override {
        LKfx* display = LKfx::find(kDisplayWord, 1);
        ILfx* viewer = display ? display->getfx() : nullptr;
        // A negative result makes main exit with status 1.
        if (!viewer) return -1;
        // The viewer takes the comparison image before the next line overwrites the tree's value,
        // so this order matters. A compare word therefore acts on the next view word after it, or
        // on the closing viewer.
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
        // The flag belongs to the class, not to one viewer, so the last monitor word decides. Mode
        // 0 gives 1 and any other number gives 0; text that is not a number reads as 0 and also
        // gives 1.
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
        // The parentheses keep a compound argument whole: "1+1" becomes w*(1+1), not w*1+1.
        const std::string x = std::string("w*(") + argv[1] + ")";
        // With one argument the same factor serves both axes; argv[2] is read only when the word
        // asked for two.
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

// The word is a static object: the caller must not delete it, nor call this from another file's
// static constructors, which may run before it is made.
LKfx* orvvViewWord() {
    return &viewWord;
}

ILtree* orvvNewTree() {
    ILtree* tree = new ILtree;
    tree->def("Motion", "0");
    tree->def("Shutter_Open", "0");
    tree->def("Shutter_Close", "1");
    // With iseq null and no t word given, main falls back to the sequence "1".
    for (const char* none : {"InputFile", "OutputFile", "SetFileOut", "iseq", "oseq"})
        tree->def(none, static_cast<const char*>(nullptr));
    tree->def("PreviewFilter", "box");
    tree->def("XPixelSize", 1.0f);
    tree->def("YPixelSize", 1.0f);
    tree->scope.set("t", 0.0f, 0);
    tree->scope.object = tree;
    return tree;
}

int orvvFrames(const char* sequence, float** frames) {
    // Items are separated by ',', ' ' or '/'; a step follows the last 'x' of an item.
    const std::string all = sequence ? sequence : "";
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find_first_of(", /", i);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(i, end - i);
        i = end + 1;
        const size_t x = item.rfind('x');
        // strtof gives 0 when no number follows, so "1-10x" is refused like "1-10x0", while
        // "1-10x2" passes. This return leaves *frames untouched, so the caller should set it to
        // null first.
        if (x != std::string::npos && std::strtof(item.c_str() + x + 1, nullptr) == 0.0f) return 0;
    }
    const int count = FLsequence(all.c_str(), frames);
    return count > 0 ? count : 0;
}
