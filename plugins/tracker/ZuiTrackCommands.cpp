// The commands of a track row's pop-up menu (ZuiTrackCommands.h) and the steps they share:
// finding the row, listing the script's tracks, and asking the user for one of them.
//
// Expressions built from node and track names (a link) name those plugs by their path, so a
// name that is not an identifier, which would not read back as that path (and could hold
// code), is refused. Track files hold numbers only: the "track" translator reads and writes
// them as numbers.
#include "ZuiTrackCommands.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "ZuiTrackPCtrl.h"
#include "ZuiTrackPanel.h"
#include "ZuiTrackedMove.h"
#include "ZuiTracker.h"
#include "ZuxCurveTranslator.h"
#include "zuui.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

ZuiPlug* const currentScript =
    ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
// The widget whose parameter-row pop-up was opened; the toolkit sets it.
ZuiPlug* const curPupParam = ZuiGlobals::def(ZuiName("gui._curPupParam"), static_cast<void*>(nullptr));

ZuiNode* script() {
    return static_cast<ZuiNode*>(currentScript->asPtr());
}

// The tracker of a node of the script: a Tracker itself, or the inner tracker of a Stabilize
// or MatchMove node; null for any other node.
ZuiTracker* trackerOf(ZuiNode* n) {
    if (ZuiTracker* t = dynamic_cast<ZuiTracker*>(n)) return t;
    if (ZuiTrackedMove* m = dynamic_cast<ZuiTrackedMove*>(n)) return m->getTracker();
    return nullptr;
}

// The names of a tracker's tracks, in track order.
std::vector<ZuiName> trackNames(ZuiTracker* t) {
    std::vector<ZuiName> out;
    for (const ZuiName& entry : *t->getTrackPointNames()) {
        ZuiPlug* name = t->getPlug(entry);
        out.push_back(name ? name->asString() : ZuiName());
    }
    return out;
}

bool isIdentifier(const ZuiName& n) {
    const char* s = n.text();
    if (!*s || (*s >= '0' && *s <= '9')) return false;
    for (; *s; s++)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') ||
              *s == '_'))
            return false;
    return true;
}

// The track row a command acts on: the first ZuiTrackPCtrl at or above the widget of the
// pop-up, its event source, the node whose track it shows and that track's plugs.
struct Row {
    ZuiTrackPCtrl* ctrl = nullptr;
    ZuiEvSrc* src = nullptr;
    ZuiNode* node = nullptr;

    bool find() {
        ZuiWidget* w = static_cast<ZuiWidget*>(curPupParam->asPtr());
        if (!ZuiWidget::isLive(w)) return false;
        for (ZuiNode* n = w; n; n = n->getParent())
            if ((ctrl = dynamic_cast<ZuiTrackPCtrl*>(n))) break;
        if (!ctrl) return false;
        src = static_cast<ZuiEvSrc*>(ctrl->getPlug(ZuiPEvSrc)->asPtr());
        if (!src) src = ZuiEvSrc::theEvSrc;
        node = ctrl->pNode();
        return true;
    }
    // Whether the row is still there: the events handled while the user chose may have
    // built its panel again.
    bool live() const { return ZuiWidget::isLive(ctrl); }
    // The track's name, read afresh: a command may have waited for the user.
    ZuiName track() const { return live() ? ctrl->pPlug()->asString() : ZuiName(); }
    ZuiPlug* plug(const char* suffix) const {
        return live() && node ? node->getPlug(track() + suffix) : nullptr;
    }
    // Recentres the track's boxes on two plugs' values, when the row shows a tracker's track.
    void recentre(ZuiPlug* x, ZuiPlug* y) const {
        ZuiTracker* t = live() ? dynamic_cast<ZuiTracker*>(node) : nullptr;
        if (t && x && y) t->resetSearchParams(track(), x, y);
    }
    // Shows a window at once and lets the event source handle what is pending.
    void show(ZuiWin* win) const {
        if (src) src->addNow(win);
    }
    void update() const {
        if (src) src->update();
    }
};

// Every track of every tracking node among the script's nodes, "node.track" joined by '|'. A
// node without tracks still adds its '|' once the text is not empty.
std::string entryList(ZuiNode* doc) {
    std::string text;
    if (!doc) return text;
    for (ZuiNode* child : doc->getChildren()) {
        ZuiTracker* t = child ? trackerOf(child) : nullptr;
        if (!t) continue;
        if (!text.empty()) text += "|";
        const std::vector<ZuiName> names = trackNames(t);
        for (size_t i = 0; i < names.size(); i++) {
            text += std::string(child->getName(0).text()) + "." + names[i].text();
            if (i + 1 < names.size()) text += "|";
        }
    }
    return text;
}

// A track chosen by its entry: the script's node named before the last '.', its tracker and
// the track named after it; no tracker when the entry names no tracking node.
struct Picked {
    ZuiNode* node = nullptr;
    ZuiTracker* tracker = nullptr;
    ZuiName nodeName, track;

    Picked(ZuiNode* doc, const ZuiName& entry) {
        if (entry.isNull() || !doc) return;
        nodeName = entry.prefix(1, '.');
        track = entry.suffix(1, '.');
        node = nodeName.isNull() ? nullptr : doc->getChild(nodeName);
        tracker = node ? trackerOf(node) : nullptr;
    }
    ZuiPlug* plug(const char* suffix) const {
        return tracker ? tracker->getPlug(track + suffix) : nullptr;
    }
};

// Asks for one track of the list (count 1) or up to four (count 4); the null name when the
// window is closed.
ZuiName selectTracks(const Row& row, const std::string& list, int count) {
    std::unique_ptr<ZuiTrackSelectWin> win(
        new ZuiTrackSelectWin(ZuiName(list.c_str()), count, ZuiName(), 0));
    row.show(win.get());
    const ZuiName chosen = win->wait();
    win.reset();
    row.update();
    return chosen;
}

// The curve of a plug's animation, made when it has none.
ZuiCurve* curveOf(ZuiPlug* p) {
    return ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1, nullptr, nullptr);
}

} // namespace

extern "C" void xuiTrackPCtrlLoad() {
    Row row;
    if (!row.find()) return;
    const Picked picked(script(), selectTracks(row, entryList(script()), 1));
    if (picked.tracker) {
        for (const char* suffix : {"X", "Y", "Correlation"}) {
            ZuiPlug* to = row.plug(suffix);
            ZuiPlug* from = picked.plug(suffix);
            if (to && from) to->set(from->asExpr());
        }
        // The source's X and Y now read what the row's do.
        row.recentre(picked.plug("X"), picked.plug("Y"));
    }
    ZuiUpdater::cycleInteraction();
}

// Whether a node and a track name can stand in an expression as a plug's path; else says
// that the row's track was not changed (`what`: "linked", "averaged").
bool nameable(const Row& row, const char* what, const ZuiName& nodeName, const ZuiName& track,
              const ZuiName& inner = ZuiName()) {
    if (isIdentifier(nodeName) && isIdentifier(track) && (inner.isNull() || isIdentifier(inner)))
        return true;
    ZuiSys::error("%W%N: track %s not %s: %s.%s is not made of letters, digits and '_', which an "
                  "expression needs to name it\n",
                  row.node, row.track().text(), what, nodeName.text(), track.text());
    return false;
}

extern "C" void xuiTrackPCtrlLink() {
    Row row;
    if (!row.find()) return;
    const Picked picked(script(), selectTracks(row, entryList(script()), 1));
    if (!picked.tracker) return;
    const bool inner = picked.tracker != picked.node;
    const ZuiName innerName = inner ? picked.tracker->getName(0) : ZuiName();
    if (!nameable(row, "linked", picked.nodeName, picked.track, innerName)) return;
    const std::string path = std::string(picked.nodeName.text()) + "." +
                             (inner ? std::string(innerName.text()) + "." : "") + picked.track.text();
    ZuiPlug* x = row.plug("X");
    ZuiPlug* y = row.plug("Y");
    if (x) x->set(ZuiName((path + "X").c_str()));
    if (y) y->set(ZuiName((path + "Y").c_str()));
    row.recentre(x, y);
}

extern "C" void xuiTrackPCtrlLoadFile() {
    Row row;
    if (!row.find()) return;
    const ZuiName path = zuiTrackBrowse(6, row.src);
    if (path.isNull()) return;
    ZuxCurveTranslator* translator = ZuxCurveTranslator::getTranslator(ZuiName("track"));
    ZuiArray<ZuiName> curves;
    if (translator && translator->readCurve(path, ZuiName("track"), &curves) && curves.getCount() >= 3) {
        const char* const suffixes[] = {"X", "Y", "Correlation"};
        for (unsigned i = 0; i < 3; i++)
            if (ZuiPlug* p = row.plug(suffixes[i])) p->set(curves[i]);
        row.recentre(row.plug("X"), row.plug("Y"));
    }
    curves.clear();
    ZuiUpdater::cycleInteraction();
}

extern "C" void xuiTrackPCtrlSave() {
    Row row;
    if (!row.find()) return;
    const ZuiName path = zuiTrackBrowse(7, row.src);
    if (path.isNull()) return;
    if (row.live()) zuiAppendTrack(zuiTrackFileName(path), row.ctrl->pPlug(), row.node, row.track());
}

extern "C" void xuiTrackPCtrlClear() {
    Row row;
    if (!row.find()) return;
    std::vector<ZuiPlug*> plugs;
    for (const char* suffix : {"X", "Y", "Left", "Right", "Bottom", "Top", "LeftSearch", "RightSearch",
                               "BottomSearch", "TopSearch", "CenterX", "CenterY", "Correlation"})
        if (ZuiPlug* p = row.plug(suffix)) plugs.push_back(p);
    for (ZuiPlug* p : plugs) {
        p->set("");
        ZuiPlug* updater = p->getLogicalUpdater();
        if (ZuiCurve* c = curveOf(p)) c->setSource(updater, ZuiCurveType::dCurveNm, ZuiCurveType::dCycle);
    }
    row.recentre(row.plug("X"), row.plug("Y"));
    ZuiUpdater::cycleInteraction();
    // The row's window repaints.
    ZuiWin* top = row.live() ? row.ctrl->getTopWidgetParent() : nullptr;
    if (top && top->getNbPlugs() > 0) top->getNthPlug(0)->unset();
}

// ---------------------------------------------------------------------------------------
// Averaging

namespace {

// The tracks another track can follow the mean of: every track of the script's tracking
// nodes but the row's own, "node.track" joined by '|'.
std::string otherTracks(ZuiNode* doc, const Row& row) {
    std::string text;
    if (!doc) return text;
    const ZuiName current = row.track();
    for (ZuiNode* child : doc->getChildren()) {
        ZuiTracker* t = child ? trackerOf(child) : nullptr;
        if (!t) continue;
        for (const ZuiName& name : trackNames(t)) {
            if (t == row.node && name == current) continue;
            if (!text.empty()) text += "|";
            text += std::string(child->getName(0).text()) + "." + name.text();
        }
    }
    return text;
}

// The fields of an answer, the last first: the text after each of the last three blanks,
// then the text before them (an answer of fewer fields has fewer).
std::vector<std::string> fieldsLastFirst(const std::string& answer) {
    std::vector<std::string> out;
    std::string rest = answer;
    for (int i = 0; i < 3; i++) {
        const size_t blank = rest.rfind(' ');
        if (blank == std::string::npos) break;
        out.push_back(rest.substr(blank + 1));
        rest.resize(blank);
    }
    out.push_back(rest);
    return out;
}

// Sets the row's X and Y to the mean of the chosen tracks: "(" terms joined by "+" ")/" count,
// a term naming a track's X or Y by its path (through the inner tracker of Stabilize and
// MatchMove), the last field's first. Fields that are "none" or lack a node or track part
// add nothing; a name an expression cannot hold leaves the track as it was.
void average(const Row& row, ZuiNode* doc, const ZuiName& answer) {
    std::string xs, ys;
    int count = 0;
    for (const std::string& field : fieldsLastFirst(answer.text())) {
        const ZuiName entry(field.c_str());
        if (entry.isNull()) continue;
        const ZuiName nodeName = entry.prefix(1, '.');
        const ZuiName track = entry.suffix(1, '.');
        if (nodeName == ZuiName("none") || nodeName.isNull() || track.isNull()) continue;
        if (!nameable(row, "averaged", nodeName, track)) return;
        std::string path = nodeName.text();
        if (dynamic_cast<ZuiTrackedMove*>(doc ? doc->getChild(nodeName) : nullptr)) path += ".tracker";
        path += std::string(".") + track.text();
        xs += (count ? "+" : "") + path + "X";
        ys += (count ? "+" : "") + path + "Y";
        count++;
    }
    if (count == 0) return;
    const std::string divisor = ")/" + std::to_string(count);
    ZuiPlug* x = row.plug("X");
    ZuiPlug* y = row.plug("Y");
    if (x) x->set(ZuiName(("(" + xs + divisor).c_str()));
    if (y) y->set(ZuiName(("(" + ys + divisor).c_str()));
    row.recentre(x, y);
}

} // namespace

extern "C" void xuiTrackPCtrlAverage() {
    Row row;
    if (!row.find()) return;
    ZuiNode* doc = script();
    const ZuiName answer = selectTracks(row, otherTracks(doc, row), 4);
    if (!answer.isNull() && row.live()) average(row, doc, answer);
    ZuiUpdater::cycleInteraction();
}

// ---------------------------------------------------------------------------------------
// Smoothing

namespace {

// The entry of the row's own track, which the window offers first; null when no node of the
// script holds the row's tracker.
ZuiName rowEntry(ZuiNode* doc, const Row& row) {
    if (!doc) return ZuiName();
    const ZuiName current = row.track();
    for (ZuiNode* child : doc->getChildren()) {
        ZuiTracker* t = child ? trackerOf(child) : nullptr;
        if (!t || t != row.node) continue;
        for (const ZuiName& name : trackNames(t))
            if (name == current) return child->getName(0) + "." + name;
    }
    return ZuiName();
}

// The weights of the offsets -half .. half around a key: 1 at 0, the window's weight read at
// time i at -i and i, divided by their sum. False, with a message, when the width is not a
// number or would need more than 10001 weights, or when the sum is not above 0.
bool weightTable(const Row& row, ZuiTrackSelectSettings* settings, std::vector<float>& table, int& half) {
    float width = settings->getNthPlug(ZuiTrackSelectSettings::Width)->asFloat();
    if (!std::isfinite(width) || width >= 10000) {
        ZuiSys::error("%W%N: track not smoothed: the width %g is not a number of frames below 10000\n",
                      row.node, double(width));
        return false;
    }
    if (width < 1) width = 1;
    half = width == 1 ? 0 : int(width) / 2 + 1;
    table.assign(size_t(2 * half + 1), 1.0f);
    ZuiPlug* weight = settings->getNthPlug(ZuiTrackSelectSettings::Weight);
    float sum = 1;
    for (int i = 1; i <= half; i++) {
        const float w = weight->asFloat(float(i));
        table[size_t(half - i)] = table[size_t(half + i)] = w;
        sum += 2 * w;
    }
    if (!(sum > 0) || !std::isfinite(sum)) {
        ZuiSys::error("%W%N: track not smoothed: the weights add up to %g, which is not above 0\n",
                      row.node, double(sum));
        return false;
    }
    for (float& w : table) w /= sum;
    return true;
}

// Each key's new value is the weighted sum of the curve at whole offsets from its frame,
// summed in single precision in table order, all read before any key changes; the keys keep
// their frames.
void smoothCurve(ZuiCurve* c, const std::vector<float>& table, int half) {
    const ZuiPArray<ZuiCV>& all = c->getCVs();
    const std::vector<ZuiCV*> cvs(all.begin(), all.end());
    std::vector<float> values;
    for (ZuiCV* cv : cvs) {
        const float f = float(cv->key);
        float sum = 0;
        for (int k = 0; k <= 2 * half; k++) sum += table[size_t(k)] * c->evalCPlug(f - float(half) + float(k));
        values.push_back(sum);
    }
    for (size_t i = 0; i < cvs.size(); i++) c->setCV(cvs[i], cvs[i]->key, double(values[i]), 0);
    c->makeCurve();
}

// One answer of the window: the chosen track's X and Y curves smoothed once. False when the
// command ends: a track without keys on X or Y is refused with a warning. A track that is no
// longer there, or settings that give no weights, skip the pass.
bool smoothPass(const Row& row, ZuiNode* doc, const ZuiName& answer, ZuiTrackSelectSettings* settings) {
    const Picked picked(doc, answer);
    ZuiPlug* x = picked.plug("X");
    ZuiPlug* y = picked.plug("Y");
    if (!x || !y) {
        ZuiSys::error("%Wtrack %s not smoothed: the script has no such track\n", answer.text());
        return true;
    }
    ZuiCurve* cx = ZuiCurveManager::getCurve(x, 1, nullptr, nullptr);
    ZuiCurve* cy = ZuiCurveManager::getCurve(y, 1, nullptr, nullptr);
    if (!cx || !cy || cx->getCVs().getCount() == 0 || cy->getCVs().getCount() == 0) {
        ZuiModalWin::simpleModal(
            row.src, ZuiName("Warning"),
            ZuiName("       Track X or Y contains expression or constant value, cannot smooth track"),
            "   OK   ", int(ZuiKeyReturn), nullptr);
        return false;
    }
    std::vector<float> table;
    int half = 0;
    if (!weightTable(row, settings, table, half)) return true;
    smoothCurve(cx, table, half);
    smoothCurve(cy, table, half);
    ZuiUpdater::cycleInteraction();
    return true;
}

} // namespace

extern "C" void xuiTrackPCtrlSmooth() {
    Row row;
    if (!row.find()) return;
    ZuiNode* doc = script();
    std::unique_ptr<ZuiTrackSelectWin> win(
        new ZuiTrackSelectWin(ZuiName(entryList(doc).c_str()), 1, rowEntry(doc, row), 1));
    const ZuiCursor* busy = ZuiCursor::find(ZuiName("cursors/hourglass.zui"), row.src);
    const ZuiCursor* idle = ZuiCursor::find(ZuiName("cursors/arrow.zui"), row.src);
    for (;;) {
        row.show(win.get());
        ZuiName answer = win->wait();
        ZuiWin* top = win->getTopWidgetParent();
        busy->set(top);
        row.update();
        if (!answer.isNull() && !smoothPass(row, doc, answer, win->getSettings())) answer = ZuiName();
        idle->set(top);
        row.update();
        if (answer.isNull()) break;
    }
    win.reset();
    ZuiUpdater::cycleInteraction();
}

extern "C" int initTk() {
    return 0;
}
