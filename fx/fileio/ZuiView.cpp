// View: the viewer command it writes its frames into, which Compare and Monitor share.
#include "ZuiView.h"

#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstring>

namespace {

// Makes the frame rate setting while the program loads, with the same type viewerCommand() asks
// for later.
struct Registrar {
    Registrar() { ZuiGlobals::ref(ZuiName("script.framesPerSecond"), ZuiPlug::FloatType, 1); }
} registrar;

const char* const viewerPath = "bin/orvv.exe";

// A word as it stands when it needs no quotes (no blank, quote or backslash; not empty),
// else quoted.
std::string wordOrQuoted(const char* w) {
    if (*w && !std::strpbrk(w, " \t\n\"\\")) return w;
    return ZuiView::quoteWord(w);
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiView, "View", ZuiFileOut);

ZuiView::ZuiView() {
    addPlugs();

    // Neither the command nor the format is saved: both follow from the other plugs.
    getImageName()->setFlag(ZuiPlug::Hidden, 1);
    getFileFormat()->setFlag(ZuiPlug::Hidden, 1);
    // A change to any of these plugs makes the file name out of date, and eval() then builds the
    // command anew.
    getImageName()->addDependencies({getZoom(), getCompareName(), getXMonitor(), getYMonitor(),
                                     getMonitorMode(), getExtraArgs()});
    getImageName()->unset();
    getPreviewMode()->set(1);
    m_settings->render()->set(0);
}

ZuiView::~ZuiView() {}

std::string ZuiView::quoteWord(const char* word) {
    std::string q = "\"";
    for (const char* c = word; *c; c++) {
        if (*c == '"' || *c == '\\') q += '\\';
        q += *c;
    }
    return q + "\"";
}

// Quotes may open and close inside a word: ab" c"d gives the one word ab cd. A pair of quotes with
// nothing between them gives an empty word, an unclosed quote runs to the end of the text, and a
// backslash as the very last character is kept as itself.
std::vector<std::string> ZuiView::commandWords(const char* command) {
    std::vector<std::string> words;
    const char* c = command;
    for (;;) {
        while (*c == ' ' || *c == '\t' || *c == '\n') c++;
        if (!*c) break;
        std::string w;
        bool quoted = false;
        for (; *c; c++) {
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
        words.push_back(w);
    }
    return words;
}

// Parts that do not apply stay empty and leave only extra blanks, which commandWords() skips.
ZuiName ZuiView::viewerCommand() {
    std::string compare;
    ZuiName name = getCompareName()->asString();
    if (!name.isNull() && *name.text()) compare = "-compare " + quoteWord(name.text());
    std::string monitor;
    const int xm = getXMonitor()->asInt(), ym = getYMonitor()->asInt();
    // Both sizes must be positive, so View's defaults of 0 leave the option out. Monitor's 360 by
    // 243 with mode 0 gives "-monitor 360 243 0"; even the widest 32-bit values need only 44
    // characters of the buffer.
    if (xm > 0 && ym > 0) {
        char b[96];
        std::snprintf(b, sizeof b, "-monitor %d %d %d", xm, ym, getMonitorMode()->asInt());
        monitor = b;
    }
    // A node with no script above it asks for the range "1"; otherwise the nearest script's time
    // range is used, quoted if it holds blanks.
    std::string range = "1";
    for (ZuiNode* n = getParent(); n; n = n->getParent())
        if (ZuiScript* s = dynamic_cast<ZuiScript*>(n)) {
            range = wordOrQuoted(s->getPlug("timeRange")->asString().text());
            break;
        }
    const int fps =
        ZuiGlobals::ref(ZuiName("script.framesPerSecond"), ZuiPlug::FloatType, 1)->asInt();
    const std::string viewer = quoteWord((std::string(ZuiSys::installPath()) + viewerPath).c_str());
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, "%g", double(getZoom()->asFloat()));
    std::string cmd = "|" + viewer + " - " + compare + " -z " + zoom + " " + monitor + " -t " +
                      range + " -fps " + std::to_string(fps) + getExtraArgs()->asString().text();
    return ZuiName(cmd.c_str());
}

int ZuiView::eval(ZuiPlug* p) {
    // The command is set before the base class evaluates the plug, so the base already works with
    // the present values.
    if (p == getImageName()) p->set(viewerCommand());
    return ZuiFileOut::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

// A null text keeps the plug's default.
ZUI_CREATOR_KEEPING_DEFAULTS(View, ZuiView, ZUI_MONADIC_PLUGS, ZUI_VIEW_PLUGS)
