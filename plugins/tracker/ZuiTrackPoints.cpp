// The Tracker's tracks: adding them (a fresh name or given texts), deleting them, renaming
// their plugs when a Name plug changes, handing their plugs to the stabilising and
// match-moving nodes, recentring their boxes, and single keys on their plugs.
#include "ZuiTracker.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiSys.h"
#include "zuui.h"

#include <cstring>
#include <string>

namespace {

// Indexed by PointPlug, like pointPlugTexts and pointPlugNames: an entry added or moved in one has
// to be added or moved in the others and in the enum. Entry 0 is the name text, and 14 and 15 are
// the Visible and Enabled switches.
const ZuiId pointPlugTypes[ZuiTracker::numPointPlugs] = {
    ZuiPlug::StringType, ZuiPlug::FloatType, ZuiPlug::FloatType, ZuiPlug::FloatType,
    ZuiPlug::FloatType,  ZuiPlug::FloatType, ZuiPlug::FloatType, ZuiPlug::FloatType,
    ZuiPlug::FloatType,  ZuiPlug::FloatType, ZuiPlug::FloatType, ZuiPlug::FloatType,
    ZuiPlug::FloatType,  ZuiPlug::FloatType, ZuiPlug::IntType,   ZuiPlug::IntType,
    ZuiPlug::FloatType,  ZuiPlug::FloatType, ZuiPlug::FloatType, ZuiPlug::FloatType,
    ZuiPlug::FloatType};

// The texts of a new track's plugs.
const char* const pointPlugTexts[ZuiTracker::numPointPlugs] = {
    "track",
    "width/2",
    "height/2",
    "1.f",
    "width/2-height/30",
    "width/2+height/30",
    "height/2-height/30",
    "height/2+height/30",
    "width/2-height/15",
    "width/2+height/15",
    "height/2-height/15",
    "height/2+height/15",
    "width/2",
    "height/2",
    "1",
    "1",
    "0.f",
    "0.f",
    "0.f",
    "0.f",
    "0.f"};

// A missing plug reads as an empty name, so callers can compare names without testing for null
// first.
std::string nameOf(ZuiPlug* p) {
    return p ? p->asString().text() : "";
}

} // namespace

// ---------------------------------------------------------------------------------------
// Finding a track's plugs

ZuiPlug* ZuiTracker::nameP(int i) const {
    // An index outside the list gives null, which trackPlug() and currentPlug() pass on. The list
    // holds the names of the Name plugs, such as "track1Name", and those stay as they are when a
    // track is renamed.
    if (i < 0 || i >= getNbTracks()) return nullptr;
    return getPlug(m_trackPointNames[unsigned(i)]);
}

// Builds the plug's name from the current text of the Name plug, not from the list entry. After
// "track1" is renamed "nose", the entry is still "track1Name" but X is found as "noseX".
ZuiPlug* ZuiTracker::trackPlug(int i, PointPlug suffix) const {
    ZuiPlug* n = nameP(i);
    if (!n || suffix == Name) return n;
    return getPlug(ZuiName((nameOf(n) + pointPlugNames[suffix]).c_str()));
}

ZuiPlug* ZuiTracker::currentPlug(PointPlug suffix) {
    return trackPlug(getCurrentTrack()->asInt(), suffix);
}

// ---------------------------------------------------------------------------------------
// Adding and deleting

ZuiPlug* ZuiTracker::addPointPlug(const std::string& name, int suffix) {
    return addPlug(ZuiName((name + pointPlugNames[suffix]).c_str()), pointPlugTypes[suffix],
                   ZuiPlug::Input);
}

// The colour goes round by the number of tracks that existed before: the first track is red, the
// fourth magenta, and the fifth (4 % 4 = 0) red again. The three colour plugs must already exist.
void ZuiTracker::setColour(const std::string& name, int tracksBefore) {
    static const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    const float* c = colours[tracksBefore % 4];
    for (int k = 0; k < 3; k++) getPlug(ZuiName((name + pointPlugNames[Red + k]).c_str()))->set(c[k]);
}

int ZuiTracker::addTrackPoint() {
    const int n = getNbTracks();
    // The smallest k that no list entry holds and no track is currently named after, so that
    // no two tracks' plugs ever share names.
    std::string name;
    // Both tests matter, since a renamed track keeps its old list entry. With "track1" renamed
    // "nose", "track1Name" is still in use and the search goes on to 2; with a track renamed
    // "track2", the text test rejects 2 as well.
    for (int k = 1;; k++) {
        name = std::string(baseName) + std::to_string(k);
        bool taken = false;
        for (int i = 0; i < n && !taken; i++)
            taken = m_trackPointNames[unsigned(i)] == ZuiName((name + "Name").c_str()) ||
                    nameOf(nameP(i)) == name;
        if (!taken) break;
    }
    // Plugs are created in PointPlug order, which puts X right after Name; renameTrack() depends
    // on that. The plugs from PredictX on are hidden.
    for (int s = 0; s < numPointPlugs; s++) {
        ZuiPlug* p = addPointPlug(name, s);
        setFromTexts({p}, {pointPlugTexts[s]});
        if (s >= PredictX) p->setFlag(ZuiPlug::Hidden, 1);
    }
    setColour(name, n);
    ZuiPlug* namePlug = getPlug(ZuiName((name + "Name").c_str()));
    // Replaces the table's placeholder text "track". Notify is switched on only afterwards, so
    // that this first text is not taken for a rename.
    namePlug->set(name.c_str());
    namePlug->setFlag(ZuiPlug::Notify, 1);
    m_trackPointNames.append(ZuiName((name + "Name").c_str()));
    // The new track becomes the current one: with two tracks before, the count is now 3 and the
    // index 2.
    getCurrentTrack()->set(getNbTracks() - 1);
    ZuiUndoRedoHook::structureChange = 1;
    return 0;
}

// Takes the texts in the reverse of the plugs' order, Enabled first and the name last. The name is
// used as given, with null read as empty, and no free number is looked for.
int ZuiTracker::addTrackPoint(const char* enabled, const char* visible, const char* centerY,
                              const char* centerX, const char* topSearch,
                              const char* bottomSearch, const char* rightSearch,
                              const char* leftSearch, const char* top, const char* bottom,
                              const char* right, const char* left, const char* correlation,
                              const char* y, const char* x, const char* name) {
    const int n = getNbTracks();
    const std::string track = name ? name : "";
    ZuiPlug* namePlug = addPointPlug(track, Name);
    // Set while Notify is still off, so the text does not start a rename.
    namePlug->set(track.c_str());
    m_trackPointNames.append(ZuiName((track + "Name").c_str()));
    namePlug->setFlag(ZuiPlug::Notify, 1);
    for (int s = X; s < numPointPlugs; s++) {
        ZuiPlug* p = addPointPlug(track, s);
        if (s >= PredictX) p->setFlag(ZuiPlug::Hidden, 1);
    }
    setColour(track, n);
    // Puts the arguments back into PointPlug order from X to Enabled, so that texts[s - X] belongs
    // to plug s. Correlation, for example, is entry 2.
    const char* const texts[] = {x,          y,           correlation,  left,      right,
                                 bottom,     top,         leftSearch,   rightSearch,
                                 bottomSearch, topSearch, centerX,      centerY,   visible,
                                 enabled};
    for (int s = X; s <= Enabled; s++)
        setFromTexts({getPlug(ZuiName((track + pointPlugNames[s]).c_str()))}, {texts[s - X]});
    // The predicted position has no argument and starts at 0.
    for (int s : {PredictX, PredictY}) getPlug(ZuiName((track + pointPlugNames[s]).c_str()))->set(0.0f);
    getCurrentTrack()->set(getNbTracks() - 1);
    ZuiUndoRedoHook::structureChange = 1;
    return 0;
}

int ZuiTracker::deleteTrackPoint() {
    const int i = getCurrentTrack()->asInt();
    // The last remaining track cannot be deleted, and a current index outside the list deletes
    // nothing. The structure change is flagged all the same.
    if (getNbTracks() < 2 || i < 0 || i >= getNbTracks()) {
        ZuiUndoRedoHook::structureChange = 1;
        return 0;
    }
    const ZuiName entry = m_trackPointNames[unsigned(i)];
    if (ZuiPlug* namePlug = getPlug(entry)) {
        // The name is copied before its plug is deleted, because the other plugs can be found only
        // through it.
        const std::string name = nameOf(namePlug);
        delete namePlug;
        for (int s = X; s < numPointPlugs; s++)
            delete getPlug(ZuiName((name + pointPlugNames[s]).c_str()));
    }
    m_trackPointNames.remove(entry);
    // The indices after the deleted track have moved down, so the current track goes back to the
    // first, which is there because at least one track remains.
    getCurrentTrack()->set(0);
    ZuiUndoRedoHook::structureChange = 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Renaming

int ZuiTracker::notify(ZuiPlug* p) {
    // renameTrack() itself writes the Name plug when it refuses a name; the flag keeps that write
    // from being handled as another rename. The base class is told of the change in either case.
    if (!m_renaming)
        for (int i = 0; i < getNbTracks(); i++)
            if (nameP(i) == p) {
                renameTrack(i, p);
                break;
            }
    return ZuiMonadic::notify(p);
}

// Runs after the Name plug already holds the new text, so the old name has to be recovered from
// another plug. A name with a '.' or one held by another track is refused and the old text put
// back; otherwise the plugs from X on are renamed.
void ZuiTracker::renameTrack(int i, ZuiPlug* namePlug) {
    const std::string wanted = nameOf(namePlug);
    // The name the plugs carry: that of the X plug, created right after the Name plug.
    const ZuiPArray<ZuiPlug>& plugs = getPlugs();
    const int at = plugs.index(namePlug);
    std::string old;
    if (at >= 0 && at + 1 < int(plugs.getCount())) {
        old = plugs[unsigned(at + 1)]->getName().text();
        // Drops the suffix "X": "track1X" gives "track1".
        if (!old.empty()) old.pop_back();
    }
    bool refused = false;
    if (wanted.find('.') != std::string::npos) {
        ZuiSys::error("Invalid Track name containing \".\".  Track name not changed\n");
        refused = true;
    } else if (wanted != old) {
        // The track itself is skipped, since its Name plug already holds the wanted text and would
        // always match.
        for (int k = 0; k < getNbTracks() && !refused; k++)
            if (k != i && nameOf(nameP(k)) == wanted) {
                ZuiSys::error("%W%N: track name %s is taken by another track.  Track name not "
                              "changed\n",
                              this, wanted.c_str());
                refused = true;
            }
    }
    m_renaming = true;
    if (refused) {
        namePlug->set(old.c_str());
    } else if (wanted != old) {
        // Starts at X: the Name plug keeps its own name, so the list entry that leads to it stays
        // valid.
        for (int s = X; s < numPointPlugs; s++)
            if (ZuiPlug* q = getPlug(ZuiName((old + pointPlugNames[s]).c_str())))
                q->setName(ZuiName((wanted + pointPlugNames[s]).c_str()));
    }
    m_renaming = false;
    // Observers of the node's plug list hear of a plug added and removed.
    delete addPlug(ZuiName("deleteMe"), ZuiPlug::StringType, ZuiPlug::Input);
}

// ---------------------------------------------------------------------------------------
// Handing plugs on, recentring, keys

int ZuiTracker::getTrackPointPlugs(ZuiPArray<ZuiPlug>& out) {
    // Appends five plugs a track in a fixed order: name, X, Y, Visible, Enabled. Callers index by
    // that, so Y of the second track is at 5 * 1 + 2 = 7. The answer is the length of the whole
    // array, including anything it held before.
    for (int i = 0; i < getNbTracks(); i++) {
        ZuiPlug* five[numPlugsPerTrack] = {nameP(i), trackPlug(i, X), trackPlug(i, Y),
                                           trackPlug(i, Visible), trackPlug(i, Enabled)};
        bool all = true;
        for (ZuiPlug* p : five) all = all && p;
        // A track lacking one of the five is left out entirely, since a partial group would shift
        // the groups after it.
        if (!all) continue;
        for (ZuiPlug* p : five) out.append(p);
    }
    return int(out.getCount());
}

int ZuiTracker::resetSearchParams(ZuiName track, ZuiPlug* x, ZuiPlug* y) {
    getReferenceFrame()->set(currentScriptTime());
    getComputeSeachPos()->asVoid();
    if (x && y) {
        const float fx = x->asFloat(), fy = y->asFloat();
        // These strings hide the PointPlug values X and Y for the rest of the block. They hold the
        // position as plain numbers, so the boxes stay where the track is now, while the centre
        // takes the expressions of x and y. At 500 with a height of 1000, Left is "500-height/25",
        // or 460, and Right is 540.
        const std::string X = ZuiName::getString(fx).text(), Y = ZuiName::getString(fy).text();
        for (int i = 0; i < getNbTracks(); i++) {
            if (nameOf(nameP(i)) != track.text()) continue;
            const struct {
                PointPlug plug;
                std::string text;
            } sets[] = {{CenterX, x->asExpr().text()},  {CenterY, y->asExpr().text()},
                        {Left, X + "-height/25"},       {Right, X + "+height/25"},
                        {Bottom, Y + "-height/25"},     {Top, Y + "+height/25"},
                        {LeftSearch, X + "-height/15"}, {RightSearch, X + "+height/15"},
                        {BottomSearch, Y + "-height/15"}, {TopSearch, Y + "+height/15"}};
            for (const auto& s : sets)
                if (ZuiPlug* p = trackPlug(i, s.plug)) setFromTexts({p}, {s.text.c_str()});
        }
    }
    // Done even when no track had the name or a plug was null, because the reference frame has
    // changed anyway.
    m_out->cacheId()->unset();
    return 0;
}

void ZuiTracker::setKey(ZuiPlug* p, float value, float frame) {
    if (!p) return;
    ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
    if (!c) return;
    c->getCVs();
    // A plug driven by an expression gets the plain value and no key.
    if (c->expression()) {
        p->set(value);
        c->getCVs();
        return;
    }
    unsigned index = 0;
    c->addCV(frame, value, 0, 1, ZuiCurveType::dCurve, index, 1, 0);
}

void ZuiTracker::setTempKey(ZuiPlug* p, float value) {
    if (!p) return;
    ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
    if (!c) return;
    if (p->isExpression()) {
        p->set(value);
        return;
    }
    // Unlike setKey(), takes no frame: the key goes at the current time of the input. An
    // expression is again answered with a plain value.
    c->addCV(double(m_in->time()->asFloat()), value, 0);
}

void ZuiTracker::removeKey(ZuiPlug* p, float frame) {
    if (!p) return;
    ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
    if (!c) return;
    // Without a key at that frame nothing is removed.
    if (ZuiCV* cv = c->getCV(frame)) c->removeCV(cv, 1);
}
