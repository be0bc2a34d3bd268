// The mask hook (ZuiMask.h): the splice behind a target node, its undo, and the hooks that
// tie it to the target and to the node of the mask image.
#include "ZuiMask.h"

#include "ZuiSys.h"

#include <vector>

// Limits a node's effect to a mask image by splicing a key mix behind it, between the node's
// unprocessed input and its result. createMask() checks both ends and the constructor does the
// splicing, adding four control plugs to the target. Two hooks, one on the target and one on the
// mask image's node, tie the lifetimes together: destroying a hook destroys the mask, and
// destroying the mask removes both hooks and undoes the splice.
ZUI_DEFINE_CLASS_NAME(ZuiMask, "Mask", ZuiKeyMix);

const ZuiName ZuiMask::targetHookName("maskNHook");
const ZuiName ZuiMask::sourceHookName("maskMHook");

namespace {

// Whether `from` reads, directly or through other nodes, from node `target`.
bool readsFrom(ZuiNode* from, ZuiNode* target) {
    // An explicit stack replaces recursion, and the list of visited nodes keeps loops and shared
    // inputs from being walked again.
    std::vector<ZuiNode*> todo{from}, seen;
    while (!todo.empty()) {
        ZuiNode* n = todo.back();
        todo.pop_back();
        bool known = false;
        for (ZuiNode* s : seen) known = known || s == n;
        if (known) continue;
        seen.push_back(n);
        for (ZuiPlug* p : n->getPlugs()) {
            if (p->getIO() != ZuiPlug::Input) continue;
            ZuiPlug* up = p->getLogicalInput();
            ZuiNode* owner = up ? up->getOwner() : nullptr;
            if (!owner) continue;
            if (owner == target) return true;
            todo.push_back(owner);
        }
    }
    return false;
}

} // namespace

ZuiMaskHook::ZuiMaskHook(ZuiNode* node, const ZuiName& name, ZuiMask* m, int s)
    : ZuiHook(node, name), mask(m), side(s) {}

// Both links are cleared before the delete, so that the mask's destructor does not delete this
// hook a second time. It still removes the hook on the other node.
ZuiMaskHook::~ZuiMaskHook() {
    if (ZuiMask* m = mask) {
        mask = nullptr;
        (side ? m->m_sourceHook : m->m_targetHook) = nullptr;
        delete m;
    }
}

// Both plugs must have an owner, which createMask() checks beforehand.
ZuiMask::ZuiMask(ZuiIPlug* o, ZuiIPlug* source) {
    setFlag(NoPublicPlugs, 1);
    ZuiNode* t = o->getOwner();
    ZuiNode* s = source->getOwner();
    m_targetHook = new ZuiMaskHook(t, targetHookName, this, 0);
    m_sourceHook = new ZuiMaskHook(s, sourceHookName, this, 1);

    getForeground()->setFlag(ZuiPlug::Hidden, 1);
    getClipModePlug()->setFlag(ZuiPlug::Hidden, 1);
    getClipModePlug()->set(1);

    // T's unprocessed input is the Foreground, T's result the Background.
    getForeground()->connect(m_splice.spliceInput(t, o, this));
    m_splice.spliceOutput(t, o)->connect(getOut());
    getBackground()->connect(o);
    getIn3()->connect(source);
    m_splice.mark(o);

    getChannel()->setName(ZuiName("maskChannel"));
    getPercent()->setName(ZuiName("maskPercent"));
    getEnableKey()->setName(ZuiName("enableMask"));
    getEnableKey()->setFlag(ZuiPlug::Hidden, 0);

    const char* names[4] = {"maskChannel", "maskPercent", "invertMask", "enableMask"};
    const ZuiId types[4] = {ZuiPlug::StringType, ZuiPlug::FloatType, ZuiPlug::IntType,
                            ZuiPlug::IntType};
    ZuiPlug* mine[4] = {getChannel(), getPercent(), getInvert(), getEnableKey()};
    // The target's plugs read the mask's own, so names, types and mine must keep the same order.
    for (int k = 0; k < 4; k++) {
        m_targetPlugs[k] = t->addPlug(ZuiName(names[k]), types[k], ZuiPlug::Input, 0);
        m_targetPlugs[k]->connect(mine[k]);
        m_targetPlugs[k]->setFlag(ZuiPlug::Forward, 1);
    }
    setParent(t->getParent());
}

ZuiMask::~ZuiMask() {
    for (ZuiMaskHook** h : {&m_sourceHook, &m_targetHook}) {
        if (ZuiMaskHook* hook = *h) {
            *h = nullptr;
            // Cleared first, or the hook's destructor would delete this mask again while it is
            // being destroyed.
            hook->mask = nullptr;
            delete hook;
        }
    }
    // Reads the Background's input while it is still connected; after the disconnections below it
    // could no longer be found.
    const ZuiSplice::Undo u = m_splice.begin(ZuiIPlug::cast(getBackground()->getLogicalInput()));
    getForeground()->connect(nullptr);
    getBackground()->connect(nullptr);
    getIn3()->connect(nullptr);
    m_splice.finish(u);
    for (ZuiPlug*& p : m_targetPlugs) {
        delete p;
        p = nullptr;
    }
}

ZuiNode* ZuiMask::getTarget() const {
    return m_targetHook ? m_targetHook->getNode() : nullptr;
}

ZuiNode* ZuiMask::getMask() const {
    return m_sourceHook ? m_sourceHook->getNode() : nullptr;
}

int ZuiMask::serialize(ZuiFile& f, int mode) {
    ZuiNode* t = getTarget();
    ZuiNode* s = getMask();
    // Worked out afresh at each call, since either node's flag may have changed: the mask is
    // marked as not saved if either end is.
    setFlag(NotSaved, (t && t->getFlag(NotSaved)) || (s && s->getFlag(NotSaved)) ? 1 : 0);
    return ZuiNode::serialize(f, mode);
}

ZuiMask* ZuiMask::getMaskNode(ZuiNode* n) {
    if (!n) return nullptr;
    // The cast gives null both for a missing hook and for one of another class under the same
    // name.
    ZuiMaskHook* h = dynamic_cast<ZuiMaskHook*>(n->getHook(targetHookName));
    return h ? h->mask : nullptr;
}

ZuiMask* ZuiMask::createMask(ZuiPlug* target, ZuiPlug* source) {
    ZuiNode* t = target ? target->getOwner() : nullptr;
    // The mask goes behind the node's visible output, whichever of its plugs was passed in.
    ZuiIPlug* o = t ? ZuiSplice::visibleOutput(t) : nullptr;
    if (!o || !o->getOwner()) {
        ZuiSys::error("%Xmask: invalid target (%s)\n",
                      target ? target->getFullPathName().text() : "null");
        return nullptr;
    }
    ZuiIPlug* src = ZuiIPlug::cast(source);
    ZuiNode* s = src ? src->getOwner() : nullptr;
    // A source that reads from the target would make the mask depend on itself.
    if (!s || (s != t && readsFrom(s, t))) {
        ZuiSys::error("%Xmask: invalid source (%s)\n",
                      source ? source->getFullPathName().text() : "null");
        return nullptr;
    }
    return new ZuiMask(o, src);
}

// Changes the target's node in place and answers the target.
ZUI_CREATOR_OF_CALL(Mask, Own, ZUI_MASK_CALL) {
    if (ZuiMask* m = ZuiMask::createMask(imageTarget, imageMask)) {
        const char* texts[4] = {textMaskChannel, textMaskPercent, textInvertMask, textEnableMask};
        ZuiPlug* plugs[4] = {m->getChannel(), m->getPercent(), m->getInvert(), m->getEnableKey()};
        // A null text leaves the plug at the value it already has.
        for (int k = 0; k < 4; k++)
            if (texts[k]) plugs[k]->set(texts[k]);
    }
    // Also reached when createMask() refuses, so the script gets its target back without a mask.
    return ZuiIPlug::cast(imageTarget);
}
