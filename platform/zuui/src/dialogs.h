// The answer queue of the headless dialogs, shared by the dialogs, the driver and the test
// API, and the dialog log.
#pragma once

#include <string>
#include <vector>

struct ZuiAnswer {
    enum Kind { Modal, File, Text };
    Kind kind = Modal;
    int n = 0;              // a modal's button
    bool cancel = false;    // a browser or a text question cancelled
    std::string path;       // the typed name, or the text given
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
