// The tracker overlay's drawing, picking and dragging. Track plugs hold image units, y up; a
// track's eight box plugs hold its boxes as they stand at the reference frame, and at the
// current frame the boxes are shown and picked moved by the motion of the track's centre
// since then. Picking works in the cursor's space (viewer pixels) through the view matrix;
// a drag turns the cursor's motion back into image units.
#include "ZuiTrackerControl.h"

#include "ZuiTracker.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiMath.h"
#include "ZuiScript.h"

#include "zuui_gl.h"

#include <algorithm>

namespace {

using P = ZuiTracker;

// Handle bits.
enum : int {
    PatternLeft = 0x001, PatternTop = 0x002, PatternRight = 0x004, PatternBottom = 0x008,
    SearchLeft = 0x010, SearchTop = 0x020, SearchRight = 0x040, SearchBottom = 0x080,
    PointX = 0x400, PointY = 0x800, Cross = 0xf00, Boxes = 0x0ff, Whole = 0xfff
};

// The box edge bits, each with its opposite edge.
const struct {
    int bit, opposite;
} edges[] = {{PatternLeft, PatternRight}, {PatternTop, PatternBottom}, {PatternRight, PatternLeft},
             {PatternBottom, PatternTop}, {SearchLeft, SearchRight},   {SearchTop, SearchBottom},
             {SearchRight, SearchLeft},   {SearchBottom, SearchTop}};

const float segmentTolerance = 4, knotTolerance = 3, crossArm = 10, searchMargin = 2;
const int highlightColour = 0x0BFFFF, selectedColour = 0xFFFFFF;

// The places of pickCache and of a track's values: the eight box edges first, in the order
// of the handle bits.
enum Place { Left, Top, Right, Bottom, LeftSearch, TopSearch, RightSearch, BottomSearch, CenterX, CenterY, X, Y };
const P::PointPlug plugAt[12] = {P::Left,        P::Top,         P::Right,   P::Bottom,
                                 P::LeftSearch,  P::TopSearch,   P::RightSearch, P::BottomSearch,
                                 P::CenterX,     P::CenterY,     P::X,       P::Y};

// A track's twelve values at the current frame, found by name; false when a plug is missing.
bool readTrack(ZuiTracker* t, int track, float v[12]) {
    for (int k = 0; k < 12; k++) {
        ZuiPlug* p = t->trackPlug(track, plugAt[k]);
        if (!p) return false;
        v[k] = p->asFloat();
    }
    return true;
}

// Moves the eight box edges by the centre's motion since the reference frame.
void shiftBoxes(ZuiTracker* t, int track, float v[12]) {
    const float ref = t->getReferenceFrame()->asFloat();
    const float sx = v[CenterX] - t->trackPlug(track, P::CenterX)->asFloat(ref);
    const float sy = v[CenterY] - t->trackPlug(track, P::CenterY)->asFloat(ref);
    for (int k : {Left, Right, LeftSearch, RightSearch}) v[k] += sx;
    for (int k : {Top, Bottom, TopSearch, BottomSearch}) v[k] += sy;
}

bool visible(ZuiTracker* t, int track) {
    ZuiPlug* v = t->trackPlug(track, P::Visible);
    return v && v->asInt() != 0;
}

// A track's colour packed for boxes and the cross (each channel clamped and rounded) or for
// the key display (each channel taken to 0..1 and truncated).
int clampedColour(ZuiTracker* t, int track) {
    int c = 0, shift = 0;
    for (P::PointPlug p : {P::Red, P::Green, P::Blue}) {
        ZuiPlug* q = t->trackPlug(track, p);
        c |= int(ZuiF2Bn(q ? q->asFloat() : 0)) << shift;
        shift += 8;
    }
    return c;
}
int truncatedColour(ZuiTracker* t, int track) {
    int c = 0, shift = 0;
    for (P::PointPlug p : {P::Red, P::Green, P::Blue}) {
        ZuiPlug* q = t->trackPlug(track, p);
        const float v = std::min(1.0f, std::max(0.0f, q ? q->asFloat() : 0));
        c |= int(v * 255) << shift;
        shift += 8;
    }
    return c;
}

void vertex(float x, float y) {
    glVertex2f(x, y);
}

// The edges of a box in one line batch: left, right, top, bottom, each in its own colour
// (-1: the colour as it is); with `strict` an edge pair is drawn only where the box has room
// (bottom below top for the left and right edges, left left of right for the others).
void boxEdges(float l, float b, float r, float t, const int colours[4], bool strict) {
    glBegin(GL_LINES);
    auto edge = [](int colour, float x0, float y0, float x1, float y1) {
        if (colour >= 0) ZuiOverlayControl::glCPack(colour);
        vertex(x0, y0);
        vertex(x1, y1);
    };
    if (!strict || b < t) {
        edge(colours[0], l, b, l, t);
        edge(colours[1], r, t, r, b);
    }
    if (!strict || l < r) {
        edge(colours[2], l, t, r, t);
        edge(colours[3], r, b, l, b);
    }
    glEnd();
}

ZuiV2<float> mapped(const ZuiM4f& m, float x, float y) {
    ZuiV2<float> p = {x, y};
    m.transform(p);
    return p;
}

// The key curves of a plug, made when missing, with their key lists up to date.
ZuiCurve* keysOf(ZuiPlug* p) {
    ZuiCurve* c = p ? ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1) : nullptr;
    if (c) c->getCVs();
    return c;
}

} // namespace

float ZuiTrackerControl::now() {
    ZuiNode* script = static_cast<ZuiNode*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
    ZuiPlug* time = script ? script->getPlug(ZuiName("time")) : nullptr;
    return time ? time->asFloat() : 1.0f;
}

ZuiCV* ZuiTrackerControl::selectedCV(bool y) const {
    if (!m_tracker || m_selected.track < 0 || !(y ? m_selected.y : m_selected.x)) return nullptr;
    if (m_tracker->getCurrentTrack()->asInt() != m_selected.track) return nullptr;
    ZuiCurve* c = keysOf(current(y ? P::Y : P::X));
    return c ? c->getCV(y ? m_selected.yFrame : m_selected.xFrame) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Drawing

void ZuiTrackerControl::draw(int) {
    if (!m_tracker) return;
    ZuiTracker* t = m_tracker;
    const float frame = now();
    const bool tracking = t->getTracking()->asInt() != 0;
    const int cur = t->getCurrentTrack()->asInt();
    const int tracks = t->getNbTracks();
    const int selectedTrack = m_connectEnabled->asInt();

    // The current track: its cross, its dashed boxes, the offset diagonals.
    float v[12];
    if (cur >= 0 && cur < tracks && readTrack(t, cur, v) && visible(t, cur)) {
        if (!tracking) shiftBoxes(t, cur, v);
        int colour = 0;
        for (int i = 0; i < tracks; i++)
            if (i == selectedTrack) colour = clampedColour(t, i);
        ZuiCV* selected = selectedKey();
        const bool highlight = !selected || selected->key == double(frame);
        auto of = [&](int bits) { return highlight && (m_highlightMask & bits) ? highlightColour : colour; };
        glBegin(GL_LINES);
        glCPack(of(Cross));
        vertex(v[CenterX] - crossArm, v[CenterY]);
        vertex(v[CenterX] + crossArm, v[CenterY]);
        vertex(v[CenterX], v[CenterY] - crossArm);
        vertex(v[CenterX], v[CenterY] + crossArm);
        glEnd();
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x0F0F);
        const int search[4] = {of(SearchLeft), of(SearchRight), of(SearchTop), of(SearchBottom)};
        boxEdges(v[LeftSearch], v[BottomSearch], v[RightSearch], v[TopSearch], search, true);
        const int pattern[4] = {of(PatternLeft), of(PatternRight), of(PatternTop), of(PatternBottom)};
        boxEdges(v[Left], v[Bottom], v[Right], v[Top], pattern, true);
        glDisable(GL_LINE_STIPPLE);
        if (m_offset->asInt() != 0) {
            glBegin(GL_LINES);
            vertex(v[Left], v[Bottom]);
            vertex(v[Right], v[Top]);
            vertex(v[Left], v[Top]);
            vertex(v[Right], v[Bottom]);
            glEnd();
        }
    }

    // The keys of every visible track, while nothing is being dragged.
    const int display = m_pointDisplay->asInt();
    if (display != 0 && !m_movedFlag) {
        const ZuiCV* selected = selectedKey();
        for (int i = 0; i < tracks; i++) {
            if (!visible(t, i)) continue;
            const int colour = truncatedColour(t, i);
            ZuiPlug* X = t->trackPlug(i, P::X);
            ZuiPlug* Y = t->trackPlug(i, P::Y);
            ZuiPlug* corr = t->trackPlug(i, P::Correlation);
            if (!X || !Y) continue;
            X->asVoid();
            ZuiCurve* cx = keysOf(X);
            ZuiCurve* cy = keysOf(Y);
            if (!cx || !cy || cx->getNbCVs() == 0) continue;
            const bool paired = cx->getNbCVs() == cy->getNbCVs();
            float px = 0, py = 0;
            for (int k = 0; k < cx->getNbCVs(); k++) {
                const ZuiCV* key = cx->getNthCV(k);
                const float x = float(key->val), kt = float(key->key);
                const ZuiCV* partner = paired ? cy->getNthCV(k) : nullptr;
                const float y = partner && float(partner->key) == kt ? float(partner->val) : Y->asFloat(kt);
                glCPack(colour);
                if (kt == frame) glCPack(highlightColour);
                const bool isSelected = key == selected;
                if (isSelected) glCPack(selectedColour);
                ZuiName label;
                if (isSelected)
                    label = ZuiName::sprintf("%s x=%6.2f y=%6.2f time=%6.2f c=%2.2f",
                                             t->nameP(i)->asString().text(), double(x), double(y), double(kt),
                                             double(corr ? corr->asFloat(kt) : 0));
                glMarkerv(ZuiV3<float>{x, y, 0}, 1, isSelected ? label.text() : nullptr);
                if (display == 2 && k > 0) {
                    glCPack(colour);
                    glBegin(GL_LINES);
                    vertex(px, py);
                    vertex(x, y);
                    glEnd();
                }
                px = x;
                py = y;
            }
        }
    }

    // The other tracks' search boxes, and every visible track's marker.
    for (int i = 0; i < tracks; i++) {
        if (!visible(t, i) || !readTrack(t, i, v)) continue;
        if (i != selectedTrack) {
            if (!tracking) shiftBoxes(t, i, v);
            const int colour[4] = {-1, -1, -1, -1};
            glCPack(clampedColour(t, i));
            boxEdges(v[LeftSearch], v[BottomSearch], v[RightSearch], v[TopSearch], colour, false);
        }
        ZuiPlug* corr = t->trackPlug(i, P::Correlation);
        glCPack(highlightColour);
        const ZuiName label =
            ZuiName::sprintf("%s x=%6.2f y=%6.2f c=%2.2f time=%6.2f", t->nameP(i)->asString().text(),
                             double(v[X]), double(v[Y]), double(corr ? corr->asFloat() : 0), double(frame));
        glMarkerv(ZuiV3<float>{v[X], v[Y], 0}, 1, label.text());
    }
}

// ---------------------------------------------------------------------------------------
// Picking

int ZuiTrackerControl::pick(const ZuiV2<float>& p, const ZuiM4f& m) {
    m_pickMask = 0;
    if (!m_tracker) return 0;
    ZuiTracker* t = m_tracker;
    const int cur = t->getCurrentTrack()->asInt();
    const int tracks = t->getNbTracks();
    const bool offset = m_offset->asInt() != 0;
    float* v = m_pickCache;
    if (cur >= 0 && cur < tracks && visible(t, cur) && readTrack(t, cur, v)) {
        m_movedFlag = 0;
        shiftBoxes(t, cur, v);
        auto hit = [&](ZuiV2<float> a, ZuiV2<float> b) {
            return ZuiOverlayControl::pickSegment(p, a, b, segmentTolerance) != 0;
        };
        // The pattern box's edges, all four (a corner takes two).
        const ZuiV2<float> p0 = mapped(m, v[Left], v[Bottom]), p1 = mapped(m, v[Left], v[Top]),
                           p2 = mapped(m, v[Right], v[Top]), p3 = mapped(m, v[Right], v[Bottom]);
        if (hit(p0, p1)) m_pickMask |= PatternLeft;
        if (hit(p1, p2)) m_pickMask |= PatternTop;
        if (hit(p2, p3)) m_pickMask |= PatternRight;
        if (hit(p3, p0)) m_pickMask |= PatternBottom;
        // The cross.
        if (hit(mapped(m, v[CenterX] - crossArm, v[CenterY]), mapped(m, v[CenterX] + crossArm, v[CenterY])) ||
            hit(mapped(m, v[CenterX], v[CenterY] - crossArm), mapped(m, v[CenterX], v[CenterY] + crossArm)))
            m_pickMask |= offset ? Cross : Whole;
        // The search box's edges, where the pattern box's edge of the same side was missed.
        const ZuiV2<float> q0 = mapped(m, v[LeftSearch], v[BottomSearch]), q1 = mapped(m, v[LeftSearch], v[TopSearch]),
                           q2 = mapped(m, v[RightSearch], v[TopSearch]), q3 = mapped(m, v[RightSearch], v[BottomSearch]);
        if (!(m_pickMask & PatternLeft) && hit(q0, q1)) m_pickMask |= SearchLeft;
        if (!(m_pickMask & PatternTop) && hit(q1, q2)) m_pickMask |= SearchTop;
        if (!(m_pickMask & PatternRight) && hit(q2, q3)) m_pickMask |= SearchRight;
        if (!(m_pickMask & PatternBottom) && hit(q3, q0)) m_pickMask |= SearchBottom;
        // Inside the search box.
        if (m_pickMask == 0 && q0.x < p.x && p.x < q2.x && q0.y < p.y && p.y < q2.y)
            m_pickMask = offset ? Boxes : Whole;
        // The knots of the key display: the last one under the cursor.
        m_selected = Selection();
        if (m_pointDisplay->asInt() != 0) {
            ZuiCurve* cx = keysOf(current(P::X));
            ZuiCurve* cy = keysOf(current(P::Y));
            if (cx && cy && cx->getNbCVs() > 0 && cx->getNbCVs() == cy->getNbCVs()) {
                const float frame = now();
                for (int i = 0; i < cx->getNbCVs(); i++) {
                    const ZuiCV* kx = cx->getNthCV(i);
                    const ZuiCV* ky = cy->getNthCV(i);
                    if (!ZuiOverlayControl::pickPoint(p, mapped(m, float(kx->val), float(ky->val)), knotTolerance))
                        continue;
                    m_pickMask = offset ? Cross : float(kx->key) == frame ? Whole : Cross;
                    m_selected = Selection{cur, true, true, kx->key, ky->key};
                    v[X] = float(kx->val);
                    v[Y] = float(ky->val);
                }
            }
        }
    }
    // Inside another visible track's search box (the last such track of the list), that track
    // becomes the current one; nothing is taken hold of.
    for (int i = 0; i < tracks; i++) {
        float w[12];
        if (!visible(t, i) || i == m_connectEnabled->asInt() || !readTrack(t, i, w)) continue;
        shiftBoxes(t, i, w);
        const ZuiV2<float> q0 = mapped(m, w[LeftSearch], w[BottomSearch]), q2 = mapped(m, w[RightSearch], w[TopSearch]);
        if (m_pickMask == 0 && q0.x < p.x && p.x < q2.x && q0.y < p.y && p.y < q2.y) m_connectEnabled->set(i);
    }
    // What a drag of the mask moves: an edge of a corner also moves its opposite edge.
    m_highlightMask = m_pickMask;
    for (const auto& e : edges)
        if ((m_pickMask & e.bit) && m_pickMask != e.bit) m_highlightMask |= e.opposite;
    if (m_pickMask != m_lastPickMask) {
        m_lastPickMask = m_pickMask;
        if (ZuiViewer* viewer = getOverlay() ? getOverlay()->getViewer() : nullptr) viewer->damage();
    }
    return m_pickMask;
}

// ---------------------------------------------------------------------------------------
// Dragging

void ZuiTrackerControl::move(const ZuiV2<float>& pos, const ZuiM4f& m, ZuiV2<float>& start, int) {
    if (m_pickMask == 0 || !m_tracker || !current(P::X)) return;
    // A view that cannot be inverted gives no motion to follow.
    ZuiM4f inverse = m;
    if (inverse.invert() != 0) return;
    m_movedFlag = 1;
    ZuiTracker* t = m_tracker;
    ZuiV2<float> a = pos, b = start;
    inverse.transform(a);
    inverse.transform(b);
    const float dx = a.x - b.x, dy = a.y - b.y;
    float v[12];
    std::copy(m_pickCache, m_pickCache + 12, v);
    // Each edge whose bit is set moves by the displacement (the box edges' places are those of
    // their bits: left, top, right, bottom, the pattern box's then the search box's; the odd
    // places are vertical); the track point moves the centre with it.
    auto placeOf = [](int bit) {
        int place = 0;
        while (bit > 1) bit >>= 1, place++;
        return place;
    };
    for (const auto& e : edges)
        if (m_pickMask & e.bit) v[placeOf(e.bit)] += placeOf(e.bit) % 2 ? dy : dx;
    if (m_pickMask & PointX) v[CenterX] += dx, v[X] += dx;
    if (m_pickMask & PointY) v[CenterY] += dy, v[Y] += dy;
    // One edge moves alone; a corner resizes its box about the box's centre.
    if ((m_pickMask & Boxes) != Boxes)
        for (const auto& e : edges)
            if ((m_pickMask & e.bit) && m_pickMask != e.bit)
                v[placeOf(e.opposite)] -= placeOf(e.bit) % 2 ? dy : dx;
    const float frame = now();
    ZuiScript* script = dynamic_cast<ZuiScript*>(static_cast<ZuiNode*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr()));
    // A knot of another frame: the viewer goes to that frame, which becomes the reference
    // frame, and the track's values there are written as they are.
    if (ZuiCV* key = selectedKey(); key && key->key != double(frame) && script) {
        const double at = key->key;
        script->getPlug(ZuiName("time"))->set(float(at));
        script->execute(float(at));
        t->getReferenceFrame()->set(now());
        t->getComputeSeachPos()->asVoid();
        if (!readTrack(t, m_tracker->getCurrentTrack()->asInt(), v)) return;
        std::copy(v, v + 12, m_pickCache);
        ZuiCurve* cx = keysOf(current(P::X));
        if (ZuiCV* k = cx ? cx->getCV(at) : nullptr) cx->setCV(k, at, double(v[X]), 1);
        m_pickMask = m_offset->asInt() != 0 ? Cross : Whole;
    }
    const float here = now();
    if (ZuiCV* ky = selectedYKey()) {
        ZuiCurve* cy = keysOf(current(P::Y));
        const double at = ky->key;
        cy->setCV(ky, at, double(v[Y]), 1);
    }
    // The boxes written are those shown: the reference frame comes to the current frame.
    if (t->getReferenceFrame()->asFloat() != here) {
        const int track = m_connectEnabled->asInt();
        t->getReferenceFrame()->set(here);
        t->getComputeSeachPos()->asVoid();
        m_connectEnabled->set(track);
    }
    for (const auto& pair : {std::pair<int, int>{Left, Right}, {Bottom, Top}, {LeftSearch, RightSearch},
                             {BottomSearch, TopSearch}})
        if (v[pair.first] > v[pair.second]) std::swap(v[pair.first], v[pair.second]);
    // The pattern box pushes the search box ahead of it.
    if (m_pickMask != Cross) {
        v[LeftSearch] = std::min(v[LeftSearch], v[Left] - searchMargin);
        v[RightSearch] = std::max(v[RightSearch], v[Right] + searchMargin);
        v[TopSearch] = std::max(v[TopSearch], v[Top] + searchMargin);
        v[BottomSearch] = std::min(v[BottomSearch], v[Bottom] - searchMargin);
    }
    for (int k : {Left, Right, Top, Bottom, LeftSearch, RightSearch, TopSearch, BottomSearch})
        if (ZuiPlug* q = current(plugAt[k])) q->set(v[k]);
    if (ZuiUIOverlay* o = getOverlay()) {
        for (int k : {CenterX, CenterY, X, Y}) o->setKey(current(plugAt[k]), v[k]);
        o->updatePlug()->unset();
    }
    ZuiUndoRedoHook::structureChange = 1;
}
