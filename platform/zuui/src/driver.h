// The test driver: a file of commands (ZUUI_DRIVER) that the event loop runs one line at a
// time, and the widget-tree dump it and the test API write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ZuiEvSrc;
class ZuiWidget;

class ZuiDriver {
public:
    // Reads the driver file; false (with a message) when it cannot be read.
    bool load(const char* path);
    bool pending() const { return !m_failed && m_next < m_lines.size(); }
    bool failed() const { return m_failed; }
    // Runs the next line. A line that fails prints "zuui: driver line <n>: <reason>",
    // counts an error and ends the driver.
    void step(ZuiEvSrc& src);

private:
    bool run(ZuiEvSrc& src, const std::string& line, std::string& why);
    // Waits until ready() holds, at most `within` ms; false when it does not. For a program
    // that reads its own queue it looks once and, while time is left, answers true with
    // m_again set (the line runs again later); else it drains the queue between the looks.
    bool waitUntil(ZuiEvSrc& src, int within, const std::function<bool()>& ready);
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    bool m_failed = false;
    bool m_again = false;      // the line is to run again (it waits)
    int64_t m_waitStart = 0;   // when the waiting line first ran, 0 when none waits
};

// The tree dump of every top-level window, or of one widget's subtree.
std::string zuiDumpTree(ZuiWidget* only);
// The panel registries' sections of the dump: [panels] (factories by class), [pctrls] (row
// builders by key), [groups] (members and builder), each line naming the function.
std::string zuiPanelSections();
// What ZuiTest::SavedState puts back: each answers a function that restores its registries as
// they are now, but for the registrations whose function the predicate names new (code of a
// library loaded since, whose static initialisation registered it: the library stays loaded,
// so they stay too). The panel registries: panel factories, row builders, the control groups
// (the groups named later are deleted, unless a new builder keeps them; the others take back
// their members and builder) and the groups being defined. The overlay-control factories, in
// the order they are asked.
using ZuiNewCode = std::function<bool(const void* fn)>;
std::function<void(const ZuiNewCode&)> zuiPanelRegistriesRestorer();
std::function<void(const ZuiNewCode&)> zuiOverlayFactoriesRestorer();
// Widgets matching a selector, in depth-first order over the windows; false when the
// selector does not parse.
bool zuiSelect(const std::string& selector, std::vector<ZuiWidget*>& out);
// The "@overlay <control class> priority=<p>" line of a viewer with an overlay control, at
// the depth given; empty for any other widget.
std::string zuiOverlayDumpLine(ZuiWidget* w, int depth);
