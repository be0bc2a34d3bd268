// The flipbook views: View, Compare and Monitor are file outputs whose file name is a pipe
// command that starts the flipbook viewer of the installation ("bin/orvv.exe") reading the
// native image stream from its standard input. View plays the frames, Compare also names an
// image to compare against, Monitor sizes the display as a monitor window.
//
// The command's words are quoted so that commandWords splits them back exactly, and the
// viewer is started from those words, never through a shell.
#pragma once

#include "ZuiClassName.h"

#include "ZuiFileOut.h"

#include <string>
#include <vector>

class ZuiFxView : public ZuiFileOut {
public:
    // "View", registered under "FileOut".
    ZUI_NODE_CLASS();

    ZuiFxView();
    ~ZuiFxView() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getZoom() const { return m_zoom; }
    ZuiPlug* getCompareName() const { return m_compareName; }
    ZuiPlug* getMonitorMode() const { return m_monitorMode; }
    ZuiPlug* getExtraArgs() const { return m_extraArgs; }
    ZuiPlug* getXMonitor() const { return m_xMonitor; }
    ZuiPlug* getYMonitor() const { return m_yMonitor; }

    // The viewer command of the node's present values: "|" and the quoted words.
    ZuiName viewerCommand();
    // The words of a pipe command (without its leading '|'): split at blanks, double quotes
    // grouping blanks into a word, a backslash taking the next character as it stands.
    static std::vector<std::string> commandWords(const char* command);
    // A word quoted for the command: in double quotes, with a backslash before every double
    // quote and backslash inside.
    static std::string quoteWord(const char* word);

protected:
    ZuiPlug* m_zoom;
    ZuiPlug* m_compareName;
    ZuiPlug* m_monitorMode;
    ZuiPlug* m_extraArgs;
    ZuiPlug* m_xMonitor;
    ZuiPlug* m_yMonitor;
};

// Compare: View with the name of an image to compare against.
class ZuiFxCompare : public ZuiFxView {
public:
    // "Compare", registered under "View".
    ZUI_NODE_CLASS();
    ZuiFxCompare();
    ~ZuiFxCompare() override;
};

// Monitor: View in a monitor window, 360 by 243 unless told otherwise.
class ZuiFxMonitor : public ZuiFxView {
public:
    // "Monitor", registered under "View".
    ZUI_NODE_CLASS();
    ZuiFxMonitor();
    ~ZuiFxMonitor() override;
};

extern "C" {
ZuiIPlug* View(ZuiPlug* image, const char* zoom);
ZuiIPlug* Compare(ZuiPlug* image, const char* zoom, const char* compareName);
ZuiIPlug* Monitor(ZuiPlug* image, const char* mode, const char* width, const char* height);
}
