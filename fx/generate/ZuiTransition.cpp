// Transition and Append: the branches and their switching, the mix position, the mixer and
// its controls, the output's range with the second clip's slide, and the script functions
// (ZuiTransition.h).
#include "ZuiTransition.h"

#include "ZuiCurveManager.h"
#include "ZuiIInput.h"
#include "ZuiMixerType.h"
#include "ZuiSys.h"
#include "ZuiTimeX.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <utility>

// Shows one of three branches on the output: the first clip, the second, or a mixer node built on
// demand from a name. Evaluating `_currentBranch` picks the branch for the time asked and
// reconnects `_pOut`, and the output's cache id evaluates it first so that it names the branch
// really shown. Edits and range changes only set flags in notify; the next evaluation then either
// slides the second clip to match the overlap or measures the overlap from the ranges. m_inNotify
// keeps the node's own writes to the overlap from passing for edits.
ZUI_DEFINE_NODE_CLASS(ZuiTransition, "Transition", ZuiMonadic);

namespace {

// The end is excluded: with clips 0..10 and 10..20, frame 10 belongs to the second alone, so clips
// that only touch never count as overlapping.
bool inside(const ZuiTimeRange& r, float t) {
    return r.start <= t && t < r.end;
}

} // namespace

ZuiTransition::ZuiTransition() {
    m_in->setName(ZuiName("In1"));
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* pout = getPOut();
    ZuiIPlug* h1 = getHIn1();
    ZuiIPlug* h2 = getHIn2();
    h1->connect(m_in);
    h2->connect(getIn2());
    lockPlugs({out->timeRange(), out->cacheId()});
    // Branch 0 shown; the second clip and the mixer receive the same request, asking nothing.
    pout->connect(h1);
    connectBranch(h2);
    connectBranch(getMixerIn());
    out->connect(pout);
    getIn1TimeRange()->connect(h1->timeRange());
    getIn2TimeRange()->connect(h2->timeRange());

    // These results are computed in eval, not by expressions, so the plugs they read must be
    // declared here for a change to make them stale.
    out->timeRange()->addDependencies({getOverlap(), h1->timeRange(), h2->timeRange()});
    out->cacheId()->addDependencies(
        {pout->cacheId(), m_in->cacheId(), getIn2()->cacheId(), getCurrentBranch()});
    getX()->addDependencies({h1->timeRange(), h2->timeRange(), out->time(), getMixerName()});
    getCurrentBranch()->addDependencies(
        {getOverlap(), out->time(), h1->timeRange(), h2->timeRange(), getMixerName()});
    getMixerType()->addDependency(getMixerName());

    getMixerName()->set(ZuiMixerType::cutTypeNm);
    // These four are the plugs notify answers to; without the flag an edit of the overlap or a new
    // clip range would go unnoticed.
    for (ZuiPlug* p : {getMixerName(), getOverlap(), getIn1TimeRange(), getIn2TimeRange()})
        p->setNotify(1);
    getMixerType()->asVoid();
}

ZuiTransition::~ZuiTransition() {}

ZuiIPlug* ZuiTransition::getBranch(int b) {
    return b == 1 ? getHIn2() : b == 2 ? getMixerIn() : getHIn1();
}

// Children are paired by index, so both image plugs must list theirs in the same order. `_pOut`
// must already be connected to the branch shown, since its request is what gets passed on.
void ZuiTransition::connectBranch(ZuiIPlug* branch) {
    ZuiIPlug* pout = getPOut();
    branch->enable()->disconnect();
    branch->mask()->disconnect();
    // Enable and mask are kept out of the copied request: they get 0 below, and eval clears their
    // NotConnectable flag before the branch is shown again.
    lockPlugs({branch->enable(), branch->mask()});
    const int n = std::min(pout->getNbChildren(), branch->getNbChildren());
    for (int i = 0; i < n; i++) {
        ZuiPlug* s = branch->getNthChild(i);
        if (s->getIO() == ZuiPlug::Output && !s->getFlag(ZuiPlug::NotConnectable))
            s->connect(pout->getNthChild(i));
    }
    branch->enable()->set(0);
    branch->mask()->set(0);
}

// Call it after connecting the clips and setting the overlap: it drops any pending slide, and
// notify then takes a later range change with these same sources as a moved clip, not a new one.
void ZuiTransition::noteSources() {
    m_lastIn1Source = m_in->getLogicalInput();
    m_lastIn2Source = getIn2()->getLogicalInput();
    m_overlapEdited = false;
}

// The source is looked up on the visible plug because the hidden one is always connected to it. A
// connected clip with a null range counts as absent.
bool ZuiTransition::present(int clip) {
    ZuiIPlug* visible = clip == 1 ? m_in : getIn2();
    ZuiIPlug* hidden = clip == 1 ? getHIn1() : getHIn2();
    return visible->getLogicalInput() && !hidden->getTimeRange().isNull();
}

// With clips 0..10 and 8..20, time 5 gives branch 0, time 15 branch 1, and time 9 the mixer, or
// branch 1 under the cut.
int ZuiTransition::chooseBranch() {
    getOverlap()->asVoid();
    const ZuiTimeRange r1 = getHIn1()->getTimeRange(), r2 = getHIn2()->getTimeRange();
    const float t = m_out->getTime();
    const bool p1 = present(1), p2 = present(2);
    const bool in1 = p1 && inside(r1, t), in2 = p2 && inside(r2, t);
    const bool cut = getMixerName()->asString() == ZuiName(ZuiMixerType::cutTypeNm);
    if (in1 && in2) return cut ? (r2.start > r1.start ? 1 : 0) : 2;
    // Also taken when neither clip is present, so an empty transition stays on branch 0.
    if (!p2) return 0;
    if (in1) return 0;
    if (!p1) return 1;
    if (in2) return 1;
    // Both present and t in neither.
    if (t < std::min(r1.start, r2.start)) return r2.start < r1.start ? 1 : 0;
    // Past both clips the one ending last is held, the second on a tie; before both, the one
    // starting first, the first on a tie.
    if (t >= std::max(r1.end, r2.end)) return r2.end >= r1.end ? 1 : 0;
    // Only a gap between the clips is left, and the clip already over is held: with 0..10 and
    // 15..20, time 12 shows the first.
    return r2.start <= t ? 1 : 0;
}

// 0 is the first clip alone and 100 the second alone. It is worked out from the ranges without
// asking which branch is shown.
float ZuiTransition::mixPosition() {
    const ZuiTimeRange r1 = getHIn1()->getTimeRange(), r2 = getHIn2()->getTimeRange();
    const float t = m_out->getTime();
    const bool p1 = present(1), p2 = present(2);
    if (!p2) return 0;
    if (!p1) return 100;
    float x;
    if (getMixerName()->asString() == ZuiName(ZuiMixerType::cutTypeNm)) {
        // The step falls at the later start, where chooseBranch switches too: with 0..10 and
        // 8..20, x is 0 at frame 7 and 100 at frame 8.
        x = r2.start > r1.start ? (t >= r2.start ? 100 : 0) : (t >= r1.start ? 0 : 100);
    } else if (r2.start > r1.start && r2.end < r1.end) {
        // The second clip inside the first: a tent at its middle.
        const float m = (r2.start + r2.end) * 0.5f, h = (r2.end - r2.start) * 0.5f;
        // A second clip 10..20 has m = 15 and h = 5: x is 0 at 10, 40 at 12, 100 at 15 and 0 again
        // at 20.
        x = 100 * (1 - std::fabs(m - t) / h);
    } else if (r2.start < r1.start && r1.end < r2.end) {
        // The first clip inside the second: the tent upside down, 100 at the first clip's ends and
        // 0 at its middle.
        const float m = (r1.start + r1.end) * 0.5f, h = (r1.end - r1.start) * 0.5f;
        x = 100 * std::fabs(m - t) / h;
    } else {
        // For clips 0..20 and 10..30 the overlap is 10..20, and frame 15 gives 50.
        const float s = std::max(r1.start, r2.start), e = std::min(r1.end, r2.end);
        // Ranges that only touch: a step at their common point.
        const float v = e == s ? (t < s ? 0.0f : 100.0f) : 100 * (t - s) / (e - s);
        // The ramp rises towards the clip that starts later, so it is mirrored when that is the
        // first: 20 becomes 80.
        x = r1.start <= r2.start ? v : 100 - v;
    }
    // The formulas run on outside the overlap, where the ramp above gives -50 at frame 5; the
    // clamp holds them at the ends.
    return x <= 0 ? 0 : x >= 100 ? 100 : x;
}

// The name is recorded before anything is built, so a name that fails is reported once and not
// tried again until it changes.
void ZuiTransition::buildMixer() {
    const ZuiName name = getMixerName()->asString();
    if (name == m_lastMixerName) return;
    m_lastMixerName = name;
    // The controls go with the mixer they show; the texts not yet used stay for the next.
    const ZuiArray<ZuiName> pending = m_texts;
    deleteControls();
    m_texts = pending;
    if (m_mixerNode) {
        // Cleared at once, because the new name may yield no node and getMixerNode would then
        // return a deleted one.
        delete m_mixerNode;
        m_mixerNode = nullptr;
    }
    ZuiMixerType* type = ZuiMixerType::find(name);
    if (type) m_mixerNode = type->instantiate(this);
    if (m_mixerNode) {
        if (m_mixerNode->getParent() != this) m_mixerNode->setParent(this);
        ZuiPArray<ZuiPlug> inputs;
        for (ZuiPlug* p : m_mixerNode->getPlugs())
            if (p->getIO() == ZuiPlug::Input) inputs.append(p);
        addControls(inputs);
        if (!getPlug(ZuiName(ZuiMixerType::mixPercentNm)))
            ZuiSys::error("%W%s:  mixer does not have a %s parameter\n", name.text(),
                          ZuiMixerType::mixPercentNm);
        ZuiIPlug* i0 = ZuiIPlug::cast(m_mixerNode->getInput(0));
        ZuiIPlug* i1 = ZuiIPlug::cast(m_mixerNode->getInput(1));
        ZuiIPlug* o = ZuiIPlug::cast(m_mixerNode->getOutput());
        if (!i0 || !i1 || !o)
            ZuiSys::error("%W%s:  mixer does not have two inputs and an output\n", name.text());
        // The mixer reads the clips' public inputs, not the hidden branches. A missing plug is
        // reported above, and whatever exists is still wired.
        if (i0) i0->connect(m_in);
        if (i1) i1->connect(getIn2());
        if (o) getMixerIn()->connect(o);
    }
    // The cut works by switching branches alone, so having no node is no error for it. Any other
    // name also drops a pending slide, leaving the clips where they are.
    if (name != ZuiName(ZuiMixerType::cutTypeNm)) {
        if (!type)
            ZuiSys::error("%W%s:  invalid mixer.\n", name.text());
        else if (!m_mixerNode)
            ZuiSys::error("%W%s:  could not instantiate mixer.\n", name.text());
        m_overlapEdited = false;
    }
}

// Walks upstream depth first, collecting image inputs in m_retimeInputs. m_visited makes a node
// reached by two paths count once, so its points are not shifted twice. The caller clears both
// lists first.
void ZuiTransition::getInputs(ZuiNode* node) {
    if (!node || node->getFlag(ZuiNode::NoPublicPlugs) ||
        std::find(m_visited.begin(), m_visited.end(), node) != m_visited.end())
        return;
    m_visited.push_back(node);
    if (ZuiIInput* i = dynamic_cast<ZuiIInput*>(node)) m_retimeInputs.push_back(i);
    for (int k = 0; ZuiPlug* in = node->getInput(k); k++) {
        ZuiPlug* source = in->getLogicalInput();
        ZuiNode* m = source ? source->getOwner() : nullptr;
        // Through time remaps and inner nodes, to what they read.
        if (m && (dynamic_cast<ZuiTimeX*>(m) || m->getFlag(ZuiNode::NoPublicPlugs))) {
            ZuiPlug* first = m->getInput(0);
            ZuiPlug* up = first ? first->getLogicalInput() : nullptr;
            m = up ? up->getOwner() : nullptr;
        }
        if (m) getInputs(m);
    }
}

// With clips 0..100 and 0..50 and an overlap of 10, the shift is 100 - 0 - 10 = 90: the second
// clip becomes 90..140 and starts 10 frames before the first ends.
void ZuiTransition::slideSecondClip(const ZuiTimeRange& r1, const ZuiTimeRange& r2) {
    const float shift = r1.end - r2.start - getOverlap()->asFloat();
    ZuiPlug* source = getIn2()->getLogicalInput();
    ZuiNode* n = source ? source->getOwner() : nullptr;
    if (shift == 0 || !n) return;
    m_retimeInputs.clear();
    m_visited.clear();
    getInputs(n);
    struct Saved {
        ZuiIInput* node;
        float in, out, slide;
    };
    std::vector<Saved> moved;
    for (ZuiIInput* i : m_retimeInputs) {
        // The values are saved before they are overwritten, as the undo below needs them. The
        // reference holds only until the next push_back.
        moved.push_back({i, i->getInPoint()->asFloat(), i->getOutPoint()->asFloat(),
                         i->getTimeSlide()->asFloat()});
        const Saved& s = moved.back();
        // Both points and the slide take the same shift, so the clip keeps its length.
        i->getInPoint()->set(s.in + shift);
        i->getOutPoint()->set(s.out + shift);
        i->getTimeSlide()->set(s.slide + shift);
        // Checked after each input, against the range taken before the slide, so a shared input is
        // caught as soon as it moves the first clip.
        const ZuiTimeRange now = getHIn1()->getTimeRange();
        if (now.start != r1.start || now.end != r1.end) {
            // The first clip reads the same input: nothing moves.
            ZuiSys::error("%s is dependent on %s.\n", getHIn1()->timeRange()->getFullName().text(),
                          getHIn2()->timeRange()->getFullName().text());
            for (const Saved& b : moved) {
                b.node->getInPoint()->set(b.in);
                b.node->getOutPoint()->set(b.out);
                b.node->getTimeSlide()->set(b.slide);
            }
            // A second clip that cannot move without the first is left unconnected.
            getIn2()->disconnect();
            return;
        }
    }
    // Curves come last because the undo above restores only the points and slides, not curves.
    ZuiCurveManager::shiftCurves(n, shift, 1);
}

int ZuiTransition::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    // A pending measurement is settled before any result that rests on the ranges or the overlap.
    if (p == getCurrentBranch() || p == getX() || p == out->timeRange() || p == out->cacheId())
        measureOverlap();
    if (p == getCurrentBranch()) {
        const int b = chooseBranch();
        if (b != m_currentBranch) {
            ZuiIPlug* shown = getBranch(b);
            ZuiIPlug* previous = getBranch(m_currentBranch);
            // Undoes the lock made by connectBranch, so that the branch can take the real enable
            // and mask from `_pOut`.
            shown->enable()->setFlag(ZuiPlug::NotConnectable, 0);
            shown->mask()->setFlag(ZuiPlug::NotConnectable, 0);
            getPOut()->connect(shown);
            // Must follow the connection above: the previous branch becomes a side branch only
            // once `_pOut` no longer reads it.
            connectBranch(previous);
            m_currentBranch = b;
        }
        p->set(m_currentBranch);
    } else if (p == getX()) {
        p->set(mixPosition());
    } else if (p == getMixerType()) {
        buildMixer();
        // The value carries nothing; evaluating this plug is how the mixer gets built.
        p->set(1);
    } else if (p == out->timeRange()) {
        ZuiTimeRange r1 = getHIn1()->getTimeRange(), r2 = getHIn2()->getTimeRange();
        const bool p1 = present(1), p2 = present(2);
        if (!r1.isOInfinite() && m_overlapEdited) slideSecondClip(r1, r2);
        // Read again because the slide may have moved the second clip.
        r1 = getHIn1()->getTimeRange();
        r2 = getHIn2()->getTimeRange();
        m_outRange = p1 && p2 ? r1.unite(r2) : p1 ? r1 : p2 ? r2 : ZuiTimeRange::nullTimeRange;
        // Cleared even if nothing slid, so one edit acts on one evaluation at most.
        m_overlapEdited = false;
        // The plug receives the address of a member, which outlives this call.
        p->set(static_cast<void*>(&m_outRange));
    } else if (p == out->cacheId()) {
        // Must come before the id is read, since it may reconnect `_pOut` to another branch.
        getCurrentBranch()->asVoid();
        const ZuiName id = getPOut()->getCacheId();
        m_in->cacheId()->asVoid();
        getIn2()->cacheId()->asVoid();
        out->timeRange()->asVoid();
        p->set(id);
    }
    return ZuiMonadic::eval(p);
}

int ZuiTransition::notify(ZuiPlug* p) {
    if (p == getMixerName()) {
        if (!m_inNotify) {
            m_inNotify = true;
            // Built at once, so the new mixer's controls are there right after the name changes.
            getMixerType()->asVoid();
            m_inNotify = false;
        }
    } else if (p == getOverlap()) {
        if (!m_inNotify) {
            m_overlapEdited = true;
            // An edit wins over a pending measurement, which would otherwise overwrite the value
            // just given.
            m_measurePending = false;
        }
    } else if (p == getIn1TimeRange() || p == getIn2TimeRange()) {
        m_inNotify = true;
        ZuiPlug* s1 = m_in->getLogicalInput();
        ZuiPlug* s2 = getIn2()->getLogicalInput();
        if (s1 != m_lastIn1Source || s2 != m_lastIn2Source) {
            m_lastIn1Source = s1;
            m_lastIn2Source = s2;
            m_measurePending = false;
            // A new clip starts from an overlap of 0. Under the cut it is also slid end to end
            // with the first; under another mixer it stays in place.
            getOverlap()->set(0);
            if (s1 && getMixerName()->asString() == ZuiName(ZuiMixerType::cutTypeNm))
                m_overlapEdited = true;
        } else if (!m_overlapEdited) {
            // The change may come from inside the evaluation of a clip's range (an input that
            // both clips read sets its range as it is evaluated): reading the ranges here would
            // evaluate that range again from within itself. They are read at the next
            // evaluation of the transition instead.
            m_measurePending = true;
        }
        m_inNotify = false;
    }
    return ZuiMonadic::notify(p);
}

// The overlap measured on the clips' ranges, after a change of them while their sources stayed.
void ZuiTransition::measureOverlap() {
    if (!m_measurePending) return;
    // Cleared before the ranges are read, so that reading them cannot lead back into a second
    // measurement.
    m_measurePending = false;
    if (m_overlapEdited) return;
    const ZuiTimeRange r1 = getHIn1()->getTimeRange(), r2 = getHIn2()->getTimeRange();
    // The float difference goes to the integer plug, whose conversion saturates.
    if (r1.isNull() || r2.isNull()) return;
    m_inNotify = true;
    // Clips 0..100 and 90..140 give 10; a gap gives a negative overlap, as -10 for a second clip
    // starting at 110.
    getOverlap()->set(r1.end - r2.start);
    m_inNotify = false;
}

// The mixer is built and the branch switched before the base class begins, so the connections are
// settled by then. The name comes first because the mixer is built from it.
int ZuiTransition::bgnExec() {
    getMixerName()->asVoid();
    getMixerType()->asVoid();
    getCurrentBranch()->asVoid();
    return ZuiMonadic::bgnExec();
}

// The two clips, the overlap, the mixer's name and the values of the mixer's controls, in
// order; only those given are read.
ZUI_COUNTED_CREATOR(Transition, Node, ZUI_TEXTS_TAIL, ZUI_TRANSITION_CALL) {
    ZuiTransition* t = new ZuiTransition;
    t->setParent(ZuiNode::getRoot());
    if (imageIn1) t->getIn()->connect(imageIn1);
    if (imageIn2) t->getIn2()->connect(imageIn2);
    typedef ZuiCallOfTransition At;
    const std::pair<ZuiPlug*, const char*> set[] = {{t->getOverlap(), textOverlap},
                                                    {t->getMixerName(), textMixer}};
    // Stops at the first argument not given, so the pairs must stay in the order of the call's
    // arguments.
    for (int k = 0; k < 2 && call.given(At::Overlap + k); k++) {
        // Silenced so that the overlap given does not count as an edit and the mixer is not built
        // before its settings are queued.
        set[k].first->setNotify(0);
        ZuiFx::setFromTexts({set[k].first}, {set[k].second});
        set[k].first->setNotify(1);
    }
    while (call.left() > 0) t->addSetting(call.nextText());
    // The clips stay where they are: a saved transition loads with them in place.
    t->noteSources();
    // Builds the mixer now that the name and its controls' texts are in place.
    t->getMixerType()->asVoid();
    return t->getOut();
}

// Two clips end to end with the cut: the second slid to start where the first ends. Makes a
// Transition, whose arguments it does not take.
ZUI_CREATOR_OF_CALL(Append, Own, ZUI_APPEND_CALL) {
    ZuiPlug *first = imageIn1, *second = imageIn2;
    ZuiTransition* t = new ZuiTransition;
    t->setParent(ZuiNode::getRoot());
    if (first) t->getIn()->connect(first);
    if (second) t->getIn2()->connect(second);
    t->getOverlap()->setNotify(0);
    t->getOverlap()->set(0);
    t->getOverlap()->setNotify(1);
    t->getMixerName()->set(ZuiMixerType::cutTypeNm);
    t->noteSources();
    // Must follow noteSources, which clears this mark. Clips 0..50 and 0..30 then become 0..50 and
    // 50..80 when the output's range is first evaluated.
    t->markOverlapEdited();
    return t->getOut();
}
