// The flipbook views and the viewer command they write their frames into.
#include "ZuiFxView.h"

#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the command line that starts the flipbook viewer and offers it as the image name of a
// file output node. The command is assembled when the image name is evaluated, from the node's
// plugs, the nearest enclosing script's time range and the global frame rate, which is registered
// here during static initialisation. Compare and Monitor differ from the plain view in their plug
// defaults and in which plugs are hidden. The script functions at the end create a node, hang it
// under the root, fill its plugs and return its output.
struct Registrar {
    Registrar() {
        ZuiGlobals::ref(ZuiName("script.framesPerSecond"), ZuiPlug::FloatType, 1);
    }
} registrar;

const char* const viewerPath = "bin/orvv.exe";

// A word as it stands when it needs no quotes (no blank, quote or backslash; not empty),
// else quoted.
std::string wordOrQuoted(const char* w) {
    if (*w && !std::strpbrk(w, " \t\n\"\\")) return w;
    return ZuiFxView::quoteWord(w);
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiFxView, "View", ZuiFileOut);

ZuiFxView::ZuiFxView() {
    m_zoom = addPlug(ZuiName("zoom"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_zoom->set(1.0f);
    m_compareName = addPlug(ZuiName("compareName"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_compareName->set(ZuiName());
    m_monitorMode = addPlug(ZuiName("monitorMode"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_monitorMode->set(0);
    m_extraArgs = addPlug(ZuiName("extraArgs"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_extraArgs->set(ZuiName());
    m_xMonitor = addPlug(ZuiName("xMonitor"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_xMonitor->set(0);
    m_yMonitor = addPlug(ZuiName("yMonitor"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_yMonitor->set(0);

    // Neither the command nor the format is saved: both follow from the other plugs.
    m_imageName->setFlag(ZuiPlug::Hidden, 1);
    m_fileFormat->setFlag(ZuiPlug::Hidden, 1);
    // A change to one of these plugs makes the command out of date.
    m_imageName->addDependencies({m_zoom, m_compareName, m_xMonitor, m_yMonitor, m_monitorMode,
                                 m_extraArgs});
    m_imageName->unset();
    m_previewMode->set(1);
    m_settings->render()->set(0);
}

ZuiFxView::~ZuiFxView() {}

// Puts a backslash before each quote and backslash, so commandWords() reads the result back as the
// same single word.
std::string ZuiFxView::quoteWord(const char* word) {
    std::string q = "\"";
    for (const char* c = word; *c; c++) {
        if (*c == '"' || *c == '\\') q += '\\';
        q += *c;
    }
    return q + "\"";
}

// Splits at blanks outside quotes and drops the quotes: ab"c d"e is the one word abc de. An
// unclosed quote runs to the end of the text.
std::vector<std::string> ZuiFxView::commandWords(const char* command) {
    std::vector<std::string> words;
    const char* c = command;
    for (;;) {
        while (*c == ' ' || *c == '\t' || *c == '\n') c++;
        if (!*c) break;
        std::string w;
        bool quoted = false;
        for (; *c; c++) {
            // A backslash takes the next character literally, inside or outside quotes; as the
            // last character it stands for itself.
            if (*c == '\\' && c[1]) {
                w += *++c;
            } else if (*c == '"') {
                quoted = !quoted;
            } else if (!quoted && (*c == ' ' || *c == '\t' || *c == '\n')) {
                break;
            } else {
                w += *c;
            }
        }
        // Pushed even when empty, so a pair of quotes with nothing between them still counts as a
        // word.
        words.push_back(w);
    }
    return words;
}

ZuiName ZuiFxView::viewerCommand() {
    std::string compare;
    ZuiName name = m_compareName->asString();
    if (!name.isNull() && *name.text()) compare = "-compare " + quoteWord(name.text());
    std::string monitor;
    const int xm = m_xMonitor->asInt(), ym = m_yMonitor->asInt();
    // Both sizes must be positive, so the default of 0 and 0 leaves the option out.
    if (xm > 0 && ym > 0) {
        char b[96];
        std::snprintf(b, sizeof b, "-monitor %d %d %d", xm, ym, m_monitorMode->asInt());
        monitor = b;
    }
    // Used when no script is found among the parents.
    std::string range = "1";
    for (ZuiNode* n = getParent(); n; n = n->getParent())
        if (ZuiScript* s = dynamic_cast<ZuiScript*>(n)) {
            // The nearest script wins. A range containing blanks is quoted so that it stays one
            // argument.
            range = wordOrQuoted(s->getPlug("timeRange")->asString().text());
            break;
        }
    const int fps =
        ZuiGlobals::ref(ZuiName("script.framesPerSecond"), ZuiPlug::FloatType, 1)->asInt();
    // The whole path is quoted, since the install path may contain blanks.
    const std::string viewer = quoteWord((std::string(ZuiSys::installPath()) + viewerPath).c_str());
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, "%g", double(m_zoom->asFloat()));
    // Left-out options leave extra blanks, which are harmless between words. The extra arguments
    // follow the frame rate directly, so they have to bring their own leading blank.
    std::string cmd = "|" + viewer + " - " + compare + " -z " + zoom + " " + monitor + " -t " +
                      range + " -fps " + std::to_string(fps) + m_extraArgs->asString().text();
    return ZuiName(cmd.c_str());
}

int ZuiFxView::eval(ZuiPlug* p) {
    // The command is set before the base class evaluates the plug.
    if (p == m_imageName) p->set(viewerCommand());
    return ZuiFileOut::eval(p);
}

// ---------------------------------------------------------------------------------------

ZUI_DEFINE_NODE_CLASS(ZuiFxCompare, "Compare", ZuiFxView);
ZuiFxCompare::ZuiFxCompare() {
    m_compareName->setFlag(ZuiPlug::Hidden, 0);
}
ZuiFxCompare::~ZuiFxCompare() {}

ZUI_DEFINE_NODE_CLASS(ZuiFxMonitor, "Monitor", ZuiFxView);
ZuiFxMonitor::ZuiFxMonitor() {
    m_zoom->setFlag(ZuiPlug::Hidden, 1);
    m_monitorMode->setFlag(ZuiPlug::Hidden, 0);
    m_xMonitor->setFlag(ZuiPlug::Hidden, 0);
    m_yMonitor->setFlag(ZuiPlug::Hidden, 0);
    // With both sizes above 0 from the start, the command carries "-monitor 360 243 0" until the
    // plugs are changed.
    m_xMonitor->set(360);
    m_yMonitor->set(243);
    setOwnWindow(0);
}
ZuiFxMonitor::~ZuiFxMonitor() {}

// ---------------------------------------------------------------------------------------
// Script functions

namespace {

// Pairs plugs and texts by position, so both lists need the same length and order.
ZuiIPlug* makeView(ZuiFxView* v, ZuiPlug* image, std::initializer_list<ZuiPlug*> plugs,
                   std::initializer_list<const char*> texts) {
    v->setParent(ZuiNode::getRoot());
    auto t = texts.begin();
    for (ZuiPlug* p : plugs) {
        // A null text keeps the value given by the constructor, such as zoom 1. The step to the
        // next text happens either way, to keep the pairs aligned.
        if (*t) p->set(*t);
        ++t;
    }
    // Without an image the view is still made, with its input unconnected.
    if (image) v->getIn()->connect(image);
    return v->getOut();
}

} // namespace

extern "C" ZuiIPlug* View(ZuiPlug* image, const char* zoom) {
    ZuiFxView* v = new ZuiFxView;
    return makeView(v, image, {v->getZoom()}, {zoom});
}

extern "C" ZuiIPlug* Compare(ZuiPlug* image, const char* zoom, const char* compareName) {
    ZuiFxCompare* v = new ZuiFxCompare;
    return makeView(v, image, {v->getZoom(), v->getCompareName()}, {zoom, compareName});
}

extern "C" ZuiIPlug* Monitor(ZuiPlug* image, const char* mode, const char* width,
                             const char* height) {
    ZuiFxMonitor* v = new ZuiFxMonitor;
    // Width and height land in the two monitor size plugs, replacing 360 and 243 when given.
    return makeView(v, image, {v->getMonitorMode(), v->getXMonitor(), v->getYMonitor()},
                    {mode, width, height});
}
