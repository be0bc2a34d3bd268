// The tracker's overlay control: its making and its plugs, the control bar, the tracking run
// driven frame by frame from the viewer, the reaction to its plugs' changes, key deletion
// and the search-area reset; and the library's registration of the control and of the
// settings it uses.
#include "ZuiTrackerControl.h"

#include "ZuiTrackedMove.h"
#include "ZuiTracker.h"

#include "ZuiCurve.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Joins a tracker node to the viewer's controls. Loading the library registers the factory, which
// ties a new control to its tracker and registers the current track's plugs; a later change of
// current track makes notify() register again. The bar's buttons hand the control back as callback
// data to static functions, which lead into track() or resetSearchArea(). track() changes shared
// settings, the reference frame and the tracking state around repeated script evaluations, then
// puts back the update mode and the current track. Key deletion works on what registration
// collected, so registration has to come first.
ZUI_DEFINE_NODE_CLASS(ZuiTrackerControl, "ZuiTrackerControl", ZuiOverlayControl);

namespace {

// The settings the control uses, looked up (gui.updateMode defined as 2) when the library
// is loaded, in this order; then the control's factory is registered.
struct Settings {
    ZuiPlug* currentScript = ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
    ZuiPlug* updateMode = ZuiGlobals::def(ZuiName("gui.updateMode"), 2);
    ZuiPlug* preProcessing = ZuiGlobals::ref(ZuiName("script.preProcessing"), ZuiPlug::IntType, 1);
    ZuiPlug* time = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
    Settings() { ZuiOverlayControl::registerControl(ZuiTrackerControl::createControl, 10); }
};
// Constructing this object is what does the lookups and the registration. The const covers only
// the pointers: track() still sets the update mode and pre-processing plugs through them.
const Settings settings;

// Gives null when the plug holds no node or a node that is not a script; track() then finds no
// time plug and refuses to run.
ZuiScript* currentScript() {
    return dynamic_cast<ZuiScript*>(static_cast<ZuiNode*>(settings.currentScript->asPtr()));
}

// The frames of a frame-range text, in the order the text gives them.
std::vector<float> framesOf(ZuiPlug* range) {
    ZuiIArray<float> list;
    // A count of zero or less leaves the result empty, so callers must test the size before they
    // read the first or last frame.
    const int n = ZuiFile::rangeToArray(list, range->asString().text());
    std::vector<float> out;
    for (int i = 0; i < n; i++) out.push_back(list[unsigned(i)]);
    return out;
}

// The suffixes the control registers, in order.
const ZuiTracker::PointPlug registeredSuffixes[] = {ZuiTracker::CenterX, ZuiTracker::CenterY, ZuiTracker::X,
                                                    ZuiTracker::Y, ZuiTracker::Correlation};

} // namespace

// ---------------------------------------------------------------------------------------
// Making the control

ZuiTrackerControl::ZuiTrackerControl(ZuiUIOverlay* overlay) : ZuiOverlayControl(overlay) {
    m_offset = addPlug(ZuiName("offset"), ZuiPlug::IntType, ZuiPlug::Input);
    m_zoomFactor = addPlug(ZuiName("zoomFactor"), ZuiPlug::IntType, ZuiPlug::Input);
    m_pointDisplay = addPlug(ZuiName("pointDisplay"), ZuiPlug::IntType, ZuiPlug::Input);
    m_connectEnabled = addPlug(ZuiName("connectEnabled"), ZuiPlug::IntType, ZuiPlug::Input);
    // The offset plug is left out because notify() has no branch for it; the other three are the
    // ones it tests.
    for (ZuiPlug* p : {m_zoomFactor, m_pointDisplay, m_connectEnabled}) p->setNotify(1);
}

ZuiTrackerControl::~ZuiTrackerControl() {
    // The bar's widgets are the control's (the bar never deletes them); one that is gone
    // already (its window was deleted first) is not deleted again.
    ZuiWidget* widgets[] = {m_trackBackwardButton, m_trackForwardButton, m_offsetToggle,
                            m_pointDisplayToggle,  m_resetSearchButton,  m_panelSpacer};
    for (ZuiWidget* w : widgets)
        if (ZuiWidget::isLive(w)) delete w;
    delete m_zoomFactor;
    delete m_pointDisplay;
}

ZuiOverlayControl* ZuiTrackerControl::createControl(ZuiUIOverlay* overlay) {
    ZuiNode* node = overlay ? overlay->getNode() : nullptr;
    if (!node) return nullptr;
    ZuiTracker* tracker = dynamic_cast<ZuiTracker*>(node);
    // The overlay's own node is tried first, and the children are searched only if it is not a
    // tracker itself.
    for (unsigned i = 0; !tracker && i < node->getChildren().getCount(); i++)
        tracker = dynamic_cast<ZuiTracker*>(node->getChildren()[i]);
    if (!tracker) return nullptr;
    ZuiTrackerControl* c = new ZuiTrackerControl(overlay);
    // The tracker must be set before registration, since current() returns null without one and
    // nothing would be registered.
    c->m_tracker = tracker;
    c->registerCurrentTrack();
    // The value is copied before the connection is made, so both plugs already agree on the
    // current track when they are joined.
    c->m_connectEnabled->set(tracker->getCurrentTrack()->asInt());
    c->m_connectEnabled->connect(tracker->getCurrentTrack());
    return c;
}

void ZuiTrackerControl::init() {}

ZuiPlug* ZuiTrackerControl::current(int suffix) const {
    return m_tracker ? m_tracker->currentPlug(ZuiTracker::PointPlug(suffix)) : nullptr;
}

// A suffix for which current() gives null is skipped, so with no valid current track this
// registers nothing.
void ZuiTrackerControl::registerCurrentTrack() {
    for (ZuiTracker::PointPlug s : registeredSuffixes)
        if (ZuiPlug* p = current(s)) registerPlug(p);
}

void ZuiTrackerControl::repaintViewer() {
    ZuiViewer* v = getOverlay() ? getOverlay()->getViewer() : nullptr;
    if (!v) return;
    v->damage();
    v->getPlug(ZuiPUpdate)->unset();
}

// ---------------------------------------------------------------------------------------
// The control bar

void ZuiTrackerControl::createControlPanel() {
    ZuiViewCtrl* bar = getOverlay() ? getOverlay()->getViewCtrl() : nullptr;
    if (!bar) return;
    auto button = [&](const char* normal, const char* focus, const char* pressed, const char* help,
                      ZuiButton::Callback fn) {
        ZuiButton* b = new ZuiButton;
        b->setImages(normal, focus, pressed);
        b->setHelp(help);
        // The control itself is the callback data; the static callbacks cast it back to this same
        // type, so any other pointer passed here would break them.
        b->setCallback(fn, this);
        b->getPlug(ZuiPFitW)->set(1);
        b->getPlug(ZuiPFitH)->set(1);
        b->getPlug(ZuiPStyle)->set(97);
        b->fitToContent();
        bar->addControl(b);
        return b;
    };
    // A toggle made off, of states named by their images, with the focus image of each state
    // named with ".focus" before ".zui".
    auto toggle = [&](std::initializer_list<const char*> images, int initial, const char* help) {
        ZuiToggle* t = new ZuiToggle(false);
        for (const char* image : images) {
            std::string focus = image;
            // The insertion point is four characters from the end, the length of ".zui":
            // "viewer/snail.off.zui" becomes "viewer/snail.off.focus.zui". An image name shorter
            // than four characters would make the position wrap round and the insert throw.
            focus.insert(focus.size() - 4, ".focus");
            t->addState(ZuiName(image), ZuiName(focus.c_str()), 1, ZuiName(), -1);
        }
        t->setState(initial);
        t->setHelp(help);
        t->fitToContent();
        bar->addControl(t);
        return t;
    };
    m_trackBackwardButton =
        button("viewer/track.off.back.zui", "viewer/track.off.focus.back.zui", "viewer/track.on.back.zui",
               "track from current frame to beginning of time range", trackBwd);
    m_trackForwardButton = button("viewer/track.off.forward.zui", "viewer/track.off.focus.forward.zui",
                                  "viewer/track.on.forward.zui",
                                  "track from current frame to end of time range", trackFwd);
    m_offsetToggle = toggle({"viewer/track.offset.off.zui", "viewer/track.offset.on.zui"}, 0,
                            "Offset Track from Search Region");
    m_offset->connect(m_offsetToggle->getPlug(ZuiPState));
    // State 2 is the third image, so the display starts with paths; the order of the images
    // defines the numbers that pointDisplay takes.
    m_pointDisplayToggle = toggle({"viewer/snail.off.zui", "viewer/snail.knots.zui", "viewer/snail.paths.zui"},
                                  2, "toggle track point display");
    m_pointDisplay->connect(m_pointDisplayToggle->getPlug(ZuiPState));
    m_resetSearchButton = button("viewer/track.resetoffset.zui", "viewer/track.resetoffset.focus.zui",
                                 "viewer/track.resetoffset.down.zui", "reset current track search area",
                                 resetSearchArea);
    m_panelSpacer = new ZuiSpacer;
    m_panelSpacer->getPlug(m_panelSpacer->ownPlug(0))->set(7);
    m_panelSpacer->getPlug(m_panelSpacer->ownPlug(3))->set(5);
    m_panelSpacer->getPlug(ZuiPWidth)->set(10);
    m_panelSpacer->getPlug(ZuiPFitW)->set(1);
    bar->addControl(m_panelSpacer);
    // Building the bar also forgets any chosen knot.
    m_selected = Selection();
}

// ---------------------------------------------------------------------------------------
// The tracking run

void ZuiTrackerControl::trackFwd(void* data, int) {
    if (data) static_cast<ZuiTrackerControl*>(data)->track(1);
}

void ZuiTrackerControl::trackBwd(void* data, int) {
    if (data) static_cast<ZuiTrackerControl*>(data)->track(2);
}

// Clamps the current time into the range, makes it the reference frame, then walks the frames in
// the given direction, evaluating the script once or twice per frame. The direction number is also
// the value written to the tracker's tracking plug, where 0 ends tracking.
void ZuiTrackerControl::track(int direction) {
    ZuiViewer* viewer = getOverlay() ? getOverlay()->getViewer() : nullptr;
    ZuiEvSrc* src = viewer ? static_cast<ZuiEvSrc*>(viewer->getPlug(ZuiPEvSrc)->asPtr()) : nullptr;
    ZuiScript* script = currentScript();
    // Both values are saved before anything is changed. The loop sets the current track to 0 on
    // each tracked frame, so without the saved one the user's choice would be lost.
    const int savedMode = settings.updateMode->asInt();
    const int savedTrack = m_connectEnabled->asInt();
    settings.updateMode->set(2);

    ZuiTracker* t = m_tracker;
    ZuiPlug* range = t ? t->getPlug(ZuiName("trackRange")) : nullptr;
    ZuiPlug* reference = t ? t->getPlug(ZuiName("referenceFrame")) : nullptr;
    ZuiPlug* tracking = t ? t->getPlug(ZuiName("tracking")) : nullptr;
    ZuiPlug* behavior = t ? t->getPlug(ZuiName("failureBehavior")) : nullptr;
    ZuiPlug* time = script ? script->getPlug(ZuiName("time")) : nullptr;
    // All the plugs are checked up front, including two that this method does not read itself, so
    // a tracker lacking one is refused before its state is touched.
    const bool plugs = range && reference && tracking && behavior && t->getPlug(ZuiName("computeCorrelation")) &&
                       t->getPlug(ZuiName("failureTolerance"));
    const std::vector<float> f = plugs ? framesOf(range) : std::vector<float>();
    const int n = int(f.size());
    float now = time ? time->asFloat() : 0, s = now;
    bool stop = false;
    if (n > 0) {
        // Starting outside the range sets stop at once: the loop then makes a single pass and
        // tracks no frame. The negated comparison also catches a time that is not a number.
        stop = now < f[0] || !(now <= f[n - 1]);
        s = std::min(now, f[size_t(n - 1)]);
        if (s < f[0]) s = f[0];
    }
    // The range test looks redundant after the clamp but rejects a descending range: with frames
    // 10 down to 1 and time 5, s becomes 1 and then 10, which is above the last frame.
    const bool refused = !src || !time || !plugs || n == 0 || !(f[0] <= s && s <= f[size_t(n - 1)]) ||
                         (direction != 1 && direction != 2) || !current(ZuiTracker::X);
    if (!refused) {
        reference->set(s);
        // Read for the evaluation it triggers, not for a result; it has to follow the change of
        // reference frame, here and again after the loop.
        t->getComputeSeachPos()->asVoid();
        settings.preProcessing->set(1);
        // Read once, so changing the failure behaviour during a run does not affect that run.
        const ZuiName failure = behavior->asString();
        bool interrupted = false;
        tracking->set(direction);
        ZuiNode::clearInterrupt();
        // A press during a frame waits for the next frame's polls (update repaints meanwhile).
        src->holdInput(true);
        const bool forward = direction == 1;
        const int step = forward ? 1 : -1;
        ZuiTrackedMove* holder = dynamic_cast<ZuiTrackedMove*>(t->getParent());
        float p = s, T = s, offset = 0;
        // Frames on the wrong side of the reference are walked too, without tracking, so that p
        // holds the preceding frame when tracking begins. Going forward over 1, 2, 3, 4 from frame
        // 3, the passes for 1 and 2 only update p, and frame 3 is the first tracked, with offset
        // 1.
        for (int i = forward ? 0 : n - 1; i >= 0 && i < n; i += step) {
            const float r = reference->asFloat();
            offset = f[size_t(i)] - p;
            T = f[size_t(i)];
            // Between two frames of a sparse range, the first step goes from the reference
            // frame itself.
            const int next = i + step;
            // Example going forward over 1, 11, 21 from frame 5: the first pass has offset -4 and
            // 5 lies between 1 and 11, so T becomes 5 and that frame is tracked first. The next
            // pass then goes from 5 to 11 with offset 6.
            if (i < n - 1 && next >= 0 && next < n && f[size_t(i)] <= r && r <= f[size_t(next)] &&
                std::fabs(offset) > 1)
                T = r;
            p = T;
            if (forward ? r <= T : T <= r) {
                t->setTimeOffset(offset);
                // Polled before the frame is evaluated, so a press ends the run without tracking
                // the frame about to start.
                const int aborted = src->checkForInterrupt();
                const int pressed = src->checkForMouseDown();
                if (aborted || pressed) {
                    interrupted = true;
                    break;
                }
                if (!stop) {
                    t->getCurrentTrack()->set(0);
                    script->execute(T);
                    // A holder that applies its transform is evaluated again without tracking,
                    // so that what it shows follows the new track positions.
                    ZuiPlug* apply = holder ? holder->getPlug(ZuiName("applyTransform")) : nullptr;
                    // Tracking is switched off on the holder only for the second evaluation and
                    // then set back to the tracker's value, which the next frame needs. The
                    // location is brought up to date between the two.
                    if (apply && apply->asInt() != 0) {
                        ZuiPlug* held = holder->getPlug(ZuiName("tracking"));
                        ZuiPlug* location = holder->getPlug(ZuiName("updateTrackLocation"));
                        if (held) held->set(0);
                        if (location && !location->isValid()) location->asVoid();
                        script->execute(T);
                        if (held) held->set(tracking->asInt());
                    }
                    src->update();
                    // Tested after the evaluation, so a failing frame has already been processed
                    // and is where the run ends. With any other behaviour the run carries on past
                    // failures.
                    if (t->fail() && failure == ZuiName("stop")) stop = true;
                }
            }
            if (interrupted || stop) break;
        }
        src->holdInput(false);
        ZuiWin* win = viewer->getTopWidgetParent();
        if (win) ZuiCursor::find(ZuiName("cursors/hourglass.zui"), src)->set(win);
        src->update();
        // An interrupted frame was not tracked, so the run ends on the one before: stopped at
        // frame 8 with offset 1, it ends at 7.
        const float end = interrupted ? T - offset : T;
        reference->set(end);
        t->getComputeSeachPos()->asVoid();
        // Cleared before the last evaluation so that the script runs at the end frame without
        // tracking, while pre-processing is still on.
        tracking->set(0);
        script->execute(end);
        settings.preProcessing->set(0);
        t->setTrackKeys();
        t->clearTrackBuffers();
        if (win) ZuiCursor::find(ZuiName("cursors/arrow.zui"), src)->set(win);
        src->update();
    }
    // Reached by refused runs too, because the update mode was changed before the checks. Setting
    // connectEnabled also restores the tracker's current track, as the two share one value.
    ZuiUndoRedoHook::structureChange = 1;
    ZuiUpdater::cycleInteraction();
    settings.updateMode->set(savedMode);
    m_connectEnabled->set(savedTrack);
}

// ---------------------------------------------------------------------------------------
// Notifications, key deletion and the search-area reset

int ZuiTrackerControl::notify(ZuiPlug* p) {
    if (p == m_zoomFactor || p == m_pointDisplay) {
        repaintViewer();
    } else if (p == m_connectEnabled && m_tracker) {
        // The old track's entries must go before the new ones are registered, or key deletion
        // would still reach the previous track.
        removeCurves(this);
        registerCurrentTrack();
        if (getOverlay()) getOverlay()->updatePlug()->unset();
    }
    return ZuiOverlayControl::notify(p);
}

ZuiPlug* ZuiTrackerControl::holderPlug(const char* name) const {
    ZuiNode* holder = m_tracker ? dynamic_cast<ZuiTrackedMove*>(m_tracker->getParent()) : nullptr;
    return holder ? holder->getPlug(ZuiName(name)) : nullptr;
}

void ZuiTrackerControl::refreshHolder() {
    ZuiPlug* location = holderPlug("updateTrackLocation");
    // Evaluated only when out of date; the value itself is not used.
    if (location && !location->isValid()) location->asVoid();
}

void ZuiTrackerControl::processDelKey() {
    if (!current(ZuiTracker::X)) return;
    const float t = settings.time->asFloat();
    ZuiPlug* reference = m_tracker->getReferenceFrame();
    // An exact comparison: the reference moves only if it sits on the very frame whose keys are
    // being deleted.
    if (reference->asFloat() == t) {
        // The reference frame leaves the frame whose keys go: to the range's frame before it.
        const std::vector<float> f = framesOf(m_tracker->getTrackRange());
        const size_t n = f.size();
        auto moveTo = [&](float frame) {
            reference->set(frame);
            m_tracker->getComputeSeachPos()->asInt();
        };
        // At or before the first frame, or past the last, there is no range frame to pick by
        // interval, so the reference goes back by one: with range 1 to 5, time 1 gives 0 and time
        // 6 gives 5. An empty range leaves it where it is.
        if (n > 0 && (t <= f[0] || t > f[n - 1])) {
            moveTo(t - 1);
        } else {
            // Each interval excludes its lower end and includes its upper one, so in an ascending
            // range just one matches: with frames 1 to 5, time 3 falls between 2 and 3 and gives
            // 2.
            for (size_t i = 0; i + 1 < n; i++)
                if (f[i] < t && t <= f[i + 1]) moveTo(f[i]);
        }
    }
    // Curves without a key at this frame are left alone.
    for (ZuiCurve* c : curveList())
        if (c)
            if (ZuiCV* key = c->getCV(double(t))) c->removeCV(key, 1);
    refreshHolder();
    if (getOverlay()) getOverlay()->updatePlug()->unset();
}

void ZuiTrackerControl::processDelAllKey() {
    if (!current(ZuiTracker::X)) return;
    // A plain value takes the place of the animation: each plug keeps what it had here.
    for (ZuiPlug* p : plugList())
        if (p) p->set(p->asFloat());
    refreshHolder();
    if (getOverlay()) getOverlay()->updatePlug()->unset();
}

void ZuiTrackerControl::resetSearchArea(void* data, int) {
    ZuiTrackerControl* c = static_cast<ZuiTrackerControl*>(data);
    if (!c || !c->m_tracker) return;
    using P = ZuiTracker;
    const P::PointPlug names[] = {P::X,        P::Y,           P::Left,        P::Right,
                                  P::Bottom,   P::Top,         P::CenterX,     P::CenterY,
                                  P::LeftSearch, P::RightSearch, P::BottomSearch, P::TopSearch};
    ZuiPlug* q[12];
    // Every plug is found before the first is written, so a missing one leaves the track
    // unchanged. The order of names must match the indices unpacked below.
    for (int i = 0; i < 12; i++)
        if (!(q[i] = c->current(names[i]))) return;
    ZuiPlug *X = q[0], *Y = q[1], *left = q[2], *right = q[3], *bottom = q[4], *top = q[5], *cx = q[6],
            *cy = q[7], *ls = q[8], *rs = q[9], *bs = q[10], *ts = q[11];
    ZuiPlug* reference = c->m_tracker->getReferenceFrame();
    // The shift that centres the pattern box on the track's position at the reference frame.
    const float xRef = X->asFloat(reference->asFloat());
    // With left 10, right 30 and the track at 25, the shift is 15 - 10 = 5, and the box becomes 15
    // to 35, centred on 25.
    const float dx = (xRef - left->asFloat()) - 0.5f * (right->asFloat() - left->asFloat());
    const float yRef = Y->asFloat(reference->asFloat());
    const float dy = (yRef - bottom->asFloat()) - 0.5f * (top->asFloat() - bottom->asFloat());
    // From now on the centre follows the track.
    cx->set(X->asExpr());
    cy->set(Y->asExpr());
    const struct {
        ZuiPlug* plug;
        float by;
    } moves[] = {{left, dx}, {right, dx}, {top, dy}, {bottom, dy}, {ls, dx}, {rs, dx}, {ts, dy}, {bs, dy}};
    // The shifts were worked out before any edge moved; computing them here would mix old and new
    // edges. The search box moves by the same amounts as the pattern box, which keeps both sizes
    // and the margins between them.
    for (const auto& m : moves) m.plug->set(m.plug->asFloat() + m.by);
    if (c->getOverlay()) c->getOverlay()->updatePlug()->unset();
}
