// The answer queue of the headless dialogs, shared by the dialogs, the driver and the test
// API, and the dialog log.
#pragma once

#include <string>
#include <vector>

struct ZuiAnswer {
    enum Kind { Modal, File, Text, Track };
    Kind kind = Modal;
    int n = 0;              // a modal's button
    bool cancel = false;    // a browser, a text question or a track selection cancelled
    std::string path;       // the typed name, the text given, or the tracks chosen
    bool setWidth = false;  // a track selection's width, when given
    float width = 0;
    std::string weight;     // a track selection's weight expression ("": unchanged)
    int option = 0;         // the option flag
    std::string dir;        // the directory shown ("" without entries)
    std::vector<std::string> selected; // entries selected; a trailing '/' marks a directory
};

void zuiQueueAnswer(const ZuiAnswer& a);
// Empties the answer queue and the dialog log.
void zuiClearDialogs();
// 1 aborts on an unanswered dialog, 0 takes the default, -1 follows ZUUI_STRICT.
void zuiSetStrict(int on);
const std::string& zuiDialogLog();
