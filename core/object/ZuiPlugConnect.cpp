// Connections of plugs, which merge the holders of two trees into one and split them again,
// and the dependencies that carry invalidation from a plug to the plugs computed from it.
#include "ZuiPlugParts.h"

#include "ZuiClassName.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiLex.h"
#include "ZuiMath.h"
#include "ZuiNode.h"
#include "ZuiSafeSave.h"
#include "ZuiScope.h"
#include "ZuiStack.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unistd.h>
#include <vector>

using namespace ZuiPlugParts;

// ---------------------------------------------------------------------------------------
// Connection

namespace {

// 0 when the two holders are known equal: same type, no expression, equal values.
int compare(const ZuiPlug::ZuiVPtr* a, const ZuiPlug::ZuiVPtr* b) {
    if (a->type() != b->type() || a->isExpression() || b->isExpression()) return 1;
    switch (a->type()) {
    case ZuiPlug::IntType:
        return a->value.i != b->value.i;
    case ZuiPlug::FloatType:
        return !(a->value.f == b->value.f);
    case ZuiPlug::DoubleType:
        return !(a->value.d == b->value.d);
    case ZuiPlug::PointerType:
        return a->value.p || b->value.p;
    case ZuiPlug::StringType:
        return a->text != b->text;
    default:
        return 1;
    }
}

// Copies what a new or surviving holder takes over from another: the type and state words,
// the value and the text. Marks of a walk or an evaluation in progress stay behind.
void copyState(ZuiPlug::ZuiVPtr* to, const ZuiPlug::ZuiVPtr* from) {
    to->typeWord = uint16_t(from->typeWord & ~ZuiPlug::ZuiVPtr::OwnsScope) |
                   uint16_t(to->typeWord & ZuiPlug::ZuiVPtr::OwnsScope);
    to->state = uint8_t(from->state & ~(ZuiPlug::ZuiVPtr::Visited | ZuiPlug::ZuiVPtr::Evaluating));
    to->value = from->value;
    to->text = from->text;
    to->reindex();
}

} // namespace

void ZuiPlug::unlinkOutput() {
    if (!m_backLink) return;
    *m_backLink = m_nextOutput;
    if (m_nextOutput) m_nextOutput->m_backLink = m_backLink;
    m_nextOutput = nullptr;
    m_backLink = nullptr;
}

void ZuiPlug::reportConnection() {
    ZuiPlug* in = m_input;
    if (ZuiNode* owner = getIO() == Input && (m_flags & ReportConnect) ? getOwner() : nullptr)
        owner->notifyHooks(ZuiHook::PlugConnected, this);
    if (ZuiNode* owner =
            in && in->getIO() == Output && (in->m_flags & ReportConnect) ? in->getOwner() : nullptr)
        owner->notifyHooks(ZuiHook::PlugConnected, in);
}

int ZuiPlug::connect(ZuiPlug* from) {
    ZuiPlug* a = this;
    ZuiPlug* b = from;
    if (refusedInShare(this, "connection")) return -1;
    if (m_flags & NotConnectable) return 0;
    if (!b) {
        disconnect(0);
        return 0;
    }
    int result = 0;
    bool connected = false;
    if (m_input != b) {
        if ((m_flags & Inherit) && a->getIO() != b->getIO()) {
            ZuiSys::error("%Xplug %P and %P have different polarities\n", a, b);
            return -1;
        }
        if (a->m_vptr->type() != b->m_vptr->type()) {
            ZuiSys::error("%Xplug %P and %P have different types\n", a, b);
            return -1;
        }
        // A connection that would feed a plug from itself would make the holder tree a loop.
        // Connected plugs always share a holder, so only a plug of the same tree can be one of
        // b's inputs: joining two trees (a node connected to the end of a long chain) never
        // walks up the chain.
        if (a->m_vptr == b->m_vptr) {
            for (ZuiPlug* p = b; p; p = p->m_input) {
                if (p == a) {
                    ZuiSys::error(
                        "%Xplug %P can't take its value from %P: they would form a loop\n", a, b);
                    return -1;
                }
            }
        }
        if (m_input)
            disconnect(0);
        else
            removeAllDependencies(0);
        setError(0);

        ZuiVPtr* ha = a->m_vptr;
        ZuiVPtr* hb = b->m_vptr;
        bool va = ha->has(ZuiVPtr::Valid), vb = hb->has(ZuiVPtr::Valid);
        if ((vb && !va) || (va && vb && compare(ha, hb))) {
            ha->value = hb->value;
            ha->text = hb->text;
            ha->setExpression(hb->isExpression());
            ha->mark(ZuiVPtr::Valid, true);
            m_input = b;
            setVal(1);
            m_input = nullptr;
            ha = a->m_vptr;
        } else if (va && !vb) {
            unset();
        } else if (!va && !vb && compare(ha, hb)) {
            hb->mark(ZuiVPtr::Forced, true);
        }

        int ua = ha->useCount, ub = hb->useCount;
        if (ua > ub) {
            // The larger tree's holder survives and takes over the input's state.
            if (ha->cmplr) unCompile();
            copyState(ha, hb);
            ha->typeWord = uint16_t((ha->typeWord & ~ZuiVPtr::OwnsScope) |
                                    (hb->typeWord & ZuiVPtr::OwnsScope));
            ha->cmplr = hb->cmplr;
            hb->cmplr = nullptr;
            hb->typeWord &= uint16_t(~ZuiVPtr::OwnsScope);
            ZuiPlug* u = b->treeRoot();
            ha->updater = u;
            if (ub > 1)
                u->setVPtr(ha);
            else
                b->refVPtr(ha);
        } else if (ua == 1) {
            a->refVPtr(hb);
        } else {
            a->setVPtr(hb);
        }

        m_nextOutput = b->m_firstOutput;
        if (m_nextOutput) m_nextOutput->m_backLink = &m_nextOutput;
        b->m_firstOutput = this;
        m_backLink = &b->m_firstOutput;
        m_input = b;
        connected = true;
    }

    // Stowed children connect when they are made.
    if (a->isStowed() || b->isStowed())
        (a->isStowed() ? a : b)->linkStowed(a, b);
    else if (a->linkChildren(b))
        result = -1;
    // Few plugs report their connections: the others skip the call.
    if (connected && ((m_flags | (m_input ? m_input->m_flags : 0u)) & ReportConnect))
        reportConnection();
    return result;
}

int ZuiPlug::linkChildren(ZuiPlug* from) {
    ZuiPlug* a = this;
    ZuiPlug* b = from;
    int result = 0;
    unsigned n = std::min(a->children().getCount(), b->children().getCount());
    for (unsigned i = 0; i < n; i++) {
        ZuiPlug* ca = a->m_children[i];
        ZuiPlug* cb = b->m_children[i];
        int r = ca->getIO() == a->getIO() ? ca->connect(cb) : cb->connect(ca);
        if (r) result = -1;
    }
    return result;
}

namespace {

// Whether `order` holds the plugs of `list`, each as often.
bool samePlugs(const ZuiPArray<ZuiPlug>& list, const ZuiPArray<ZuiPlug>& order) {
    if (list.getCount() != order.getCount()) return false;
    for (ZuiPlug* p : order) {
        unsigned inList = 0, inOrder = 0;
        for (ZuiPlug* q : list) inList += q == p;
        for (ZuiPlug* q : order) inOrder += q == p;
        if (inList != inOrder) return false;
    }
    return true;
}

} // namespace

bool ZuiPlug::orderLinks(const ZuiPArray<ZuiPlug>& dependencies,
                         const ZuiPArray<ZuiPlug>& dependents) {
    if (!samePlugs(m_dependencies, dependencies) || !samePlugs(m_dependents, dependents))
        return false;
    for (unsigned i = 0; i < dependencies.getCount(); i++) m_dependencies[i] = dependencies[i];
    for (unsigned i = 0; i < dependents.getCount(); i++) m_dependents[i] = dependents[i];
    return true;
}

namespace {

// A walk over one holder tree taken as an undirected tree, a plug at a time, from a start plug
// that has lost one of its edges. Outputs are followed through their sibling links one at a
// time, so a plug with many outputs costs no more per step than any other. The walk's lists
// live in storage that the thread keeps from one split to the next (see Storage).
class TreeWalk {
    struct Step;

public:
    // The lists of a walk. A split makes two walks, and removing a script's thousands of
    // nodes splits a holder for most of their plugs: the lists keep their memory between
    // splits rather than taking it anew (cleared, not freed). A split made while another
    // one's walks are under way (none is known to be) takes lists of its own.
    static constexpr size_t kept = 4096; // the most entries a list keeps between splits
    struct Storage {
        std::vector<Step> stack;
        std::vector<ZuiPlug*> seen;
        bool busy = false;
    };
    class Lease {
    public:
        Lease() {
            static thread_local Storage threadLists[2];
            if (!threadLists[0].busy) {
                m_storage = threadLists;
                threadLists[0].busy = true;
            } else {
                m_own.reset(new Storage[2]);
                m_storage = m_own.get();
            }
            for (int k = 0; k < 2; k++) {
                m_storage[k].stack.clear();
                m_storage[k].seen.clear();
            }
        }
        ~Lease() {
            if (m_own) return;
            m_storage[0].busy = false;
            // A walk over a large tree (a chain of thousands of nodes cut in its middle)
            // leaves nothing that size behind.
            for (int k = 0; k < 2; k++) {
                if (m_storage[k].stack.capacity() > kept)
                    std::vector<Step>().swap(m_storage[k].stack);
                if (m_storage[k].seen.capacity() > kept)
                    std::vector<ZuiPlug*>().swap(m_storage[k].seen);
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Storage& operator[](int k) { return m_storage[k]; }

    private:
        Storage* m_storage;
        std::unique_ptr<Storage[]> m_own;
    };

    TreeWalk(ZuiPlug* start, Storage& storage) : seen(storage.seen), m_stack(storage.stack) {
        m_stack.push_back({start, nullptr, nullptr});
    }
    bool done() const { return m_stack.empty(); }
    // Visits one more plug (false when the walk is over); the plugs visited are in `seen`,
    // the plug without an input among them in `root`.
    bool step() {
        while (!m_stack.empty()) {
            const Step s = m_stack.back();
            m_stack.pop_back();
            ZuiPlug* p = s.plug;
            const bool downward = s.from && p->getInput() == s.from;
            if (downward && p->getNextOutput())
                m_stack.push_back({p->getNextOutput(), s.from, s.skip});
            if (p == s.skip) continue;
            seen.push_back(p);
            if (!p->getInput())
                root = p;
            else if (!downward)
                m_stack.push_back({p->getInput(), p, nullptr});
            // Reached from one of its outputs, that output is not walked again.
            if (p->getOutput()) m_stack.push_back({p->getOutput(), p, downward ? nullptr : s.from});
            return true;
        }
        return false;
    }
    std::vector<ZuiPlug*>& seen;
    ZuiPlug* root = nullptr;

private:
    struct Step {
        ZuiPlug* plug;
        ZuiPlug* from; // the plug it was reached from
        ZuiPlug* skip; // an output of `from` not to walk
    };
    std::vector<Step>& m_stack;
};

} // namespace

// Cutting the connection from `in` to this plug splits one holder tree in two: this plug and
// what it feeds (the downstream side), and the rest, which holds the tree's root (the upstream
// side). The upstream side keeps the expression, its compiled form and its updater; the
// downstream side takes a copy of the value, text and state, with this plug as its updater.
// Either side may keep the old holder object: the smaller side moves to a new one. Both
// sides are walked a plug at a time in turn until one is complete, so the cost is that of
// the smaller side, and cutting a node off either end of a long chain does not walk the chain.
// `detachDownstream` decides only for a cut made during an evaluation (see below).
void ZuiPlug::splitHolder(ZuiPlug* in, int detachDownstream) {
    ZuiVPtr* old = m_vptr;
    ZuiVPtr* h = new ZuiVPtr(nullptr, old->type());
    h->useCount = 0;
    copyState(h, old);
    if (!m_firstOutput) {
        // The commonest cut, a plug that feeds nothing: it alone moves.
        h->updater = this;
        refVPtr(h);
        return;
    }
    TreeWalk::Lease lists;
    TreeWalk down(this, lists[0]), up(in, lists[1]);
    if (old->has(ZuiVPtr::Evaluating)) {
        // A cut made while a sharer is being evaluated leaves the old holder, which carries
        // the evaluation's mark, on the side it has always stayed on: the downstream side,
        // or the upstream side when the downstream side is detached. The evaluation clears
        // the mark on the holder its plug has when it ends.
        TreeWalk& moving = detachDownstream ? down : up;
        while (moving.step()) {
        }
    } else {
        while (down.step() && up.step()) {
        }
    }
    if (down.done()) {
        // The downstream side is complete: it moves.
        h->updater = this;
        for (ZuiPlug* d : down.seen) d->refVPtr(h);
    } else {
        // The upstream side is complete: it moves with the expression; the downstream side
        // keeps the old holder with a copy of the state.
        h->typeWord = old->typeWord;
        h->reindex();
        h->cmplr = old->cmplr;
        old->cmplr = nullptr;
        old->typeWord &= uint16_t(~ZuiVPtr::OwnsScope);
        h->updater = up.root;
        for (ZuiPlug* u : up.seen) u->refVPtr(h);
        old->updater = this;
    }
}

void ZuiPlug::disconnect(int detachDownstream) {
    ZuiPlug* in = m_input;
    if (in) {
        unlinkOutput();
        m_flags &= ~Reference;
        m_input = nullptr;
        splitHolder(in, detachDownstream);
    }
    for (ZuiPlug* c : ZuiPArray<ZuiPlug>(m_children)) {
        if (c->getIO() == getIO()) {
            if (c->m_input) c->disconnect(detachDownstream);
        } else if (in) {
            ZuiPArray<ZuiPlug> outs;
            c->getOutputs(outs);
            for (ZuiPlug* o : outs)
                if (o->getParent() == in) o->disconnect(!detachDownstream);
        }
    }
    if (in) {
        if (ZuiNode* owner = getIO() == Input && (m_flags & ReportConnect) ? getOwner() : nullptr)
            owner->notifyHooks(ZuiHook::PlugConnected, this);
        if (ZuiNode* owner =
                in->getIO() == Output && (in->m_flags & ReportConnect) ? in->getOwner() : nullptr)
            owner->notifyHooks(ZuiHook::PlugConnected, in);
    }
}

// ---------------------------------------------------------------------------------------
// Dependencies

void ZuiPlug::addDependentLink(ZuiPlug* p) {
    m_dependents.append(p);
    if (m_dependents.getCount() == 1) {
        m_dependentsIndex = int(m_vptr->withDependents.getCount());
        m_vptr->withDependents.append(this);
    }
}

void ZuiPlug::removeDependentLink(ZuiPlug* p) {
    if (m_dependents.index(p) < 0) return;
    m_dependents.qremove(p);
    if (m_dependents.getCount() == 0)
        removeFromList(m_vptr->withDependents, m_dependentsIndex, &ZuiPlug::m_dependentsIndex);
}

void ZuiPlug::addDependency(ZuiPlug* d) {
    if (!d) return;
    if (m_input && m_input->m_vptr == m_vptr) {
        ZuiSys::error("%Xcan't add dependency to connected plug %P\n", this);
        return;
    }
    if (children().getCount()) {
        for (ZuiPlug* c : m_children) c->addDependency(d);
    } else if (d->children().getCount()) {
        for (ZuiPlug* c : d->m_children) addDependency(c);
    } else if (m_dependencies.index(d) < 0) {
        m_dependencies.append(d);
        d->addDependentLink(this);
        if (!d->isValid() && isValid()) unset();
    }
}

void ZuiPlug::removeDependency(ZuiPlug* d) {
    if (!d) return;
    if (children().getCount()) {
        for (ZuiPlug* c : m_children) c->removeDependency(d);
    } else if (d->children().getCount()) {
        for (ZuiPlug* c : d->m_children) removeDependency(c);
    } else if (m_dependencies.index(d) >= 0) {
        m_dependencies.qremove(d);
        d->removeDependentLink(this);
    }
}

void ZuiPlug::addDependencies(std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* d : plugs)
        if (d) addDependency(d);
}

void ZuiPlug::addDependents(std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* p : plugs)
        if (p) p->addDependency(this);
}

void ZuiPlug::removeDependencies(std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* d : plugs)
        if (d) removeDependency(d);
}

void ZuiPlug::removeDependents(std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* p : plugs)
        if (p) p->removeDependency(this);
}

void ZuiPlug::removeAllDependencies(int recursive) {
    while (unsigned n = m_dependencies.getCount()) {
        ZuiPlug* d = m_dependencies[n - 1];
        m_dependencies.resize(n - 1);
        d->removeDependentLink(this);
    }
    if (recursive)
        for (ZuiPlug* c : m_children) c->removeAllDependencies(1);
}

const ZuiPArray<ZuiPlug>& ZuiPlug::getDependencies() {
    ZuiVPtr* h = m_vptr;
    // A holder being compiled is not compiled again: its dependencies are being recorded.
    if (h->isExpression() && !h->cmplr && !h->has(ZuiVPtr::Error) && h->updater &&
        !(h->typeWord & ZuiVPtr::Compiling))
        h->updater->preCompile();
    return m_dependencies;
}

// Appends the dependencies not yet visited, depth first; answers false when none was new.
bool ZuiPlug::walkDependencies(ZuiPArray<ZuiPlug>& out) {
    bool any = false;
    const ZuiPArray<ZuiPlug>& deps = getDependencies();
    for (unsigned i = 0; i < deps.getCount(); i++) {
        ZuiPlug* d = deps[i];
        if (d->m_vptr->has(ZuiVPtr::Visited)) continue;
        d->m_vptr->mark(ZuiVPtr::Visited, true);
        out.append(d);
        any = true;
        d->walkDependencies(out);
    }
    return any;
}

void ZuiPlug::addAllDependencies(ZuiPArray<ZuiPlug>& out) {
    unsigned first = out.getCount();
    walkDependencies(out);
    for (unsigned i = first; i < out.getCount(); i++) out[i]->m_vptr->mark(ZuiVPtr::Visited, false);
}

void ZuiPlug::getAllDependencies(ZuiPArray<ZuiPlug>& out) {
    out.clear();
    addAllDependencies(out);
}

bool ZuiPlug::hasDependency(ZuiPlug* d, int recursive) {
    if (!isValid() && m_vptr->isExpression() && m_vptr->updater && !isCompiling())
        m_vptr->updater->preCompile();
    if (!recursive) return m_dependencies.index(d) >= 0;
    ZuiPArray<ZuiPlug> all;
    addAllDependencies(all);
    return all.index(d) >= 0;
}

void ZuiPlug::checkDependencies() {
    ZuiPArray<ZuiPlug> all;
    all.append(this);
    addAllDependencies(all);
    for (ZuiPlug* p : all) {
        if (p->m_flags & NoCheck) continue;
        for (ZuiPlug* d : p->m_dependencies)
            if (!(d->m_flags & NoCheck) && !d->isValid() && p->isValid())
                ZuiSys::error("%D%P invalid but dependent %P is not\n", d, p);
    }
}
