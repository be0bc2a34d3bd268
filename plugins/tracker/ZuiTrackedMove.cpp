// What the nodes that move an image by tracked points share (ZuiTrackedMove.h).
#include "ZuiTrackedMove.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The node's names of a track's nine box plugs ("%d" is the track number), and the suffixes
// of the tracker plugs they drive.
const char* const boxSuffixes[9] = {"Name",       "Left",        "Right",
                                    "Bottom",     "Top",         "LeftSearch",
                                    "RightSearch", "BottomSearch", "TopSearch"};

// The X and Y of track i, counted from 0, are at 2 * i and 2 * i + 1.
const int trackXY[8] = {ZuiTrackedMove::Track1X, ZuiTrackedMove::Track1Y,
                        ZuiTrackedMove::Track2X, ZuiTrackedMove::Track2Y,
                        ZuiTrackedMove::Track3X, ZuiTrackedMove::Track3Y,
                        ZuiTrackedMove::Track4X, ZuiTrackedMove::Track4Y};

// The node's names of a track's nine box plugs ("%d" is the track number).
const char* const boxNames[9] = {"track%dName",   "track%dLeft",    "track%dRight",
                                 "track%dBottom", "track%dTop",     "search%dLeft",
                                 "search%dRight", "search%dBottom", "search%dTop"};

// Puts the number in place of "%d", which the format must contain: "search%dLeft" with 2 gives
// "search2Left".
std::string trackText(const char* format, int track) {
    const std::string f = format;
    const size_t at = f.find("%d");
    return f.substr(0, at) + std::to_string(track) + f.substr(at + 2);
}

} // namespace

ZuiTrackedMove::ZuiTrackedMove(const Layout& layout) : m_layout(layout) {
    // Taken before this class or a derived one adds a plug, so it counts the base classes' plugs
    // alone.
    firstOwnPlug = unsigned(getNbPlugs());
}

ZuiTrackedMove::~ZuiTrackedMove() {}

// Adds the boxes track by track, nine at a time in BoxPlug order, and then the two plugs that
// follow them. The own plug numbers depend on this order, so a plug put in between would move the
// later ones.
void ZuiTrackedMove::addTrackPlugs() {
    for (int i = 1; i <= 4; i++)
        for (int b = 0; b < 9; b++)
            addPlug(ZuiName(trackText(boxNames[b], i).c_str()),
                    b == Name ? ZuiPlug::StringType : ZuiPlug::FloatType, ZuiPlug::Input, 0);
    addPlug(ZuiName("_nodeTransform"), ZuiPlug::PointerType, ZuiPlug::Output, 1);
    addPlug(ZuiName("tracking"), ZuiPlug::IntType, ZuiPlug::Input, 1);
}

// Counts the arguments ahead of the reference frame plug; if that plug is not among them, the
// count covers the whole list.
int ZuiTrackedMove::settingsCount() const {
    int n = 0;
    for (ZuiPlug* p : getArguments()) {
        if (p == own(m_layout.trackReferenceFrame)) break;
        n++;
    }
    return n;
}

// Gives the next texts of the call to the first n arguments and stops when the texts run out,
// leaving the remaining plugs as they were.
void ZuiTrackedMove::setArguments(ZuiCreatorCall& args, int n, ZuiPlug* kept, bool keptGiven) {
    const char* type = nullptr;
    bool haveType = false;
    const ZuiPArray<ZuiPlug> all = getArguments();
    for (int i = 0; i < n && i < int(all.getCount()); i++) {
        ZuiPlug* p = all[unsigned(i)];
        // `kept` never takes a value here. When the call has no text for it, none is consumed;
        // when it has one, that text is read and dropped below, so the later texts still meet
        // their own plugs.
        if (p == kept && !keptGiven) continue;
        if (args.left() == 0) break;
        const char* t = args.nextText();
        if (p == kept) continue;
        if (p == own(TrackType)) {
            type = t;
            haveType = true;
        } else {
            ZuiFx::setFromTexts({p}, {t});
        }
    }
    // trackType is held back until the other plugs have their texts, so its notify comes after
    // them.
    if (haveType) ZuiFx::setFromTexts({own(TrackType)}, {type});
}

std::vector<ZuiPlug*> ZuiTrackedMove::ownPlugs(std::initializer_list<int> ks) const {
    std::vector<ZuiPlug*> v;
    for (int k : ks) v.push_back(own(k));
    return v;
}

// Answers X and Y of the first four tracks, in trackXY's order. The tracker must already have four
// complete tracks, because the indices are not checked against the list.
std::vector<ZuiPlug*> ZuiTrackedMove::trackerPositions() const {
    ZuiPArray<ZuiPlug> trackPlugs;
    m_tracker->getTrackPointPlugs(trackPlugs);
    const unsigned n = ZuiTracker::numPlugsPerTrack;
    std::vector<ZuiPlug*> xy;
    for (unsigned i = 0; i < 4; i++) {
        xy.push_back(trackPlugs[n * i + 1]);
        xy.push_back(trackPlugs[n * i + 2]);
    }
    return xy;
}

void ZuiTrackedMove::dependOn(ZuiPlug* p, const std::vector<ZuiPlug*>& sources) {
    for (ZuiPlug* s : sources) p->addDependency(s);
}

// Sets up three steps. The first copies the tracker's positions to the node and depends on them;
// the second copies the other way and depends on the node's positions; the third rewrites the
// transform's expressions when the type or a switch changes. The tracker must exist with its
// tracks.
void ZuiTrackedMove::dependCopySteps() {
    ZuiPlug* const trackLocation = own(m_layout.computeTransform + 1);
    ZuiPlug* const trackerLocation = own(m_layout.computeTransform + 2);
    ZuiPlug* const update = own(m_layout.computeTransform + 3);
    // The apply switches too, so that turning one on or off acts on the next read.
    dependOn(update, ownPlugs({TrackType, ApplyX, ApplyY, ApplyScale, ApplyRotate}));
    dependOn(trackerLocation, ownPlugs({Track1X, Track1Y, Track2X, Track2Y, Track3X, Track3Y,
                                        Track4X, Track4Y}));
    trackerLocation->set(0);
    dependOn(trackLocation, trackerPositions());
    // No positions are copied while tracking is on, so the end of tracking has to make this step
    // run again.
    dependOn(trackLocation, {own(m_layout.tracking)});
    trackLocation->set(0);
}

// Carries out the step that p stands for, and answers false for another plug so that the caller
// can evaluate it.
bool ZuiTrackedMove::evalCopySteps(ZuiPlug* p) {
    ZuiPlug* const trackLocation = own(m_layout.computeTransform + 1);
    ZuiPlug* const trackerLocation = own(m_layout.computeTransform + 2);
    if (p == own(m_layout.computeTransform + 3)) {
        updateTransform();
        p->set(1);
    } else if (p == trackLocation || p == trackerLocation) {
        // The copy changes the very plugs the opposite step depends on, so that step is given a
        // value right afterwards, and p gets its own last.
        copyTrackLocation(p == trackLocation);
        (p == trackLocation ? trackerLocation : trackLocation)->set(1);
        p->set(m_tracker->getTracking()->asInt());
    } else {
        return false;
    }
    return true;
}

// Builds the inner tracker in an order that matters: tracks first, then the connections that look
// them up, then the settings. `width` and `height` are pasted into expressions, so each must be a
// single term: "width" gives "2*width/3", but "a+b" would give "2*a+b/3", which divides b alone.
void ZuiTrackedMove::makeTracker(const char* width, const char* height, ZuiIPlug* source) {
    m_tracker = new ZuiTracker;
    m_tracker->setParent(this);
    m_tracker->setName("tracker", 4);
    // The default tracks, texts in addTrackPoint's order (Enabled first, the name last).
    const std::string w = width, h = height;
    // The tracks stand at the thirds of the picture, in the order lower left, lower right, upper
    // right, upper left when y runs upwards. Only the first is visible and enabled at the start.
    const struct {
        std::string x, y;
        const char* on;
        const char* name;
    } tracks[4] = {{w + "/3", h + "/3", "1", "track1"},
                   {"2*" + w + "/3", h + "/3", "0", "track2"},
                   {"2*" + w + "/3", "2*" + h + "/3", "0", "track3"},
                   {w + "/3", "2*" + h + "/3", "0", "track4"}};
    const std::string in = h + "/30", out = h + "/15";
    for (const auto& t : tracks) {
        const std::string& x = t.x;
        const std::string& y = t.y;
        m_tracker->addTrackPoint(t.on, t.on, y.c_str(), x.c_str(), (y + "+" + out).c_str(),
                                 (y + "-" + out).c_str(), (x + "+" + out).c_str(),
                                 (x + "-" + out).c_str(), (y + "+" + in).c_str(),
                                 (y + "-" + in).c_str(), (x + "+" + in).c_str(),
                                 (x + "-" + in).c_str(), "1.f", y.c_str(), x.c_str(), t.name);
    }
    ZuiPArray<ZuiPlug> trackPlugs;
    m_tracker->getTrackPointPlugs(trackPlugs);
    // The node's switches read the tracker's: with five plugs a track, 5 * i + 3 is Visible and 5
    // * i + 4 is Enabled. For the second track these are 8 and 9.
    for (int i = 0; i < 4; i++) {
        own(m_layout.modifyTrack1 + 4 + i)->connect(trackPlugs[unsigned(5 * i + 3)]);
        own(m_layout.modifyTrack1 + i)->connect(trackPlugs[unsigned(5 * i + 4)]);
    }
    m_tracker->getIn()->connect(source);
    for (int i = 1; i <= 4; i++) {
        ZuiPlug* namePlug = m_tracker->getPlug((*m_tracker->getTrackPointNames())[unsigned(i - 1)]);
        const std::string n = namePlug->asString().text();
        // Ties four boxes of a track. The node's plugs first take the tracker's texts, and only
        // then is the tracker connected to them; connecting first would make the tracker read
        // boxes that do not hold its defaults yet. The name runs the other way, the node's plug
        // following the tracker's.
        auto tie = [&](int first) {
            for (int b = first; b < first + 4; b++) {
                ZuiPlug* t = m_tracker->getPlug((n + boxSuffixes[b]).c_str());
                box(i, BoxPlug(b))->set(t->asExpr());
                if (b == first + 3 && first == Left) box(i, Name)->connect(namePlug);
            }
            for (int b = first; b < first + 4; b++)
                m_tracker->getPlug((n + boxSuffixes[b]).c_str())->connect(box(i, BoxPlug(b)));
        };
        tie(Left);
        tie(LeftSearch);
    }
    // The settings in the node's order: the reference frame, the six settings,
    // limitProcessing; copied from the tracker in the order below, then read by it.
    const int first = m_layout.trackReferenceFrame;
    const struct {
        int own;
        ZuiPlug* tracker;
        char type;
    } settings[] = {
        {first, m_tracker->getReferenceFrame(), 'f'},
        {first + 7, m_tracker->getLimitProcessing(), 'i'},
        {first + 1, m_tracker->getSubPixelResolution(), 's'},
        {first + 2, m_tracker->getMatchSpace(), 's'},
        {first + 3, m_tracker->getReferenceTolerance(), 'f'},
        {first + 4, m_tracker->getReferenceBehavior(), 's'},
        {first + 5, m_tracker->getFailureTolerance(), 'f'},
        {first + 6, m_tracker->getFailureBehavior(), 's'},
    };
    // The tracker's defaults are copied to the node before the connection, and from then on the
    // node's plug supplies the value. The letter chooses how the value is read, as float, int or
    // string.
    for (const auto& s : settings) {
        ZuiPlug* p = own(s.own);
        if (s.type == 'f') {
            p->set(s.tracker->asFloat());
        } else if (s.type == 'i') {
            p->set(s.tracker->asInt());
        } else {
            p->set(s.tracker->asString());
        }
        s.tracker->connect(p);
    }
}

void ZuiTrackedMove::makeMove() {
    m_move = new ZuiMove2D;
    m_move->setParent(this);
}

// The plug added and deleted at once tells observers of the plug list that something changed, so
// they can act on the new type. The panel's build turns this notify off while it works.
int ZuiTrackedMove::notify(ZuiPlug* p) {
    if (p == own(TrackType)) {
        if (ZuiPlug* d = addPlug(ZuiName("deleteMe"), ZuiPlug::IntType, ZuiPlug::Input)) delete d;
    }
    return 0;
}

// Any text but the three known ones gives 0, which the other methods treat as a type of its own.
int ZuiTrackedMove::trackType() const {
    const ZuiName t = own(TrackType)->asString();
    return t == ZuiName("1 point") ? 1 : t == ZuiName("2 point") ? 2 : t == ZuiName("4 point") ? 4 : 0;
}

// One or two tracks are shown for types 1 and 2; type 4 and the unknown type 0 show all four.
void ZuiTrackedMove::showTracks(int type) {
    const int shown = type == 1 ? 1 : type == 2 ? 2 : 4;
    for (int i = 0; i < 4; i++) own(m_layout.modifyTrack1 + 4 + i)->set(i < shown ? 1 : 0);
}

// Reads the plug at the frame held by refFrame, whatever the current time is.
float ZuiTrackedMove::atReference(ZuiPlug* p) const {
    return p->asFloat(own(m_layout.refFrame)->asFloat());
}

// Puts the centre midway between the first two tracks as they stood at the reference frame: 100
// and 300 give 200. It is stored as a number, so it does not follow later changes until this is
// called again.
void ZuiTrackedMove::setCentre() {
    const float x1 = atReference(own(Track1X)), y1 = atReference(own(Track1Y));
    const float x2 = atReference(own(Track2X)), y2 = atReference(own(Track2Y));
    m_move->getXCenter()->set(x1 + (x2 - x1) * 0.5f);
    m_move->getYCenter()->set(y1 + (y2 - y1) * 0.5f);
}

// Hands the computed values to the inner move. Where a part is switched off or does not suit the
// type, the move gets the neutral value: 0 for pan and angle, 1 for scale. With type 4, or with
// applyTransform off, the move therefore leaves the image in place.
void ZuiTrackedMove::computeTransform() {
    const bool apply = own(m_layout.applyTransform)->asInt() != 0;
    const int type = trackType();
    ZuiPlug* const xShift = own(m_layout.xShift);
    ZuiPlug* const yShift = own(m_layout.xShift + 1);
    ZuiPlug* const scalePlug = own(m_layout.xShift + 2);
    ZuiPlug* const rotatePlug = own(m_layout.xShift + 3);
    // Copies the expression rather than its present value, so the move goes on varying with time.
    auto textOr = [](ZuiPlug* to, bool use, ZuiPlug* from, float constant) {
        if (use) {
            to->set(from->asExpr());
        } else {
            to->set(constant);
        }
    };
    textOr(m_move->getXPan(), apply && type != 4 && own(ApplyX)->asInt() != 0, xShift, 0.0f);
    textOr(m_move->getYPan(), apply && type != 4 && own(ApplyY)->asInt() != 0, yShift, 0.0f);
    const bool rotate = type == 2 && own(ApplyRotate)->asInt() != 0;
    const bool scale = type == 2 && own(ApplyScale)->asInt() != 0;
    if (rotate) {
        setCentre();
    } else {
        // Also resets the node's own value, so that a rotation computed earlier does not linger
        // once the switch is off. Scale is treated likewise below, with 1.
        rotatePlug->set(0.0f);
    }
    textOr(m_move->getAngle(), apply && rotate, rotatePlug, 0.0f);
    if (scale) {
        setCentre();
    } else {
        scalePlug->set(1.0f);
    }
    // One scale drives both axes, so proportions are kept.
    textOr(m_move->getXScale(), apply && scale, scalePlug, 1.0f);
    textOr(m_move->getYScale(), apply && scale, scalePlug, 1.0f);
}

// Writes the shift, rotation and scale as expressions on the track plugs' names instead of
// numbers, so they follow the tracks without being written again. The suffix "@@refFrame" reads a
// plug at the reference frame.
void ZuiTrackedMove::updateTransform() {
    const int type = trackType();
    const std::string x1 = own(Track1X)->getName().text(), y1 = own(Track1Y)->getName().text();
    const std::string x2 = own(Track2X)->getName().text(), y2 = own(Track2Y)->getName().text();
    const std::string r = "@@refFrame";
    // The distance moved since the reference frame: a track at 120 that was at 100 gives 20.
    auto shift1 = [&](const std::string& a) { return a + "-(" + a + r + ")"; };
    // The first track's movement plus half the difference between the two movements, which is
    // their mean. If a moved by 10 and b by 30, the result is 10 + (30 - 10) / 2 = 20.
    auto shift2 = [&](const std::string& a, const std::string& b) {
        return a + "-(" + a + r + ")+(" + "(" + b + "-(" + b + r + "))-" + "(" + a + "-(" + a +
               r + "))" + ")/2.f";
    };
    auto shift = [&](ZuiPlug* plug, int apply, const std::string& a, const std::string& b) {
        if (type == 1 && own(apply)->asInt() != 0) {
            plug->set(ZuiName(shift1(a).c_str()));
        } else if (type == 2 && own(apply)->asInt() != 0) {
            plug->set(ZuiName(shift2(a, b).c_str()));
        } else {
            plug->set(0.0f);
        }
    };
    shift(own(m_layout.xShift), ApplyX, x1, x2);
    shift(own(m_layout.xShift + 1), ApplyY, y1, y2);
    ZuiPlug* const rotatePlug = own(m_layout.xShift + 3);
    ZuiPlug* const scalePlug = own(m_layout.xShift + 2);
    if (type == 2 && own(ApplyRotate)->asInt() != 0) {
        // The present angle of the line from track 1 to track 2 less its angle at the reference
        // frame, in degrees. A line that was level and now rises 100 over 100 gives 45 - 0 = 45.
        const std::string t = "atan2d((" + y2 + "-" + y1 + ")," + "(" + x2 + "-" + x1 + "))" +
                              "-(atan2d(((" + y2 + r + ")-(" + y1 + r + ")),((" + x2 + r +
                              ")-(" + x1 + r + "))))";
        rotatePlug->set(ZuiName(t.c_str()));
        setCentre();
    } else {
        rotatePlug->set(0.0f);
    }
    if (type == 2 && own(ApplyScale)->asInt() != 0) {
        // The present distance between the tracks divided by that at the reference frame: 150
        // against 100 gives 1.5. The tracks have to stand apart at the reference frame, as that
        // distance is the divisor.
        const std::string t =
            "sqrt(((" + x2 + "-" + x1 + ")*" + "(" + x2 + "-" + x1 + ")) +" + "((" + y2 + "-" +
            y1 + ")*(" + y2 + "-" + y1 + "))) /" + "sqrt(((" + x2 + r + ") -(" + x1 + r + "))*" +
            "((" + x2 + r + ") -(" + x1 + r + "))+" + "((" + y2 + r + ") -(" + y1 + r + "))*" +
            "((" + y2 + r + ") -(" + y1 + r + ")))";
        scalePlug->set(ZuiName(t.c_str()));
    } else {
        scalePlug->set(1.0f);
    }
}

void ZuiTrackedMove::copyTrackLocation(bool toNode) {
    // While tracking runs, neither side is copied over the other; the dependency on this plug
    // brings the copy about afterwards.
    if (own(m_layout.tracking)->asInt() != 0) return;
    ZuiPArray<ZuiPlug> list;
    m_tracker->getTrackPointPlugs(list);
    const unsigned n = ZuiTracker::numPlugsPerTrack;
    // Works on the first four tracks at most, and stops early when the list has no complete group
    // left.
    for (unsigned i = 0; i < 4 && n * i + 2 < list.getCount(); i++) {
        ZuiPlug* tx = list[n * i + 1];
        ZuiPlug* ty = list[n * i + 2];
        ZuiPlug* nx = own(trackXY[2 * i]);
        ZuiPlug* ny = own(trackXY[2 * i + 1]);
        if (toNode) {
            // Expressions are copied, not values, so whatever drives the position comes along.
            nx->set(tx->asExpr());
            ny->set(ty->asExpr());
        } else {
            tx->set(nx->asExpr());
            ty->set(ny->asExpr());
        }
        // Both sides evaluated, so that the next change of either invalidates the copy
        // steps (a plug never read passes no change on).
        for (ZuiPlug* p : {tx, ty, nx, ny}) p->asFloat();
    }
}

// Reads the positions on both sides and discards the values; the reading itself is the purpose, as
// it lets later changes reach the copy steps. In groups of five, remainders 1 and 2 are X and Y.
void ZuiTrackedMove::readPositions() {
    ZuiPArray<ZuiPlug> list;
    m_tracker->getTrackPointPlugs(list);
    for (unsigned i = 0; i < list.getCount(); i++)
        if (i % ZuiTracker::numPlugsPerTrack == 1 || i % ZuiTracker::numPlugsPerTrack == 2)
            list[i]->asFloat();
    for (int k : trackXY) own(k)->asFloat();
}

// Copies the node's four positions to the tracker whether or not tracking is on. The centre is set
// along with the position, so both start from the same expression. The tracker's list must have at
// least four names.
void ZuiTrackedMove::copyPositionsToTracker() {
    for (int i = 0; i < 4; i++) {
        ZuiPlug* namePlug = m_tracker->getPlug((*m_tracker->getTrackPointNames())[unsigned(i)]);
        if (!namePlug) continue;
        const std::string n = namePlug->asString().text();
        const ZuiName x = own(trackXY[2 * i])->asExpr(), y = own(trackXY[2 * i + 1])->asExpr();
        for (const char* suffix : {"CenterX", "X"})
            if (ZuiPlug* p = m_tracker->getPlug((n + suffix).c_str())) p->set(x);
        for (const char* suffix : {"CenterY", "Y"})
            if (ZuiPlug* p = m_tracker->getPlug((n + suffix).c_str())) p->set(y);
    }
}

// Cuts the node's track names off from the tracker's; attachNames() joins them again.
void ZuiTrackedMove::detachNames() {
    for (int i = 1; i <= 4; i++) box(i, Name)->disconnect(0);
}

void ZuiTrackedMove::attachNames() {
    ZuiPArray<ZuiPlug> trackPlugs;
    m_tracker->getTrackPointPlugs(trackPlugs);
    for (int i = 1; i <= 4; i++) {
        // The name comes first in each group of five: track 3 finds it at 5 * 2 = 10.
        const unsigned at = unsigned(ZuiTracker::numPlugsPerTrack * (i - 1));
        if (at < trackPlugs.getCount()) box(i, Name)->connect(trackPlugs[at]);
    }
}

// Shifts the key curves of several nodes by one offset. The curves are gathered first and shifted
// afterwards, so that one shared by two plugs or two nodes moves once and not twice. Null nodes
// are allowed.
void ZuiTrackedMove::retimeOnce(std::initializer_list<ZuiNode*> nodes, float offset) {
    auto numeric = [](const ZuiPlug* p) {
        const ZuiId t = p->getType();
        return p->getNbChildren() == 0 &&
               (t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType);
    };
    std::vector<ZuiCurve*> curves;
    auto collect = [&](ZuiPlug* p) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 0);
        if (c && c->isCurve() && std::find(curves.begin(), curves.end(), c) == curves.end())
            curves.push_back(c);
    };
    for (ZuiNode* n : nodes) {
        if (!n) continue;
        for (ZuiPlug* p : n->getPlugs()) {
            // A hidden plug is passed over together with its children.
            if (p->getFlag(ZuiPlug::Hidden)) continue;
            if (numeric(p)) {
                // A numeric plug without children is taken itself; one with children is entered
                // only if it has SaveChildren set, and just one level deep.
                collect(p);
            } else if (p->getNbChildren() > 0 && p->getFlag(ZuiPlug::SaveChildren)) {
                for (ZuiPlug* c : p->getChildren())
                    if (numeric(c)) collect(c);
            }
        }
    }
    for (ZuiCurve* c : curves) c->shiftCurve(offset);
}
