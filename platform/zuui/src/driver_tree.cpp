// The widget-tree dump (values in the form the dump writes them) and the selectors that name
// widgets, for the test driver and the in-process test API.
#include "driver.h"
#include "dialogs.h"
#include "backend.h"
#include "gl_headless.h"
#include "look.h"

#include "zuui.h"
#define ZUUI_NO_FIXTURE
#include "zuui_test.h"

#include "ZuiCmplr.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// ---------------------------------------------------------------------------------------
// Values and the tree dump.

std::string quoted(const char* s) {
    // A null pointer is written like an empty text, as two quotes.
    std::string out = "\"";
    for (; s && *s; s++) {
        // Unsigned, so that bytes from 128 up do not count as control characters below 32 and pass
        // through unchanged.
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 32 || c == 127) {
                char b[8];
                // Always three octal digits, so a digit that follows cannot be read as part of the
                // code: byte 27 becomes \033.
                std::snprintf(b, sizeof b, "\\%03o", c);
                out += b;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// A property's value as the dump writes it.
std::string propText(ZuiWidget* w, int i) {
    ZuiPlug* p = w->getPlug(i);
    char b[64];
    switch (p->getType()) {
    case ZuiPlug::IntType:
        std::snprintf(b, sizeof b, "%d", p->asInt());
        return b;
    case ZuiPlug::FloatType:
    case ZuiPlug::DoubleType:
        std::snprintf(b, sizeof b, "%g", p->asDouble());
        return b;
    case ZuiPlug::PointerType: {
        void* v = p->asPtr();
        if (!v) return "null";
        // Fixed words stand for the event source and for plain pointers, as an address would
        // differ from run to run.
        if (v == ZuiEvSrc::theEvSrc) return "evsrc";
        if (w->isNodeProp(i)) return static_cast<ZuiNode*>(v)->getFullName().text();
        return "pointer";
    }
    default:
        return quoted(p->asString().text());
    }
}

// The class default in the same form.
std::string defaultText(ZuiWidget* w, int i) {
    ZuiPlug* p = w->getPlug(i);
    const ZuiName d = w->propDefault(i);
    // Strings are quoted to match propText(); a numeric default counts as equal only when spelled
    // as propText() writes the number, 1 and not 1.0.
    if (p->getType() == ZuiPlug::StringType) return quoted(d.text());
    return d.text();
}

void dumpWidget(std::string& out, ZuiWidget* w, int depth) {
    out.append(size_t(depth) * 2, ' ');
    out += w->className().text();
    out += ' ';
    out += quoted(w->getWidgetName().text());
    for (int i = 1; i < w->getNbPlugs(); i++) {
        if (w->isReservedProp(i)) continue;
        ZuiPlug* p = w->getPlug(i);
        // Only an input from another owner is written as a connection, in place of the value; an
        // input from the widget's own plug falls through and shows the value.
        if (ZuiPlug* in = p->getInput(); in && in->getOwner() != w) {
            out += ' ';
            out += p->getName().text();
            out += "<-";
            // Another widget's plug is named as a selector would name the widget: widgets
            // have no node names, and asking for a full name would make some.
            if (ZuiWidget* from = dynamic_cast<ZuiWidget*>(in->getOwner())) {
                out += from->className().text();
                if (from->getWidgetName().text()[0])
                    out += std::string("[name=") + from->getWidgetName().text() + "]";
                out += '.';
                out += in->getName().text();
            } else {
                out += in->getFullPathName().text();
            }
            continue;
        }
        const std::string v = propText(w, i);
        // Texts are compared, not numbers: %g keeps six significant digits, so 1.0000001 against a
        // default of 1 is left out as unchanged.
        if (v == defaultText(w, i)) continue;
        out += ' ';
        out += p->getName().text();
        out += '=';
        out += v;
    }
    out += '\n';
    out += zuiOverlayDumpLine(w, depth + 1);
    for (ZuiNode* c : w->getChildren())
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c)) dumpWidget(out, k, depth + 1);
}

// ---------------------------------------------------------------------------------------
// Selectors.

struct Step {
    std::string cls; // empty for "*"
    std::vector<std::pair<std::string, std::string>> filters;
    // -1 keeps all matches; otherwise a zero-based place in the list of the whole step.
    int index = -1;
};

// A step is a class, then filters, then an index: ZuiButton[label=OK]:1 gives the class ZuiButton,
// the filter (label, OK) and index 1.
bool parseStep(std::string text, Step& s) {
    const size_t colon = text.rfind(':');
    // A ']' after the last colon means that the colon belongs to a filter's value, as in
    // [label=a:b], and that there is no index.
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        char* end = nullptr;
        const long n = std::strtol(text.c_str() + colon + 1, &end, 10);
        // Fails on a colon without a number, on text after the number and on a negative one.
        if (end == text.c_str() + colon + 1 || *end || n < 0) return false;
        s.index = int(n);
        text.resize(colon);
    }
    const size_t bracket = text.find('[');
    s.cls = text.substr(0, bracket);
    // The class may not be left out: a step with filters alone is written *[name=x].
    if (s.cls == "*") s.cls.clear();
    else if (s.cls.empty()) return false;
    for (size_t at = bracket; at != std::string::npos && at < text.size();) {
        if (text[at] != '[') return false;
        // The value ends at the first ']' and so cannot hold one. It may hold '=', since the split
        // is at the first: name=a=b looks for the name "a=b".
        const size_t close = text.find(']', at);
        if (close == std::string::npos) return false;
        const std::string f = text.substr(at + 1, close - at - 1);
        const size_t eq = f.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = f.substr(0, eq);
        // An unknown key makes the whole selector fail to parse, rather than match nothing.
        if (key != "name" && key != "label" && key != "help" && key != "title" && key != "image" &&
            key != "text")
            return false;
        s.filters.emplace_back(key, f.substr(eq + 1));
        at = close + 1;
    }
    return true;
}

bool isOfClass(ZuiWidget* w, const std::string& cls) {
    // Goes up through the parent classes, so the name of a base class also selects widgets of
    // classes derived from it.
    for (ZuiName c = w->className(); !c.isNull(); c = ZuiClassName::findParent(c))
        if (cls == c.text()) return true;
    return false;
}

// The text of a filter key on a widget; false when the widget has no such property.
bool filterText(ZuiWidget* w, const std::string& key, std::string& out) {
    if (key == "name") {
        out = w->getWidgetName().text();
        return true;
    }
    int at = -1;
    // help is read from any widget, the keys below only from the class they belong to; elsewhere
    // at stays -1 and the filter does not match.
    if (key == "help") at = ZuiPHelp;
    else if (key == "title" && dynamic_cast<ZuiWin*>(w)) at = ZuiPTitle;
    else if (key == "label" && dynamic_cast<ZuiButton*>(w)) at = ZuiPLabel;
    else if (key == "image" && dynamic_cast<ZuiButton*>(w)) at = ZuiPImage;
    else if (key == "text" && dynamic_cast<ZuiTField*>(w)) at = ZuiPText;
    if (at < 0) return false;
    out = w->getPlug(at)->asString().text();
    return true;
}

bool matches(ZuiWidget* w, const Step& s) {
    if (!s.cls.empty() && !isOfClass(w, s.cls)) return false;
    for (const auto& f : s.filters) {
        std::string v;
        // The whole text must be equal, upper and lower case included; one failing filter rules
        // the widget out.
        if (!filterText(w, f.first, v) || v != f.second) return false;
    }
    return true;
}

// Tests what lies below w, not w itself, parents before their children. The search goes on below a
// match, so nested matches are found too.
void collect(ZuiWidget* w, const Step& s, std::vector<ZuiWidget*>& out) {
    for (ZuiNode* c : w->getChildren())
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c)) {
            if (matches(k, s)) out.push_back(k);
            collect(k, s, out);
        }
}

} // namespace

std::string zuiDumpTree(ZuiWidget* only) {
    std::string out = "# zuui-tree 1\n";
    if (only) {
        dumpWidget(out, only, 0);
    } else {
        for (ZuiWin* w : ZuiWin::windows()) dumpWidget(out, w, 0);
    }
    out += ZuiNodeView::dumpSection();
    // The texts shown are those of whole windows.
    if (!only) out += zuiLabelSection();
    // The panel and overlay sections are written whole even when the dump is of one widget.
    out += zuiPanelSections();
    out += "[overlays]\n";
    out += ZuiOverlayControl::registryText();
    return out;
}

bool zuiSelect(const std::string& selector, std::vector<ZuiWidget*>& out) {
    std::vector<Step> steps;
    size_t at = 0;
    for (;;) {
        // The text is cut at the separator before filters are parsed, so a filter's value cannot
        // hold " > ". For "A > B" sep is 1 and the next step starts at 4.
        const size_t sep = selector.find(" > ", at);
        Step s;
        // out is assigned only at the end, so a selector that does not parse leaves it as it was.
        if (!parseStep(selector.substr(at, sep == std::string::npos ? std::string::npos : sep - at), s))
            return false;
        steps.push_back(s);
        if (sep == std::string::npos) break;
        at = sep + 3;
    }
    // The first step looks at the windows themselves and everything below them.
    std::vector<ZuiWidget*> current;
    for (ZuiWin* w : ZuiWin::windows()) {
        if (matches(w, steps[0])) current.push_back(w);
        collect(w, steps[0], current);
    }
    for (size_t i = 0;; i++) {
        // The index picks from all matches of the step together, not per parent: "ZuiWin >
        // ZuiButton:1" is the second button over all windows. One past the end leaves no match,
        // yet the selector still counts as parsed.
        if (steps[i].index >= 0) {
            if (size_t(steps[i].index) < current.size())
                current = {current[size_t(steps[i].index)]};
            else
                current.clear();
        }
        if (i + 1 == steps.size()) break;
        std::vector<ZuiWidget*> next;
        for (ZuiWidget* w : current) {
            std::vector<ZuiWidget*> below;
            // collect() goes to any depth, so " > " means somewhere below, not only a direct
            // child.
            collect(w, steps[i + 1], below);
            // When one widget of current lies inside another, both reach the same widgets below;
            // the first find is kept, so the index of the next step counts each widget once.
            for (ZuiWidget* b : below)
                if (std::find(next.begin(), next.end(), b) == next.end()) next.push_back(b);
        }
        current.swap(next);
    }
    out = current;
    return true;
}

