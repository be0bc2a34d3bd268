// List views: entries with a selection on a canvas of lines, a status line and an action
// callback; the EDL view over an edit decision list's events, and the batch capture view
// over the current script's VTRIn nodes with the reel view beside it. The EDL is read through
// its data members only, so the toolkit does not link the EDL library.
#include "zuui.h"

#include "ZuiEdl.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Entries live on a canvas, which owns them, and a list view pairs that canvas with a read-only
// status field. A left press travels from the canvas to the view's select, which sets flags on the
// entries and then reports through the action callback. The EDL view owns its EDL and fills its
// lines from the events. The batch capture view rebuilds its lines from the current script's
// children and fills the attached reel view in the same pass. Entries of both hold raw pointers,
// to events or nodes, so the lines must go before the things they point to.
ZUI_DEFINE_NODE_CLASS(ZuiListCanvas, "ZuiListCanvas", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiListView, "ZuiListView", ZuiRowCol);
ZUI_DEFINE_NODE_CLASS(ZuiEdlView, "ZuiEdlView", ZuiListView);
ZUI_DEFINE_NODE_CLASS(ZuiBCReelView, "ZuiBCReelView", ZuiListView);
ZUI_DEFINE_NODE_CLASS(ZuiBatchCaptureView, "ZuiBatchCaptureView", ZuiListView);

ZuiListEntry::~ZuiListEntry() = default;

// ---------------------------------------------------------------------------------------
// The canvas

ZuiListCanvas::ZuiListCanvas() {
    beginOwnPlugs();
    addProp("mode", 0);
    addProp("style", 0);
}

ZuiListCanvas::~ZuiListCanvas() {
    clear();
}

ZuiListEntry* ZuiListCanvas::getEntry(int index) const {
    return index >= 0 && index < count() ? m_entries[size_t(index)] : nullptr;
}

void ZuiListCanvas::append(ZuiListEntry* entry) {
    // The canvas owns the entry from here on and deletes it in clear(). A null is skipped.
    if (entry) m_entries.push_back(entry);
    damage();
}

void ZuiListCanvas::clear() {
    // Pointers handed out by getEntry are dead after this.
    for (ZuiListEntry* e : m_entries) delete e;
    m_entries.clear();
}

int ZuiListCanvas::lineAt(int y) {
    const int line = (height() - 1 - y) / ZuiLineHeight;
    return y >= 0 && y < height() && line < count() ? line : -1;
}

void ZuiListCanvas::preferredSize(int& w, int& h) {
    w = std::max(width(), 200);
    h = std::max(height(), ZuiLineHeight * std::max(count(), 4));
}

int ZuiListCanvas::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::ButtonPress || msg->button() != 0 || !m_view) return 0;
    const int line = lineAt(msg->y);
    // A press beneath the last line is consumed but leaves the selection as it was.
    if (line < 0) return 1;
    // Shift and Control act alike: they toggle this line and keep the others. A plain press makes
    // it the sole selection.
    if (msg->state & (ZuiShiftMask | ZuiControlMask))
        m_view->select(line, !m_entries[size_t(line)]->selected, true);
    else
        m_view->select(line, true, false);
    return 1;
}

// ---------------------------------------------------------------------------------------
// The view

ZuiListView::ZuiListView() : ZuiRowCol(0) {
    beginOwnPlugs();
    addProp("busy", 0);
    m_canvas = new ZuiListCanvas;
    // The canvas passes presses on through this pointer and ignores them while it is null.
    m_canvas->m_view = this;
    m_status = new ZuiTField(0, 0, 0);
    m_status->getPlug(ZuiPReadOnly)->set(1);
    addChild(m_canvas);
    addChild(m_status);
}

void ZuiListView::setStatus(const char* text) {
    m_status->setText(text ? text : "");
}

void ZuiListView::setActionCallback(ActionCallback fn, int kinds, void* data) {
    m_callback = fn;
    m_kinds = kinds;
    m_data = data;
}

void ZuiListView::select(int index, bool on, bool extend) {
    ZuiListEntry* e = m_canvas->getEntry(index);
    // An index out of range changes nothing and calls no callback.
    if (!e) return;
    if (!extend)
        for (int i = 0; i < m_canvas->count(); i++) m_canvas->getEntry(i)->selected = false;
    e->selected = on;
    m_canvas->damage();
    // Reported last, so a callback that asks for selection() sees the new state.
    action(1, index);
}

void ZuiListView::clearSelection() {
    for (int i = 0; i < m_canvas->count(); i++) m_canvas->getEntry(i)->selected = false;
    m_canvas->damage();
    // Entry -1 says that the change concerns no single line.
    action(1, -1);
}

std::vector<int> ZuiListView::selection() const {
    std::vector<int> out;
    for (int i = 0; i < m_canvas->count(); i++)
        if (m_canvas->getEntry(i)->selected) out.push_back(i);
    return out;
}

void ZuiListView::action(int kind, int entry) {
    if (!m_callback) return;
    // The info lives on the stack: a callback must copy what it wants to keep.
    ZuiListActionInfo info;
    info.kind = kind;
    info.entry = entry;
    info.userData = m_data;
    m_callback(this, &info);
}

// ---------------------------------------------------------------------------------------
// The EDL view
//
// The sanitizer's check of dynamic types needs the type information of the EDL's classes,
// which lives in the EDL library: the functions that read an EDL go without it.
#if defined(__clang__)
#define ZUUI_EDL_ACCESS __attribute__((no_sanitize("vptr")))
#else
#define ZUUI_EDL_ACCESS
#endif

namespace {

// An event's line: number, reel, transition, record in and length in frames.
ZUUI_EDL_ACCESS ZuiName eventLine(const ZuiEdlEvent* e) {
    static const char* const kinds[] = {"C", "D", "W", "K"};
    const int k = int(e->trxType);
    char line[160];
    // The reel is padded or cut to eight characters so that the columns after it line up: event 7
    // on reel TAPE1 starts "007  TAPE1     C". A transition type outside the table shows as "?".
    std::snprintf(line, sizeof line, "%03d  %-8.8s  %s %4d  rec %d  dur %d", e->eventNum, e->reel.text(),
                  k >= 0 && k < 4 ? kinds[k] : "?", e->trxDuration, e->recIn, e->duration);
    return ZuiName(line);
}

} // namespace

ZuiEdlEntry::ZuiEdlEntry(ZuiEdlEvent* event) : ZuiListEntry(eventLine(event)), event(event) {}

ZUUI_EDL_ACCESS ZuiEdlView::~ZuiEdlView() {
    // The entries point into the EDL: they go first.
    canvas()->clear();
    delete m_edl;
}

ZUUI_EDL_ACCESS void ZuiEdlView::setEdl(ZuiEdl* edl) {
    // The lines point at the old EDL's events, so they are removed before it is deleted.
    canvas()->clear();
    // The view takes ownership. Setting the same EDL again keeps it and just rebuilds the lines,
    // which are texts made once per entry and do not follow later edits.
    if (edl != m_edl) delete m_edl;
    m_edl = edl;
    if (!edl) return;
    setName(edl->sourceFilename.text());
    for (unsigned i = 0; i < edl->events.getCount(); i++) canvas()->append(new ZuiEdlEntry(edl->events[i]));
}

// ---------------------------------------------------------------------------------------
// The batch capture view

ZuiBatchCaptureEntry::ZuiBatchCaptureEntry(ZuiNode* node) : node(node) {
    ZuiPlug* reel = node->getPlug(ZuiName("reelName"));
    ZuiPlug* clip = node->getPlug(ZuiName("clipName"));
    // A node without one of these plugs still gets its line, with that part empty.
    text = ZuiName::sprintf("%s  %s  %s", node->getName().text(), reel ? reel->asString().text() : "",
                            clip ? clip->asString().text() : "");
}

ZuiBatchCaptureEntry* ZuiBatchCaptureView::entryOf(ZuiNode* node) const {
    for (int i = 0; i < canvas()->count(); i++) {
        // The cast relies on this canvas holding nothing but the entries that refresh appends.
        ZuiBatchCaptureEntry* e = static_cast<ZuiBatchCaptureEntry*>(canvas()->getEntry(i));
        if (e->node == node) return e;
    }
    return nullptr;
}

void ZuiBatchCaptureView::refresh(int, ZuiNode*) {
    ZuiNode* script =
        static_cast<ZuiNode*>(ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
    // The selection survives by node.
    std::vector<ZuiNode*> selected;
    // Collected before clear() deletes the entries. The node pointers are only compared with the
    // script's present children, never followed, so a node that has gone simply drops out.
    for (int i = 0; i < canvas()->count(); i++) {
        ZuiBatchCaptureEntry* e = static_cast<ZuiBatchCaptureEntry*>(canvas()->getEntry(i));
        if (e->selected) selected.push_back(e->node);
    }
    canvas()->clear();
    std::vector<std::string> reels;
    const ZuiName vtrIn("VTRIn");
    for (unsigned i = 0; script && i < script->getChildren().getCount(); i++) {
        ZuiNode* n = script->getChildren()[i];
        // The class must match exactly: nodes of a derived class are not listed.
        if (n->className() != vtrIn) continue;
        ZuiBatchCaptureEntry* e = new ZuiBatchCaptureEntry(n);
        // Set directly rather than through select(), so a refresh calls no action callback.
        e->selected = std::find(selected.begin(), selected.end(), n) != selected.end();
        canvas()->append(e);
        ZuiPlug* reel = n->getPlug(ZuiName("reelName"));
        ZuiPlug* mode = n->getPlug(ZuiName("timecodeMode"));
        // highlightReel builds the same "reel (mode)" text to find its line, so the two must
        // change together.
        const std::string line = std::string(reel ? reel->asString().text() : "") + " (" +
                                 (mode ? mode->asString().text() : "") + ")";
        // Several clips from one reel in one mode share a line.
        if (std::find(reels.begin(), reels.end(), line) == reels.end()) reels.push_back(line);
    }
    if (m_reels && ZuiWidget::isLive(m_reels)) {
        std::sort(reels.begin(), reels.end());
        m_reels->canvas()->clear();
        for (const std::string& r : reels) m_reels->canvas()->append(new ZuiListEntry(ZuiName(r.c_str())));
    }
    damage();
}

void ZuiBatchCaptureView::highlightReel(const ZuiName& reel, const ZuiName& mode) {
    if (!m_reels || !ZuiWidget::isLive(m_reels)) return;
    const std::string line = std::string(reel.text()) + " (" + mode.text() + ")";
    for (int i = 0; i < m_reels->canvas()->count(); i++) {
        ZuiListEntry* e = m_reels->canvas()->getEntry(i);
        // Assigned for all lines, so an earlier highlight goes out when another reel is named.
        e->highlighted = line == e->text.text();
    }
    m_reels->damage();
}

ZuiListEntry* ZuiBatchCaptureView::highlightVtrIn(ZuiNode* node) {
    ZuiBatchCaptureEntry* e = entryOf(node);
    // Highlights add up here: the others stay lit until unhighlightEntry. The returned entry lasts
    // until the next refresh, and is null when the node has no line.
    if (e) e->highlighted = true;
    damage();
    return e;
}

void ZuiBatchCaptureView::unhighlightEntry(ZuiListEntry* entry) {
    // The pointer is followed only if it is still in the list, since a refresh in between deletes
    // the entries.
    for (int i = 0; i < canvas()->count(); i++)
        if (canvas()->getEntry(i) == entry) entry->highlighted = false;
    damage();
}
