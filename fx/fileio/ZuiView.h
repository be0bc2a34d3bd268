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

// The zoom, and what Compare and Monitor show: the image to compare against, the monitor's
// mode and size; extra words for the viewer's command line. Compare and Monitor make their own
// rows public.
#define ZUI_VIEW_PLUGS(P)                                                                          \
    P(Zoom, "zoom", Float, "1", 0)                                                                 \
    P(CompareName, "compareName", String, "", Hidden)                                              \
    P(MonitorMode, "monitorMode", Int, "0", Hidden)                                                \
    P(ExtraArgs, "extraArgs", String, "", Hidden)                                                  \
    P(XMonitor, "xMonitor", Int, "0", Hidden)                                                      \
    P(YMonitor, "yMonitor", Int, "0", Hidden)

class ZuiView : public ZuiFileOut {
public:
    ZUI_PLUG_TABLE(ZUI_VIEW_PLUGS)
    // "View", registered under "FileOut".
    ZUI_NODE_CLASS();

    ZuiView();
    ~ZuiView() override;
    int eval(ZuiPlug* p) override;

    // The viewer command of the node's present values: "|" and the quoted words.
    ZuiName viewerCommand();
    // The words of a pipe command (without its leading '|'): split at blanks, double quotes
    // grouping blanks into a word, a backslash taking the next character as it stands.
    static std::vector<std::string> commandWords(const char* command);
    // A word quoted for the command: in double quotes, with a backslash before every double
    // quote and backslash inside.
    static std::string quoteWord(const char* word);
};

ZUI_CREATOR_DECL(View, ZUI_MONADIC_PLUGS, ZUI_VIEW_PLUGS);
