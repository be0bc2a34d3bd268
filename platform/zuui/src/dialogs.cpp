// Dialogs: modal questions, file browser windows and cursors. Headless, a dialog takes its
// answer from one queue that the driver (answer, file) or the test API fills; an
// unanswered dialog takes its default and says so on stderr, or aborts in strict mode.
// Every dialog is logged with its title, message, buttons and answer.
#include "dialogs.h"

#include "zuui.h"

#include "ZuiPlug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

// Answers each dialog without a display and writes down what was asked. A caller queues ZuiAnswer
// records; a dialog's blocking call then takes the front record if its kind fits, or falls back to
// a default or a cancel, and appends one line to the shared log. The queue and the log are
// function-local statics shared by all the dialogs here, so records have to be queued before the
// dialog runs and in the order the dialogs will open. The file browser and track selection also
// copy the answer into their plugs, from which the caller reads the details.
ZUI_DEFINE_NODE_CLASS(ZuiFileBrowserWin, "ZuiFileBrowserWin", ZuiWin);
ZUI_DEFINE_NODE_CLASS(ZuiTrackSelectWin, "ZuiTrackSelectWin", ZuiWin);

namespace {

// Built on first use, so code that queues an answer during static initialisation finds a
// constructed queue.
std::deque<ZuiAnswer>& answers() {
    static std::deque<ZuiAnswer> queue;
    return queue;
}

std::string& logText() {
    static std::string text;
    return text;
}

int strictMode = -1; // -1: from ZUUI_STRICT

// While strictMode is -1 the environment is read again on each call and the result is not kept. An
// unset or empty ZUUI_STRICT, or exactly "0", means off; other text, even "00", means on.
bool strict() {
    if (strictMode < 0) {
        const char* s = std::getenv("ZUUI_STRICT");
        return s && *s && std::strcmp(s, "0") != 0;
    }
    return strictMode != 0;
}

// Keeps a logged value on one line and its end recognisable: quotes and backslashes get a
// backslash, and a newline becomes the two characters \n. A null pointer gives "", the same as
// empty text.
std::string quote(const char* s) {
    std::string out = "\"";
    for (; s && *s; s++) {
        if (*s == '"' || *s == '\\') out += '\\';
        if (*s == '\n')
            out += "\\n";
        else
            out += *s;
    }
    return out + "\"";
}

// The answer at the head of the queue when it is of the kind asked for.
bool takeAnswer(ZuiAnswer::Kind kind, ZuiAnswer& out) {
    // Just the front is looked at. A record of another kind stays where it is and hides those
    // behind it: with File then Modal queued, a modal question finds nothing until a file browser
    // has taken the first.
    std::deque<ZuiAnswer>& q = answers();
    if (q.empty() || q.front().kind != kind) return false;
    out = q.front();
    q.pop_front();
    return true;
}

void unanswered(const char* kind, const char* title, const std::string& def) {
    std::fprintf(stderr, "zuui: unanswered %s \"%s\", default %s\n", kind, title, def.c_str());
    // In strict mode control does not come back, so whatever a caller wants in the log or on
    // stderr has to be written before this call.
    if (strict()) std::abort();
}

} // namespace

void zuiQueueAnswer(const ZuiAnswer& a) {
    answers().push_back(a);
}

void zuiClearDialogs() {
    answers().clear();
    logText().clear();
}

void zuiSetStrict(int on) {
    strictMode = on;
}

// This is the live text, not a copy: later dialogs add to it and zuiClearDialogs empties it.
const std::string& zuiDialogLog() {
    return logText();
}

// ---------------------------------------------------------------------------------------
// Modal questions

int ZuiModalWin::simpleModal(ZuiEvSrc*, ZuiName title, ZuiName message, const char* label,
                             int key, ...) {
    // The variable arguments are label and key pairs after the first pair, closed by a null label.
    // That null must be passed as a pointer, since it is read as a const char*, and each key as an
    // int. A null first label means no buttons, and the list is not read at all.
    std::vector<std::pair<std::string, int>> buttons;
    if (label) {
        buttons.emplace_back(label, key);
        va_list args;
        va_start(args, key);
        while (const char* l = va_arg(args, const char*)) {
            const int k = va_arg(args, int);
            buttons.emplace_back(l, k);
        }
        va_end(args);
    }
    // The default is the first button whose key is Return, else button 0. With "Yes" on 'y' and
    // "No" on Return, the default is 1.
    int def = 0;
    for (size_t i = 0; i < buttons.size(); i++)
        if (buttons[i].second == ZuiKeyReturn) {
            def = int(i);
            break;
        }
    ZuiAnswer a;
    int answer = def;
    // takeAnswer removes the record before its number is checked, so a button number out of range
    // is used up and then counts as unanswered. With two buttons, n = 2 gives the default.
    if (takeAnswer(ZuiAnswer::Modal, a) && a.n >= 0 && size_t(a.n) < buttons.size())
        answer = a.n;
    else
        unanswered("modal", title.text(), std::to_string(def));
    std::string& log = logText();
    log += "modal title=" + quote(title.text()) + " message=" + quote(message.text()) + " buttons=";
    for (size_t i = 0; i < buttons.size(); i++)
        log += (i ? "," : "") + quote(buttons[i].first.c_str()) + ":" + std::to_string(buttons[i].second);
    log += " answer=" + std::to_string(answer) + "\n";
    return answer;
}

ZuiName ZuiModalWin::askText(ZuiEvSrc*, ZuiName title, ZuiName message, ZuiName initial) {
    // The log line is written in pieces: the question first, then one of the three endings below,
    // each closing it with a newline.
    std::string& log = logText();
    log += "text title=" + quote(title.text()) + " message=" + quote(message.text()) +
           " start=" + quote(initial.text());
    ZuiAnswer a;
    if (!takeAnswer(ZuiAnswer::Text, a)) {
        // The line is finished before unanswered runs, because that may abort.
        log += " answer=cancel\n";
        unanswered("text", title.text(), "cancel");
        return ZuiName();
    }
    if (a.cancel) {
        log += " answer=cancel\n";
        return ZuiName();
    }
    log += " answer=" + quote(a.path.c_str()) + "\n";
    return ZuiName(a.path.c_str());
}

int ZuiModalWin::wait(ZuiWin* win) {
    ZuiAnswer a;
    const char* title = win ? win->title().text() : "";
    // The record merely lets the window close; its button number is not used, and the window
    // closes without one too unless strict mode aborts.
    if (!takeAnswer(ZuiAnswer::Modal, a)) unanswered("window", title, "close");
    logText() += std::string("window title=") + quote(title) + " closed\n";
    if (win) win->unmap();
    return 0;
}

// ---------------------------------------------------------------------------------------
// File browsers

ZuiFileBrowser::ZuiFileBrowser() {
    // The order of these plugs matters: wait() reaches directory and typedName as own plugs 1 and
    // 2, counted from entries as 0.
    beginOwnPlugs();
    addPropPtr("entries", false);
    addPropText("directory", "");
    addPropText("typedName", "");
}

ZuiFileBrowserWin::ZuiFileBrowserWin(int mode) : m_mode(mode), m_browser(new ZuiFileBrowser) {
    beginOwnPlugs();
    addPropText("fileName", "");
    addProp("option", 0);
    setTitle("File Browser");
    addChild(m_browser);
}

int ZuiFileBrowserWin::wait(ZuiEvSrc*) {
    // Taken before the answer overwrites the same plug, so the log shows the name the browser was
    // opened with.
    const ZuiName start = fileNamePlug()->asString();
    std::string& log = logText();
    log += "file mode=" + std::to_string(m_mode) + " start=" + quote(start.text()) +
           " option=" + std::to_string(optionPlug()->asInt());
    ZuiAnswer a;
    if (!takeAnswer(ZuiAnswer::File, a)) {
        log += " answer=cancel\n";
        unanswered("file", title().text(), "cancel");
        return 0;
    }
    // A cancel leaves the file name, option and entries as they were and does not run the
    // callback.
    if (a.cancel) {
        log += " answer=cancel\n";
        return 0;
    }
    fileNamePlug()->set(ZuiName(a.path.c_str()));
    optionPlug()->set(a.option);
    ZuiFileBrowser* b = m_browser;
    std::string dir = a.dir;
    // Without a directory in the answer, the folder comes from the path, slash kept: "/a/b/c.tif"
    // gives "/a/b/", and a bare "c.tif" gives "".
    if (dir.empty()) {
        const size_t slash = a.path.rfind('/');
        dir = slash == std::string::npos ? "" : a.path.substr(0, slash + 1);
    }
    b->getNthPlug(b->ownPlug(1))->set(ZuiName(dir.c_str()));
    b->getNthPlug(b->ownPlug(2))->set(ZuiName(a.path.c_str()));
    b->m_entries.clear();
    for (const std::string& e : a.selected) {
        // The trailing slash that marks a directory is cut from the name and kept as a flag:
        // "shots/" becomes "shots" with directory true.
        const bool directory = !e.empty() && e.back() == '/';
        b->m_entries.push_back(
            {ZuiName((directory ? e.substr(0, e.size() - 1) : e).c_str()), true, directory});
    }
    // The plug holds the address of the browser's own list, so the entries last as long as the
    // browser and change with the next answer.
    b->entryListPlug()->set(static_cast<void*>(&b->m_entries));
    std::string path = a.path;
    // Directory and name are joined as they stand, so the directory has to end in '/': "/x/" and
    // "a.tif" give "/x/a.tif".
    if (!path.empty() && path[0] != '/' && !a.dir.empty()) path = a.dir + path;
    ZuiPlug* settingsPath = getSettings()->getPlug("path");
    if (settingsPath) settingsPath->set(ZuiName(path.c_str()));
    log += " answer=" + quote(a.path.c_str()) + " chosen option=" + std::to_string(a.option);
    if (!a.dir.empty()) {
        log += " dir=" + quote(a.dir.c_str()) + " select=";
        for (size_t i = 0; i < a.selected.size(); i++) log += (i ? "," : "") + a.selected[i];
    }
    log += "\n";
    // Runs last, when the plugs, the entries, the stored path and the log line are all in place
    // for the callback to read.
    if (m_callback) m_callback(b, m_data);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Track selection

ZuiTrackSelectSettings::ZuiTrackSelectSettings() {
    // The window reaches these plugs by the List, Preset, Width and Weight indices, so the order
    // of the calls has to stay in step with them.
    addPlug(ZuiName("list"), ZuiPlug::StringType, ZuiPlug::Input);
    addPlug(ZuiName("preset"), ZuiPlug::StringType, ZuiPlug::Input);
    addPlug(ZuiName("width"), ZuiPlug::FloatType, ZuiPlug::Input)->set(3.0f);
    addPlug(ZuiName("weight"), ZuiPlug::FloatType, ZuiPlug::Input)->set(1.0f);
    // What an animated weight reads its frame from.
    addPlug(ZuiName("time"), ZuiPlug::FloatType, ZuiPlug::Input)->set(1.0f);
}

ZuiTrackSelectWin::ZuiTrackSelectWin(ZuiName list, int count, ZuiName preset, int settings)
    : m_list(list), m_count(count), m_preset(preset) {
    setTitle(count > 1 ? "Select Tracks" : "Select Track");
    if (settings) {
        m_settings = new ZuiTrackSelectSettings;
        m_settings->getNthPlug(ZuiTrackSelectSettings::List)->set(list);
        m_settings->getNthPlug(ZuiTrackSelectSettings::Preset)->set(preset);
    }
}

ZuiTrackSelectWin::~ZuiTrackSelectWin() {
    // The settings belong to the window. They exist when the constructor was given a nonzero flag,
    // which is why wait() tests the pointer before each use.
    delete m_settings;
}

ZuiName ZuiTrackSelectWin::wait() {
    std::string& log = logText();
    log += "track title=" + quote(title().text()) + " list=" + quote(m_list.text()) +
           " count=" + std::to_string(m_count) + " preset=" + quote(m_preset.text()) +
           " settings=" + std::to_string(m_settings ? 1 : 0);
    ZuiAnswer a;
    const bool answered = takeAnswer(ZuiAnswer::Track, a);
    if (!answered || a.cancel) {
        log += " answer=cancel\n";
        if (!answered) unanswered("track", title().text(), "cancel");
        unmap();
        return ZuiName();
    }
    // Width and weight change when the answer gives them; otherwise the present values stand, at
    // first 3 and 1.
    if (m_settings && a.setWidth) m_settings->getNthPlug(ZuiTrackSelectSettings::Width)->set(a.width);
    // The weight is set as text so that it can be an expression, and the log reads it back with
    // asExpr rather than as a number.
    if (m_settings && !a.weight.empty())
        m_settings->getNthPlug(ZuiTrackSelectSettings::Weight)->set(ZuiName(a.weight.c_str()));
    log += " answer=" + quote(a.path.c_str());
    if (m_settings)
        log += " width=" + std::string(ZuiName::printFloat(m_settings->getNthPlug(ZuiTrackSelectSettings::Width)->asFloat()).text()) +
               " weight=" + quote(m_settings->getNthPlug(ZuiTrackSelectSettings::Weight)->asExpr().text());
    log += "\n";
    return ZuiName(a.path.c_str());
}

// ---------------------------------------------------------------------------------------
// Cursors

const ZuiCursor* ZuiCursor::find(const ZuiName& name, ZuiEvSrc*) {
    static std::map<std::string, std::unique_ptr<ZuiCursor>> cursors;
    std::unique_ptr<ZuiCursor>& c = cursors[name.text()];
    // One cursor per name, made on the first request and kept until the program ends, so callers
    // may hold the pointer and must not delete it.
    if (!c) c.reset(new ZuiCursor(name));
    return c.get();
}

void ZuiCursor::set(ZuiWin* win) const {
    if (win && ZuiWidget::isLive(win)) win->getPlug(ZuiPCursor)->set(m_name);
}
