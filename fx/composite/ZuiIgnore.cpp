// The ignore hook (ZuiIgnore.h).
#include "ZuiIgnore.h"

#include "ZuiSys.h"

// An ignore node and the hook on its target point at each other, and whichever is deleted first
// takes the other with it. The constructor splices a two-way switch behind the target and selects
// branch 2, the unprocessed input; the destructor takes the splice out again. createIgnore checks
// the target before any of this starts.
ZUI_DEFINE_CLASS_NAME(ZuiIgnore, "Ignore", ZuiSelect);

const ZuiName ZuiIgnore::hookName("ignoreHook");

ZuiIgnoreHook::ZuiIgnoreHook(ZuiNode* node, ZuiIgnore* g)
    : ZuiHook(node, ZuiIgnore::hookName), ignore(g) {}

ZuiIgnoreHook::~ZuiIgnoreHook() {
    if (ZuiIgnore* g = ignore) {
        // Both pointers are cleared before the delete, otherwise the ignore node's destructor
        // would delete this hook a second time.
        ignore = nullptr;
        g->m_hook = nullptr;
        delete g;
    }
}

ZuiIgnore::ZuiIgnore(ZuiIPlug* o) {
    setFlag(NoPublicPlugs, 1);
    ZuiNode* t = o->getOwner();
    m_hook = new ZuiIgnoreHook(t, this);

    // Branch 1 is T's result, branch 2 T's unprocessed input.
    addBranch(m_splice.spliceInput(t, o, this));
    m_splice.spliceOutput(t, o)->connect(getOut());
    getIn()->connect(o);
    getBranch(2)->setFlag(ZuiPlug::Hidden, 1);
    getBranchPlug()->setFlag(ZuiPlug::Hidden, 1);
    m_splice.mark(o);
    getBranchPlug()->set(2);
    setParent(t->getParent());
}

ZuiIgnore::~ZuiIgnore() {
    if (ZuiIgnoreHook* hook = m_hook) {
        m_hook = nullptr;
        hook->ignore = nullptr;
        delete hook;
    }
    // The undo has to begin while branch 1 is still connected, since its logical input is how the
    // target's output is found; finish comes after both branches are released.
    const ZuiSplice::Undo u = m_splice.begin(ZuiIPlug::cast(getIn()->getLogicalInput()));
    getIn()->connect(nullptr);
    getBranch(2)->connect(nullptr);
    m_splice.finish(u);
}

ZuiNode* ZuiIgnore::getIgnored() const {
    return m_hook ? m_hook->getNode() : nullptr;
}

int ZuiIgnore::serialize(ZuiFile& f, int mode) {
    ZuiNode* t = getIgnored();
    // Worked out afresh at each save: branch 1 suppresses the statement, and going back to 2
    // restores it unless the target itself is not saved.
    setFlag(NotSaved, getBranchPlug()->asInt() != 2 || (t && t->getFlag(NotSaved)) ? 1 : 0);
    return ZuiNode::serialize(f, mode);
}

ZuiIgnore* ZuiIgnore::getIgnoreNode(ZuiNode* n) {
    if (!n) return nullptr;
    ZuiIgnoreHook* h = dynamic_cast<ZuiIgnoreHook*>(n->getHook(hookName));
    return h ? h->ignore : nullptr;
}

ZuiIgnore* ZuiIgnore::createIgnore(ZuiPlug* target) {
    ZuiNode* t = target ? target->getOwner() : nullptr;
    ZuiIPlug* o = t ? ZuiSplice::visibleOutput(t) : nullptr;
    if (!o || !o->getOwner()) {
        ZuiSys::error("%Xignore: invalid target (%s)\n",
                      target ? target->getFullPathName().text() : "null");
        return nullptr;
    }
    return new ZuiIgnore(o);
}

// Changes the target's node in place and answers the target.
ZUI_CREATOR_OF_CALL(Ignore, Own, ZUI_IGNORE_CALL) {
    ZuiIgnore::createIgnore(imageTarget);
    return ZuiIPlug::cast(imageTarget);
}
