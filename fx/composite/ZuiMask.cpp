// The mask hook (ZuiMask.h): the splice behind a target node, its undo, and the hooks that
// tie it to the target and to the node of the mask image.
#include "ZuiMask.h"

#include "ZuiColor.h"
#include "ZuiFanOut.h"
#include "ZuiSys.h"

#include <vector>

ZUI_DEFINE_CLASS_NAME(ZuiMask, "Mask", ZuiKeyMix);

const ZuiName ZuiMask::targetHookName("maskNHook");
const ZuiName ZuiMask::sourceHookName("maskMHook");

namespace {

// The first reader of p; through a fan-out, the first reader of its first branch.
ZuiPlug* firstReader(ZuiPlug* p) {
    ZuiPlug* r = p->getOutput();
    for (int step = 0; r && step < 64; step++) {
        ZuiFanOut* f = ZuiFanOut::of(r);
        if (!f) return r;
        r = f->getNbBranches() > 0 ? f->getBranch(0)->getOutput() : nullptr;
    }
    return r;
}

// Moves every reader of `from` to `to`.
void moveReaders(ZuiPlug* from, ZuiPlug* to) {
    for (int guard = 0; guard < 100000; guard++) {
        ZuiPlug* r = firstReader(from);
        if (!r) return;
        if (r->connect(to) != 0 || r->getLogicalInput() == from) return;
    }
}

// The first image input of a node that is neither hidden nor an output.
ZuiIPlug* firstVisibleInput(ZuiNode* n) {
    for (ZuiPlug* p : n->getPlugs()) {
        ZuiIPlug* i = ZuiIPlug::cast(p);
        if (i && i->getIO() == ZuiPlug::Input && !i->getFlag(ZuiPlug::Hidden)) return i;
    }
    return nullptr;
}

// The visible image output of a node (its first public image output).
ZuiIPlug* visibleOutput(ZuiNode* n) {
    for (ZuiPlug* p : n->getPlugs()) {
        ZuiIPlug* o = ZuiIPlug::cast(p);
        if (o && o->getIO() == ZuiPlug::Output && !o->getFlag(ZuiPlug::Hidden)) return o;
    }
    return nullptr;
}

// Whether `from` reads, directly or through other nodes, from node `target`.
bool readsFrom(ZuiNode* from, ZuiNode* target) {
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

void markRedirected(ZuiPlug* p, int on) {
    if (!p) return;
    p->setFlag(ZuiPlug::Hidden, on);
    p->setFlag(ZuiPlug::ImageInput, on);
}

} // namespace

ZuiMaskHook::ZuiMaskHook(ZuiNode* node, const ZuiName& name, ZuiMask* m, int s)
    : ZuiHook(node, name), mask(m), side(s) {}

ZuiMaskHook::~ZuiMaskHook() {
    if (ZuiMask* m = mask) {
        mask = nullptr;
        (side ? m->m_sourceHook : m->m_targetHook) = nullptr;
        delete m;
    }
}

ZuiMask::ZuiMask(ZuiIPlug* o, ZuiIPlug* source) {
    setFlag(NoPublicPlugs, 1);
    ZuiNode* t = o->getOwner();
    ZuiNode* s = source->getOwner();
    m_targetHook = new ZuiMaskHook(t, targetHookName, this, 0);
    m_sourceHook = new ZuiMaskHook(s, sourceHookName, this, 1);

    getForeground()->setFlag(ZuiPlug::Hidden, 1);
    getClipModePlug()->setFlag(ZuiPlug::Hidden, 1);
    getClipModePlug()->set(1);

    // The input side: I' takes I's place and feeds I and the mask's Foreground.
    if (ZuiIPlug* i = firstVisibleInput(t)) {
        m_newIn = new ZuiIPlug(i->getName(), ZuiPlug::Input);
        t->addPlugBefore(m_newIn, i, 0);
        t->addPlugAfter(i, t->getNthPlug(t->getNbPlugs() - 1), 0);
        m_newIn->connect(i->getLogicalInput());
        i->connect(m_newIn);
        getForeground()->connect(m_newIn);
    } else {
        // A generator: a zero image of its size and depth stands for its input.
        ZuiColor* c = new ZuiColor;
        c->setParent(this);
        c->getWidth()->connect(o->width());
        c->getHeight()->connect(o->height());
        c->getBytes()->connect(o->bytes());
        c->getSettings()->xPixelUnit()->set(1.0f);
        c->getSettings()->yPixelUnit()->set(1.0f);
        getForeground()->connect(c->getPublicOut());
    }

    // The output side: O' takes O's users.
    m_newOut = new ZuiIPlug(o->getName(), ZuiPlug::Output);
    t->addPlug(m_newOut);
    moveReaders(o, m_newOut);
    m_newOut->connect(getOut());
    getBackground()->connect(o);
    getIn3()->connect(source);

    markRedirected(o, 1);
    for (ZuiPlug* p : t->getPlugs())
        if (p != m_newIn && ZuiIPlug::cast(p) && p->getIO() == ZuiPlug::Input && m_newIn &&
            p->getLogicalInput() == m_newIn)
            markRedirected(p, 1);

    getChannel()->setName(ZuiName("maskChannel"));
    getPercent()->setName(ZuiName("maskPercent"));
    getEnableKey()->setName(ZuiName("enableMask"));
    getEnableKey()->setFlag(ZuiPlug::Hidden, 0);

    const char* names[4] = {"maskChannel", "maskPercent", "invertMask", "enableMask"};
    const ZuiId types[4] = {ZuiPlug::StringType, ZuiPlug::FloatType, ZuiPlug::IntType,
                            ZuiPlug::IntType};
    ZuiPlug* mine[4] = {getChannel(), getPercent(), getInvert(), getEnableKey()};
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
            hook->mask = nullptr;
            delete hook;
        }
    }
    ZuiNode* t = m_newOut ? m_newOut->getOwner() : nullptr;
    const bool stacked = m_newOut && m_newOut->getFlag(ZuiPlug::ImageInput);
    ZuiIPlug* i = nullptr;
    if (m_newIn && t)
        for (ZuiPlug* p : t->getPlugs())
            if (p != m_newIn && ZuiIPlug::cast(p) && p->getIO() == ZuiPlug::Input &&
                p->getLogicalInput() == m_newIn)
                i = ZuiIPlug::cast(p);
    ZuiIPlug* o = ZuiIPlug::cast(getBackground()->getLogicalInput());
    markRedirected(o, 0);
    markRedirected(i, 0);
    if (m_newOut) m_newOut->setFlag(ZuiPlug::ImageInput, 0);
    if (m_newIn) m_newIn->setFlag(ZuiPlug::ImageInput, 0);
    getForeground()->connect(nullptr);
    getBackground()->connect(nullptr);
    getIn3()->connect(nullptr);
    if (i && t) {
        i->connect(m_newIn->getLogicalInput());
        moveReaders(m_newIn, i);
        t->addPlugBefore(i, m_newIn, 0);
    }
    if (o && m_newOut) moveReaders(m_newOut, o);
    if (stacked) {
        markRedirected(o, 1);
        markRedirected(i, 1);
    }
    delete m_newIn;
    delete m_newOut;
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
    setFlag(NotSaved, (t && t->getFlag(NotSaved)) || (s && s->getFlag(NotSaved)) ? 1 : 0);
    return ZuiNode::serialize(f, mode);
}

ZuiMask* ZuiMask::getMaskNode(ZuiNode* n) {
    if (!n) return nullptr;
    ZuiMaskHook* h = dynamic_cast<ZuiMaskHook*>(n->getHook(targetHookName));
    return h ? h->mask : nullptr;
}

ZuiMask* ZuiMask::createMask(ZuiPlug* target, ZuiPlug* source) {
    ZuiNode* t = target ? target->getOwner() : nullptr;
    ZuiIPlug* o = t ? visibleOutput(t) : nullptr;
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

extern "C" ZuiIPlug* Mask(ZuiPlug* target, ZuiPlug* mask, const char* maskChannel,
                          const char* maskPercent, const char* invertMask,
                          const char* enableMask) {
    if (ZuiMask* m = ZuiMask::createMask(target, mask)) {
        const char* texts[4] = {maskChannel, maskPercent, invertMask, enableMask};
        ZuiPlug* plugs[4] = {m->getChannel(), m->getPercent(), m->getInvert(), m->getEnableKey()};
        for (int k = 0; k < 4; k++)
            if (texts[k]) plugs[k]->set(texts[k]);
    }
    return ZuiIPlug::cast(target);
}
