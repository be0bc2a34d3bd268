// The MatchMove node (ZuiMatchMove.h): its own plugs and inner graph, the evaluation of its
// computed plugs and identity, its script function and saved statement.
#include "ZuiMatchMove.h"

#include "ZuiAtop.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiGlobals.h"
#include "ZuiIAddSub.h"
#include "ZuiIMultDiv.h"
#include "ZuiInside.h"
#include "ZuiMix.h"
#include "ZuiMove.h"
#include "ZuiOutside.h"
#include "ZuiOver.h"
#include "ZuiScreen.h"
#include "ZuiSelect.h"
#include "ZuiSys.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

ZUI_DEFINE_NODE_CLASS(ZuiMatchMove, "MatchMove", ZuiMonadic);

namespace {

// The composites outputType names; any other text makes the last, Over. A percent below 0 is
// none to set.
struct CompositeKind {
    const char* name;
    ZuiDiadic* (*make)();
    float percent;
};
const CompositeKind compositeKinds[] = {
    {"Atop", []() -> ZuiDiadic* { return new ZuiAtop; }, -1},
    {"IAdd", []() -> ZuiDiadic* { return new ZuiIAdd; }, 100},
    {"IMult", []() -> ZuiDiadic* { return new ZuiIMult; }, 100},
    {"Inside", []() -> ZuiDiadic* { return new ZuiInside; }, -1},
    {"ISub", []() -> ZuiDiadic* { return new ZuiISub; }, 100},
    {"ISubA", []() -> ZuiDiadic* { return new ZuiISubA; }, 100},
    {"Mix", []() -> ZuiDiadic* { return new ZuiMix; }, 50},
    {"Outside", []() -> ZuiDiadic* { return new ZuiOutside; }, -1},
    {"Screen", []() -> ZuiDiadic* { return new ZuiScreen; }, -1},
    {"Over", []() -> ZuiDiadic* { return new ZuiOver; }, -1},
};
const int overKind = int(sizeof compositeKinds / sizeof compositeKinds[0]) - 1;

const int sourceCorners[8] = {ZuiMatchMove::Source1X, ZuiMatchMove::Source1Y,
                              ZuiMatchMove::Source2X, ZuiMatchMove::Source2Y,
                              ZuiMatchMove::Source3X, ZuiMatchMove::Source3Y,
                              ZuiMatchMove::Source4X, ZuiMatchMove::Source4Y};
const int trackCorners[8] = {ZuiMatchMove::Track1X, ZuiMatchMove::Track1Y, ZuiMatchMove::Track2X,
                             ZuiMatchMove::Track2Y, ZuiMatchMove::Track3X, ZuiMatchMove::Track3Y,
                             ZuiMatchMove::Track4X, ZuiMatchMove::Track4Y};
const ZuiTrackedMove::Layout matchMoveLayout = {
    ZuiMatchMove::ApplyTransform,   ZuiMatchMove::RefFrame,
    ZuiMatchMove::XShift,           ZuiMatchMove::ComputeTransform,
    ZuiMatchMove::ModifyTrack1,     ZuiMatchMove::TrackReferenceFrame,
    ZuiMatchMove::Tracking};

} // namespace

ZuiMatchMove::ZuiMatchMove()
    : ZuiTrackedMove(matchMoveLayout), m_compositeKind(overKind), m_nodeMatrix(ZuiM4f::identity) {
    m_in->setName(ZuiName("Foreground"));
    addPlugs();
    addTrackPlugs();
    m_background = getBackground();
    own(TrackType)->setNotify(1);
    own(ClipMode)->set(0);
    for (int k : {XShift, YShift, Scale, Rotate}) own(k)->set(0.0f);
    for (int k = ComputeTransform; k <= VisibleTrack1 + 3; k++) own(k)->set(0);
    own(Tracking)->set(0);
    own(NodeTransform)->set(static_cast<void*>(&m_nodeMatrix));
    own(Version)->set("v1.1");

    // The tracker on the background, with its four tracks.
    makeTracker("Background.width", "Background.height", m_background);

    // The 2-D move of the foreground, never inverted.
    makeMove();
    m_move->getIn()->connect(m_in);
    const std::pair<ZuiPlug*, int> moveTies[] = {
        {m_move->getXFilter(), XFilter},           {m_move->getYFilter(), YFilter},
        {m_move->getMotionBlur(), MotionBlur},     {m_move->getShutterTiming(), ShutterTiming},
        {m_move->getShutterOffset(), ShutterOffset}, {m_move->getReferenceFrame(), RefFrame}};
    for (const auto& t : moveTies) t.first->connect(own(t.second));
    m_move->getTransformationOrder()->set("trsx");

    // The switch among the untouched, moved and pinned foreground.
    m_transformSelect = new ZuiSelect;
    m_transformSelect->setParent(this);
    m_transformSelect->getIn()->connect(m_in);
    m_transformSelect->addBranch(m_move->getOut());
    lockPlugs({m_out->cacheId()});

    // The two corner pins: the source positions taken to the frame's corners, then the
    // frame's corners to the tracked points.
    m_sourcePin = new ZuiCornerPin;
    m_sourcePin->setParent(this);
    m_sourcePin->getIn()->connect(m_in);
    m_sourcePin->getReferenceFrame()->connect(own(RefFrame));
    for (int c = 0; c < 8; c++)
        m_sourcePin->getPlug(zuiCornerPinPlugs[c])->connect(own(sourceCorners[c]));
    m_sourcePin->getInverseTransform()->set(1);
    m_trackPin = new ZuiCornerPin;
    m_trackPin->setParent(this);
    m_trackPin->getMotionBlur()->connect(own(MotionBlur));
    m_trackPin->getShutterTiming()->connect(own(ShutterTiming));
    m_trackPin->getShutterOffset()->connect(own(ShutterOffset));
    for (int c = 0; c < 8; c++)
        m_trackPin->getPlug(zuiCornerPinPlugs[c])->connect(own(trackCorners[c]));
    m_sourcePin->getUseReference()->set(0);
    m_trackPin->getIn()->connect(m_sourcePin->getOut());
    m_trackPin->getUseReference()->set(0);
    m_trackPin->getReferenceFrame()->connect(own(RefFrame));
    m_transformSelect->addBranch(m_trackPin->getOut());
    m_transformSelect->getBranchPlug()->set(2);

    // The composite of the chosen foreground over the tracker's output.
    m_composite = new ZuiOver;
    m_composite->setParent(this);
    m_composite->getForeground()->connect(m_transformSelect->getOut());
    m_composite->getBackground()->connect(m_tracker->getOut());
    m_composite->getClipModePlug()->connect(own(ClipMode));

    // The switch whose image the output shows, under the node's own identity.
    m_outputSelect = new ZuiSelect;
    m_outputSelect->setParent(this);
    m_outputSelect->getIn()->connect(m_tracker->getOut());
    m_outputSelect->addBranch(m_transformSelect->getOut());
    m_outputSelect->addBranch(m_composite->getOut());
    m_outputSelect->getBranchPlug()->set(1);
    m_out->connect(m_outputSelect->getOut());

    // What each computed plug and the output's identity depend on.
    const std::vector<ZuiPlug*> trackerXY = trackerPositions();
    const std::vector<ZuiPlug*> points8 =
        ownPlugs({Track1X, Track1Y, Track2X, Track2Y, Track3X, Track3Y, Track4X, Track4Y});
    dependOn(own(SelectTransform), ownPlugs({ApplyTransform, TrackType}));
    // It reads the branch the constructor chose until a source changes (the sources read
    // once, since a plug never read passes no change on).
    own(ApplyTransform)->asInt();
    own(TrackType)->asString();
    own(SelectTransform)->set(2);
    dependOn(own(SelectComposite), ownPlugs({ApplyTransform, OutputType}));
    dependOn(own(Tracking), {m_tracker->getTracking()});
    // The expressions are copied onto the move after they are written: a new text reaches
    // the move on the read that wrote it.
    dependOn(own(ComputeTransform),
             ownPlugs({Track1X, Track1Y, Track2X, Track2Y, RefFrame, TrackType, ApplyTransform,
                       ApplyX, ApplyY, ApplyScale, ApplyRotate, UpdateTransform}));
    dependCopySteps();
    ZuiPlug* id = m_out->cacheId();
    dependOn(id, ownPlugs({ApplyTransform, OutputType, TrackType, ApplyX, ApplyY}));
    dependOn(id, trackerXY);
    dependOn(id, {m_tracker->getTracking()});
    dependOn(id, ownPlugs({Source1X, Source1Y, Source2X, Source2Y, Source3X, Source3Y, Source4X,
                           Source4Y}));
    dependOn(id, points8);
    dependOn(id, ownPlugs({ApplyScale, ApplyRotate, ClipMode, XFilter, YFilter, RefFrame,
                           MotionBlur, ShutterTiming, ShutterOffset, LimitProcessing}));
    dependOn(id, {m_in->cacheId(), m_background->cacheId(),
                  ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1),
                  ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1),
                  ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1)});
}

ZuiMatchMove::~ZuiMatchMove() {}

int ZuiMatchMove::selectTransform() {
    const int type = trackType();
    showTracks(type);
    int branch = 1;
    if (own(ApplyTransform)->asInt() != 0) branch = type == 1 || type == 2 ? 2 : type == 4 ? 3 : 1;
    m_transformSelect->getBranchPlug()->set(branch);
    return branch;
}

// "Background" and "Foreground" choose the tracker's output or the chosen foreground; any
// other text a composite of the class it names (Over for a name not in the table). The
// composite is made again only when the class changes, and the output switch reads the new
// one before the old one goes, so that nothing reads a deleted node.
void ZuiMatchMove::selectComposite() {
    const ZuiName type = own(OutputType)->asString();
    ZuiPlug* branch = m_outputSelect->getBranchPlug();
    if (type == ZuiName("Background")) {
        branch->set(1);
        return;
    }
    if (type == ZuiName("Foreground")) {
        branch->set(2);
        return;
    }
    int kind = overKind;
    for (int k = 0; k < overKind; k++)
        if (type == ZuiName(compositeKinds[k].name)) kind = k;
    if (kind != m_compositeKind) {
        const CompositeKind& c = compositeKinds[kind];
        ZuiDiadic* made = c.make();
        if (c.percent >= 0)
            if (ZuiPlug* percent = made->getPlug("percent")) percent->set(c.percent);
        branch->set(1);
        made->setParent(this);
        m_outputSelect->getBranch(3)->connect(made->getOut());
        made->getForeground()->connect(m_transformSelect->getOut());
        made->getBackground()->connect(m_tracker->getOut());
        made->getClipModePlug()->connect(own(ClipMode));
        delete m_composite;
        m_composite = made;
        m_compositeKind = kind;
    }
    branch->set(3);
}

void ZuiMatchMove::readInnerIdentities() {
    for (ZuiNode* n : std::initializer_list<ZuiNode*>{m_tracker, m_move, m_sourcePin, m_trackPin,
                                                      m_transformSelect, m_composite,
                                                      m_outputSelect})
        ZuiIPlug::cast(n->getOutput())->cacheId()->asString();
}

// Not the arguments: both images and the identities of the inner nodes the track type and the
// switches put in the image's way, with the output and clip settings.
ZuiName ZuiMatchMove::identity() {
    readPositions();
    // The steps in order; the expressions are written before the move takes them.
    for (int k : std::initializer_list<int>{Tracking, UpdateTrackerLocation, UpdateTrackLocation,
                                            SelectComposite, SelectTransform, UpdateTransform,
                                            ComputeTransform})
        own(k)->asInt();
    readInnerIdentities();
    const ZuiName f = m_in->cacheId()->asString();
    const ZuiName b = m_background->cacheId()->asString();
    const ZuiName t = m_tracker->getOut()->cacheId()->asString();
    const ZuiName output = own(OutputType)->asString();
    const int apply = own(ApplyTransform)->asInt();
    const bool shown = apply != 0 && output != ZuiName("Background");
    const int clip = own(ClipMode)->asInt();
    const int type = trackType();
    if (type == 1 || type == 2) {
        const ZuiName m = shown ? m_move->getOut()->cacheId()->asString() : ZuiName("");
        return ZuiName::sprintf("%s(%s,%s,%s,%s,%s,%d)", className().text(), f.text(), b.text(),
                                t.text(), m.text(), output.text(), clip)
            .compress();
    }
    const ZuiName c1 = shown ? m_sourcePin->getOut()->cacheId()->asString() : ZuiName("");
    const ZuiName c2 = shown ? m_trackPin->getOut()->cacheId()->asString() : ZuiName("");
    return ZuiName::sprintf("%s(%s,%s,%s,%s,%s,%s,%d,%d)", className().text(), f.text(),
                            b.text(), t.text(), c1.text(), c2.text(), output.text(), clip, apply)
        .compress();
}

int ZuiMatchMove::eval(ZuiPlug* p) {
    if (evalCopySteps(p)) return ZuiNode::eval(p);
    if (p == own(SelectTransform)) {
        p->set(selectTransform());
    } else if (p == own(SelectComposite)) {
        selectComposite();
        p->set(1);
    } else if (p == own(ComputeTransform)) {
        computeTransform();
        p->set(1);
    } else if (p == own(Tracking)) {
        p->set(m_tracker->getTracking()->asInt());
    } else if (p == m_out->cacheId()) {
        p->set(identity());
        readInnerIdentities();
    }
    return ZuiNode::eval(p);
}

// The visible switches are never written and the version is: whatever flags these five
// plugs carry for the statement, they carry the same ones before and after it.
int ZuiMatchMove::serialize(ZuiFile& f, int mode) {
    detachNames();
    ZuiPlug* marked[5] = {own(VisibleTrack1), own(VisibleTrack1 + 1), own(VisibleTrack1 + 2),
                          own(VisibleTrack1 + 3), own(Version)};
    int hidden[5];
    for (int i = 0; i < 5; i++) {
        hidden[i] = marked[i]->getFlag(ZuiPlug::Hidden) ? 1 : 0;
        marked[i]->setFlag(ZuiPlug::Hidden, i < 4 ? 1 : 0);
    }
    const int r = ZuiMonadic::serialize(f, mode);
    for (int i = 0; i < 5; i++) marked[i]->setFlag(ZuiPlug::Hidden, hidden[i]);
    attachNames();
    return r;
}

// The seven inner nodes in order, then the node itself, each shared curve shifted once.
void ZuiMatchMove::retimePlugs(float offset) {
    retimeOnce({m_move, m_sourcePin, m_trackPin, m_tracker, m_transformSelect, m_outputSelect,
                m_composite, this},
               offset);
}

void ZuiMatchMove::setKey(ZuiPlug* p, float value) {
    ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
    ZuiCurve* c = ZuiCurveManager::getCurve(p, 1);
    if (!c) return;
    c->isCurve(); // brings the curve's reading of the plug's text up to date
    if (c->expression()) {
        p->set(value);
        return;
    }
    unsigned index = 0;
    c->addCV(m_in->time()->asDouble(), value, 0, 1, ZuiCurveType::dCurve, index, 1, 1);
}

namespace {

// The two images, then the short form's settings (trackType last) or, in the full form,
// every argument; the version text is read and left, the node keeps its own.
ZuiIPlug* makeMatchMove(ZuiCreatorCall& args) {
    ZuiMatchMove* m = ZuiCreatorCall::made<ZuiMatchMove>();
    ZuiPlug* first = args.nextImage();
    ZuiPlug* second = args.nextImage();
    const int texts = args.left();
    const int full = int(m->getArguments().getCount());
    const int settings = m->settingsCount();
    // The older full form gives the background first and no version text.
    const bool older = texts == full - 1;
    m->setArguments(args, texts == full || older ? full : std::min(settings, texts),
                    m->own(ZuiMatchMove::Version), !older);
    if (older) {
        ZuiSys::error("%W: MatchMove - old version of node detected. Switching inputs\n");
        std::swap(first, second);
    }
    if (first) m->getIn()->connect(first);
    if (second) m->getBackground()->connect(second);
    if (texts != full && !older && texts != settings && texts != settings - 1) {
        ZuiSys::error("%E: MatchMove - corrupted input data (nb of args)\n");
        m->addError(1);
    }
    // The node's track positions become the tracker's points and centres; the expressions
    // are written, then taken by the move.
    m->copyPositionsToTracker();
    m->own(ZuiMatchMove::UpdateTransform)->asInt();
    m->own(ZuiMatchMove::ComputeTransform)->asInt();
    return m->getOut();
}

} // namespace

ZUI_COUNTED_READER(MatchMove, Node, ZUI_TEXTS_TAIL,
                   ZUI_FORM_OF_TABLES_(ZUI_MONADIC_PLUGS, ZUI_MATCH_MOVE_SETTING_PLUGS), nullptr) {
    return makeMatchMove(call);
}
