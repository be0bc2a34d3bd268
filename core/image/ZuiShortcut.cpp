// Shortcut folding of like operators.
#include "ZuiShortcut.h"

#include "ZuiClassName.h"
#include "ZuiFanOut.h"
#include "ZuiICache.h"

#include <algorithm>

// The output's cache id depends on both inputs, since with folds _scIn reads a plug further up the
// chain than m_in.
ZuiShortcut::ZuiShortcut() {
    m_scIn = static_cast<ZuiIPlug*>(addPlug(new ZuiIPlug(ZuiName("_scIn"), ZuiPlug::Input), 1));
    m_scIn->connect(m_in);
    m_out->cacheId()->addDependencies({m_in->cacheId(), m_scIn->cacheId()});
}

void ZuiShortcut::fold(ZuiShortcut* f) {
    m_folded.push_back(f);
    f->m_folders.push_back(this);
}

void ZuiShortcut::clearFolds() {
    for (ZuiShortcut* f : m_folded) {
        std::vector<ZuiShortcut*>& by = f->m_folders;
        const auto it = std::find(by.begin(), by.end(), this);
        if (it != by.end()) by.erase(it);
    }
    m_folded.clear();
}

// A zero state lacks Resolved, so the next getEffectiveInput walks the chain anew even when
// bgnExec finds the same source.
void ZuiShortcut::unfold() {
    disconnectScIn();
    m_scIn->cacheId()->unset();
    m_scIn->connect(m_in);
    m_state = 0;
    clearFolds();
}

// The loop runs over a copy because unfold calls clearFolds, which erases this operator's folders
// from m_folders. The last clearFolds removes this operator from the lists of those it folded,
// which would otherwise keep a dangling pointer.
ZuiShortcut::~ZuiShortcut() {
    // An operator that folded this one would read it after it is gone: it reads its own
    // input again. It need not read from here any more (its input joined elsewhere since
    // its last pass), so it is known by its fold, not looked for downstream.
    for (ZuiShortcut* c : std::vector<ZuiShortcut*>(m_folders)) c->unfold();
    clearFolds();
}

ZUI_DEFINE_NODE_CLASS(ZuiShortcut, "ZuiShortcut", ZuiMonadic);

int ZuiShortcut::validateShortcut(ZuiShortcut*) {
    return (m_out->getFlags() & ZuiPlug::ImageInput) ? 1 : 0;
}

// The walk steps from q to its input u only while both share the same strip and background
// updaters. At the first difference the answer is the last plug reached, or null if that is p
// itself.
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
            // Resolved survives if it was set, so existing folds are only checked again; Changed
            // is dropped.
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
    clearFolds();
    return ZuiNode::bgnExec();
}

ZuiIPlug* ZuiShortcut::getEffectiveInput() {
    m_in->cacheId()->asVoid();
    const bool masked = (m_out->getFlags() & ZuiPlug::ImageInput) != 0;
    // Holds for the first call of a pass at most: Revalidate is removed here, so later calls reuse
    // the folds.
    if (m_state == (Resolved | Revalidate)) {
        m_state = Resolved;
        if (m_resolvedMasked && !masked) {
            m_state &= ~(Resolved | Revalidate);
            clearFolds();
        }
        for (ZuiShortcut* f : m_folded) {
            // Changed stays set in f after f resolves its own folds, so it still tells here that
            // the chain above f may differ.
            if (validateShortcut(f) || (f->m_state & Changed)) {
                m_state &= ~(Resolved | Revalidate);
                clearFolds();
                break;
            }
        }
    }
    if (!(m_state & Resolved)) {
        ZuiIPlug* e = m_in;
        m_resolvedMasked = masked;
        if (!masked) {
            ZuiIPlug* q = m_in;
            // Each round goes on from the input of the operator just folded. With A feeding B
            // feeding this one, the list becomes B, A and e ends as A's m_in; a refusal leaves e
            // at the last accepted input.
            while (ZuiIPlug* s = findDirectConnection(q)) {
                ZuiShortcut* accepted = nullptr;
                // The plug found may belong to a node inside a shortcut, such as the cache of a
                // ZuiCShortcut, so the owner's parents are tried too, stopping at this operator's
                // own parent.
                for (ZuiNode* n = s->getOwner(); n && n != getParent(); n = n->getParent()) {
                    ZuiShortcut* sc = dynamic_cast<ZuiShortcut*>(n);
                    if (sc && sc != this && !validateShortcut(sc)) {
                        accepted = sc;
                        break;
                    }
                }
                if (!accepted) break;
                fold(accepted);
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
    // Only when l has no output left, and is a shortcut's m_in, are its request plugs tied to that
    // shortcut's own _scIn.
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
    // The id comes from _scIn, not m_in, so it follows the source the folded chain really reads.
    m_cache->getRefCacheId()->connect(m_scIn->cacheId());
    m_out->connect(m_cache->getOut());
    m_result = m_cacheOut;
}

ZuiCShortcut::~ZuiCShortcut() {}

ZUI_DEFINE_NODE_CLASS(ZuiCShortcut, "ZuiCShortcut", ZuiShortcut);
