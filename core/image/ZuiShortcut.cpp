// Shortcut folding of like operators.
#include "ZuiShortcut.h"

#include "ZuiClassName.h"
#include "ZuiFanOut.h"
#include "ZuiICache.h"

#include <algorithm>

ZuiShortcut::ZuiShortcut() {
    m_scIn = static_cast<ZuiIPlug*>(addPlug(new ZuiIPlug(ZuiName("_scIn"), ZuiPlug::Input), 1));
    m_scIn->connect(m_in);
    m_out->cacheId()->addDependencies({m_in->cacheId(), m_scIn->cacheId()});
}

namespace {

// The shortcut operators reading `out`, straight or through fan-outs and the readers of those
// operators, and so on downstream (the operators that may have folded the one making `out`).
void shortcutsBelow(ZuiPlug* out, std::vector<ZuiShortcut*>& found) {
    for (ZuiPlug* r = out ? out->getOutput() : nullptr; r; r = r->getNextOutput()) {
        ZuiNode* owner = r->getOwner();
        if (ZuiFanOut* f = ZuiFanOut::of(r)) {
            for (int i = 0; i < f->getNbBranches(); i++) shortcutsBelow(f->getBranch(i), found);
        } else if (ZuiShortcut* c = dynamic_cast<ZuiShortcut*>(owner)) {
            if (std::find(found.begin(), found.end(), c) != found.end()) continue;
            found.push_back(c);
            shortcutsBelow(c->getOutput(), found);
        }
    }
}

} // namespace

void ZuiShortcut::unfold() {
    disconnectScIn();
    m_scIn->cacheId()->unset();
    m_scIn->connect(m_in);
    m_state = 0;
    m_folded.clear();
}

ZuiShortcut::~ZuiShortcut() {
    // An operator downstream that folded this one would read it after it is gone: it reads
    // its own input again.
    std::vector<ZuiShortcut*> below;
    shortcutsBelow(getOutput(), below);
    for (ZuiShortcut* c : below)
        if (std::find(c->m_folded.begin(), c->m_folded.end(), this) != c->m_folded.end())
            c->unfold();
    ZuiPlug* up = m_scIn->getInput();
    ZuiFanOut* f = up ? ZuiFanOut::of(up) : nullptr;
    ZuiPlug* logical = m_scIn->getLogicalInput();
    if (f && logical && logical != m_in) {
        ZuiNode* m = logical->getOwner();
        for (int i = f->getNbBranches() - 1; i >= 0 && f->getNbBranches() > 1; i--) {
            if (i >= f->getNbBranches()) continue;
            ZuiIPlug* branch = f->getBranch(i);
            ZuiPlug* consumer = branch ? branch->getOutput() : nullptr;
            ZuiShortcut* c = consumer ? dynamic_cast<ZuiShortcut*>(consumer->getOwner()) : nullptr;
            if (!c || c == this || c == m) continue;
            if (std::find(c->m_folded.begin(), c->m_folded.end(), this) == c->m_folded.end())
                continue;
            c->unfold();
        }
    }
    m_folded.clear();
}

ZUI_DEFINE_NODE_CLASS(ZuiShortcut, "ZuiShortcut", ZuiMonadic);

int ZuiShortcut::validateShortcut(ZuiShortcut*) {
    return (m_out->getFlags() & ZuiPlug::ImageInput) ? 1 : 0;
}

ZuiIPlug* ZuiShortcut::findDirectConnection(ZuiIPlug* p) {
    ZuiIPlug* result = nullptr;
    ZuiPlug* q = p;
    while (q) {
        ZuiPlug* u = q->getInput();
        if (!u) {
            if (q->getIO() == ZuiPlug::Input) result = nullptr;
            break;
        }
        // An output whose strip or background its node computes ends the walk, also when
        // it reads its node's input through a fan-out (the input feeds "_scIn" as well).
        ZuiIPlug* qi = ZuiIPlug::cast(q);
        ZuiIPlug* ui = ZuiIPlug::cast(u);
        if (!qi || !ui || qi->oBuf()->getUpdater() != ui->oBuf()->getUpdater() ||
            qi->bPixel()->getUpdater() != ui->bPixel()->getUpdater())
            break;
        if (ZuiFanOut* f = ZuiFanOut::of(u)) {
            q = f->getIn()->getInput();
            result = ZuiIPlug::cast(q);
            continue;
        }
        result = ui;
        q = u;
    }
    return result;
}

int ZuiShortcut::bgnExec() {
    if (m_in->getInput()) {
        ZuiIPlug* d = (m_in->getFlags() & ZuiPlug::ImageInput) ? nullptr : findDirectConnection(m_in);
        if (d == m_lastSource) {
            m_state = (m_state & Resolved) | Revalidate;
            return ZuiNode::bgnExec();
        }
        m_lastSource = d;
        disconnectScIn();
        m_scIn->cacheId()->unset();
        m_scIn->connect(m_in);
        m_state = Changed;
    } else {
        m_state = m_lastSource ? (Changed | Resolved) : Resolved;
        m_lastSource = nullptr;
        if (m_scIn->getLogicalInput() == m_in) return ZuiNode::bgnExec();
        connectScIn(m_in);
    }
    m_folded.clear();
    return ZuiNode::bgnExec();
}

ZuiIPlug* ZuiShortcut::getEffectiveInput() {
    m_in->cacheId()->asVoid();
    const bool masked = (m_out->getFlags() & ZuiPlug::ImageInput) != 0;
    if (m_state == (Resolved | Revalidate)) {
        m_state = Resolved;
        if (m_resolvedMasked && !masked) {
            m_state &= ~(Resolved | Revalidate);
            m_folded.clear();
        }
        for (ZuiShortcut* f : m_folded) {
            if (validateShortcut(f) || (f->m_state & Changed)) {
                m_state &= ~(Resolved | Revalidate);
                m_folded.clear();
                break;
            }
        }
    }
    if (!(m_state & Resolved)) {
        ZuiIPlug* e = m_in;
        m_resolvedMasked = masked;
        if (!masked) {
            ZuiIPlug* q = m_in;
            while (ZuiIPlug* s = findDirectConnection(q)) {
                ZuiShortcut* accepted = nullptr;
                for (ZuiNode* n = s->getOwner(); n && n != getParent(); n = n->getParent()) {
                    ZuiShortcut* sc = dynamic_cast<ZuiShortcut*>(n);
                    if (sc && sc != this && !validateShortcut(sc)) {
                        accepted = sc;
                        break;
                    }
                }
                if (!accepted) break;
                m_folded.push_back(accepted);
                e = accepted->m_in;
                q = e;
            }
        }
        connectScIn(e);
        m_state |= Resolved;
    }
    m_scIn->cacheId()->asVoid();
    return m_scIn;
}

void ZuiShortcut::connectScIn(ZuiIPlug* p) {
    if (m_scIn->getLogicalInput() == p) return;
    disconnectScIn();
    m_scIn->connect(p);
}

void ZuiShortcut::disconnectScIn() {
    ZuiPlug* l = m_scIn->getLogicalInput();
    if (!l) return;
    m_scIn->disconnect();
    if (l->getOutput()) return;
    ZuiShortcut* m = dynamic_cast<ZuiShortcut*>(l->getOwner());
    ZuiIPlug* li = ZuiIPlug::cast(l);
    if (!m || !li || li != m->m_in) return;
    li->mask()->set(0);
    li->enable()->connect(m->m_scIn->enable());
    li->time()->connect(m->m_scIn->time());
    li->cacheLevel()->connect(m->m_scIn->cacheLevel());
    li->roi()->connect(m->m_scIn->roi());
}

ZuiCShortcut::ZuiCShortcut() {
    m_cache = new ZuiICache;
    m_cache->setParent(this);
    m_cacheOut = new ZuiIPlug(ZuiName("_cacheOut"), ZuiPlug::Output);
    addPlug(m_cacheOut, 1);
    m_cache->getIn()->connect(m_cacheOut);
    m_cache->getRefCacheId()->connect(m_scIn->cacheId());
    m_out->connect(m_cache->getOut());
    m_result = m_cacheOut;
}

ZuiCShortcut::~ZuiCShortcut() {}

ZUI_DEFINE_NODE_CLASS(ZuiCShortcut, "ZuiCShortcut", ZuiShortcut);
