// The in-process test API (zuui_test.h): input delivered as native events through the same
// paths as the display's, dialogs answered in order, frames and GL logs of windows.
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

// The halves are integer divisions: a 5 by 4 widget at (10, 20) gives (12, 22).
void centre(ZuiWidget* w, int& x, int& y) {
    w->screenPosition(x, y);
    x += w->width() / 2;
    y += w->height() / 2;
}

// Queues a native message at a screen point and delivers it.
void deliver(int type, int code, int sx, int sy, int state) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return;
    ZuiMsg* m = new ZuiMsg(type, nullptr);
    m->code = code;
    m->state = state;
    m->x = sx;
    m->y = sy;
    // The queue owns the message from here and dispatch() deletes it, so m must not be touched
    // after update().
    src->queue(m);
    // For a program that reads its own queue, update() does not drain, so the message stays queued
    // until something else does.
    src->update();
}} // namespace

// ---------------------------------------------------------------------------------------
// The test API.

namespace ZuiTest {

void key(int sym, bool press, int state, ZuiWidget* target) {
    int x = 0, y = 0;
    // Without a target the key goes to the window under the pointer, since route() picks the
    // window by screen point for keys too; a field being edited or a modal window comes first.
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->pointer(x, y);
    if (target) centre(target, x, y);
    deliver(press ? ZuiMsg::KeyPress : ZuiMsg::KeyRelease, sym, x, y, state);
}

// With a target, x and y count from its screen position: (3, 4) on a widget at (100, 50) becomes
// (103, 54). The target only sets the point; route() decides which widget gets the message.
void button(int n, bool press, int x, int y, int state, ZuiWidget* target) {
    if (target) {
        int ox, oy;
        target->screenPosition(ox, oy);
        x += ox;
        y += oy;
    }
    deliver(press ? ZuiMsg::ButtonPress : ZuiMsg::ButtonRelease, n, x, y, state);
}

void motion(int x, int y, int state, ZuiWidget* target) {
    if (target) {
        int ox, oy;
        target->screenPosition(ox, oy);
        x += ox;
        y += oy;
    }
    deliver(ZuiMsg::Motion, 0, x, y, state);
}

// The button is activated directly, not through route(), so the stacking of windows and a modal
// window are not consulted. A widget that is no button gets only the update.
void click(ZuiWidget* w, int state) {
    if (ZuiButton* b = dynamic_cast<ZuiButton*>(w)) b->activate(state);
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->update();
}

ZuiWidget* find(const char* selector) {
    std::vector<ZuiWidget*> found;
    // A selector that does not parse and one that matches nothing both answer null.
    if (!zuiSelect(selector, found) || found.empty()) return nullptr;
    return found[0];
}

std::string dumpTree(ZuiWidget* only) {
    return zuiDumpTree(only);
}

void interruptAfter(int n) {
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->interruptAfter(n);
}

void mouseDownAfter(int n) {
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->mouseDownAfter(n);
}

namespace {

// Queues a dialog's answer given as a text (a path, a text, the tracks chosen), or a cancel.
void queueAnswer(ZuiAnswer::Kind kind, const std::string& text) {
    ZuiAnswer a;
    a.kind = kind;
    a.path = text;
    zuiQueueAnswer(a);
}
void queueCancel(ZuiAnswer::Kind kind) {
    ZuiAnswer a;
    a.kind = kind;
    a.cancel = true;
    zuiQueueAnswer(a);
}

} // namespace

void answerModal(int n) {
    ZuiAnswer a;
    a.n = n;
    zuiQueueAnswer(a);
}

void chooseFile(const std::string& path, int option, const std::string& dir,
                const std::vector<std::string>& selected) {
    ZuiAnswer a;
    a.kind = ZuiAnswer::File;
    a.path = path;
    a.option = option;
    a.dir = dir;
    a.selected = selected;
    zuiQueueAnswer(a);
}

void answerText(const std::string& text) {
    queueAnswer(ZuiAnswer::Text, text);
}

void cancelText() {
    queueCancel(ZuiAnswer::Text);
}

void cancelFile() {
    queueCancel(ZuiAnswer::File);
}

void selectTrack(const std::string& answer) {
    queueAnswer(ZuiAnswer::Track, answer);
}

void selectTrack(const std::string& answer, float width, const std::string& weight) {
    ZuiAnswer a;
    a.kind = ZuiAnswer::Track;
    a.path = answer;
    a.setWidth = true;
    a.width = width;
    a.weight = weight;
    zuiQueueAnswer(a);
}

void cancelTrack() {
    queueCancel(ZuiAnswer::Track);
}

void setStrict(bool on) {
    zuiSetStrict(on ? 1 : 0);
}

void clearDialogs() {
    zuiClearDialogs();
}

std::string dialogLog() {
    return zuiDialogLog();
}

std::vector<uint8_t> frame(ZuiWin* win, int* width, int* height) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (ZuiEvSrc::theEvSrc)
        ZuiEvSrc::theEvSrc->backend()->readFrame(win, rgba, w, h);
    else
        zuiGLFrame(win, rgba, w, h);
    if (width) *width = w;
    if (height) *height = h;
    return rgba;
}

std::string glLog(ZuiWin* win) {
    return zuiGLLog(win);
}

// The frame has four bytes a pixel and its bottom row first, so rows are written from h - 1 down
// and the fourth byte is left out: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
bool writePPM(ZuiWin* win, const std::string& path) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = frame(win, &w, &h);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0;
    // PPM rows go from the top.
    for (int y = h - 1; y >= 0 && ok; y--)
        for (int x = 0; x < w && ok; x++)
            ok = std::fwrite(&rgba[(size_t(y) * size_t(w) + size_t(x)) * 4], 1, 3, f) == 3;
    // fclose() stands first in the condition so that the file is closed after a failed write too;
    // it also reports errors of the buffered output.
    return std::fclose(f) == 0 && ok;
}

bool waitShown(ZuiWin* win, int ms) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src || !win) return false;
    const int64_t until = ZuiEvSrc::nowMs() + ms;
    for (;;) {
        // The look comes before the deadline check, so an ms of 0 still looks once.
        src->update();
        if (win->isShownWindow() && src->backend()->exposed(win)) {
            src->update();
            return true;
        }
        if (ZuiEvSrc::nowMs() >= until) return false;
        // Sleeps at most 10 ms at a time, so the deadline is checked even when no event comes.
        src->waitNext(10);
    }
}

void deleteWidgets() {
    // The count is asked again on each turn because a deletion may take other children along; the
    // loop relies on a deleted child leaving the root's list.
    ZuiNode* root = ZuiWidget::toolkitRoot();
    while (int n = root->getNbChildren()) delete root->getNthChild(n - 1);
}

} // namespace ZuiTest
