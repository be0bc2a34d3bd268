// Plugs and their shared value holders: the plug tree, connections (which merge and split
// holders), dependencies, flags, and the value paths: writes, invalidation, notification,
// lazy reads through the owner's eval or the plug's expression, and the texts that define
// and save a value. Expressions are compiled through the hooks the script library installs.
#include "ZuiPlug.h"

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
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unistd.h>
#include <vector>

ZUI_DEFINE_POOL(ZuiPlug, 512, 0);
ZUI_DEFINE_POOL(ZuiPlug::ZuiVPtr, 512, 0);

namespace {

// Counted for scopes, which look at every variable only while some plug other than the ones
// they are told of is dying.
std::atomic<int> dyingCount;

// A plug whose evaluation or invalidation needed another segment of stack and found no memory
// for it: the graph cannot be worked on, and going on without that part would write images
// made of wrong values. The program ends as on any failed allocation, with the plug (its node)
// and the depth reached named, status 1, the temporaries of the files being written removed.
// Nothing here evaluates a plug, which would need the stack that is missing.
[[noreturn]] void noStackLeft(const ZuiPlug* p) {
    ZuiSys::error("%E%P: no memory left for the stack of an evaluation %d MB deep\n", p,
                  int(ZuiStack::inUse() >> 20));
    ZuiSafeSave::removeAll();
    std::fflush(nullptr);
    _exit(1);
}

ZuiName plugPathHook(const void* plug) {
    return static_cast<const ZuiPlug*>(plug)->getFullPathName();
}

struct Registrar {
    Registrar() {
        ZuiSys::messageHooks().plugPath = plugPathHook;
        ZuiClassName::registerClassName(ZuiPlug::thisClassName(), ZuiName());
    }
} registrar;

// The graph belongs to the thread that evaluates it: code running in a share of a fork of
// the worker pool does pixel work only and never writes, connects or starts the evaluation
// of a plug (ZuiEval.h). Debug and sanitizer builds report such a breach as an internal error and
// refuse it; answers true then.
bool refusedInShare(const ZuiPlug* p, const char* what) {
#if ZU_CHECK_FORK_SHARES
    if (ZuiThread::inForkShare()) {
        ZuiSys::error("%X%s of %P inside a share of the worker pool\n", what, p);
        return true;
    }
#else
    (void)p;
    (void)what;
#endif
    return false;
}

// Removes a plug from a holder list by moving the last plug into its slot; the positions are
// kept in the plugs (the member `index` names which of the two).
void removeFromList(ZuiPArray<ZuiPlug>& list, int& index, int ZuiPlug::*indexOf) {
    if (index < 0) return;
    unsigned last = list.getCount() - 1;
    if (unsigned(index) != last) {
        ZuiPlug* moved = list[last];
        list[unsigned(index)] = moved;
        moved->*indexOf = index;
    }
    list.resize(last);
    index = -1;
}

bool validType(ZuiId t) {
    return t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType ||
           t == ZuiPlug::PointerType || t == ZuiPlug::StringType;
}

// Leading and trailing spaces and tabs removed.
ZuiName trimBlanks(const ZuiName& s) {
    const char* b = s.text();
    const char* e = b + s.length();
    while (b < e && (*b == ' ' || *b == '\t')) b++;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) e--;
    return ZuiName::getString(b, unsigned(e - b));
}

ZuiPlug::ZuiExprHooks exprHooks;

} // namespace

ZuiPlug::ZuiExprHooks& ZuiPlug::expressionHooks() {
    return exprHooks;
}

const char* zuiSimpleTypeName(ZuiId type) {
    switch (type) {
    case ZuiPlug::IntType:
        return "an int";
    case ZuiPlug::FloatType:
        return "a float";
    case ZuiPlug::DoubleType:
        return "a double";
    case ZuiPlug::PointerType:
        return "a pointer";
    case ZuiPlug::StringType:
        return "a string";
    default:
        return "an invalid";
    }
}

// ---------------------------------------------------------------------------------------
// Holders

ZuiPlug::ZuiVPtr::ZuiVPtr(ZuiPlug* u, ZuiId type) : updater(u), typeWord(uint16_t(type)) {
    value.bits = 0;
    if (type == StringType) value.s = ZuiName::null;
}

ZuiPlug::ZuiVPtr::~ZuiVPtr() {
    if (cmplr && exprHooks.release) exprHooks.release(this);
    typeWord &= uint16_t(~Expression);
    reindex();
}

// The identifiers named by expression texts: a count of holders per identifier, keyed by a
// hash of the identifier's characters. Renaming a node looks its old name up here before
// searching the texts of every sibling. Holders may be made and dropped by the threads of
// per-worker evaluations, hence the lock.
namespace {

std::mutex identifierLock;
std::unordered_map<uint64_t, uint32_t>* identifierUses;

bool isIdentifierChar(char c) {
    return ZuiLex::map[static_cast<unsigned char>(c)] & (ZuiLex::Letter | ZuiLex::Digit);
}

uint64_t identifierKey(const char* s, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    return h;
}

// Counts (delta 1) or uncounts (delta -1) every maximal run of identifier characters of a
// text, wherever it stands: a run inside a string or a comment is counted too, which errs on
// the side of searching. Called with the lock held.
void countIdentifiers(const ZuiName& text, int delta) {
    const char* s = text.text();
    if (!identifierUses) identifierUses = new std::unordered_map<uint64_t, uint32_t>;
    for (size_t i = 0; s[i];) {
        if (!isIdentifierChar(s[i])) {
            i++;
            continue;
        }
        size_t j = i + 1;
        while (s[j] && isIdentifierChar(s[j])) j++;
        uint64_t key = identifierKey(s + i, j - i);
        if (delta > 0) {
            (*identifierUses)[key]++;
        } else {
            auto it = identifierUses->find(key);
            if (it != identifierUses->end() && --it->second == 0) identifierUses->erase(it);
        }
        i = j;
    }
}

} // namespace

void ZuiPlug::ZuiVPtr::reindex() {
    ZuiName want = (typeWord & Expression) ? text : ZuiName();
    if (want == indexed) return;
    std::lock_guard<std::mutex> g(identifierLock);
    if (!indexed.isNull()) countIdentifiers(indexed, -1);
    if (!want.isNull()) countIdentifiers(want, 1);
    indexed = want;
}

bool ZuiPlug::textsMayName(const ZuiName& id) {
    const char* s = id.text();
    size_t n = strlen(s);
    if (n == 0) return false;
    for (size_t i = 0; i < n; i++)
        if (!isIdentifierChar(s[i])) return true;
    std::lock_guard<std::mutex> g(identifierLock);
    return identifierUses && identifierUses->count(identifierKey(s, n)) != 0;
}

void ZuiPlug::linkLists(ZuiVPtr* h) {
    if (m_dependents.getCount()) {
        m_dependentsIndex = int(h->withDependents.getCount());
        h->withDependents.append(this);
    }
    if (m_flags & Notify) {
        m_notifyIndex = int(h->notifyList.getCount());
        h->notifyList.append(this);
    }
}

void ZuiPlug::refVPtr(ZuiVPtr* h) {
    if (m_vptr == h) return;
    derefVPtr();
    m_vptr = h;
    h->useCount++;
    linkLists(h);
}

void ZuiPlug::derefVPtr() {
    ZuiVPtr* h = m_vptr;
    if (!h) return;
    m_vptr = nullptr;
    if (--h->useCount == 0) {
        m_dependentsIndex = m_notifyIndex = -1;
        delete h;
        return;
    }
    removeFromList(h->withDependents, m_dependentsIndex, &ZuiPlug::m_dependentsIndex);
    removeFromList(h->notifyList, m_notifyIndex, &ZuiPlug::m_notifyIndex);
    if (h->updater == this) h->updater = nullptr;
}

void ZuiPlug::setVPtr(ZuiVPtr* h) {
    refVPtr(h);
    for (ZuiPlug* o = m_firstOutput; o; o = o->m_nextOutput) o->setVPtr(h);
}

// ---------------------------------------------------------------------------------------
// Construction and the plug tree

ZuiPlug::ZuiPlug(const ZuiName& name, ZuiId type, IO io, int hidden)
    : m_name(name), m_flags(unsigned(io & IOMask) | (hidden ? Hidden : 0u)) {
    if (!validType(type)) {
        ZuiSys::error("%Xbad plug type (%d) changed to integer\n", type);
        type = IntType;
    }
    m_vptr = new ZuiVPtr(this, type);
}

ZuiPlug::~ZuiPlug() {
    // The owner's scope drops the script variables that stand for this plug (and its
    // children) when scopes exist; flag them as dying for it.
    if (!(m_flags & Dying)) {
        setFlag(Dying, 1, 1);
        if (m_owner && m_owner->getScopeIfMade() && !m_owner->getFlag(ZuiNode::Detached))
            m_owner->getScopeIfMade()->removeDeadVariables(nullptr, this);
    }
    while (m_firstOutput) m_firstOutput->disconnect(0);
    disconnect(0);
    unset();
    while (unsigned n = m_dependents.getCount()) {
        ZuiPlug* p = m_dependents[n - 1];
        p->m_dependencies.qremove(this);
        removeDependentLink(p);
        p->unCompile();
    }
    removeAllDependencies(0);
    m_flags &= ~Inherit;
    setOwner(nullptr);
    setParent(nullptr);
    while (unsigned n = m_children.getCount()) delete m_children[n - 1];
    derefVPtr();
    if (m_flags & Dying) dyingCount.fetch_sub(1, std::memory_order_relaxed);
}

int ZuiPlug::getNbDying() {
    return dyingCount.load(std::memory_order_relaxed);
}

const ZuiName& ZuiPlug::thisClassName() {
    static const ZuiName name("ZuiPlug");
    return name;
}

ZuiName ZuiPlug::className() const {
    return thisClassName();
}

ZuiPlug* ZuiPlug::addChild(const ZuiName& name, ZuiId type, IO io, int hidden) {
    return addChild(new ZuiPlug(name, type, io, hidden), hidden);
}

ZuiPlug* ZuiPlug::addChild(ZuiPlug* p, int hidden) {
    if (!p) return nullptr;
    p->setParent(this);
    if (hidden)
        p->m_flags |= Hidden;
    else
        p->m_flags &= ~Hidden;
    return p;
}

void ZuiPlug::setParent(ZuiPlug* q) {
    if (q == m_parent) return;
    ZuiNode* owner = m_owner;
    if (q) {
        if (!m_parent && owner) {
            if (owner->getFlag(ZuiNode::Detached))
                owner->m_plugs.qremove(this);
            else
                owner->m_plugs.remove(this);
            if (owner->getFlag(ZuiNode::HasHooks)) owner->notifyHooks(ZuiHook::PlugRemoved, this);
        }
        q->m_children.append(this);
        if (m_parent) m_parent->m_children.remove(this);
        m_parent = q;
        if (q->m_owner) setOwner(q->m_owner);
    } else {
        m_parent->m_children.remove(this);
        m_parent = nullptr;
        if (owner) {
            owner->m_plugs.append(this);
            if (owner->getFlag(ZuiNode::HasHooks)) owner->notifyHooks(ZuiHook::PlugAdded, this);
        }
    }
}

void ZuiPlug::setOwner(ZuiNode* n) {
    if (n == m_owner) return;
    if ((m_flags & Local) && n) ZuiSys::error("%X%P: ownership of local plug has changed\n", this);
    if (!m_parent) {
        if (ZuiNode* old = m_owner) {
            if (old->getFlag(ZuiNode::Detached))
                old->m_plugs.qremove(this);
            else
                old->m_plugs.remove(this);
            if (old->getFlag(ZuiNode::HasHooks)) old->notifyHooks(ZuiHook::PlugRemoved, this);
        }
        if (n) n->m_plugs.append(this);
    }
    if (m_owner) m_owner->m_nbOwnedPlugs--;
    if (n) n->m_nbOwnedPlugs++;
    m_owner = n;
    if (m_flags & Inherit) {
        m_flags &= ~Inherit;
        setInherit(1);
    }
    for (ZuiPlug* c : m_children) c->setOwner(n);
}

int ZuiPlug::getCIndex() const {
    return m_parent ? m_parent->m_children.index(this) : -1;
}

ZuiPlug* ZuiPlug::getChild(const ZuiName& name) const {
    const char* dot = strchr(name.text(), '.');
    ZuiName first = dot ? ZuiName::getString(name.text(), unsigned(dot - name.text())) : name;
    for (ZuiPlug* c : m_children) {
        if (c->m_name != first) continue;
        return dot ? c->getChild(ZuiName(dot + 1)) : c;
    }
    return nullptr;
}

ZuiName ZuiPlug::getFullName() const {
    return m_parent ? m_parent->getFullName().addSep(m_name, '.') : m_name;
}

ZuiName ZuiPlug::getFullPathName() const {
    return m_owner ? m_owner->getFullName().addSep(getFullName(), '.') : getFullName();
}

void ZuiPlug::getOutputs(ZuiPArray<ZuiPlug>& out) const {
    for (ZuiPlug* o = m_firstOutput; o; o = o->m_nextOutput) out.append(o);
}

// The top of this plug's connection tree: the plug whose holder the tree shares.
ZuiPlug* ZuiPlug::treeRoot() {
    ZuiPlug* p = this;
    while (p->m_input) p = p->m_input;
    return p;
}

ZuiPlug* ZuiPlug::getLogicalUpdater() {
    ZuiPlug* p = this;
    while (p->m_input && !(p->m_flags & Reference)) p = p->m_input;
    return p;
}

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
    if (getIO() == Input && (m_flags & ReportConnect) && m_owner)
        m_owner->notifyHooks(ZuiHook::PlugConnected, this);
    if (in && in->getIO() == Output && (in->m_flags & ReportConnect) && in->m_owner)
        in->m_owner->notifyHooks(ZuiHook::PlugConnected, in);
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

    unsigned n = std::min(a->m_children.getCount(), b->m_children.getCount());
    for (unsigned i = 0; i < n; i++) {
        ZuiPlug* ca = a->m_children[i];
        ZuiPlug* cb = b->m_children[i];
        int r = ca->getIO() == a->getIO() ? ca->connect(cb) : cb->connect(ca);
        if (r) result = -1;
    }
    if (connected) reportConnection();
    return result;
}

namespace {

// A walk over one holder tree taken as an undirected tree, a plug at a time, from a start plug
// that has lost one of its edges. Outputs are followed through their sibling links one at a
// time, so a plug with many outputs costs no more per step than any other.
class TreeWalk {
public:
    explicit TreeWalk(ZuiPlug* start) { m_stack.push_back({start, nullptr, nullptr}); }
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
    std::vector<ZuiPlug*> seen;
    ZuiPlug* root = nullptr;

private:
    struct Step {
        ZuiPlug* plug;
        ZuiPlug* from; // the plug it was reached from
        ZuiPlug* skip; // an output of `from` not to walk
    };
    std::vector<Step> m_stack;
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
    TreeWalk down(this), up(in);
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
                if (o->m_parent == in) o->disconnect(!detachDownstream);
        }
    }
    if (in) {
        if (getIO() == Input && (m_flags & ReportConnect) && m_owner)
            m_owner->notifyHooks(ZuiHook::PlugConnected, this);
        if (in->getIO() == Output && (in->m_flags & ReportConnect) && in->m_owner)
            in->m_owner->notifyHooks(ZuiHook::PlugConnected, in);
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
    if (m_children.getCount()) {
        for (ZuiPlug* c : m_children) c->addDependency(d);
    } else if (d->m_children.getCount()) {
        for (ZuiPlug* c : d->m_children) addDependency(c);
    } else if (m_dependencies.index(d) < 0) {
        m_dependencies.append(d);
        d->addDependentLink(this);
        if (!d->isValid() && isValid()) unset();
    }
}

void ZuiPlug::removeDependency(ZuiPlug* d) {
    if (!d) return;
    if (m_children.getCount()) {
        for (ZuiPlug* c : m_children) c->removeDependency(d);
    } else if (d->m_children.getCount()) {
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

// ---------------------------------------------------------------------------------------
// Flags

void ZuiPlug::setInherit(int on) {
    if (!on) {
        if (m_flags & Inherit) {
            m_flags &= ~Inherit;
            disconnect(0);
        }
        return;
    }
    if (getIO() == Output) {
        ZuiSys::error("%Xcan't set inherit flag on %P\n", this);
        return;
    }
    if (m_flags & Inherit) return;
    m_flags |= Inherit;
    ZuiName full = getFullName();
    for (ZuiNode* n = m_owner ? m_owner->getParent() : nullptr; n; n = n->getParent()) {
        if (ZuiPlug* source = n->getPlug(full)) {
            connect(source);
            return;
        }
    }
    if (m_input) disconnect(0);
}

void ZuiPlug::setFlag(unsigned f, int on, int recursive) {
    if (f == 0) return;
    if ((f & IOMask) || f >= 0x20000000u) {
        ZuiSys::error("%Xinvalid call to setFlag on %P\n", this);
        return;
    }
    for (unsigned bit = 1; bit && bit <= f; bit <<= 1) {
        if (!(f & bit)) continue;
        switch (bit) {
        case Notify:
            if (on && !(m_flags & Notify)) {
                m_flags |= Notify;
                m_notifyIndex = int(m_vptr->notifyList.getCount());
                m_vptr->notifyList.append(this);
            } else if (!on && (m_flags & Notify)) {
                m_flags &= ~Notify;
                removeFromList(m_vptr->notifyList, m_notifyIndex, &ZuiPlug::m_notifyIndex);
            }
            break;
        case Inherit:
            setInherit(on);
            break;
        default:
            if (bit == Dying && bool(m_flags & Dying) != (on != 0))
                dyingCount.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
            if (on)
                m_flags |= bit;
            else
                m_flags &= ~bit;
        }
    }
    if (recursive && f != Local)
        for (ZuiPlug* c : m_children) c->setFlag(f & ~unsigned(Local), on, 1);
}

void ZuiPlug::setFlag(unsigned f, int on, int recursive, std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* p : plugs)
        if (p) p->setFlag(f, on, recursive);
}

// ---------------------------------------------------------------------------------------
// Writing

void ZuiPlug::setError(int on) {
    ZuiVPtr* h = m_vptr;
    if (h->has(ZuiVPtr::Error) == (on != 0)) return;
    h->mark(ZuiVPtr::Error, on != 0);
    if (h->updater && h->updater->m_owner) h->updater->m_owner->addError(on ? 1 : -1);
}

void ZuiPlug::unsetDependents() {
    ZuiPArray<ZuiPlug>& sharers = m_vptr->withDependents;
    for (unsigned i = 0; i < sharers.getCount(); i++) {
        ZuiPlug* s = sharers[i];
        for (unsigned j = 0; j < s->m_dependents.getCount(); j++) {
            ZuiPlug* d = s->m_dependents[j];
            if (d->isValid()) d->unset();
        }
    }
}

void ZuiPlug::unset() {
    ZuiVPtr* h = m_vptr;
    if (!h->has(ZuiVPtr::Valid) || (h->typeWord & ZuiVPtr::Compiling)) return;
    if (refusedInShare(this, "write")) return;
    // What depends on a plug of a deep graph is invalidated on a fresh segment of stack.
    if (ZuiStack::low()) {
        if (ZuiStack::onSegment([this] { unset(); }) != 0) noStackLeft(this);
        return;
    }
    h->mark(ZuiVPtr::Valid, false);
    setError(0);
    unsetDependents();
    // A dying plug is no change a render in progress must stop for (a node replaced while
    // a frame is evaluated, a puller going away); the plugs that depend on it are
    // invalidated above and raise the request themselves.
    if ((m_flags & Interrupt) && !(m_flags & Dying)) ZuiNode::setInterrupt();
}

void ZuiPlug::notifySharers() {
    ZuiVPtr* h = m_vptr;
    unsigned n = h->notifyList.getCount();
    if (n == 1) {
        ZuiPlug* p = h->notifyList[0];
        if (p->m_owner) p->m_owner->notify(p);
    } else if (n > 1) {
        ZuiPArray<ZuiPlug> copy(h->notifyList);
        for (ZuiPlug* p : copy)
            if (p->m_vptr == h && p->m_owner) p->m_owner->notify(p);
    }
}

void ZuiPlug::setVal(int keepValid) {
    ZuiVPtr* h = m_vptr;
    setError(0);
    if (!keepValid) {
        h->mark(ZuiVPtr::Forced, false);
        if (h->has(ZuiVPtr::Valid)) unsetDependents();
        if (h->type() == StringType) {
            h->mark(ZuiVPtr::Valid, true);
            const char* t = h->text.text();
            h->value.s = t;
            if (!(m_flags & Literal) && t[0] == ':' && t[1]) {
                if (t[1] == ':') {
                    h->value.s = t + 1;
                } else {
                    h->value.s = ZuiName::null;
                    h->setExpression(true);
                    h->mark(ZuiVPtr::Valid, false);
                }
            }
        } else {
            h->mark(ZuiVPtr::Valid, !h->isExpression());
        }
    } else if (h->has(ZuiVPtr::Valid)) {
        unsetDependents();
    }
    notifySharers();
    m_vptr->mark(ZuiVPtr::Modified, true);
}

// Drops the holder's expression before a plain value is stored.
void ZuiPlug::dropExpression() {
    ZuiVPtr* h = m_vptr;
    if (!h->isExpression()) return;
    h->setExpression(false);
    h->mark(ZuiVPtr::Forced, true);
    if (h->updater) h->updater->removeAllDependencies(0);
    unCompile();
}

template <class T> bool ZuiPlug::storeNumber(T v, ZuiId argType) {
    if (refusedInShare(this, "write")) return false;
    if (m_flags & Reference) {
        if (m_flags & Inherit)
            setInherit(0);
        else
            disconnect(0);
    }
    dropExpression();
    ZuiVPtr* h = m_vptr;
    bool forced = h->has(ZuiVPtr::Forced);
    bool stored = false;
    switch (h->type()) {
    case IntType: {
        int x = zuiToInt(double(v));
        if (x != h->value.i || forced) h->value.i = x, stored = true;
        break;
    }
    case FloatType: {
        float x = float(v);
        if (!(x == h->value.f) || forced) h->value.f = x, stored = true;
        break;
    }
    case DoubleType: {
        double x = double(v);
        if (!(x == h->value.d) || forced) h->value.d = x, stored = true;
        break;
    }
    case PointerType:
        if (argType == IntType && v == 0) {
            if (h->value.p || forced) h->value.p = nullptr, stored = true;
            break;
        }
        [[fallthrough]];
    default:
        psetError(argType);
        return false;
    }
    if (!stored) {
        h->mark(ZuiVPtr::Valid, true);
        return false;
    }
    setVal(0);
    return true;
}

void ZuiPlug::set(int v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, IntType);
}

void ZuiPlug::set(float v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, FloatType);
}

void ZuiPlug::set(double v) {
    if ((m_flags & Forward) && m_input) return m_input->set(v);
    storeNumber(v, DoubleType);
}

void ZuiPlug::set(void* p) {
    if ((m_flags & Forward) && m_input) return m_input->set(p);
    if (refusedInShare(this, "write")) return;
    ZuiVPtr* h = m_vptr;
    if (h->type() != PointerType) {
        psetError(PointerType);
        return;
    }
    if (!p && h->has(ZuiVPtr::Valid) && !h->value.p && !h->isExpression()) return;
    dropExpression();
    m_vptr->value.p = p;
    setVal(0);
}

void ZuiPlug::set(const ZuiName& s) {
    if ((m_flags & Forward) && m_input) return m_input->set(s);
    if (refusedInShare(this, "write")) return;
    if ((m_flags & Reference) && m_input) {
        ZuiName named = s;
        if (getType() == StringType && !s.isNull()) named = ZuiName(s.text() + 1);
        if (!s.isNull() && named == m_input->m_name) return;
        if (m_flags & Inherit)
            setInherit(0);
        else
            disconnect(0);
    }
    ZuiVPtr* h = m_vptr;
    ZuiId t = h->type();
    if (t == IntType || t == FloatType || t == DoubleType || t == PointerType) {
        ZuiName text = s;
        if (s.text()[0] == ':' && s.text()[1] != ':') text = ZuiName(s.text() + 1);
        if (text != h->text) text = trimBlanks(text);
        if (h->isExpression()) {
            if (text == h->text && !h->has(ZuiVPtr::Forced)) return;
            if (h->updater) h->updater->removeAllDependencies(0);
            unCompile();
        }
        h->text = text;
        h->setExpression(!text.isNull());
        setVal(0);
    } else if (t == StringType) {
        if (s == h->text && !h->has(ZuiVPtr::Forced)) {
            if (!h->isExpression()) h->mark(ZuiVPtr::Valid, true);
            return;
        }
        h->text = s;
        h->reindex();
        if (h->isExpression()) {
            h->setExpression(false);
            if (h->updater) h->updater->removeAllDependencies(0);
            unCompile();
        }
        setVal(0);
    } else {
        psetError(StringType);
    }
}

void ZuiPlug::set(ZuiPlug* q) {
    if (!q) return;
    if (q->isExpression()) {
        set(q->m_vptr->text);
        return;
    }
    switch (getType()) {
    case IntType:
        set(q->asInt());
        break;
    case FloatType:
        set(q->asFloat());
        break;
    case DoubleType:
        set(q->asDouble());
        break;
    case PointerType:
        set(q->asPtr());
        break;
    case StringType:
        set(q->asString());
        break;
    default:
        break;
    }
}

void ZuiPlug::evalError(ZuiId type) {
    ZuiSys::error("%Ecan't evaluate %P as %s\n", this, zuiSimpleTypeName(type));
}

void ZuiPlug::psetError(ZuiId type) {
    ZuiSys::error("%Ecan't set %P to %s\n", this, zuiSimpleTypeName(type));
}

// ---------------------------------------------------------------------------------------
// Reading

void ZuiPlug::update() {
    ZuiVPtr* h = m_vptr;
    ZuiPlug* u = h->updater ? h->updater : this;
    if (!h->has(ZuiVPtr::Valid))
        u->getVal();
    else if (u->isSource() || isSource())
        u->reexecute();
}

template <class T> T ZuiPlug::readNumber(ZuiId asType) {
    update();
    ZuiVPtr* h = m_vptr;
    switch (h->type()) {
    case IntType:
        return T(h->value.i);
    case FloatType:
        return std::is_same<T, int>::value ? T(zuiToInt(h->value.f)) : T(h->value.f);
    case DoubleType:
        return std::is_same<T, int>::value ? T(zuiToInt(h->value.d)) : T(h->value.d);
    case PointerType:
        // A pointer reads as an int only as a truth value: addresses do not fit an int.
        if (asType == IntType) return T(h->value.p != nullptr);
        [[fallthrough]];
    default:
        evalError(asType);
        return T(0);
    }
}

int ZuiPlug::asInt() {
    return readNumber<int>(IntType);
}
float ZuiPlug::asFloat() {
    return readNumber<float>(FloatType);
}
double ZuiPlug::asDouble() {
    return readNumber<double>(DoubleType);
}

// Reads at a given frame: after the plain read, a time reads as the frame: a plug whose
// holder is fed by the script's "time" plug, and a plug named "time" itself, an image's time
// (what `time` names in a node's expressions), whatever feeds it: a consumer's time, a time
// remap's new time or a fan-out's frame. An expression is run at the frame by the compiler,
// the holder left as it is; any other plug reads its plain value.
ZuiPlug::TimedRead ZuiPlug::readAt(float frame, ZuiVPtr::Value* out) {
    static const ZuiName timeName("time");
    ZuiVPtr* h = m_vptr;
    if (m_name == timeName || (h->updater && h->updater->getName() == timeName))
        return TimeValue;
    if (!h->isExpression() || !h->cmplr || h->has(ZuiVPtr::Error) || isCompiling() ||
        !exprHooks.evaluateAt || refusedInShare(this, "evaluation"))
        return PlainValue;
    ZuiVPtr::Value v;
    v.bits = 0;
    if (exprHooks.evaluateAt(h->updater, frame, &v) != 0) return PlainValue;
    *out = v;
    return ExpressionValue;
}

template <class T> T ZuiPlug::readNumberAt(float frame, ZuiId asType) {
    T plain = readNumber<T>(asType);
    ZuiVPtr::Value v;
    switch (readAt(frame, &v)) {
    case TimeValue:
        return std::is_same<T, int>::value ? T(zuiToInt(frame)) : T(frame);
    case ExpressionValue:
        switch (getType()) {
        case IntType:
            return T(v.i);
        case FloatType:
            return std::is_same<T, int>::value ? T(zuiToInt(v.f)) : T(v.f);
        case DoubleType:
            return std::is_same<T, int>::value ? T(zuiToInt(v.d)) : T(v.d);
        default:
            return plain;
        }
    default:
        return plain;
    }
}

int ZuiPlug::asInt(float frame) {
    return readNumberAt<int>(frame, IntType);
}
float ZuiPlug::asFloat(float frame) {
    return readNumberAt<float>(frame, FloatType);
}
// ---------------------------------------------------------------------------------------
// Keys

int ZuiPlug::setKey(float frame, double value, int mode) {
    ZuiPlug* u = getLogicalUpdater();
    const ZuiId type = u->getType();
    if (type != IntType && type != FloatType && type != DoubleType) {
        ZuiSys::error("%X%P can not be keyframed\n", u);
        return -1;
    }
    if (u->m_flags & Literal) {
        u->set(value);
        return 0;
    }
    ZuiCurve* curve = ZuiCurveManager::getCurve(u, 1);
    if (!curve) {
        ZuiSys::error("%Xunable to create curve from %P\n", u);
        return -1;
    }
    if (!(mode & 8) && value == u->asDouble(frame)) return 0;
    const bool animated = curve->isCurve(); // brings the curve up to date with the text
    if (curve->expression()) {
        if (!(mode & 1)) u->set(value);
        return 0;
    }
    if (!animated && !(mode & 2)) {
        u->set(value);
        return 0;
    }
    curve->addCV(frame, value, unsigned(curve->autoKeyFrame() || (mode & 4)));
    if (!u->isValid()) u->update();
    return 0;
}

double ZuiPlug::asDouble(float frame) {
    return readNumberAt<double>(frame, DoubleType);
}

ZuiName ZuiPlug::asString(float frame) {
    ZuiName plain = asString();
    ZuiVPtr::Value v;
    switch (readAt(frame, &v)) {
    case TimeValue:
        return ZuiName::sprintf("%.7g", double(frame));
    case ExpressionValue:
        return getType() == StringType && v.s ? ZuiName::getString(v.s) : plain;
    default:
        return plain;
    }
}

void* ZuiPlug::asPtr() {
    update();
    if (getType() != PointerType) {
        evalError(PointerType);
        return nullptr;
    }
    return m_vptr->value.p;
}

ZuiName ZuiPlug::asString() {
    update();
    ZuiVPtr* h = m_vptr;
    if (h->type() != StringType) {
        evalError(StringType);
        return ZuiName();
    }
    if (!h->isExpression() && h->value.s == h->text.text()) return h->text;
    return ZuiName::getString(h->value.s);
}

ZuiName ZuiPlug::asQuotedString() {
    update();
    ZuiVPtr* h = m_vptr;
    if (h->type() != StringType) {
        evalError(StringType);
        return ZuiName();
    }
    return ZuiName::sprintf("\"%s\"", h->isExpression() ? h->value.s : h->text.text());
}

bool ZuiPlug::isExpression() const {
    if ((m_flags & Forward) && m_input) return m_input->isExpression();
    return m_vptr->isExpression() || ((m_flags & Reference) && m_input);
}

namespace {

ZuiName numberText(const ZuiPlug::ZuiVPtr* h) {
    switch (h->type()) {
    case ZuiPlug::FloatType:
        return ZuiName::sprintf("%.7g", double(h->value.f));
    case ZuiPlug::DoubleType:
        return ZuiName::sprintf("%.16g", h->value.d);
    case ZuiPlug::IntType:
        return ZuiName::getString(h->value.i);
    case ZuiPlug::PointerType:
        return ZuiName::sprintf("%lld", (long long)(intptr_t)h->value.p);
    default:
        return h->text;
    }
}

} // namespace

ZuiName ZuiPlug::asExpr() {
    if ((m_flags & Forward) && m_input) return m_input->asExpr();
    if ((m_flags & Reference) && m_input)
        return getType() == StringType ? ':' + m_input->m_name : m_input->m_name;
    ZuiVPtr* h = m_vptr;
    if (!h->isExpression()) return numberText(h);
    return h->text;
}

// Whether an expression text needs braces in a saved script: a ',' ';' or '{' outside quotes
// and parentheses.
bool ZuiPlug::brace() const {
    const char* p = m_vptr->text.text();
    if (getType() == StringType && *p == ':') p++;
    int depth = 0;
    char quote = 0;
    for (; *p; p++) {
        char c = *p;
        if (c == '\\') {
            if (!*++p) break;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth) depth--;
        } else if (depth == 0 && (c == ',' || c == ';' || c == '{')) {
            return true;
        }
    }
    return false;
}

ZuiName ZuiPlug::asSource() {
    if ((m_flags & Forward) && m_input) return m_input->asSource();
    if ((m_flags & Reference) && m_input) return m_input->m_name;
    ZuiVPtr* h = m_vptr;
    if (h->isExpression()) {
        ZuiName e = h->text;
        if (h->type() == StringType && e.text()[0] == ':') e = ZuiName(e.text() + 1);
        return brace() ? ZuiName::sprintf("{{ %s }}", e.text()) : e;
    }
    if (h->type() == StringType)
        return ZuiName::sprintf("\"%s\"", ZuiLex::unprocessString(h->text).text());
    return numberText(h);
}

// ---------------------------------------------------------------------------------------
// Computing

int ZuiPlug::getVal() {
    if (refusedInShare(this, "evaluation")) return -1;
    // A deep graph (a chain of many thousand nodes) is evaluated on fresh segments of stack
    // as the one in use runs out, as deep as the memory allows.
    if (ZuiStack::low()) {
        int r = -1;
        if (ZuiStack::onSegment([this, &r] { r = getVal(); }) != 0) noStackLeft(this);
        return r;
    }
    ZuiVPtr* h = m_vptr;
    if (h->has(ZuiVPtr::Evaluating)) {
        ZuiSys::error("%E%P: too many recursive evaluations\n", this);
        h->mark(ZuiVPtr::Valid, true);
        setError(1);
        return -1;
    }
    h->mark(ZuiVPtr::Evaluating, true);
    if (m_flags & DependenciesFirst) {
        // Each invalid dependency is evaluated once per pull, even when it fails.
        ZuiPArray<ZuiPlug> tried;
        for (bool again = true; again;) {
            again = false;
            for (unsigned i = 0; i < m_dependencies.getCount(); i++) {
                ZuiPlug* d = m_dependencies[i];
                if (d->isValid() || tried.index(d) >= 0) continue;
                tried.append(d);
                ZuiPlug* du = d->getUpdater();
                (du ? du : d)->getVal();
                again = true;
                break;
            }
        }
    }
    int r;
    if (h->isExpression()) {
        if (m_flags & OwnerEval) {
            h->mark(ZuiVPtr::Evaluating, false);
            m_flags &= ~OwnerEval;
            r = m_owner ? m_owner->eval(this) : -1;
            m_flags |= OwnerEval;
        } else {
            r = compile();
        }
    } else {
        r = m_owner ? m_owner->eval(this) : -1;
        if (r == 0) m_vptr->mark(ZuiVPtr::Valid, true);
    }
    // The evaluation may have moved this plug to another holder (a connection made by the
    // owner or by folding); the old one may be gone.
    m_vptr->mark(ZuiVPtr::Evaluating, false);
    return r;
}

int ZuiPlug::compile() {
    ZuiVPtr::Value old = m_vptr->value;
    preCompile();
    ZuiVPtr* h = m_vptr;
    bool ready = h->cmplr && !(h->typeWord & ZuiVPtr::Compiling) && !h->has(ZuiVPtr::Error);
    if (ready && exprHooks.evaluate) {
        exprHooks.evaluate(this, &h->value);
        for (unsigned i = m_dependencies.getCount(); i-- > 0;)
            if (!m_dependencies[i]->isValid()) m_dependencies[i]->update();
    }
    h = m_vptr;
    h->mark(ZuiVPtr::Valid, true);
    if (!h->cmplr) return -1;

    ZuiPlug* target = nullptr;
    if (!h->has(ZuiVPtr::Error) && !h->has(ZuiVPtr::NotConstant) &&
        !(m_flags & (NoFold | XFunction | NoCurve))) {
        if ((m_flags & Literal) || m_dependencies.getCount() == 0) {
            unCompile();
            h->setExpression(false);
            if (h->type() == StringType) {
                // The result becomes the literal text; a leading ':' is doubled to stay literal.
                ZuiName v(h->value.s);
                bool colon = v.text()[0] == ':' && v.text()[1];
                h->text = colon ? ':' + v : v;
                h->reindex();
                h->value.s = h->text.text() + (colon ? 1 : 0);
            }
        } else if (m_dependencies.getCount() == 1) {
            ZuiPlug* d = m_dependencies[0];
            ZuiName text = h->text;
            if (h->type() == StringType)
                text = trimBlanks(ZuiName(text.text()[0] ? text.text() + 1 : ""));
            if (d->getType() == h->type() && text == d->m_name) target = d;
        }
    }
    if (h->type() != PointerType && old.bits != h->value.bits) {
        for (unsigned i = h->notifyList.getCount(); i-- > 0;) {
            if (i >= h->notifyList.getCount()) continue;
            ZuiPlug* p = h->notifyList[i];
            if (p->m_owner) p->m_owner->notify(p);
        }
    }
    if (target) {
        connect(target);
        m_flags |= Reference;
    }
    return 0;
}

int ZuiPlug::preCompile() {
    ZuiVPtr* h = m_vptr;
    if (h->cmplr || h->has(ZuiVPtr::Error)) {
        if (!(m_flags & Recompile)) return h->has(ZuiVPtr::Error) ? -1 : 0;
        unCompile();
        setError(0);
        h = m_vptr;
    }
    if (h->typeWord & ZuiVPtr::Compiling)
        ZuiSys::error("%Wpossible variable cross-dependency in %P\n", this);
    uint16_t wasCompiling = h->typeWord & ZuiVPtr::Compiling;
    h->typeWord |= ZuiVPtr::Compiling;
    h->mark(ZuiVPtr::NotConstant, false);

    int r;
    if (exprHooks.prepare) {
        ZuiName source = h->text;
        if (!(m_flags & SourceFile) && h->type() == StringType && source.text()[0] == ':')
            source = ZuiName(source.text() + 1);
        r = exprHooks.prepare(this, source, (m_flags & SourceFile) ? ZuiName() : getFullPathName());
    } else {
        ZuiSys::error("%E%P: no script compiler to compile the expression\n", this);
        r = -1;
    }
    h = m_vptr;
    h->typeWord = uint16_t((h->typeWord & ~ZuiVPtr::Compiling) | wasCompiling);
    setError(r != 0);
    return r;
}

void ZuiPlug::unCompile() {
    ZuiVPtr* h = m_vptr;
    if (h->cmplr && exprHooks.release) exprHooks.release(h);
    h->cmplr = nullptr;
    h->typeWord &= uint16_t(~ZuiVPtr::OwnsScope);
}

int ZuiPlug::reexecute() {
    if (refusedInShare(this, "evaluation")) return -1;
    if (m_flags & OwnerEval) {
        m_flags &= ~OwnerEval;
        int r = m_owner ? m_owner->eval(this) : -1;
        m_flags |= OwnerEval;
        return r;
    }
    ZuiVPtr* h = m_vptr;
    if (h->cmplr && !h->has(ZuiVPtr::Error) && exprHooks.evaluate)
        return exprHooks.evaluate(this, &h->value);
    return 0;
}

int ZuiPlug::reevaluate() {
    m_vptr->mark(ZuiVPtr::Evaluating, false);
    update();
    return 0;
}
