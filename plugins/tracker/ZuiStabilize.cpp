// The Stabilize node's construction: its own plugs, the inner tracker and its four tracks,
// the two switches, the 2-D move and the two corner pins, and how they are wired.
#include "ZuiStabilize.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuiMove.h"
#include "ZuiSelect.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"

#include <algorithm>
#include <cstdarg>
#include <vector>
#include <string>

// Steadies an image by its tracks: the tracked positions drive either a 2-D move or two corner
// pins in a row, and an output switch picks the untouched, moved or pinned image. The constructor
// wires the inner nodes to the node's own plugs and declares what each computed plug depends on.
// After that eval fills one computed plug per call, and computing the output's identity reads the
// others in the order they need. The reader at the end builds a node from script arguments and
// hands its track positions to the tracker.
ZUI_DEFINE_NODE_CLASS(ZuiStabilize, "Stabilize", ZuiMonadic);

namespace {

// The entries are matched by position, so their order has to follow the members of Layout, through
// which the shared base finds these plugs.
const ZuiTrackedMove::Layout stabilizeLayout = {
    ZuiStabilize::ApplyTransform,   ZuiStabilize::RefFrame,
    ZuiStabilize::XShift,           ZuiStabilize::ComputeTransform,
    ZuiStabilize::ModifyTrack1,     ZuiStabilize::TrackReferenceFrame,
    ZuiStabilize::Tracking};
} // namespace

ZuiStabilize::ZuiStabilize() : ZuiTrackedMove(stabilizeLayout), m_identity(ZuiM4f::identity) {
    // The plugs must exist before anything below calls own(), which finds them by their position
    // in the table.
    addPlugs();
    addTrackPlugs();
    own(InverseTransform)->set(0);
    own(TrackType)->setNotify(1);
    for (int k : {XShift, YShift, Scale, Rotate}) own(k)->set(0.0f);
    for (int k : {ComputeTransform, UpdateTrackLocation, UpdateTrackerLocation, UpdateTransform})
        own(k)->set(0);
    // The matrix is a member, so the pointer on the plug stays valid as long as the node lives.
    own(NodeTransform)->set(static_cast<void*>(&m_identity));

    // The tracker and its four tracks.
    makeTracker("width", "height", m_in);

    // The switch in front of the transforms: the input, or the tracker's output.
    m_inputSelect = new ZuiSelect;
    m_inputSelect->setParent(this);
    m_inputSelect->getIn()->connect(m_in);
    m_inputSelect->addBranch(m_tracker->getOut());
    // Branch 1 is the switch's own input and the first added branch is 2. The node starts on the
    // plain image, and the Tracking step in eval changes this number.
    m_inputSelect->getBranchPlug()->set(1);
    // The switch behind them, whose image the output shows under the node's own identity.
    m_outputSelect = new ZuiSelect;
    m_outputSelect->setParent(this);
    m_outputSelect->getIn()->connect(m_inputSelect->getOut());
    // The identity is locked before the output is connected, so that it stays a plug eval fills
    // from identity() instead of following the switch.
    lockPlugs({m_out->cacheId()});
    m_out->connect(m_outputSelect->getOut());

    makeMove();
    m_move->getIn()->connect(m_inputSelect->getOut());
    const std::pair<ZuiPlug*, int> moveTies[] = {
        {m_move->getXFilter(), XFilter},           {m_move->getYFilter(), YFilter},
        {m_move->getMotionBlur(), MotionBlur},     {m_move->getShutterTiming(), ShutterTiming},
        {m_move->getShutterOffset(), ShutterOffset}, {m_move->getReferenceFrame(), RefFrame},
        {m_move->getTransformationOrder(), TransformationOrder}};
    for (const auto& t : moveTies) t.first->connect(own(t.second));
    m_move->getInverseTransform()->set(1);
    // The order of the addBranch calls fixes the numbers selectBranch returns: the move becomes 2
    // here and the second pin, added later, becomes 3.
    m_outputSelect->addBranch(m_move->getOut());

    m_pin = new ZuiCornerPin;
    m_pin->setParent(this);
    const char* corners[8] = {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3"};
    const int points[8] = {Track1X, Track1Y, Track2X, Track2Y, Track3X, Track3Y, Track4X, Track4Y};
    // The first pin starts out following the tracks, which suits inverseTransform 0; freezeCorners
    // hands the corners out again when the direction changes.
    for (int c = 0; c < 8; c++) m_pin->getPlug(corners[c])->connect(own(points[c]));
    for (ZuiCornerPin* pin : {m_pin}) {
        pin->getMotionBlur()->connect(own(MotionBlur));
        pin->getShutterTiming()->connect(own(ShutterTiming));
        pin->getShutterOffset()->connect(own(ShutterOffset));
    }
    m_pin->getIn()->connect(m_inputSelect->getOut());
    m_pin->getInverseTransform()->set(1);
    m_pin->getReferenceFrame()->connect(own(RefFrame));

    m_pin2 = new ZuiCornerPin;
    m_pin2->setParent(this);
    m_pin2->getIn()->connect(m_pin->getOut());
    m_pin2->getMotionBlur()->connect(own(MotionBlur));
    m_pin2->getShutterTiming()->connect(own(ShutterTiming));
    m_pin2->getShutterOffset()->connect(own(ShutterOffset));
    m_outputSelect->addBranch(m_pin2->getOut());
    m_outputSelect->getBranchPlug()->set(1);
    own(SelectBranch)->set(1);

    // What each computed plug and the output's identity depend on.
    const std::vector<ZuiPlug*> points8 =
        ownPlugs({Track1X, Track1Y, Track2X, Track2Y, Track3X, Track3Y, Track4X, Track4Y});
    // These lists decide when a step is computed again: a change of applyTransform or trackType,
    // for instance, makes the branch be chosen anew. A step that starts reading another plug needs
    // that plug added to its list.
    dependOn(own(SelectBranch), ownPlugs({ApplyTransform, TrackType}));
    dependOn(own(Tracking), {m_tracker->getTracking()});
    own(Tracking)->set(0);
    dependOn(own(CornerPinVals), points8);
    dependOn(own(CornerPinVals), {own(InverseTransform)});
    dependOn(own(ComputeTransform),
             ownPlugs({Track1X, Track1Y, Track2X, Track2Y, RefFrame, TrackType, ApplyTransform,
                       ApplyX, ApplyY, ApplyScale, ApplyRotate, InverseTransform}));
    dependCopySteps();
    ZuiPlug* id = m_out->cacheId();
    dependOn(id, ownPlugs({ApplyTransform, TrackType, ApplyX, ApplyY, ApplyScale, ApplyRotate,
                           XFilter, YFilter, RefFrame, LimitProcessing, InverseTransform,
                           MotionBlur, ShutterTiming, ShutterOffset, TransformationOrder}));
    dependOn(id, {m_in->cacheId()});
    dependOn(id, trackerPositions());
    dependOn(id, points8);
    // The script-wide blur settings are listed too, so that changing one renews the identity
    // although none of the node's own plugs has changed.
    dependOn(id, {m_tracker->getTracking(),
                  ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1),
                  ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1),
                  ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1)});
}

ZuiStabilize::~ZuiStabilize() {
    // composePins allocates this matrix and the node owns it.
    delete m_pinTransform;
}

namespace {

// freezeCorners pairs these with zuiCornerPinPlugs by index, so both lists must keep the same
// corner order, x before y.
const int cornerTracks[8] = {ZuiStabilize::Track1X, ZuiStabilize::Track1Y, ZuiStabilize::Track2X,
                             ZuiStabilize::Track2Y, ZuiStabilize::Track3X, ZuiStabilize::Track3Y,
                             ZuiStabilize::Track4X, ZuiStabilize::Track4Y};

} // namespace

float ZuiStabilize::atReference(ZuiPlug* p) const {
    // Samples the plug at the reference frame whatever the current frame is: with refFrame 10, a
    // track is read at frame 10 even while frame 50 is shown.
    return p->asFloat(own(RefFrame)->asFloat());
}

// The frozen pin holds the tracks at the reference frame; the other follows them. pinNode
// always works inverted, pinNode2 forwards.
void ZuiStabilize::freezeCorners() {
    // With inverseTransform 0 the first pin follows the tracks and the second holds the reference
    // corners, so a point tracked from x 100 to x 110 is taken back to 100. Otherwise the roles
    // swap, and the picture is carried from the reference corners onto the tracked ones.
    const bool inverse = own(InverseTransform)->asInt() != 0;
    ZuiCornerPin* frozen = inverse ? m_pin : m_pin2;
    ZuiCornerPin* live = inverse ? m_pin2 : m_pin;
    for (int c = 0; c < 8; c++) {
        ZuiPlug* corner = frozen->getPlug(zuiCornerPinPlugs[c]);
        // The corner may still be connected to a track, from the constructor or from a run in the
        // other direction, and that link must go before a fixed value can hold.
        corner->disconnect(0);
        corner->set(atReference(own(cornerTracks[c])));
    }
    frozen->getInverseTransform()->set(frozen == m_pin ? 1 : 0);
    for (int c = 0; c < 8; c++) live->getPlug(zuiCornerPinPlugs[c])->connect(own(cornerTracks[c]));
    live->getInverseTransform()->set(live == m_pin ? 1 : 0);
    composePins();
}

// pinTransform = pinNode2's matrix times pinNode's, and _nodeTransform points at it.
void ZuiStabilize::composePins() {
    ZuiPlug* p1 = m_pin->getPlug("_nodeTransform");
    ZuiPlug* p2 = m_pin2->getPlug("_nodeTransform");
    // Leaving early keeps the previous product and whatever the transform plug points at.
    if (!p1 || !p2) return;
    const ZuiM4f* m1 = static_cast<const ZuiM4f*>(p1->asPtr());
    const ZuiM4f* m2 = static_cast<const ZuiM4f*>(p2->asPtr());
    // A pin without a matrix is skipped like one without the plug.
    if (!m1 || !m2) return;
    // The product is built in a copy, because both source matrices belong to the pins and must not
    // change.
    ZuiM4f* product = new ZuiM4f(*m2);
    product->postMultiply(*m1);
    // The old matrix stays valid until the plug points at the new one.
    own(NodeTransform)->set(static_cast<void*>(product));
    delete m_pinTransform;
    m_pinTransform = product;
}

int ZuiStabilize::selectBranch() {
    // Branch 1 is the untouched image, 2 the move for one or two points, 3 the pins for four. Any
    // other track type stays on 1 even with applyTransform on.
    int branch = 1;
    const int type = trackType();
    ZuiPlug* transform = own(NodeTransform);
    if (own(ApplyTransform)->asInt() != 0) {
        if (type == 1 || type == 2) {
            branch = 2;
            if (ZuiPlug* m = m_move->getPlug("_nodeTransform")) transform->connect(m);
        } else if (type == 4) {
            branch = 3;
            // The plug may still be connected to the move's matrix from an earlier track type, so
            // the link is dropped before composePins sets its own pointer.
            transform->disconnect(0);
            composePins();
        }
    } else {
        transform->disconnect(0);
        transform->set(static_cast<void*>(&m_identity));
    }
    m_outputSelect->getBranchPlug()->set(branch);
    showTracks(type);
    return branch;
}

// Not the arguments: the input and the identities of the inner nodes the track type and the
// switches put in the image's way.
ZuiName ZuiStabilize::identity() {
    ZuiName m(""), c1(""), c2("");
    const ZuiName in = m_in->cacheId()->asString();
    readPositions();
    // The returned names are dropped on purpose: asking for them is what makes the inner nodes
    // bring their identities up to date.
    for (ZuiNode* n : std::initializer_list<ZuiNode*>{m_tracker, m_move, m_pin, m_pin2})
        ZuiIPlug::cast(n->getOutput())->cacheId()->asString();
    // Reading these plugs runs their steps in eval. Tracking sets the input switch and
    // SelectBranch the output switch, so both must come before the switches' identities are read
    // below.
    for (int k : std::initializer_list<int>{Tracking, UpdateTrackerLocation, UpdateTrackLocation,
                                            SelectBranch, UpdateTransform})
        own(k)->asInt();
    const ZuiName trk = m_tracker->getOut()->cacheId()->asString();
    m_inputSelect->getOut()->cacheId()->asString();
    m_outputSelect->getOut()->cacheId()->asString();
    const bool apply = own(ApplyTransform)->asInt() != 0;
    const int type = trackType();
    if (type != 4 && apply) {
        // This step sets the move's parameters, so it has to run before the move's identity is
        // taken; CornerPinVals does the same for the pins below.
        own(ComputeTransform)->asInt();
        m = m_move->getOut()->cacheId()->asString();
    }
    if (type == 4 && apply) {
        own(CornerPinVals)->asInt();
        c1 = m_pin->getOut()->cacheId()->asString();
        c2 = m_pin2->getOut()->cacheId()->asString();
    }
    // With applyTransform off, the node takes the tracker's identity unchanged and adds nothing of
    // its own.
    ZuiName id = trk;
    if (apply) {
        id = (type == 1 || type == 2)
                 ? ZuiName::sprintf("%s(%s,%s,%s)", className().text(), in.text(), trk.text(),
                                    m.text())
                       .compress()
                 : ZuiName::sprintf("%s(%s,%s,%s,%s)", className().text(), in.text(),
                                    trk.text(), c1.text(), c2.text())
                       .compress();
    }
    return id;
}

int ZuiStabilize::eval(ZuiPlug* p) {
    // The base handles the steps that copy positions between node and tracker; like every other
    // path, they still finish in ZuiNode::eval.
    if (evalCopySteps(p)) return ZuiNode::eval(p);
    if (p == own(CornerPinVals)) {
        freezeCorners();
        // The 1 only marks the step as done; its real result is in the corners and matrices of the
        // pins.
        p->set(1);
    } else if (p == own(SelectBranch)) {
        p->set(selectBranch());
    } else if (p == own(ComputeTransform)) {
        // Stabilizing undoes the tracked motion, so the move gets the opposite of the node's
        // switch: 0 makes it run inverted, any other value forwards.
        m_move->getInverseTransform()->set(own(InverseTransform)->asInt() == 0 ? 1 : 0);
        computeTransform();
        p->set(1);
    } else if (p == own(Tracking)) {
        const int tracking = m_tracker->getTracking()->asInt();
        p->set(tracking);
        // While tracking is on, the image is taken through the tracker (branch 2); otherwise the
        // switch passes the input directly.
        m_inputSelect->getBranchPlug()->set(tracking != 0 ? 2 : 1);
    } else if (p == m_out->cacheId()) {
        const ZuiName id = identity();
        p->set(id);
        // The steps run inside identity() may have altered these nodes after it first read them,
        // so their identities are read once more.
        for (ZuiNode* n : std::initializer_list<ZuiNode*>{m_tracker, m_move, m_pin, m_pin2})
            ZuiIPlug::cast(n->getOutput())->cacheId()->asString();
    }
    return ZuiNode::eval(p);
}

int ZuiStabilize::serialize(ZuiFile& f, int mode) {
    // The names are detached only while the base writes the statement; a return added before
    // attachNames would leave them detached.
    detachNames();
    const int r = ZuiMonadic::serialize(f, mode);
    attachNames();
    return r;
}

// The six inner nodes in order, then the node itself, each shared curve shifted once.
void ZuiStabilize::retimePlugs(float offset) {
    retimeOnce({m_move, m_pin, m_pin2, m_tracker, m_outputSelect, m_inputSelect, this}, offset);
}

void ZuiStabilize::setKey(ZuiPlug* p, float value) {
    // The key goes at the input's current time. If the manager gives no curve for the plug,
    // nothing is stored.
    const double frame = m_in->time()->asDouble();
    unsigned index = 0;
    if (ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1))
        c->addCV(frame, value, 0, 1, ZuiCurveType::dCurve, index, 1, 1);
}

namespace {

// The image, then the short form's settings (trackType last) or, in the full form, every
// argument; the image is connected once they are set.
ZuiIPlug* makeStabilize(ZuiCreatorCall& args) {
    ZuiStabilize* s = ZuiCreatorCall::made<ZuiStabilize>();
    ZuiPlug* image = args.nextImage();
    // Counted after the image has been taken, so that only the setting texts remain.
    const int texts = args.left();
    const int full = int(s->getArguments().getCount());
    const int settings = s->settingsCount();
    // If the short form had 20 settings and the full form 64, then 64 texts would all be read,
    // while 25 would be cut to 20 and 15 read as they are. The last two counts fit neither form
    // and are reported below, but the node is still returned, marked with an error.
    s->setArguments(args, texts == full ? full : std::min(settings, texts));
    if (image) s->getIn()->connect(image);
    if (texts != full && texts != settings) {
        ZuiSys::error("%E: Stabilize - corrupted input data (nb of args)\n");
        s->addError(1);
    }
    // The node's track positions become the tracker's points and centres.
    s->copyPositionsToTracker();
    return s->getOut();
}

} // namespace

ZUI_COUNTED_READER(Stabilize, Node, ZUI_GROUPS_TAIL(44, 0),
                   ZUI_FORM_OF_TABLES_(ZUI_MONADIC_PLUGS, ZUI_STABILIZE_SETTING_PLUGS), nullptr) {
    return makeStabilize(call);
}
