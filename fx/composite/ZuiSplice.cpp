// The splice of the in-place hooks and its undo (ZuiSplice.h).
#include "ZuiSplice.h"

#include "ZuiColor.h"
#include "ZuiFanOut.h"

#include <algorithm>

namespace {

// Moves every reader of `from` to `to`.
void moveReaders(ZuiPlug* from, ZuiPlug* to) {
    // A successful connect takes the reader off `from`, so the first reader is asked for afresh
    // each round. A failed connect, or a reader still on `from` afterwards, ends the loop.
    for (int guard = 0; guard < 100000; guard++) {
        ZuiPlug* r = ZuiFanOut::firstReader(from);
        if (!r) return;
        if (r->connect(to) != 0 || r->getLogicalInput() == from) return;
    }
}

// Moves the readers of the description sub-plugs of image output `from` (those that read
// one of them alone: the zero image of a splice stacked on this one sizes itself by the
// output it stands on) to the same sub-plugs of `to`.
void moveSubReaders(ZuiIPlug* from, ZuiIPlug* to) {
    const int n = std::min(from->getNbChildren(), to->getNbChildren());
    for (int k = 0; k < n && k < ZuiIPlug::NbSub; k++) {
        if (ZuiIPlug::isRequest(k)) continue;
        ZuiPlug* f = from->getNthChild(k);
        ZuiPlug* t = to->getNthChild(k);
        for (int guard = 0; guard < 1000; guard++) {
            ZuiPlug* r = f->getOutput();
            if (!r || r->connect(t) != 0 || r->getInput() == f) break;
        }
    }
}

void markRedirected(ZuiPlug* p, int on) {
    if (!p) return;
    p->setFlag(ZuiPlug::Hidden, on);
    p->setFlag(ZuiPlug::ImageInput, on);
}

} // namespace

ZuiIPlug* ZuiSplice::firstVisibleInput(ZuiNode* n) {
    for (ZuiPlug* p : n->getPlugs()) {
        ZuiIPlug* i = ZuiIPlug::cast(p);
        if (i && i->getIO() == ZuiPlug::Input && !i->getFlag(ZuiPlug::Hidden)) return i;
    }
    return nullptr;
}

ZuiIPlug* ZuiSplice::visibleOutput(ZuiNode* n) {
    for (ZuiPlug* p : n->getPlugs()) {
        ZuiIPlug* o = ZuiIPlug::cast(p);
        if (o && o->getIO() == ZuiPlug::Output && !o->getFlag(ZuiPlug::Hidden)) return o;
    }
    return nullptr;
}

ZuiIPlug* ZuiSplice::findInput(ZuiNode* t) const {
    if (!m_newIn || !t) return nullptr;
    for (ZuiPlug* p : t->getPlugs())
        if (p != m_newIn && ZuiIPlug::cast(p) && p->getIO() == ZuiPlug::Input &&
            p->getLogicalInput() == m_newIn)
            return ZuiIPlug::cast(p);
    return nullptr;
}

ZuiIPlug* ZuiSplice::spliceInput(ZuiNode* t, ZuiIPlug* o, ZuiNode* holder) {
    if (ZuiIPlug* i = firstVisibleInput(t)) {
        m_newIn = new ZuiIPlug(i->getName(), ZuiPlug::Input);
        t->addPlugBefore(m_newIn, i, 0);
        t->addPlugAfter(i, t->getNthPlug(t->getNbPlugs() - 1), 0);
        m_newIn->connect(i->getLogicalInput());
        i->connect(m_newIn);
        return m_newIn;
    }
    // Here m_newIn stays null, so mark and finish skip the input side. The image is made a child
    // of the holder and finish does not delete it.
    ZuiColor* c = new ZuiColor;
    c->setParent(holder);
    c->getWidth()->connect(o->width());
    c->getHeight()->connect(o->height());
    c->getBytes()->connect(o->bytes());
    c->getClip()->timeRange()->connect(o->timeRange());
    c->getSettings()->xPixelUnit()->set(1.0f);
    c->getSettings()->yPixelUnit()->set(1.0f);
    return c->getPublicOut();
}

ZuiIPlug* ZuiSplice::spliceOutput(ZuiNode* t, ZuiIPlug* o) {
    m_newOut = new ZuiIPlug(o->getName(), ZuiPlug::Output);
    t->addPlug(m_newOut);
    // Moves whatever reads O at this moment, so a hook node that needs T's own result has to
    // connect to O after this call.
    moveReaders(o, m_newOut);
    return m_newOut;
}

void ZuiSplice::mark(ZuiIPlug* o) {
    markRedirected(o, 1);
    markRedirected(findInput(o->getOwner()), 1);
}

ZuiSplice::Undo ZuiSplice::begin(ZuiIPlug* o) {
    Undo u;
    u.t = m_newOut ? m_newOut->getOwner() : nullptr;
    // Read before the marks are cleared below: O' carries this flag when a later splice has taken
    // it as its own O.
    u.stacked = m_newOut && m_newOut->getFlag(ZuiPlug::ImageInput);
    u.i = findInput(u.t);
    u.o = o;
    markRedirected(u.o, 0);
    markRedirected(u.i, 0);
    if (m_newOut) m_newOut->setFlag(ZuiPlug::ImageInput, 0);
    if (m_newIn) m_newIn->setFlag(ZuiPlug::ImageInput, 0);
    return u;
}

void ZuiSplice::finish(const Undo& u) {
    if (u.i && u.t) {
        u.i->connect(m_newIn->getLogicalInput());
        moveReaders(m_newIn, u.i);
        u.t->addPlugBefore(u.i, m_newIn, 0);
    }
    if (u.o && m_newOut) {
        moveReaders(m_newOut, u.o);
        moveSubReaders(m_newOut, u.o);
    }
    if (u.stacked) {
        markRedirected(u.o, 1);
        markRedirected(u.i, 1);
    }
    // Deleted only after the readers, the source and the place in the plug list have been handed
    // back.
    delete m_newIn;
    delete m_newOut;
    m_newIn = m_newOut = nullptr;
}
