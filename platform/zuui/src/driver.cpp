// The test driver (ZUUI_DRIVER): one command per line, run by the event loop in order. The
// selectors that name widgets and the widget-tree dump are in driver_tree.cpp; the commands
// that send input go through the in-process test API (driver_api.cpp), which delivers
// native events through the same paths.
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

// How long the waiting commands wait before they fail: generous, since a loaded machine or
// a sanitizer build can be many times slower than usual; waits end as soon as they may.
const int kDriverDeadlineMs = 60000;
// ---------------------------------------------------------------------------------------
// Driver commands.

bool parseInt(const std::string& s, int& v) {
    // strtol reads an empty string as 0 without complaint, so it has to be refused here.
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "16", "0x10" and "020" all give 16. The caller's v is
    // written only on success, so a default set beforehand survives a failed parse.
    const long n = std::strtol(s.c_str(), &end, 0);
    // A character left over means that the word is not purely a number, so "12px" fails instead of
    // passing as 12.
    if (*end) return false;
    v = int(n);
    return true;
}

// A key symbol: a number, a single character, or one of a few X key names.
bool parseKey(const std::string& s, int& sym) {
    static const struct {
        const char* name;
        int sym;
    } names[] = {{"space", ZuiKeySpace},       {"Tab", ZuiKeyTab},         {"Return", ZuiKeyReturn},
                 {"Escape", ZuiKeyEscape},     {"BackSpace", ZuiKeyBackSpace},
                 {"Delete", ZuiKeyDelete},     {"Home", ZuiKeyHome},       {"Left", ZuiKeyLeft},
                 {"Right", ZuiKeyRight},       {"KP_Enter", ZuiKeyKPEnter}, {"KP_Add", ZuiKeyKPAdd},
                 {"KP_Subtract", ZuiKeyKPSubtract}, {"F1", 0xffbe},         {"F2", 0xffbf},
                 {"F3", 0xffc0},               {"F4", 0xffc1},             {"F5", 0xffc2},
                 {"F6", 0xffc3}};
    // Names are tried before the other two forms. The comparison is exact, so "tab" is not "Tab"
    // and ends up failing as a number.
    for (const auto& n : names)
        if (s == n.name) {
            sym = n.sym;
            return true;
        }
    // A lone digit is the key with that character, not a number: "5" gives 53, the code of '5'.
    // The symbol with the value 5 has to be written longer, as "0x5".
    if (s.size() == 1) {
        // Through unsigned char, a byte above 127 stays positive: 0xe9 gives 233, not -23.
        sym = static_cast<unsigned char>(s[0]);
        return true;
    }
    return parseInt(s, sym);
}

// Splits a line at blanks.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The text after the first n words of a line.
std::string restAfter(const std::string& line, int n) {
    size_t at = 0;
    // Each round skips the blanks before a word and then the word itself, leaving at on the blank
    // behind it. Blanks inside the remaining text are kept as written, which joining the split
    // words again would lose.
    for (int i = 0; i < n; i++) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return "";
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? "" : line.substr(at);
}

// Options at the end of a command: state=<mask> and "<word> <selector>".
bool takeOptions(std::vector<std::string>& w, const std::string& line, const char* selWord,
                 int& state, std::string& selector) {
    // Both results are reset first, so a command without options gets mask 0 and an empty
    // selector. What is left in w afterwards is the command and its own arguments, which the
    // callers then count.
    state = 0;
    selector.clear();
    for (size_t i = 0; i < w.size(); i++) {
        if (w[i] == selWord) {
            // The selector is the rest of the line after the word.
            const size_t at = line.find(std::string(" ") + selWord + " ");
            if (at == std::string::npos) return false;
            selector = line.substr(at + std::strlen(selWord) + 2);
            // Cutting the words here keeps the loop below out of the selector: a "state=" behind
            // the selector word is part of the selector, not an option.
            w.resize(i);
            break;
        }
    }
    // The index stays put after an erase, because the next word has moved into the freed place.
    // When the option is repeated, the last one counts.
    for (size_t i = 0; i < w.size();) {
        if (w[i].compare(0, 6, "state=") == 0) {
            if (!parseInt(w[i].substr(6), state)) return false;
            w.erase(w.begin() + long(i));
        } else {
            i++;
        }
    }
    return true;
}

// Resolves a selector to one widget, the first in the order in which zuiSelect lists them; several
// matches are not an error. On failure w is left as it was and why holds the text for the driver's
// message.
bool one(const std::string& selector, ZuiWidget*& w, std::string& why) {
    std::vector<ZuiWidget*> found;
    if (!zuiSelect(selector, found)) {
        why = "bad selector: " + selector;
        return false;
    }
    if (found.empty()) {
        why = "no widget matches " + selector;
        return false;
    }
    w = found[0];
    return true;
}

// Written beside the file and renamed over it, so that a program watching for the file (a
// test waiting for a dump) never reads half of it.
bool writeText(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result matters too, since buffered text may fail to reach the disk only then. On failure the
    // partial file is removed and a file already at path is left alone.
    if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// Shown windows are taken in the order of ZuiWin::windows(); the result is null when none is
// shown, which callers have to check.
ZuiWin* firstShownWindow() {
    for (ZuiWin* w : ZuiWin::windows())
        if (w->isShownWindow()) return w;
    return nullptr;
}

// The window of the widget that a selector names, or without a selector the first window
// shown (null when none is); false, with the reason, when the selector names no widget.
bool windowOf(const std::string& selector, ZuiWin*& win, std::string& why) {
    // Cleared first, so that win is null also when the selector fails.
    win = nullptr;
    if (selector.empty()) {
        win = firstShownWindow();
        return true;
    }
    ZuiWidget* t;
    if (!one(selector, t, why)) return false;
    win = t->getTopWidgetParent();
    return true;
}

} // namespace
// Lines are stored raw, blank lines and remarks included, so that an index in m_lines matches the
// line's place in the file. A file that cannot be opened marks the whole run as failed.
bool ZuiDriver::load(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "zuui: cannot read the driver file %s\n", path);
        m_failed = true;
        return false;
    }
    for (std::string line; std::getline(in, line);) m_lines.push_back(line);
    return true;
}

// Runs the line at m_next, which must be below the number of loaded lines. A line that fails is
// reported and counted, and m_next still moves on, so one failure does not by itself stop the
// lines after it.
void ZuiDriver::step(ZuiEvSrc& src) {
    const size_t n = m_next;
    std::string line = m_lines[n];
    // getline leaves the carriage return of a CRLF file on the line, where it would become part of
    // the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // A blank line or a remark uses up a step of its own without running anything.
    if (first == std::string::npos || line[first] == '#') {
        m_next++;
        return;
    }
    std::string why;
    // Cleared before each command, so that a request to look again left by an earlier step cannot
    // hold this line back.
    m_again = false;
    const bool ok = run(src, line.substr(first), why);
    // A waiting line of a program that reads its own queue stays the next line until it
    // is done.
    if (ok && m_again) return;
    m_next++;
    // Zero means that no wait has begun. Without this reset the next waiting line would count its
    // time from the start of this one.
    m_waitStart = 0;
    if (ok) return;
    std::fprintf(stderr, "zuui: driver line %zu: %s\n", n + 1, why.c_str());
    m_failed = true;
    ZuiSys::setErrorCount(ZuiSys::errorCount() + 1);
    // A program that reads its own queue ends when its windows close; on a display nothing
    // else would close them.
    if (src.readsOwnQueue())
        for (ZuiWin* win : ZuiWin::windows())
            if (win->isMapped()) {
                ZuiMsg* m = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
                m->widget = win;
                src.queue(m);
            }
}

// Waits for ready in one of two ways. Normally it loops here until ready holds or the time is up.
// When the program reads its own queue it looks once and returns; true then means either done or,
// with m_again set, to be run again, and step keeps the line. In both ways false means that the
// time ran out.
bool ZuiDriver::waitUntil(ZuiEvSrc& src, int within, const std::function<bool()>& ready) {
    if (src.readsOwnQueue()) {
        // One look: the program's thread handles its messages between the looks.
        src.update();
        const int64_t now = ZuiEvSrc::nowMs();
        // The start is kept across the repeated runs of one line, so the deadline covers all its
        // looks together.
        if (m_waitStart == 0) m_waitStart = now;
        if (ready()) return true;
        // With a start at 1000 and within at 60000, an unsuccessful look at 60999 asks for
        // another, while one at 61000 fails.
        m_again = now < m_waitStart + within;
        return m_again;
    }
    const int64_t until = ZuiEvSrc::nowMs() + within;
    for (;;) {
        src.update();
        // The condition is tested before the clock, so within=0 still gets one look, and a
        // condition that comes true at the last moment counts as met.
        if (ready()) return true;
        if (ZuiEvSrc::nowMs() >= until) return false;
        src.waitNext(10);
    }
}

bool ZuiDriver::run(ZuiEvSrc& src, const std::string& line, std::string& why) {
    // There is a first word because step passes on only lines with text in them. cmd refers into
    // w, so w must not grow while cmd is in use; takeOptions only shrinks it.
    std::vector<std::string> w = words(line);
    const std::string& cmd = w[0];
    // Sets the reason and returns false, so a command can leave with a single return.
    auto bad = [&](const char* usage) {
        why = std::string("usage: ") + usage;
        return false;
    };
    if (cmd == "wait") {
        int ms;
        if (w.size() != 2 || !parseInt(w[1], ms) || ms < 0) return bad("wait <ms>");
        // Here the wait is spread over many runs of the same line: each run compares the clock
        // with the common start and returns at once.
        if (src.readsOwnQueue()) {
            if (m_waitStart == 0) m_waitStart = ZuiEvSrc::nowMs();
            m_again = ZuiEvSrc::nowMs() < m_waitStart + ms;
            return true;
        }
        const int64_t until = ZuiEvSrc::nowMs() + ms;
        // The time left is worked out anew each round, since handling events in update takes time
        // as well and waitNext may come back early. "wait 0" skips the loop and just does the
        // update below.
        for (int64_t left; (left = until - ZuiEvSrc::nowMs()) > 0;) {
            src.waitNext(int(left));
            src.update();
        }
        src.update();
        return true;
    }
    if (cmd == "waitwin") {
        // Shown means on the screen too: on a display, the server has exposed the window
        // (and the repaint that the exposure asked for is done).
        const std::string part = restAfter(line, 1);
        // The title has to contain the text, with case respected. An empty text is found in any
        // title, so a bare "waitwin" is met by whichever window is shown first.
        auto shown = [&] {
            for (ZuiWin* win : ZuiWin::windows())
                if (win->isShownWindow() && std::strstr(win->title().text(), part.c_str()) &&
                    src.backend()->exposed(win))
                    return true;
            return false;
        };
        if (!waitUntil(src, kDriverDeadlineMs, shown)) {
            why = "no window shown" + (part.empty() ? std::string() : " titled " + part);
            return false;
        }
        src.update();
        return true;
    }
    if (cmd == "waitfor") {
        // Until the tree dump or the dialog log holds the text, or a pixel of the first
        // shown window has a colour, with the queue drained meanwhile: the end of work that
        // other threads or processes do (real X events, frames arriving).
        const char* usage = "waitfor [within=<ms>] tree|log <text> | pixel <x> <y> <rrggbb>";
        int within = kDriverDeadlineMs;
        // Index of the word that says what to wait for: 1, or 2 when within= comes before it. The
        // argument positions below are counted from it.
        size_t at = 1;
        if (w.size() > 1 && w[1].compare(0, 7, "within=") == 0) {
            if (!parseInt(w[1].substr(7), within) || within < 0) return bad(usage);
            at = 2;
        }
        if (w.size() > at && w[at] == "pixel") {
            int x, y;
            // The colour's digits are checked here because strtoul alone would also take a sign or
            // a "0x" prefix and would stop quietly at a bad character.
            if (w.size() != at + 4 || !parseInt(w[at + 1], x) || !parseInt(w[at + 2], y) ||
                w[at + 3].size() != 6 || w[at + 3].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return bad(usage);
            const unsigned long rgb = std::strtoul(w[at + 3].c_str(), nullptr, 16);
            // Holds what the latest look found, for the failure message: a colour, or why none
            // could be read.
            std::string seen = "no window";
            auto coloured = [&] {
                ZuiWin* win = firstShownWindow();
                if (!win) return false;
                uint8_t p[4];
                if (!src.backend()->readPixel(win, x, y, p)) {
                    seen = "outside the window";
                    return false;
                }
                char b[8];
                std::snprintf(b, sizeof b, "%02x%02x%02x", p[0], p[1], p[2]);
                seen = b;
                // Packed as the number was parsed: ff8000 is 255, 128, 0, which gives 16744448.
                // The fourth byte is not compared.
                return (unsigned long)(p[0] << 16 | p[1] << 8 | p[2]) == rgb;
            };
            if (!waitUntil(src, within, coloured)) {
                why = "pixel " + w[at + 1] + "," + w[at + 2] + " not " + w[at + 3] + " in " +
                      std::to_string(within) + " ms (" + seen + ")";
                return false;
            }
            return true;
        }
        // Skips the command, the option if given, and the kind. In "waitfor within=500 log Save
        // as" at is 2, three words are skipped, and the text is "Save as".
        const std::string text = restAfter(line, int(at) + 1);
        // The word count also rules out an empty text, which would be found in any dump at once.
        if (w.size() <= at + 1 || (w[at] != "tree" && w[at] != "log")) return bad(usage);
        const bool tree = w[at] == "tree";
        auto holds = [&] {
            // The text to search is fetched again on each look, since the tree and the log change
            // while waiting.
            return (tree ? zuiDumpTree(nullptr) : zuiDialogLog()).find(text) != std::string::npos;
        };
        if (!waitUntil(src, within, holds)) {
            why = "no " + w[at] + " line with " + text + " in " + std::to_string(within) + " ms";
            return false;
        }
        return true;
    }
    if (cmd == "key") {
        int state;
        std::string sel;
        // Options have to be taken out before the words are counted below; otherwise "state="
        // would pass for the action.
        if (!takeOptions(w, line, "at", state, sel)) return bad("key <sym> [press|release|click] [state=<mask>] [at <selector>]");
        int sym;
        if (w.size() < 2 || w.size() > 3 || !parseKey(w[1], sym))
            return bad("key <sym> [press|release|click] [state=<mask>] [at <selector>]");
        const std::string action = w.size() == 3 ? w[2] : "click";
        if (action != "press" && action != "release" && action != "click")
            return bad("key <sym> [press|release|click] [state=<mask>] [at <selector>]");
        // Stays null without a selector, and is then passed on as no particular widget.
        ZuiWidget* t = nullptr;
        if (!sel.empty() && !one(sel, t, why)) return false;
        // Each of the two lines leaves out the opposite action, so "click" passes both and sends
        // the press before the release.
        if (action != "release") ZuiTest::key(sym, true, state, t);
        if (action != "press") ZuiTest::key(sym, false, state, t);
        return true;
    }
    if (cmd == "button" || cmd == "motion") {
        int state;
        std::string sel;
        const char* usage = cmd == "button"
                                ? "button <0-4> <press|release|click> <x> <y> [state=<mask>] [in <selector>]"
                                : "motion <x> <y> [state=<mask>] [in <selector>]";
        if (!takeOptions(w, line, "in", state, sel)) return bad(usage);
        // b is read only for "button"; "motion" has no button word, so its coordinates are words 1
        // and 2 instead of 3 and 4.
        int b = 0, x, y;
        std::string action;
        if (cmd == "button") {
            if (w.size() != 5 || !parseInt(w[1], b) || b < 0 || b > 4 || !parseInt(w[3], x) ||
                !parseInt(w[4], y))
                return bad(usage);
            action = w[2];
            if (action != "press" && action != "release" && action != "click") return bad(usage);
        } else if (w.size() != 3 || !parseInt(w[1], x) || !parseInt(w[2], y)) {
            return bad(usage);
        }
        ZuiWidget* t = nullptr;
        if (!sel.empty() && !one(sel, t, why)) return false;
        if (cmd == "motion") {
            ZuiTest::motion(x, y, state, t);
        } else {
            if (action != "release") ZuiTest::button(b, true, x, y, state, t);
            if (action != "press") ZuiTest::button(b, false, x, y, state, t);
        }
        return true;
    }
    if (cmd == "press") {
        int state;
        std::string sel;
        std::vector<std::string> opts;
        // "press <selector> [state=<mask>]": a trailing state word belongs to the command.
        std::string rest = restAfter(line, 1);
        state = 0;
        // The selector comes first here and may hold blanks, so the line is cut at the last "
        // state=" rather than through takeOptions. The 7 counts the leading blank: "A B state=4"
        // gives the selector "A B" and mask 4.
        const size_t st = rest.rfind(" state=");
        if (st != std::string::npos) {
            if (!parseInt(rest.substr(st + 7), state)) return bad("press <selector> [state=<mask>]");
            rest.resize(st);
        }
        if (rest.empty()) return bad("press <selector> [state=<mask>]");
        ZuiWidget* t;
        if (!one(rest, t, why)) return false;
        // A selector can match any kind of widget, so the type is checked before the click is
        // sent.
        ZuiButton* b = dynamic_cast<ZuiButton*>(t);
        if (!b) {
            why = "not a button: " + rest;
            return false;
        }
        ZuiTest::click(b, state);
        return true;
    }
    if (cmd == "popup") {
        // "popup <selector>": what a right-button press on the widget in a parameter row does.
        const std::string sel = restAfter(line, 1);
        if (sel.empty()) return bad("popup <selector>");
        ZuiWidget* t;
        if (!one(sel, t, why)) return false;
        ZuiTweek::popupRowMenu(t);
        src.update();
        return true;
    }
    if (cmd == "type") {
        // "type <selector> <text>": the selector ends at its last "]" or its first blank.
        std::string rest = restAfter(line, 1);
        size_t end = rest.rfind(']');
        end = end == std::string::npos ? rest.find(' ') : end + 1;
        // A colon straight after the bracket still belongs to the selector, which then runs to the
        // next blank: "a[b]:2 hello" splits into "a[b]:2" and "hello".
        if (end != std::string::npos && end < rest.size() && rest[end] == ':')
            end = rest.find(' ', end);
        // Reached when no blank follows a selector that needs one to end it. A selector that ends
        // in "]" may close the line; its text is then empty and the field is set to that.
        if (end == std::string::npos) return bad("type <selector> <text>");
        const std::string sel = rest.substr(0, end);
        // One character, the separating blank, is dropped; further blanks belong to the text.
        const std::string text = end < rest.size() ? rest.substr(end + 1) : "";
        ZuiWidget* t;
        if (!one(sel, t, why)) return false;
        ZuiTField* f = dynamic_cast<ZuiTField*>(t);
        if (!f) {
            why = "not a text field: " + sel;
            return false;
        }
        f->setText(text.c_str());
        src.update();
        return true;
    }
    if (cmd == "interrupt" || cmd == "mousedown") {
        // Without after= the count is 1. Values below 1 are refused, and the count is handed to
        // the event source, so this line only arms the event.
        int n = 1;
        if (w.size() > 2 || (w.size() == 2 && (w[1].compare(0, 6, "after=") != 0 ||
                                                !parseInt(w[1].substr(6), n) || n < 1)))
            return bad("interrupt|mousedown [after=<n>]");
        if (cmd == "interrupt")
            src.interruptAfter(n);
        else
            src.mouseDownAfter(n);
        return true;
    }
    if (cmd == "set") {
        if (w.size() < 3) return bad("set <settings.key> <value>");
        const ZuiName key(w[1].c_str());
        const std::string value = restAfter(line, 2);
        ZuiPlug* p = nullptr;
        // The last dot separates the node from its plug: "a.b.c" looks for plug c on node a.b. A
        // dot in first place leaves no node name, so that lookup is skipped.
        const size_t dot = w[1].rfind('.');
        if (dot != std::string::npos && dot > 0)
            if (ZuiGlobals* g = ZuiGlobals::globalNode(ZuiName(w[1].substr(0, dot).c_str())))
                p = g->getPlug(ZuiName(w[1].substr(dot + 1).c_str()));
        // Tried only when the lookup on the node found nothing. It takes the whole key and asks
        // for a string plug, whereas a plug found on its node keeps whatever type it has.
        if (!p) p = ZuiGlobals::ref(key, ZuiPlug::StringType, 1);
        if (!p) {
            why = "not a settings key: " + w[1];
            return false;
        }
        // The value is handed over as text whatever the plug's type, with the blanks inside it
        // kept.
        p->set(ZuiName(value.c_str()));
        src.update();
        return true;
    }
    if (cmd == "run") {
        const std::string text = restAfter(line, 1);
        ZuiCmplr c;
        ZuiValue v;
        v.bits = 0;
        // The script is run for its effects: the result type is void and v is not looked at. Any
        // result other than 0 counts as failure.
        if (c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Void), v,
                      ZuiName(text.c_str()), ZuiName("zuui driver")) != 0) {
            why = "the script failed: " + text;
            return false;
        }
        src.update();
        return true;
    }
    if (cmd == "answer") {
        ZuiAnswer a;
        // The kind is left at the default of ZuiAnswer; the other answering commands set theirs.
        if (w.size() != 2 || !parseInt(w[1], a.n) || a.n < 0) return bad("answer <n>");
        zuiQueueAnswer(a);
        return true;
    }
    if (cmd == "text") {
        // "text <text>" answers a text question with the rest of the line; "text cancel"
        // cancels it.
        ZuiAnswer a;
        a.kind = ZuiAnswer::Text;
        if (w.size() < 2) return bad("text <text> | text cancel");
        // Cancels only when the word stands alone: "text cancel it" answers with "cancel it".
        if (w.size() == 2 && w[1] == "cancel")
            a.cancel = true;
        else
            a.path = restAfter(line, 1);
        zuiQueueAnswer(a);
        return true;
    }
    if (cmd == "file") {
        const char* usage = "file <path> [option=<n>] [dir=<d> select=<a,b,...>] | file cancel";
        ZuiAnswer a;
        a.kind = ZuiAnswer::File;
        if (w.size() < 2) return bad(usage);
        if (w.size() == 2 && w[1] == "cancel") {
            a.cancel = true;
            zuiQueueAnswer(a);
            return true;
        }
        // The path is a single word, so it cannot hold blanks; each word after it must be one of
        // the options below.
        a.path = w[1];
        for (size_t i = 2; i < w.size(); i++) {
            if (w[i].compare(0, 7, "option=") == 0) {
                if (!parseInt(w[i].substr(7), a.option)) return bad(usage);
            } else if (w[i].compare(0, 4, "dir=") == 0) {
                a.dir = w[i].substr(4);
            } else if (w[i].compare(0, 7, "select=") == 0) {
                std::istringstream list(w[i].substr(7));
                // Empty entries are dropped, so "select=a,,b," selects a and b.
                for (std::string e; std::getline(list, e, ',');)
                    if (!e.empty()) a.selected.push_back(e);
            } else {
                return bad(usage);
            }
        }
        // Selected names need a directory to go with them, while dir= alone is accepted.
        if (!a.selected.empty() && a.dir.empty()) return bad(usage);
        zuiQueueAnswer(a);
        return true;
    }
    if (cmd == "track") {
        // "track \"<answer>\" [width=<f>] [weight=<expr>]" or "track cancel"; the answer may
        // hold blanks, and \" and \\ inside it.
        const char* usage = "track \"<answer>\" [width=<f>] [weight=<expr>] | track cancel";
        ZuiAnswer a;
        a.kind = ZuiAnswer::Track;
        const std::string rest = restAfter(line, 1);
        // Compared without quotes, so the quoted answer "cancel" remains possible as an ordinary
        // answer.
        if (rest == "cancel") {
            a.cancel = true;
            zuiQueueAnswer(a);
            return true;
        }
        if (rest.empty() || rest[0] != '"') return bad(usage);
        size_t at = 1;
        for (; at < rest.size() && rest[at] != '"'; at++) {
            // Steps over a backslash so that the next character is taken as it is; an escaped
            // quote therefore does not end the answer. Typed as "a\"b", the answer becomes a"b.
            if (rest[at] == '\\' && at + 1 < rest.size()) at++;
            a.path += rest[at];
        }
        // The loop ran off the end, so the closing quote is missing.
        if (at >= rest.size()) return bad(usage);
        for (const std::string& o : words(rest.substr(at + 1))) {
            if (o.compare(0, 6, "width=") == 0) {
                char* end = nullptr;
                a.width = std::strtof(o.c_str() + 6, &end);
                // The first test catches a value with no number at all, the second one with
                // something behind the number, such as "2x".
                if (end == o.c_str() + 6 || *end) return bad(usage);
                // Records that a width was given, so that "width=0" can be told from no width.
                a.setWidth = true;
            } else if (o.compare(0, 7, "weight=") == 0 && o.size() > 7) {
                a.weight = o.substr(7);
            } else {
                return bad(usage);
            }
        }
        zuiQueueAnswer(a);
        return true;
    }
    if (cmd == "dump") {
        if (w.size() < 3) return bad("dump tree|log <file> [<selector>]");
        if (w[1] == "log") {
            if (!writeText(w[2], zuiDialogLog())) {
                why = "cannot write " + w[2];
                return false;
            }
            return true;
        }
        if (w[1] == "gl" || w[1] == "frame") {
            ZuiWin* win;
            // The selector starts after three words: the command, the kind and the file. Without
            // one, the first shown window is dumped.
            if (!windowOf(restAfter(line, 3), win, why)) return false;
            if (!win) {
                why = "no window to dump";
                return false;
            }
            // Pending events are handled before the dump, so that it includes what earlier lines
            // set off.
            src.update();
            const bool ok = w[1] == "gl" ? writeText(w[2], zuiGLLog(win)) : ZuiTest::writePPM(win, w[2]);
            if (!ok) {
                why = "cannot write " + w[2];
                return false;
            }
            return true;
        }
        if (w[1] != "tree") {
            why = "cannot dump " + w[1] + " here";
            return false;
        }
        const std::string sel = restAfter(line, 3);
        // Stays null without a selector, which asks zuiDumpTree for the whole tree, as waitfor
        // does.
        ZuiWidget* only = nullptr;
        if (!sel.empty() && !one(sel, only, why)) return false;
        src.update();
        if (!writeText(w[2], zuiDumpTree(only))) {
            why = "cannot write " + w[2];
            return false;
        }
        return true;
    }
    if (cmd == "close") {
        ZuiWin* win;
        if (!windowOf(restAfter(line, 1), win, why)) return false;
        if (!win) {
            why = "no window to close";
            return false;
        }
        // Closing goes through the queue as a WindowClosed message, the same kind that step sends
        // after a failure; the update then gives it the chance to be handled before the next line
        // runs.
        ZuiMsg* m = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
        m->widget = win;
        src.queue(m);
        src.update();
        return true;
    }
    if (cmd == "quit") {
        src.quit();
        return true;
    }
    // Each known command returns from its own block, so only an unknown word gets this far.
    why = "unknown command: " + cmd;
    return false;
}

