// The event source: one FIFO of messages and requests with due times, guarded by a lock
// word so that any thread may queue; an eventfd wakes the UI thread, which sleeps in poll()
// and never spins. A drain pops what is due and dispatches it outside the lock: addressed
// messages go to their widget while it lives, pointer and key messages to the window's key
// handler and then to the deepest visible widget under the pointer, bubbling up.
#include "zuui.h"

#include "backend.h"
#include "driver.h"

#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

ZuiEvSrc* ZuiEvSrc::theEvSrc = nullptr;

ZuiMsg::ZuiMsg(int t, void* p) : type(t), ptr(p) {}

void zuiGLFlushed() {
    if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->noteActivity();
}
ZuiMsg::~ZuiMsg() = default;

namespace {

// Writes the tree dump named by ZUUI_DUMP; registered at the first event source, so it runs
// before the program's own clean-up (at-exit functions run last registered first).
void dumpAtExit() {
    const char* path = std::getenv("ZUUI_DUMP");
    if (!path || !*path) return;
    const std::string text = zuiDumpTree(nullptr);
    FILE* f = std::fopen(path, "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        std::fprintf(stderr, "zuui: cannot write the tree dump %s\n", path);
}

} // namespace

int64_t ZuiEvSrc::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ZuiEvSrc::s_warnHeadless = false;

ZuiEvSrc::ZuiEvSrc(const char* display) {
    m_backend = zuiMakeBackend(display, s_warnHeadless);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (theEvSrc) return;
    theEvSrc = this;
    static bool registered = false;
    if (!registered) {
        registered = true;
        ZuiSys::atexit(dumpAtExit);
    }
    if (const char* path = std::getenv("ZUUI_DRIVER")) {
        m_driver = new ZuiDriver;
        if (!m_driver->load(path)) ZuiSys::setErrorCount(ZuiSys::errorCount() + 1);
    }
}

ZuiEvSrc::~ZuiEvSrc() {
    while (ZuiMsg* m = pop()) delete m;
    if (m_wakeFd >= 0) close(m_wakeFd);
    if (theEvSrc == this) theEvSrc = nullptr;
    delete m_driver;
    delete m_backend;
}

bool ZuiEvSrc::headless() const {
    return m_backend->headless();
}

void ZuiEvSrc::getDisplayDimensions(int& w, int& h) {
    m_backend->screenSize(w, h);
}

void ZuiEvSrc::queue(ZuiMsg* msg) {
    msg->next = nullptr;
    m_lastActivity = nowMs();
    ZuiLockGuard guard(m_qlock);
    if (m_tail)
        m_tail->next = msg;
    else
        m_head = msg;
    m_tail = msg;
    // Every message wakes the UI thread (the eventfd counter coalesces the wake-ups): one
    // queued behind a delayed request may be due long before it, and the UI thread sleeps
    // until the earliest due time it saw. The wake-up is written under the lock: once the
    // UI thread can take the message, the queuing thread no longer touches the source,
    // which a message may end (closing the last window).
    asyncMsg();
}

namespace {

// The idle close, in ms (ZUUI_LINGER, default 2000).
int64_t lingerMs() {
    const char* s = std::getenv("ZUUI_LINGER");
    const long v = s && *s ? std::strtol(s, nullptr, 10) : 2000;
    return v > 0 ? v : 2000;
}

} // namespace

void ZuiEvSrc::asyncMsg() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0) (void)!write(m_wakeFd, &one, sizeof one);
}

ZuiMsg* ZuiEvSrc::pop() {
    ZuiLockGuard guard(m_qlock);
    ZuiMsg* m = m_head;
    if (m) {
        m_head = m->next;
        if (!m_head) m_tail = nullptr;
        m->next = nullptr;
    }
    return m;
}

void ZuiEvSrc::nq(int kind, ZuiWidget* target, int delayMs) {
    ZuiMsg* m = new ZuiMsg(ZuiMsg::Request + kind, target);
    m->due = delayMs > 0 ? nowMs() + delayMs : 0;
    queue(m);
}

void ZuiEvSrc::addNow(ZuiWin* win) {
    win->map();
    m_backend->mapWindow(win);
    // The window's own repaint, not a request its class may also report.
    win->ZuiWin::damage();
}

void ZuiEvSrc::handlePending() {
    m_backend->pollEvents();
    // Headless outside run, or in a program that reads the queue itself, the driver's next
    // line is the pending native event.
    if (!m_running && m_depth == 0 && (headless() || m_ownQueue) && driverPending()) {
        m_depth++;
        m_driver->step(*this);
        m_depth--;
    }
}

namespace {

// Takes the first message due by `now` out of the queue, keeping the order of the others.
ZuiMsg* popDue(ZuiLockWord& lock, ZuiMsg*& head, ZuiMsg*& tail, int64_t now) {
    ZuiLockGuard guard(lock);
    ZuiMsg* prev = nullptr;
    for (ZuiMsg* m = head; m; prev = m, m = m->next) {
        if (m->due > now) continue;
        (prev ? prev->next : head) = m->next;
        if (tail == m) tail = prev;
        m->next = nullptr;
        return m;
    }
    return nullptr;
}

// The message with the earliest due time (the first of equals), taken out of the queue.
ZuiMsg* popEarliest(ZuiLockWord& lock, ZuiMsg*& head, ZuiMsg*& tail) {
    ZuiLockGuard guard(lock);
    ZuiMsg *best = nullptr, *bestPrev = nullptr, *prev = nullptr;
    for (ZuiMsg* m = head; m; prev = m, m = m->next)
        if (!best || m->due < best->due) {
            best = m;
            bestPrev = prev;
        }
    if (!best) return nullptr;
    (bestPrev ? bestPrev->next : head) = best->next;
    if (tail == best) tail = bestPrev;
    best->next = nullptr;
    return best;
}

} // namespace

void ZuiEvSrc::dispatch(ZuiMsg* msg) {
    if (msg->type >= ZuiMsg::Request)
        runRequest(msg);
    else if (msg->widget) {
        // A message for a widget deleted meanwhile is dropped.
        if (ZuiWidget::isLive(msg->widget)) msg->widget->event(msg);
    } else if (msg->isPointer() || msg->isKey()) {
        route(msg);
    }
    delete msg;
}

void ZuiEvSrc::runRequest(ZuiMsg* msg) {
    ZuiWidget* target = static_cast<ZuiWidget*>(msg->ptr);
    if (!ZuiWidget::isLive(target)) return;
    switch (msg->type - ZuiMsg::Request) {
    case PullUpdate: {
        ZuiPlug* update = target->getPlug(ZuiPUpdate);
        update->unset();
        update->update();
        break;
    }
    case OpenWindow:
        if (ZuiWin* win = dynamic_cast<ZuiWin*>(target)) addNow(win);
        break;
    case DeleteWidget:
        // Inside a nested update the widget may be on the stack of the code that updates:
        // it goes when the outermost drain ends.
        if (m_depth > 1)
            m_pendingDeletes.push_back(target);
        else
            delete target;
        break;
    default:
        break;
    }
}

namespace {

// The widget that took a button press holds the pointer until that button is released, as X
// grabs it for the window: a drag's motion and its release reach the widget wherever the
// pointer goes.
ZuiWidget* grabbed = nullptr;
int grabButton = -1;

} // namespace

// Pointer and key messages carry screen coordinates until they reach a widget.
void ZuiEvSrc::route(ZuiMsg* msg) {
    const int sx = msg->x, sy = msg->y;
    m_kbdState = msg->state;
    if (ZuiTField* edited = ZuiTField::editing()) {
        // A field being edited: a press anywhere else, or the field no longer shown, sets
        // its text; keys go to it before the window's key handler and the widgets under the
        // pointer (a modal window of another takes them).
        if (!edited->isShown() ||
            (msg->type == ZuiMsg::ButtonPress && !edited->containsScreenPoint(sx, sy))) {
            edited->endEdit(true);
        } else if (msg->isKey() &&
                   !(m_modal && ZuiWidget::isLive(m_modal) && m_modal->isShownWindow() &&
                     m_modal != edited->getTopWidgetParent())) {
            int ox, oy;
            edited->screenPosition(ox, oy);
            msg->x = sx - ox;
            msg->y = sy - oy;
            msg->widget = edited;
            const int used = edited->event(msg);
            msg->widget = nullptr;
            if (used) return;
            msg->x = sx;
            msg->y = sy;
        }
    }
    if (msg->isPointer()) {
        m_px = sx;
        m_py = sy;
        if (grabbed && !ZuiWidget::isLive(grabbed)) grabbed = nullptr;
    }
    if (msg->isPointer() && grabbed) {
        ZuiWidget* w = grabbed;
        if (msg->type == ZuiMsg::ButtonRelease && msg->button() == grabButton) grabbed = nullptr;
        int ox, oy;
        w->screenPosition(ox, oy);
        msg->x = sx - ox;
        msg->y = sy - oy;
        msg->widget = w;
        w->event(msg);
        msg->widget = nullptr;
        return;
    }
    if (msg->isPointer() && m_grab && !ZuiWidget::isLive(m_grab)) m_grab = nullptr;
    ZuiWin* win = nullptr;
    const std::vector<ZuiWin*>& stack = ZuiWin::stacking();
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i]->isShownWindow() && stack[i]->containsScreenPoint(sx, sy)) {
            win = stack[i];
            break;
        }
    ZuiWidget* first = nullptr;
    if (msg->isPointer() && m_grab)
        if (ZuiWin* held = m_grab->getTopWidgetParent()) {
            first = m_grab;
            win = held;
        }
    if (m_modal && ZuiWidget::isLive(m_modal) && m_modal->isShownWindow()) {
        if (msg->isKey())
            win = m_modal;
        else if (win != m_modal)
            return;
    }
    if (!win) return;
    if (msg->isKey() && win->callKeyHandler(msg)) return;
    if (!first) first = win->deepestAt(sx, sy);
    bool used = false;
    for (ZuiWidget* w = first; w; w = w->parentWidget()) {
        int ox, oy;
        w->screenPosition(ox, oy);
        msg->x = sx - ox;
        msg->y = sy - oy;
        msg->widget = w;
        if (w->event(msg) || msg->handled) {
            if (msg->type == ZuiMsg::ButtonPress && ZuiWidget::isLive(w)) {
                grabbed = w;
                grabButton = msg->button();
            }
            used = true;
            break;
        }
        if (w == win) break;
    }
    msg->widget = nullptr;
    // A left press that nothing took, on a text field: the field's edit.
    if (!used && msg->type == ZuiMsg::ButtonPress && msg->button() == 0)
        if (ZuiTField* f = ZuiWidget::isLive(first) ? dynamic_cast<ZuiTField*>(first) : nullptr) {
            int ox, oy;
            f->screenPosition(ox, oy);
            f->leftPress(sx - ox);
        }
}

void ZuiEvSrc::drain(bool all) {
    m_depth++;
    for (;;) {
        ZuiMsg* m = popDue(m_qlock, m_head, m_tail, nowMs());
        if (!m && all) m = popEarliest(m_qlock, m_head, m_tail);
        if (!m) break;
        dispatch(m);
    }
    m_depth--;
    if (m_depth == 0 && !m_pendingDeletes.empty()) {
        std::vector<ZuiWidget*> doomed;
        doomed.swap(m_pendingDeletes);
        for (ZuiWidget* w : doomed)
            if (ZuiWidget::isLive(w)) delete w;
    }
    // Windows with something to repaint repaint whole.
    const std::vector<ZuiWin*> wins = ZuiWin::windows();
    for (ZuiWin* w : wins)
        if (ZuiWidget::isLive(w) && w->isShownWindow() && w->damaged()) {
            ZuiPlug* u = w->getPlug(ZuiPUpdate);
            u->unset();
            u->update();
        }
}

void ZuiEvSrc::update() {
    handlePending();
    if (!m_ownQueue) drain(false);
}

bool ZuiEvSrc::driverPending() const {
    return m_driver && m_driver->pending();
}

void ZuiEvSrc::waitNext(int timeoutMs) {
    // Headless with no driver left: windows that saw no message and no drawing for the
    // linger time are closed, so that no window outlives a batch run.
    if (headless() && !driverPending() && !m_lingered) {
        if (m_lastActivity == 0) m_lastActivity = nowMs();
        bool empty;
        {
            ZuiLockGuard guard(m_qlock);
            empty = m_head == nullptr;
        }
        const int64_t idle = nowMs() - m_lastActivity;
        if (empty && idle >= lingerMs()) {
            m_lingered = true;
            for (ZuiWin* w : ZuiWin::windows())
                if (w->isMapped()) {
                    ZuiMsg* m = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
                    m->widget = w;
                    queue(m);
                }
            return;
        }
        if (empty) {
            const int64_t left = lingerMs() - idle;
            if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left);
        }
    }
    int64_t nearest = -1;
    {
        ZuiLockGuard guard(m_qlock);
        for (ZuiMsg* m = m_head; m; m = m->next)
            if (nearest < 0 || m->due < nearest) nearest = m->due;
    }
    if (nearest >= 0) {
        const int64_t left = nearest - nowMs();
        if (left <= 0) return;
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left);
    }
    // Events that a call to the display made since the last poll has already read off the
    // connection (a round trip while drawing, a check for a user abort) would not wake the
    // wait below: they are handled first. A window close arriving while a dialog's answer was
    // being carried out was lost that way until the next event came.
    if (m_backend->eventsQueued()) return;
    pollfd fds[2];
    int n = 0;
    fds[n++] = pollfd{m_wakeFd, POLLIN, 0};
    if (m_backend->connectionFd() >= 0) fds[n++] = pollfd{m_backend->connectionFd(), POLLIN, 0};
    if (poll(fds, nfds_t(n), timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count;
        (void)!read(m_wakeFd, &count, sizeof count);
    }
}

int ZuiEvSrc::run() {
    m_quit = false;
    m_running = true;
    for (;;) {
        update();
        if (m_quit) break;
        if (driverPending()) {
            m_driver->step(*this);
            continue;
        }
        bool empty;
        {
            ZuiLockGuard guard(m_qlock);
            empty = m_head == nullptr;
        }
        // On a display the loop waits for events until it is told to end.
        if (!headless()) {
            waitNext(-1);
            continue;
        }
        if (empty) break;
        // Headless, delayed requests still pending run at once, in due order.
        drain(true);
    }
    m_running = false;
    return m_driver && m_driver->failed() ? 1 : 0;
}

void ZuiEvSrc::holdInput(bool on) {
    m_backend->holdInput(on);
}

int ZuiEvSrc::checkForInterrupt() {
    if (m_interruptAfter > 0 && --m_interruptAfter == 0) return 1;
    return m_backend->takeAbort(ZuiBackend::AbortEscape) ? 1 : 0;
}

int ZuiEvSrc::checkForKeyPress() {
    if (m_interruptAfter > 0 && --m_interruptAfter == 0) return 1;
    return m_backend->takeAbort(ZuiBackend::AbortKey) ? 1 : 0;
}

int ZuiEvSrc::checkForMouseDown() {
    if (m_mouseDownAfter > 0 && --m_mouseDownAfter == 0) return 1;
    return m_backend->takeAbort(ZuiBackend::AbortButton) ? 1 : 0;
}
