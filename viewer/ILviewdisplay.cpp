// The display thread of the flipbook: one thread serves every display of the process. It
// opens each display's window when asked, draws new lines at most every `latency` ms while
// a frame arrives, steps through the kept frames while playing, and turns the window's
// device events into the display's actions (the input table).
#include "ILviewshare.h"

#include "FLsystem.h"
#include "XLsymb.h"
#include "ZuiViewerWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Guards the displays list and the reference counts. ref(), unref(), find() and anyopen() take it
// themselves, so none of them may be called while it is held.
FLsema listlock;
std::vector<ILviewshare*> displays;
// Counts displays rather than threads: run() adds one and close() takes one away. The step from 0
// to 1 starts the thread, the step from 1 to 0 ends it.
std::atomic<int> displaythreads{0};

void defaultLastClosed() {
    // _exit() skips the stdio flush that exit() would do, so buffered output is written out first.
    std::fflush(nullptr);
    _exit(0);
}

void displayThread(void* share) {
    static_cast<ILviewshare*>(share)->init();
}

// Reads 0 when the variable has no value, which openwindow() takes as "not set".
float globalValue(const char* name) {
    float* v = XLsymb::globalscope()->ptr_f(name, 0, nullptr);
    return v ? *v : 0.0f;
}

// Modifier valuators: M1 41/42, M2 43/44, M3 45/46.
bool m1() { return getvaluator(41) || getvaluator(42); }
bool m2() { return getvaluator(43) || getvaluator(44); }
bool m3() { return getvaluator(45) || getvaluator(46); }

} // namespace

void (*ILviewshare::lastclosed)() = defaultLastClosed;
std::atomic<bool> ILviewshare::timeToDie{false};

void ILviewshare::ref() {
    listlock.lock();
    refcount++;
    listlock.unlock();
}

// The last reference takes the display off the list under listlock, so that idle() and find() can
// no longer reach it, and deletes it after the unlock. A caller must not touch the display after
// giving up its own reference.
void ILviewshare::unref() {
    listlock.lock();
    const bool last = --refcount == 0;
    if (last) displays.erase(std::remove(displays.begin(), displays.end(), this), displays.end());
    listlock.unlock();
    if (last) delete this;
}

ILviewshare* ILviewshare::find(long id) {
    listlock.lock();
    ILviewshare* found = nullptr;
    for (ILviewshare* d : displays)
        if (d->window && d->window == id) found = d;
    listlock.unlock();
    return found;
}

// Shows a first frame and returns without waiting for the window. The display lock taken here is
// not released here: openwindow() does that on the display thread, so whoever locks the display
// next waits until the window exists.
int ILviewshare::run(float t, int w, int h, int b, int hascompare, const ILroi* dod, const char* name,
                     const char* cname) {
    lock();
    settime(t, w, h, b, hascompare, dod, name, cname);
    // This reference belongs to the display thread, and close() gives it back. It is taken before
    // listlock because ref() locks that itself.
    ref();
    listlock.lock();
    if (std::find(displays.begin(), displays.end(), this) == displays.end()) displays.push_back(this);
    wantwindow = 1;
    // Displays are counted here, before the thread runs, so that a display closing
    // meanwhile never takes itself for the last; one thread serves them all.
    if (displaythreads.fetch_add(1) == 0) {
        // Closing the last display leaves this true, which would end the new thread's loop at
        // once.
        timeToDie = false;
        const long thread = FLsystem::sproc(displayThread, this);
        if (thread != -1) FLsystem::register_wproc(thread);
    }
    listlock.unlock();
    return 0;
}

// Must be entered with the display lock held from run(), and releases it at the end. Outside full
// screen the window takes the size of the frame, kept 64 pixels smaller than the screen in each
// direction and at least 1 pixel.
void ILviewshare::openwindow() {
    const int sw = int(getgdesc(1)), sh = int(getgdesc(2));
    const ILstore* s = shown ? shown : filling;
    int w = std::min(s ? s->width : 64, sw - 64), h = std::min(s ? s->height : 64, sh - 64);
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (fullscreen) {
        prefposition(0, sw - 1, 0, sh - 1);
        noborder();
    } else {
        int cx = int(globalValue("ViewerXCenter")), cy = int(globalValue("ViewerYCenter"));
        if (cx <= 0) cx = sw / 2;
        if (cy <= 0) cy = sh / 2;
        // The bounds are inclusive: a width of 512 centred on 640 spans 384 to 895.
        prefposition(cx - w / 2, cx - w / 2 + w - 1, cy - h / 2, cy - h / 2 + h - 1);
    }
    window = int(winopen("flipbook"));
    if (getgdesc(3) > 7) doublebuffer();
    cpack(0);
    clear();
    deflinestyle(100, 0x0F0F);
    deflinestyle(101, 0x00FF);
    lastdraw = clock->now();
    unlock();
}

void ILviewshare::close() {
    // A paused display already holds its lock, so taking it again would block the thread on
    // itself.
    if (!paused) lock();
    if (window) winclose(window);
    window = 0;
    wantwindow = 0;
    unlock();
    // fetch_sub() returns the count before the subtraction, so 1 marks the last display. The
    // default lastclosed ends the process here; a handler that returns lets init() leave its loop
    // through timeToDie.
    if (displaythreads.fetch_sub(1) == 1) {
        timeToDie = true;
        lastclosed();
    }
    // This may delete the display, so nothing may follow it; input() returns null for the same
    // reason.
    unref();
}

// Opens the window of the display that started the thread, then serves all of them. Queued events
// go first, and idle() runs only when the queue is empty. Displays added later get their windows
// from pass().
void ILviewshare::init() {
    ILviewshare* current = this;
    openwindow();
    for (int d = 1; d <= 38; d++) qdevice(d);
    while (!timeToDie) {
        if (!qtest()) {
            // Nothing to do: 20 ms asleep in the toolkit's wait, which wakes early for input
            // and closes windows left idle past the linger time.
            if (!idle()) {
                if (ZuiEvSrc2* src = viewerEvSrc())
                    src->waitNext(20);
                else
                    sginap(2);
            }
            continue;
        }
        short value = 0;
        const long device = qread(&value);
        // Here the value is a window id: 39 makes that display the receiver of later input, 40
        // redraws it.
        if (device == 39) {
            if (ILviewshare* d = find(value)) current = d;
        } else if (device == 40) {
            ILviewshare* d = find(value);
            if (d && d->shown) d->draw(0, nullptr);
        } else if (current) {
            current = current->input(device, value);
            // When the current display closed, the input goes to another one still open.
            if (!current) current = anyopen();
        }
    }
}

ILviewshare* ILviewshare::anyopen() {
    listlock.lock();
    ILviewshare* found = nullptr;
    for (ILviewshare* d : displays)
        if (d->window && !found) found = d;
    listlock.unlock();
    return found;
}

bool ILviewshare::idle() {
    bool did = false;
    // Each display is held while the pass looks at it: the renderer may let go of it.
    listlock.lock();
    const std::vector<ILviewshare*> all = displays;
    // Counted by hand because ref() would take listlock again.
    for (ILviewshare* d : all) d->refcount++;
    listlock.unlock();
    // pass() stands on the left so that it runs for each display, even after an earlier one has
    // done something.
    for (ILviewshare* d : all) did = d->pass() || did;
    for (ILviewshare* d : all) d->unref();
    return did;
}

// One round of background work for one display: open the window, take up a new frame, draw lines
// that have arrived, advance playback, run the delayed redraw. Returns whether anything was done,
// which decides if the thread may sleep.
bool ILviewshare::pass() {
    bool did = false;
    if (!window) {
        if (wantwindow) {
            openwindow();
            did = true;
        }
        return did;
    }
    // What the renderer changes is read under the display lock (held while paused).
    const bool held = paused;
    if (!held) lock();
    // A newly started frame replaces the shown one only while nothing plays, so rendering does not
    // break into playback.
    if (time != showntime && direction == 0) {
        linelock.lock();
        setdisplay(time);
        linelock.unlock();
        showntime = time;
        did = true;
    }
    if (ILstore* s = shown) {
        if (s->changed) {
            if (monitor && s->drawn != s->height) drawlocked(0, nullptr);
            s->drawn = 0;
            s->changed = 0;
            did = true;
        }
        if (s->drawn < s->stored) {
            const int64_t now = clock->now();
            // A finished frame is drawn without waiting for the latency. With 100 rows drawn and
            // 140 stored, drawlocked() adds rows 100 to 139 only, unless a full redraw is pending.
            if (now - lastdraw > latency || s->stored == s->height) {
                drawlocked(s->stored, nullptr);
                lastdraw = now;
                did = true;
            }
        }
    }
    if (!held) unlock();
    // A frame not yet due leaves the pass idle: the thread sleeps instead of spinning.
    if (direction != 0 && !paused && (direction > 0 ? nextstore(-1) : prevstore(-1))) {
        // draw() takes the display lock itself, so this comes after the unlock above.
        draw(0, nullptr);
        did = true;
    }
    // redrawsoon() sets 2, so the draw falls on the second pass, and requests made in between
    // share it.
    if (redraw > 0 && --redraw == 0) {
        draw(0, nullptr);
        did = true;
    }
    return did;
}

void ILviewshare::pointer(int& x, int& y) const {
    long ox = 0, oy = 0;
    getorigin(&ox, &oy);
    x = int(getvaluator(37) - ox);
    y = int(getvaluator(38) - oy);
}

void ILviewshare::redrawsoon() {
    // During playback the next step draws the whole frame anyway and picks up the new settings.
    if (direction != 0 && !paused) return;
    const bool held = paused;
    if (!held) lock();
    if (const ILstore* s = shown) {
        // A frame still filling is redrawn a little later, and redrawall turns any partial draw
        // that comes first into a full one. A complete, current frame is drawn at once.
        if (s->stored < s->height || showntime != time) {
            if (redraw == 0) redraw = 2;
            redrawall = 1;
        } else {
            drawlocked(0, nullptr);
        }
    }
    if (!held) unlock();
}

void ILviewshare::restartOrRedraw() {
    if (direction != 0 && !paused)
        init_sequence_timer();
    else
        redrawsoon();
}

void ILviewshare::resetwintitle() {
    // While the read-out drag is on, the title belongs to it, so the last position is read again
    // instead.
    if (leftdrag == 1) {
        displayinfo(infox, infoy);
        return;
    }
    makename();
    if (window) {
        winset(window);
        wintitle(title.c_str());
    }
}

void ILviewshare::displayinfo(int x, int y) {
    infox = x;
    infoy = y;
    long w = 0, h = 0;
    if (window) {
        winset(window);
        getsize(&w, &h);
    }
    title = readout(x, y, int(w), int(h));
    if (window) {
        wintitle(title.c_str());
        paintTitle();
    }
}

// Returns the display that gets the next event: this one, or null once it has closed and may be
// deleted.
ILviewshare* ILviewshare::input(long device, short value) {
    if (device == 1 || (device == 25 && value == 0)) {
        close();
        return nullptr;
    }
    const bool press = value == 1;
    switch (device) {
    case 2: case 3: case 4: case 5: case 6: case 7: {
        if (!press) break;
        // Indexed by device - 2, so device 2 selects mode 2 and device 4 selects mode 0.
        // drawlocked() builds the channel view when the store's mode differs.
        static const int modes[] = {2, 1, 0, 3, 4, 5};
        linelock.lock();
        altmode = modes[device - 2];
        linelock.unlock();
        redrawsoon();
        break;
    }
    case 8:
        if (!press) break;
        infomode = (infomode + 1) % 3;
        resetwintitle();
        break;
    case 9:
        if (!press) break;
        dropmode = !dropmode;
        init_sequence_timer();
        break;
    case 10:
        if (!press) break;
        if (m2())
            showbox = !showbox;
        else
            dblbuf = !dblbuf;
        restartOrRedraw();
        break;
    case 11: case 12: case 13:
        if (!press) break;
        if (shown && !shown->compare.empty()) {
            // Gives 0 for a split by columns, 1 for a split by rows and 2 for a blend, as
            // drawlocked() reads it.
            comparemode = int(device - 11);
            redrawsoon();
        }
        break;
    case 16:
        if (!press) break;
        swap = !swap;
        redrawsoon();
        break;
    case 22:
        if (!press) break;
        fps++;
        init_sequence_timer();
        break;
    case 23:
        if (!press) break;
        if (fps > 4) fps--;
        init_sequence_timer();
        break;
    case 24:
        if (!press || (zoomlevel == 1 && panx == 0 && pany == 0)) break;
        setzoomlevel(1);
        panx = pany = 0;
        redrawsoon();
        break;
    case 26: case 27:
        if (!press || stores.empty()) break;
        if (m1()) {
            shown = device == 26 ? stores.front() : stores.back();
            redrawsoon();
        } else if (device == 26 ? prevstore(-1) : nextstore(-1)) {
            redrawsoon();
        }
        break;
    case 28: case 29: {
        if (!press || stores.empty()) break;
        const bool forward = device == 28;
        if (m1()) {
            endmode = 1;
            shown = forward ? stores.front() : stores.back();
            draw(0, nullptr);
        } else {
            endmode = m2() ? 2 : 0;
        }
        if (stores.size() > 1) {
            direction = forward ? 1 : -1;
            // Playing ends a pause, so the lock held since the pause is released here.
            if (paused) {
                paused = 0;
                unlock();
                resetwintitle();
            }
            init_sequence_timer();
        }
        break;
    }
    case 30:
        if (!press) break;
        direction = 0;
        if (paused) {
            paused = 0;
            unlock();
        }
        resetwintitle();
        break;
    case 31:
        if (!press) break;
        if (!paused) {
            // The lock stays held from here until the pause ends, which keeps the renderer from
            // changing the stores. Other methods test paused to know that they must not lock
            // again.
            lock();
            paused = 1;
        } else {
            paused = 0;
            unlock();
            init_sequence_timer();
        }
        resetwintitle();
        break;
    case 32: case 33: {
        if (!press) break;
        if (device == 32)
            setzoomlevel(zoomlevel - 1);
        else if (zoomlevel < 16)
            setzoomlevel(zoomlevel + 1);
        else
            break;
        presspanx = panx;
        presspany = pany;
        restartOrRedraw();
        break;
    }
    case 34: {
        int x, y;
        pointer(x, y);
        if (!press) {
            // Cleared before the title is reset, or resetwintitle() would bring the read-out back.
            leftdrag = 0;
            resetwintitle();
            break;
        }
        const bool a = m1(), b = m2(), c = m3();
        // Exactly one of M1 and M2 without M3 scrubs through the frames; M3, or M1 with M2, moves
        // the comparison; no modifier reads out pixels.
        if ((a != b) && !c) {
            leftdrag = 2;
            scrubx = x;
            scrubstore = shown;
        } else if (c || (a && b)) {
            if (shown && !shown->compare.empty()) {
                leftdrag = 3;
                long w = 0, h = 0;
                getsize(&w, &h);
                pickx = x;
                picky = y;
                int px = x, py = y;
                pickpixel(px, py, int(w), int(h));
                // The split is kept in image pixels, while pickx stays in window pixels because
                // drawlocked() derives the blend from it.
                splitx = px;
                splity = py;
                blendstale = 1;
                redrawsoon();
            }
        } else {
            leftdrag = 1;
            displayinfo(x, y);
        }
        break;
    }
    case 35: case 36: {
        if (!press) {
            panning = 0;
            break;
        }
        panning = 1;
        pointer(pressx, pressy);
        presspanx = panx;
        presspany = pany;
        break;
    }
    case 37: case 38: {
        // Only the latest position counts.
        while (qtest() == 37 || qtest() == 38) {
            short v;
            qread(&v);
        }
        int x, y;
        pointer(x, y);
        if (panning) {
            // Measured from the press, in image pixels: a 30 pixel drag at zoom 2 pans by 15.
            panx = presspanx + int(float(x - pressx) / zoom);
            pany = presspany + int(float(y - pressy) / zoom);
            redrawsoon();
        } else if (leftdrag == 1) {
            displayinfo(x, y);
        } else if (leftdrag == 2 && scrubstore) {
            const int steps = (x - scrubx) / 10;
            // Each move counts from the frame shown at the press, one frame per 10 pixels, so
            // steps do not add up: 35 pixels to the right is always 3 frames on.
            shown = scrubstore;
            if (steps > 0)
                nextstore(steps);
            else if (steps < 0)
                prevstore(-steps);
            redrawsoon();
        } else if (leftdrag == 3) {
            long w = 0, h = 0;
            getsize(&w, &h);
            pickx = x;
            picky = y;
            int px = x, py = y;
            pickpixel(px, py, int(w), int(h));
            splitx = px;
            splity = py;
            blendstale = 1;
            redrawsoon();
        }
        break;
    }
    default:
        break;
    }
    return this;
}
