// Plugs and their shared value holders: the holders, the plug tree and the flags. The other
// parts of a plug are in the files beside this one (ZuiPlugParts.h says which holds what):
// connections and dependencies, writes and invalidation, and the value paths, lazy reads
// through the owner's eval or the plug's expression and the texts that define and save a
// value. Expressions are compiled through the hooks the script library installs.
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
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unistd.h>
#include <vector>

ZUI_DEFINE_POOL(ZuiPlug, 512, 0);
ZUI_DEFINE_POOL(ZuiPlug::ZuiVPtr, 512, 0);
static_assert(sizeof(ZuiPlug::ZuiVPtr) == 64, "a holder fills 64 bytes");
static_assert(sizeof(ZuiPlug) == 96, "a plug fills 96 bytes");

using namespace ZuiPlugParts;

namespace ZuiPlugParts {

std::atomic<int> dyingCount;

void noStackLeft(const ZuiPlug* p) {
    ZuiSys::error("%E%P: no memory left for the stack of an evaluation %d MB deep\n", p,
                  int(ZuiStack::inUse() >> 20));
    ZuiSafeSave::removeAll();
    std::fflush(nullptr);
    _exit(1);
}

ZuiName trimBlanks(const ZuiName& s) {
    const char* b = s.text();
    const char* e = b + s.length();
    while (b < e && (*b == ' ' || *b == '\t')) b++;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) e--;
    return ZuiName::getString(b, unsigned(e - b));
}

ZuiPlug::ZuiExprHooks exprHooks;

} // namespace ZuiPlugParts

namespace {

ZuiName plugPathHook(const void* plug) {
    return static_cast<const ZuiPlug*>(plug)->getFullPathName();
}

struct Registrar {
    Registrar() {
        ZuiSys::messageHooks().plugPath = plugPathHook;
        ZuiClassName::registerClassName(ZuiPlug::thisClassName(), ZuiName());
    }
} registrar;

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
    if (m_flags & Notify) h->notifyList.append(this);
}

// Takes a plug with the notify flag out of the holder's list: the last one moves into its
// place.
void ZuiPlug::unlinkNotify(ZuiVPtr* h) {
    int i = h->notifyList.index(this);
    if (i < 0) return;
    removeFromList(h->notifyList, i);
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
        m_dependentsIndex = -1;
        delete h;
        return;
    }
    removeFromList(h->withDependents, m_dependentsIndex, &ZuiPlug::m_dependentsIndex);
    if (m_flags & Notify) unlinkNotify(h);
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
        ZuiNode* owner = getOwner();
        if (owner && owner->getScopeIfMade() && !owner->getFlag(ZuiNode::Detached))
            owner->getScopeIfMade()->removeDeadVariables(nullptr, this);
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
    if (ZuiPlug* parent = getParent()) {
        // A child leaves its owner and its parent together (the owner is not recorded apart
        // in between).
        ZuiNode* owner = getOwner();
        parent->m_children.remove(this);
        if (m_flags & OwnerApart) storeOwner(parent->getOwner());
        m_up = 0;
        if (owner) ownerChanged(owner, nullptr);
    } else {
        setOwner(nullptr);
    }
    while (unsigned n = m_children.getCount()) delete m_children[n - 1];
    derefVPtr();
    if (m_flags & Tagged) setTag(0);
    if (m_flags & Dying) dyingCount.fetch_sub(1, std::memory_order_relaxed);
}

// The tags of the plugs that have one. Plugs may be made and dropped on the threads of
// per-worker evaluations, hence the lock.
namespace {

std::mutex tagLock;
std::unordered_map<const ZuiPlug*, int>* tags;

} // namespace

void ZuiPlug::setTag(int t) {
    std::lock_guard<std::mutex> g(tagLock);
    if (t) {
        if (!tags) tags = new std::unordered_map<const ZuiPlug*, int>;
        (*tags)[this] = t;
        m_flags |= Tagged;
    } else if (m_flags & Tagged) {
        tags->erase(this);
        m_flags &= ~Tagged;
    }
}

int ZuiPlug::getTag() const {
    if (!(m_flags & Tagged)) return 0;
    std::lock_guard<std::mutex> g(tagLock);
    auto it = tags->find(this);
    return it != tags->end() ? it->second : 0;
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
    // Deferred children come first, in the order their plug makes them.
    children();
    p->setParent(this);
    if (hidden)
        p->m_flags |= Hidden;
    else
        p->m_flags &= ~Hidden;
    return p;
}

void ZuiPlug::setParent(ZuiPlug* q) {
    ZuiPlug* parent = getParent();
    if (q == parent) return;
    ZuiNode* owner = getOwner();
    if (q) {
        if (!parent && owner) {
            if (owner->getFlag(ZuiNode::Detached))
                owner->m_plugs.qremove(this);
            else
                owner->m_plugs.remove(this);
            if (owner->getFlag(ZuiNode::HasHooks)) owner->notifyHooks(ZuiHook::PlugRemoved, this);
        }
        q->m_children.append(this);
        if (parent) parent->m_children.remove(this);
        m_up = reinterpret_cast<uintptr_t>(q) | 1;
        ZuiNode* n = q->getOwner();
        if (!n) {
            // Under a parent without an owner the plug keeps its own.
            if (owner || (m_flags & OwnerApart)) storeOwner(owner);
        } else {
            if (m_flags & OwnerApart) storeOwner(n);
            if (n != owner) {
                if (m_flags & Local)
                    ZuiSys::error("%X%P: ownership of local plug has changed\n", this);
                ownerChanged(owner, n);
            }
        }
    } else {
        parent->m_children.remove(this);
        if (m_flags & OwnerApart) storeOwner(parent->getOwner());
        m_up = reinterpret_cast<uintptr_t>(owner);
        if (owner) {
            owner->m_plugs.append(this);
            if (owner->getFlag(ZuiNode::HasHooks)) owner->notifyHooks(ZuiHook::PlugAdded, this);
        }
    }
}

void ZuiPlug::setOwner(ZuiNode* n) {
    ZuiNode* old = getOwner();
    if (n == old) return;
    if ((m_flags & Local) && n) ZuiSys::error("%X%P: ownership of local plug has changed\n", this);
    ZuiPlug* parent = getParent();
    if (!parent) {
        if (old) {
            if (old->getFlag(ZuiNode::Detached))
                old->m_plugs.qremove(this);
            else
                old->m_plugs.remove(this);
            if (old->getFlag(ZuiNode::HasHooks)) old->notifyHooks(ZuiHook::PlugRemoved, this);
        }
        if (n) n->m_plugs.append(this);
        m_up = reinterpret_cast<uintptr_t>(n);
    } else if (n != parent->getOwner() || (m_flags & OwnerApart)) {
        storeOwner(n);
    }
    ownerChanged(old, n);
}

// The owners of the plugs that were given one other than their parent's. Plugs may be made
// and dropped on the threads of per-worker evaluations, hence the lock.
namespace {

std::mutex ownerLock;
std::unordered_map<const ZuiPlug*, ZuiNode*>* ownersApart;

} // namespace

ZuiNode* ZuiPlug::ownerApart() const {
    std::lock_guard<std::mutex> g(ownerLock);
    auto it = ownersApart->find(this);
    return it != ownersApart->end() ? it->second : nullptr;
}

// Records n as the owner of a child: beside the plug when n is not the parent's owner, else
// nowhere (what was kept beside it goes).
void ZuiPlug::storeOwner(ZuiNode* n) {
    const bool apart = n != getParent()->getOwner();
    std::lock_guard<std::mutex> g(ownerLock);
    if (apart) {
        if (!ownersApart) ownersApart = new std::unordered_map<const ZuiPlug*, ZuiNode*>;
        (*ownersApart)[this] = n;
        m_flags |= OwnerApart;
    } else if (m_flags & OwnerApart) {
        ownersApart->erase(this);
        m_flags &= ~OwnerApart;
    }
}

// What follows a change of this plug's owner from `from` to `to` (already recorded): the
// counts of owned plugs, the inherited connection, and the same for the children, which took
// the new owner with it; a child that had `to` already is left as it is, with its children.
void ZuiPlug::ownerChanged(ZuiNode* from, ZuiNode* to) {
    if (from) from->m_nbOwnedPlugs--;
    if (to) to->m_nbOwnedPlugs++;
    if (m_flags & Inherit) {
        m_flags &= ~Inherit;
        setInherit(1);
    }
    for (ZuiPlug* c : m_children) {
        ZuiNode* was = from;
        if (c->m_flags & OwnerApart) {
            was = c->ownerApart();
            c->storeOwner(to);
        }
        if (was == to) continue;
        if ((c->m_flags & Local) && to)
            ZuiSys::error("%X%P: ownership of local plug has changed\n", c);
        c->ownerChanged(was, to);
    }
}

void ZuiPlug::makeDeferredChildren() {
    m_flags &= ~ChildrenDeferred;
    makeChildren();
}

int ZuiPlug::getCIndex() const {
    ZuiPlug* parent = getParent();
    return parent ? parent->m_children.index(this) : -1;
}

ZuiPlug* ZuiPlug::getChild(const ZuiName& name) const {
    const char* dot = strchr(name.text(), '.');
    ZuiName first = dot ? ZuiName::getString(name.text(), unsigned(dot - name.text())) : name;
    for (ZuiPlug* c : children()) {
        if (c->m_name != first) continue;
        return dot ? c->getChild(ZuiName(dot + 1)) : c;
    }
    return nullptr;
}

ZuiName ZuiPlug::getFullName() const {
    ZuiPlug* parent = getParent();
    return parent ? parent->getFullName().addSep(m_name, '.') : m_name;
}

ZuiName ZuiPlug::getFullPathName() const {
    ZuiNode* owner = getOwner();
    return owner ? owner->getFullName().addSep(getFullName(), '.') : getFullName();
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
    ZuiNode* owner = getOwner();
    for (ZuiNode* n = owner ? owner->getParent() : nullptr; n; n = n->getParent()) {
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
    // The bits of f from the lowest up, the others passed over at once.
    for (unsigned rest = f; rest; rest &= rest - 1) {
        const unsigned bit = rest & (~rest + 1u);
        switch (bit) {
        case Notify:
            if (on && !(m_flags & Notify)) {
                m_flags |= Notify;
                m_vptr->notifyList.append(this);
            } else if (!on && (m_flags & Notify)) {
                m_flags &= ~Notify;
                unlinkNotify(m_vptr);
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
    // A dying plug's deferred children are never made: there is nothing to mark.
    if (recursive && f != Local)
        for (ZuiPlug* c : (f & Dying) ? m_children : children())
            c->setFlag(f & ~unsigned(Local), on, 1);
}

void ZuiPlug::setFlag(unsigned f, int on, int recursive, std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* p : plugs)
        if (p) p->setFlag(f, on, recursive);
}
