// Tracker: the node's plugs and inner nodes, the output that passes the input, the boxes that
// follow the reference frame, the track range that follows the input, the saved statement and
// the script function.
#include "ZuiTracker.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiSetDOD.h"
#include "ZuiSys.h"
#include "ZuiTimeRange.h"

#include <cmath>
#include <cstdarg>
#include <string>

// Passes the input image through an inner SetDOD node to the output, while a hidden second path of
// crop and byte conversion feeds the tracking run. Work is done on demand: the constructor
// declares what each computed plug depends on, and eval recomputes one when it is read. Reading
// the output's cacheId settles the time range, then the boxes, then the cut, so serve reads it
// before handing the request on. At the end of a pass, endExec pulls the grab and then the
// tracking step. The box and time-range evaluations share m_lastRefFrame, the frame the boxes were
// last placed at.
ZUI_DEFINE_NODE_CLASS(ZuiTracker, "Tracker", ZuiMonadic);

const float ZuiTracker::invalidFrame = -99999.0f;
const char* const ZuiTracker::baseName = "track";
// Indexed by PointPlug, so the order must match that enum. The script reader also takes the first
// 16 as the order of the saved texts, so a suffix inserted among them would shift the meaning of
// existing statements.
const char* const ZuiTracker::pointPlugNames[numPointPlugs] = {
    "Name",        "X",           "Y",         "Correlation", "Left",         "Right",
    "Bottom",      "Top",         "LeftSearch", "RightSearch", "BottomSearch", "TopSearch",
    "CenterX",     "CenterY",     "Visible",   "Enabled",     "PredictX",     "PredictY",
    "Red",         "Green",       "Blue"};

namespace {

ZuiPlug* currentScriptSetting() {
    static ZuiPlug* p =
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
    return p;
}
ZuiPlug* currentFieldSetting() {
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    return p;
}
// Calls both functions during static initialization, so the two global plugs are looked up at load
// and not at the first evaluation; later calls reuse the static pointers.
[[maybe_unused]] const bool settingsLookedUp = (currentScriptSetting(), currentFieldSetting(), true);

} // namespace

float ZuiTracker::currentScriptTime() {
    ZuiNode* script = static_cast<ZuiNode*>(currentScriptSetting()->asPtr());
    ZuiPlug* time = script ? script->getPlug(ZuiName("time")) : nullptr;
    return time ? time->asFloat() : 1.0f;
}

ZuiTracker::ZuiTracker() : m_lastRefFrame(invalidFrame) {
    addPlugs();
    // The plug carries the address of the member list, so readers see later additions and must not
    // use it after the node is gone.
    getTrackNames()->set(static_cast<void*>(&m_trackPointNames));
    m_seqIn = new ZuiIPlug(ZuiName("seqIn"), ZuiPlug::Input);
    addPlug(m_seqIn, 1);

    ZuiIPlug* out = m_out;
    // Both are computed in eval, so they are locked before the output is connected to the SetDOD
    // node below.
    lockPlugs({out->oBuf(), out->cacheId()});
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);
    m_setDod = new ZuiSetDOD;
    m_setDod->setParent(this);
    setFromTexts({m_setDod->getLeft(), m_setDod->getRight(), m_setDod->getBottom(),
                  m_setDod->getTop()},
                 {"0", "width", "0", "height"});
    m_bytes->getOutBytes()->set(1);

    m_crop->getIn()->connect(m_in);
    m_bytes->getIn()->connect(m_crop->getOut());
    m_setDod->getIn()->connect(m_in);
    out->connect(m_setDod->getOut());
    m_outSource = m_setDod->getOut();
    // The grab is the node's own request, at the output's frame.
    lockPlugs({m_seqIn->iBuf(), m_seqIn->mask(), m_seqIn->roi()});
    m_seqIn->connect(m_bytes->getOut());
    m_seqIn->time()->connect(out->time());
    m_seqIn->enable()->connect(out->enable());
    m_seqIn->cacheLevel()->connect(out->cacheLevel());

    ZuiPlug* xu = m_settings->xPixelUnit();
    ZuiPlug* yu = m_settings->yPixelUnit();
    // These lists mirror what eval reads for each plug; a new input read there needs its entry
    // here, or a change of it would leave the old result standing.
    out->cacheId()->addDependencies({m_in->cacheId(), getLimitProcessing(), getTracking()});
    getComputeSeqBuf()->addDependencies(
        {m_in->cacheId(), getReferenceFrame(), xu, yu, getTracking()});
    m_seqIn->roi()->addDependencies(
        {m_in->cacheId(), getTracking(), getReferenceFrame(), xu, yu, currentFieldSetting()});
    m_seqIn->mask()->addDependencies({getTracking(), m_seqIn->active(), currentFieldSetting()});
    out->oBuf()->addDependencies({m_outSource->iBuf(), getTracking(), out->iBuf()});
    getComputeCorrelation()->addDependencies({m_in->cacheId(), getReferenceFrame(), getTracking()});
    getComputeSeachPos()->addDependency(getReferenceFrame());
    getTimeRange()->addDependency(m_in->timeRange());

    // Without a current script the table's default of 1 stays.
    if (currentScriptSetting()->asPtr()) getReferenceFrame()->set(currentScriptTime());
}

ZuiTracker::~ZuiTracker() {}

// ---------------------------------------------------------------------------------------
// Evaluation

int ZuiTracker::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == getComputeSeachPos()) {
        p->set(evalSearchPos());
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == getComputeSeqBuf()) {
        // Evaluated for its effect; the value 1 only marks the grab as done.
        grab();
        p->set(1);
    } else if (p == m_seqIn->roi()) {
        // The union of the visible tracks' search boxes in the processed image's pixels; nothing
        // outside a tracking run.
        getReferenceFrame()->asVoid();
        const float xu = m_settings->xPixelUnit()->asFloat();
        const float yu = m_settings->yPixelUnit()->asFloat();
        ZuiIRect r;
        // The plug hands out the address of this member, so it is emptied first: outside a run, or
        // with no visible track, the previous region must not remain.
        m_seqRoi = ZuiIRect();
        if (trackingPass() && searchUnion(r, true))
            m_seqRoi = ZuiIRect(int(float(r.x1) * xu), int(float(r.y1) * yu), int(float(r.x2) * xu),
                                int(float(r.y2) * yu));
        p->set(static_cast<void*>(&m_seqRoi));
    } else if (p == m_seqIn->mask()) {
        // Keeps the four lowest bits of the active channels; outside a tracking pass the mask is
        // 0.
        p->set(trackingPass() ? m_seqIn->getActive() & 15 : 0);
    } else if (p == getComputeCorrelation()) {
        p->set(computeCorrelation());
    } else if (p == getTimeRange()) {
        evalTimeRange(p);
    } else if (p == out->cacheId()) {
        // The order matters: the time range may shift the reference frame, the boxes then move to
        // that frame, and only then may searchUnion read them.
        getTimeRange()->asVoid();
        const ZuiName in = m_in->getCacheId();
        getComputeSeachPos()->asVoid();
        ZuiIRect r;
        if (getLimitProcessing()->asInt() != 0 && getTracking()->asInt() != 0 &&
            searchUnion(r, false)) {
            // A limited run: the output is cut to the tracked area, so that upstream computes
            // no more than the tracker reads.
            m_setDod->getLeft()->set(r.x1);
            m_setDod->getRight()->set(r.x2);
            m_setDod->getBottom()->set(r.y1);
            m_setDod->getTop()->set(r.y2);
            m_setDod->getApply()->set(1);
            // Not the arguments: the input and the cut that the tracked area makes.
            p->set(makeIdentity("%s(%s,%s)", thisClassName().text(), in.text(),
                                m_setDod->getOut()->getCacheId().text()));
        } else {
            // Without a cut the output takes the input's own identity.
            m_setDod->getApply()->set(0);
            m_setDod->getOut()->cacheId()->asVoid();
            p->set(in);
        }
    }
    return ZuiMonadic::eval(p);
}

// A nonzero current field does not count, which keeps the grab and the step to one pass per frame.
bool ZuiTracker::trackingPass() {
    return getTracking()->asInt() != 0 && currentFieldSetting()->asInt() == 0;
}

int ZuiTracker::endExec() {
    if (trackingPass()) {
        // The grab goes before the step that uses it; computeCorrelation does not list
        // computeSeqBuf as a dependency, so this order is what arranges it.
        getComputeSeqBuf()->asVoid();
        getComputeCorrelation()->asVoid();
    }
    return ZuiMonadic::endExec();
}

ZuiIBuf* ZuiTracker::serve() {
    ZuiIPlug* out = m_out;
    // Read for its effect: evaluating it sets the SetDOD box and its apply switch, which must be
    // in place before the inner node serves the request.
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    m_outSource->iBuf()->set(static_cast<void*>(request));
    return m_outSource->getOBuf();
}

// The boxes follow the centres from the frame they were placed at to the reference frame.
float ZuiTracker::evalSearchPos() {
    const float ref = getReferenceFrame()->asFloat();
    // The first evaluation has no earlier frame to measure from, so it only records the reference
    // frame and leaves the boxes as they are.
    if (m_lastRefFrame != invalidFrame) {
        const int tracking = getTracking()->asInt();
        for (int i = 0; i < getNbTracks(); i++) {
            ZuiPlug* visible = trackPlug(i, Visible);
            // During a run the tracking step moves the boxes of visible tracks itself; shifting
            // them here too would move them twice.
            if (tracking && visible && visible->asInt() != 0) continue;
            ZuiPlug* cx = trackPlug(i, CenterX);
            ZuiPlug* cy = trackPlug(i, CenterY);
            if (!cx || !cy) continue;
            // With CenterX at 100 on the old frame and 112 on the new one, dx is 12 and a Left of
            // 90 becomes 102. Both vertical edges of each box get the same dx, so sizes are kept.
            const float dx = cx->asFloat(ref) - cx->asFloat(m_lastRefFrame);
            const float dy = cy->asFloat(ref) - cy->asFloat(m_lastRefFrame);
            const struct {
                PointPlug plug;
                float by;
            } moves[] = {{Left, dx},       {Right, dx},       {Bottom, dy},       {Top, dy},
                         {LeftSearch, dx}, {RightSearch, dx}, {BottomSearch, dy}, {TopSearch, dy}};
            for (const auto& m : moves)
                if (ZuiPlug* b = trackPlug(i, m.plug)) b->set(b->asFloat() + m.by);
        }
    }
    m_lastRefFrame = ref;
    return ref;
}

// The track range follows the input's frame range, and the reference frame keeps its place
// from the start of the range.
void ZuiTracker::evalTimeRange(ZuiPlug* p) {
    void* r = m_in->timeRange()->asPtr();
    if (r) {
        const ZuiTimeRange range = *static_cast<ZuiTimeRange*>(r);
        ZuiIArray<float> frames;
        // Read before trackRange is overwritten below, since the old first frame is needed to find
        // the shift.
        const int n = ZuiFile::rangeToArray(frames, getTrackRange()->asString().text());
        if (range.isInfinite() || range.isNull()) {
            // Only the default text gives way to the script's range; a range already chosen is
            // kept when the input has no finite one.
            if (getTrackRange()->asString() == ZuiName("1")) {
                ZuiNode* script = static_cast<ZuiNode*>(currentScriptSetting()->asPtr());
                ZuiPlug* t = script ? script->getPlug(ZuiName("timeRange")) : nullptr;
                getTrackRange()->set(t && t->isValid() ? t->asString() : ZuiName("1"));
            }
        } else {
            // The range's end is exclusive: start 1 and end 101 give "1-100".
            getTrackRange()->set(
                ZuiName::sprintf("%g-%g", double(range.start), double(range.end - 1)));
            // A track range that named no frame gives the reference frame no place to keep.
            if (n > 0) {
                // Going from "10-50" to a range starting at 1 gives d = 9, so a reference frame of
                // 15 becomes 6, still five frames after the start. m_lastRefFrame shifts equally,
                // so this change alone does not move the boxes.
                const float d = frames[0] - range.start;
                getReferenceFrame()->set(getReferenceFrame()->asFloat() - d);
                if (m_lastRefFrame != invalidFrame) m_lastRefFrame -= d;
            }
        }
    }
    p->set(r);
}

// ---------------------------------------------------------------------------------------
// The saved statement and the script function

int ZuiTracker::serialize(ZuiFile& f, int mode) {
    // The two Hidden flags are swapped only while the base class writes, so that the reference
    // frame is saved and the track list is not, then put back for the panel.
    getTrackNames()->setFlag(ZuiPlug::Hidden, 1);
    getReferenceFrame()->setFlag(ZuiPlug::Hidden, 0);
    const int r = ZuiMonadic::serialize(f, mode);
    getTrackNames()->setFlag(ZuiPlug::Hidden, 0);
    getReferenceFrame()->setFlag(ZuiPlug::Hidden, 1);
    return r;
}

ZuiPArray<ZuiPlug> ZuiTracker::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    // The same macro list drives the script reader, so reordering it changes the written and the
    // read form together.
    for (int k : ZUI_ARG_IDS(ZUI_TRACKER_ARGS)) args.append(m_table[k]);
    return args;
}

namespace {

ZuiIPlug* makeTracker(ZuiCreatorCall& args) {
    ZuiTracker* t = ZuiCreatorCall::made<ZuiTracker>();
    args.connectImages(t, 1);
    args.setArguments(t);
    // Whatever follows the settings must be whole groups of 16: 32 texts make two tracks, while 40
    // leave a remainder of 8 and give an error and one default track. The node is returned either
    // way.
    const int rest = args.left();
    if (rest == 0) {
        t->addTrackPoint();
    } else if (rest % ZuiTracker::numSavedPointPlugs != 0) {
        ZuiSys::error("%E: Tracker - corrupted input data (nb of args)\n");
        t->addError(1);
        t->addTrackPoint();
    } else {
        for (int g = 0; g < rest / ZuiTracker::numSavedPointPlugs; g++) {
            const char* texts[ZuiTracker::numSavedPointPlugs];
            for (const char*& s : texts) s = args.nextText();
            t->addTrackPoint();
            const int i = t->getNbTracks() - 1;
            ZuiPlug* namePlug = t->nameP(i);
            // Copied before the rename: the track's plugs are found under the name it was created
            // with, so the loop starts at 1 and leaves Name for the end.
            const std::string name = namePlug->asString().text();
            for (int k = 1; k < ZuiTracker::numSavedPointPlugs; k++)
                if (ZuiPlug* p = t->getPlug(ZuiName((name + ZuiTracker::pointPlugNames[k]).c_str())))
                    ZuiFx::setFromTexts({p}, {texts[k]});
            // Last the saved name, whose notification renames the track's plugs.
            namePlug->set(texts[0] ? texts[0] : "");
        }
    }
    // Unset once the loaded settings and boxes are in place, so that the next evaluation works
    // from them.
    t->getComputeSeachPos()->unset();
    return t->getOut();
}

} // namespace

ZUI_COUNTED_READER(Tracker, Node, ZUI_GROUPS_TAIL(ZuiTracker::numSavedPointPlugs, 0),
                   ZUI_FORM_OF_ARGS_(ZUI_MONADIC_PLUGS, ZUI_TRACKER_ARGS), nullptr) {
    return makeTracker(call);
}
