// The time bar: the current script's time range and frame, stepping, jumping and playing.
#include "zuui.h"
#include "settings.h"
#include "zuui_gl.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

// Shows the current script's frame range and moves the current frame by buttons, keys, dragging or
// playing. Neither the bar nor the track stores the frame: it lives in the script.time setting,
// and the range is read from the script on request. Each change made here goes through setFrame
// and then damages the track, so the mark is redrawn. Playing runs as a loop inside play(), which
// repaints through the event source and returns only when a key or button is pressed.
ZUI_DEFINE_NODE_CLASS(ZuiTimeBar, "ZuiTimeBar", ZuiRowCol);
ZUI_DEFINE_NODE_CLASS(ZuiTimeTrack, "ZuiTimeTrack", ZuiWidget);

namespace {

// The setting holds an untyped pointer, so whoever fills it must store a ZuiNode pointer for the
// static_cast to be valid. The result is null when nothing is set or the node is no script;
// callers test for that.
ZuiScript* currentScript() {
    return dynamic_cast<ZuiScript*>(
        static_cast<ZuiNode*>(zuuiSetting("script.currentScript", ZuiPlug::PointerType)->asPtr()));
}

std::string frameText(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(f));
    return b;
}

// The label decides the action, so these strings must match those in the constructor; "play" has
// no test of its own and falls to the last branch. A button whose parent is not a time bar does
// nothing.
void buttonCb(void* data, int) {
    ZuiButton* b = static_cast<ZuiButton*>(data);
    ZuiTimeBar* bar = dynamic_cast<ZuiTimeBar*>(b->parentWidget());
    if (!bar) return;
    const std::string what = b->label().text();
    if (what == "|<") bar->jump(false);
    else if (what == "<") bar->step(-1);
    else if (what == ">") bar->step(1);
    else if (what == ">|") bar->jump(true);
    else bar->play();
}

} // namespace

ZuiTimeBar::ZuiTimeBar() {
    getNthPlug(ZuiPHorizontal)->set(1);
    setPropDefault(ZuiPFitH, 1);
    const struct {
        const char* label;
        const char* help;
    } buttons[] = {{"|<", "Go to the first frame (Home)"}, {"<", "One frame back (Left)"},
                   {"play", "Play the frames; any key or click stops (space)"},
                   {">", "One frame on (Right)"}, {">|", "Go to the last frame (End)"}};
    for (const auto& def : buttons) {
        ZuiButton* b = new ZuiButton;
        b->setLabel(def.label);
        b->setHelp(def.help);
        b->setCallback(buttonCb, b);
        b->fitToContent();
        addChild(b);
    }
    m_track = new ZuiTimeTrack;
    addChild(m_track);
}

// The time bar keeps one line of controls' height.
void ZuiTimeBar::preferredSize(int& w, int& h) {
    ZuiRowCol::preferredSize(w, h);
    h = std::max(h, int(ZuiImageSize + 2 * ZuiPad));
}

void ZuiTimeBar::range(float& first, float& last) {
    // One frame, 1 to 1, is the answer without a script or with a null or infinite range, so
    // callers get usable numbers in every case.
    first = last = 1;
    if (ZuiScript* s = currentScript()) {
        const ZuiTimeRange r = s->getTimeRange(0);
        if (!r.isNull() && !r.isInfinite()) {
            first = r.start;
            // The range's end is one past its last frame: 1 to 101 gives 100 as the last. An empty
            // range, 5 to 5, gives 5 rather than 4, which keeps last from falling below first.
            last = std::max(r.start, r.end - 1);
        }
    }
}

float ZuiTimeBar::frame() {
    return zuuiSetting("script.time", ZuiPlug::FloatType)->asFloat();
}

void ZuiTimeBar::setFrame(float f) {
    ZuiPlug* t = zuuiSetting("script.time", ZuiPlug::FloatType);
    // Plugs are set only when the value differs. The script's own time plug follows too, unless an
    // input drives it. The frame is not clamped here; callers pass one already within the range.
    if (t->asFloat() != f) t->set(f);
    if (ZuiScript* s = currentScript())
        if (ZuiPlug* p = s->getPlug(ZuiName("time")))
            if (!p->getInput() && p->asFloat() != f) p->set(f);
}

void ZuiTimeBar::step(int by) {
    float first, last;
    range(first, last);
    // Rounding comes before the step, so 3.4 goes on to 4 and back to 2. At either end of the
    // range the frame stays put.
    setFrame(std::min(last, std::max(first, std::round(frame()) + float(by))));
    m_track->damage();
}

void ZuiTimeBar::jump(bool toEnd) {
    float first, last;
    range(first, last);
    setFrame(toEnd ? last : first);
    m_track->damage();
}

int ZuiTimeBar::play() {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return 0;
    float fps = 24;
    if (ZuiScript* s = currentScript())
        if (ZuiPlug* p = s->getPlug(ZuiName("framesPerSecond")))
            if (p->asFloat() > 0) fps = p->asFloat();
    // The period is in whole milliseconds: 24 frames a second gives 41.67, rounded to 42. Very
    // high rates would round to 0, hence the minimum of 1.
    const int64_t period = std::max<int64_t>(1, std::llround(1000.0 / double(fps)));
    float first, last;
    range(first, last);
    // Input stays held until the matching call after the loop. The break is the loop's one way
    // out; a return added inside would leave it held.
    src->holdInput(true);
    int shown = 0;
    int64_t due = ZuiEvSrc::nowMs();
    for (;;) {
        // Any key or button press stops playing (and is taken, not dispatched).
        if (src->checkForKeyPress() || src->checkForMouseDown()) break;
        // Playing begins with the frame after the current one and wraps: in a range of 1 to 10,
        // frame 10 is followed by 1. The range was read once, so changes to it while playing have
        // no effect.
        const float next = std::round(frame()) + 1;
        setFrame(next > last || next < first ? first : next);
        m_track->damage();
        // The repaint renders the frame: a slower render holds it on the screen longer.
        src->update();
        shown++;
        due += period;
        const int64_t now = ZuiEvSrc::nowMs();
        // A late frame moves the schedule instead of being made up for: with a period of 42, a
        // render ending at 60 makes the next frame due at 102, not 84.
        if (due < now) due = now;
        while (ZuiEvSrc::nowMs() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(5, due - ZuiEvSrc::nowMs())));
    }
    src->holdInput(false);
    return shown;
}

int ZuiTimeBar::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::KeyPress) return 0;
    switch (msg->key()) {
    case ZuiKeyLeft: step(-1); return 1;
    case ZuiKeyRight: step(1); return 1;
    case ZuiKeyHome: jump(false); return 1;
    case ZuiKeyEnd: jump(true); return 1;
    case ZuiKeySpace: play(); return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------
// The track

ZuiTimeTrack::ZuiTimeTrack() {
    // The track takes the width the buttons leave.
    setPropDefault(ZuiPFitW, 0);
    setHelp("Click or drag to go to a frame");
}

namespace {
// The track's ends inside the widget: room for the range's end texts.
const int trackInset = 8 * ZuiCharWidth;
}

float ZuiTimeTrack::frameAt(int x) {
    float first, last;
    ZuiTimeBar::range(first, last);
    // The right end is at least one pixel beyond the left, so a widget narrower than its two
    // insets cannot cause a division by zero.
    const int x0 = trackInset, x1 = std::max(x0 + 1, width() - trackInset);
    const float t = float(std::min(x1, std::max(x0, x)) - x0) / float(x1 - x0);
    return std::round(first + t * (last - first));
}

int ZuiTimeTrack::xOf(float frame) {
    float first, last;
    ZuiTimeBar::range(first, last);
    const int x0 = trackInset, x1 = std::max(x0 + 1, width() - trackInset);
    // A single-frame range has no length to divide by and maps to the left end. Frames outside the
    // range are clamped to the nearer end below.
    const float t = last > first ? (frame - first) / (last - first) : 0;
    return x0 + int(std::lround(std::min(1.0f, std::max(0.0f, t)) * float(x1 - x0)));
}

int ZuiTimeTrack::event(ZuiMsg* msg) {
    if (msg->type == ZuiMsg::ButtonPress && msg->button() == 0) {
        m_dragging = true;
        // With the pointer grabbed, the drag goes on when the pointer leaves the track. Press,
        // motion and release all fall through to setFrame below.
        if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->grabPointer(this);
    } else if (msg->type == ZuiMsg::ButtonRelease && msg->button() == 0) {
        // A release without a press on this track is taken but leaves the frame alone.
        if (!m_dragging) return 1;
        m_dragging = false;
        if (ZuiEvSrc::theEvSrc && ZuiEvSrc::theEvSrc->pointerGrab() == this) ZuiEvSrc::theEvSrc->grabPointer(nullptr);
    } else if (!(msg->type == ZuiMsg::Motion && m_dragging)) {
        return 0;
    }
    ZuiTimeBar::setFrame(frameAt(msg->x));
    damage();
    return 1;
}

// On a display: the track line, a tick per frame when they fit, and the current frame.
void ZuiTimeTrack::paint() {
    ZuiWin* win = getTopWidgetParent();
    if (!win || !ZuiEvSrc::theEvSrc || ZuiEvSrc::theEvSrc->headless()) return;
    int sx, sy;
    screenPosition(sx, sy);
    const int x = sx - win->x(), y = sy - win->y(), mid = y + height() / 2;
    // The window's own coordinates: a viewer drawn before may have left its viewport.
    glViewport(0, 0, win->width(), win->height());
    glDisableScissor();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, win->width(), 0, win->height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    float first, last;
    ZuiTimeBar::range(first, last);
    glColor3ub(140, 140, 150);
    // The extra pixel keeps the line visible when first and last fall on the same x.
    glRecti(x + xOf(first), mid - 1, x + xOf(last) + 1, mid + 1);
    // Ticks need at least 4 pixels a frame: a 400 pixel track shows them for frames 1 to 101, but
    // not for 1 to 102.
    if (last > first && (width() - 2 * trackInset) / (last - first) >= 4)
        for (float f = first; f <= last; f++) glRecti(x + xOf(f), mid - 4, x + xOf(f) + 1, mid + 4);
    glColor3ub(240, 180, 40);
    const int at = x + xOf(ZuiTimeBar::frame());
    glRecti(at - 1, y + 2, at + 2, y + height() - 2);
}

void ZuiTimeTrack::shownTexts(std::vector<ZuiShownText>& out) {
    float first, last;
    ZuiTimeBar::range(first, last);
    const std::string a = frameText(first), z = frameText(last), now = "frame " + frameText(ZuiTimeBar::frame());
    const int ty = 2;
    out.push_back({a, ZuiPad, ty, int(a.size()) * ZuiCharWidth, ZuiLineHeight, false});
    out.push_back({z, width() - ZuiPad - int(z.size()) * ZuiCharWidth, ty, int(z.size()) * ZuiCharWidth, ZuiLineHeight, false});
    // The current frame above the track, beside its mark, kept clear of the ends' texts.
    const int w = int(now.size()) * ZuiCharWidth;
    // The right limit is applied last, so in a narrow widget it wins over the left inset.
    const int cx = std::min(width() - trackInset - w, std::max(trackInset, xOf(ZuiTimeBar::frame()) + 4));
    out.push_back({now, cx, height() - ZuiLineHeight - 1, w, ZuiLineHeight, false});
}
