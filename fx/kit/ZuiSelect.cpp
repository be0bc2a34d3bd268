// Select: the N-way switch (ZuiSelect.h).
#include "ZuiSelect.h"

#include "ZuiSys.h"

#include <cstdarg>
#include <string>

// Switches by rewiring: the output is connected to one input, and choose() moves that connection
// when the clamped branch number changes. m_branches holds the inputs in order and m_current the
// index of the connected one; connectBranch() shuts an input that is not passed on. A change of
// branch, the start of an execution and a request for the output's identity can each lead to
// choose(). Only the identity and time range are computed in eval().
ZUI_DEFINE_NODE_CLASS(ZuiSelect, "Select", ZuiMonadic);

ZuiSelect::ZuiSelect() {
    addPlugs();
    // "branch" comes first, so that the saved statement reads Select(branch, In, In1, ...).
    addPlug(getBranchPlug(), 0, 1);
    getBranchPlug()->setNotify(1);

    ZuiIPlug* out = m_out;
    // Locked before the connection below, so that these two stay computed by eval() while the rest
    // follows the input.
    lockPlugs({out->cacheId(), out->timeRange()});
    out->connect(m_in);
    getChosenId()->connect(m_in->cacheId());
    out->cacheId()->addDependencies({getBranchPlug(), getChosenId()});
    out->timeRange()->addDependency(m_in->timeRange());
    m_branches.append(m_in);
}

ZuiSelect::~ZuiSelect() {}

int ZuiSelect::addBranch(ZuiIPlug* from) {
    // The count is taken before the append: with only "In" present it is 1, giving "In1".
    const std::string name = "In" + std::to_string(m_branches.getCount());
    ZuiIPlug* in = new ZuiIPlug(ZuiName(name.c_str()), ZuiPlug::Input);
    addPlug(in);
    const int r = from ? in->connect(from) : 0;
    m_branches.append(in);
    connectBranch(in);
    m_out->timeRange()->addDependency(in->timeRange());
    return r;
}

ZuiIPlug* ZuiSelect::getBranch(unsigned n) const {
    return n >= 1 && n <= m_branches.getCount() ? m_branches[n - 1] : nullptr;
}

void ZuiSelect::connectBranch(ZuiIPlug* b) {
    b->enable()->setFlag(ZuiPlug::NotConnectable, 1);
    b->mask()->setFlag(ZuiPlug::NotConnectable, 1);
    for (int s = 0; s < ZuiIPlug::NbSub; s++)
        if (ZuiIPlug::isRequest(s) && s != ZuiIPlug::Enable && s != ZuiIPlug::Mask)
            b->sub(s)->connect(m_out->sub(s));
    b->enable()->connect(nullptr);
    b->mask()->connect(nullptr);
    b->enable()->set(0);
    b->mask()->set(0);
}

void ZuiSelect::choose() {
    if (m_branches.getCount() == 0) return;
    const int n = int(m_branches.getCount());
    const int v = getBranchPlug()->asInt();
    // With three inputs, branch 0 gives index 0, 2 gives 1 and 9 gives 2.
    const int index = (v <= 1 ? 1 : v >= n ? n : v) - 1;
    if (index == m_current) return;
    ZuiIPlug* chosen = m_branches[unsigned(index)];
    ZuiIPlug* previous = m_branches[unsigned(m_current)];
    // Undoes connectBranch()'s lock before the output is connected; the previous input is shut
    // only once the output has left it.
    chosen->enable()->setFlag(ZuiPlug::NotConnectable, 0);
    chosen->mask()->setFlag(ZuiPlug::NotConnectable, 0);
    getChosenId()->connect(chosen->cacheId());
    m_out->connect(chosen);
    connectBranch(previous);
    m_current = index;
}

int ZuiSelect::notify(ZuiPlug* p) {
    if (p == getBranchPlug()) choose();
    return ZuiMonadic::notify(p);
}

void ZuiSelect::blackenUnconnected() {
    for (ZuiIPlug* b : m_branches) {
        if (b->getInput() || b->oBuf()->getInput()) continue;
        m_black.describe(b, m_settings->xPixelUnit()->asFloat(),
                         m_settings->yPixelUnit()->asFloat());
        // The request's own buffer becomes the answer; this link also makes later calls skip the
        // input.
        b->oBuf()->connect(b->iBuf());
    }
}

int ZuiSelect::bgnExec() {
    blackenUnconnected();
    if (!getBranchPlug()->isValid()) choose();
    return ZuiMonadic::bgnExec();
}

int ZuiSelect::eval(ZuiPlug* p) {
    if (p == m_out->timeRange()) {
        m_range = m_branches[0]->getTimeRange();
        for (unsigned i = 1; i < m_branches.getCount(); i++)
            m_range = m_range.unite(m_branches[i]->getTimeRange());
        p->set(static_cast<void*>(&m_range));
    } else if (p == m_out->cacheId()) {
        blackenUnconnected();
        // Must precede the read below, since it may point the chosen identity at another input.
        choose();
        p->set(getChosenId()->asString());
    }
    return ZuiMonadic::eval(p);
}

ZUI_COUNTED_CREATOR(Select, Node, ZUI_IMAGES_TAIL, ZUI_SELECT_CALL) {
    if (!call.given(ZuiCallOfSelect::In)) {
        ZuiSys::error("%ESelect: no image to select from\n");
        return nullptr;
    }
    const char* branch = textBranch;
    ZuiPlug* first = imageIn;
    ZuiSelect* s = new ZuiSelect;
    s->setParent(ZuiNode::getRoot());
    s->getIn()->connect(first);
    ZuiPlug* b = s->getBranchPlug();
    // Notification is off while only "In" exists, as a choice made now would clamp any branch to
    // it.
    b->setNotify(0);
    if (branch)
        b->set(branch);
    else
        b->set(0);
    b->setNotify(1);
    while (call.left() > 0) s->addBranch(ZuiIPlug::cast(call.nextImage()));
    // The choice among all the inputs; an animated branch chooses again at every execution.
    s->choose();
    return s->getOut();
}
