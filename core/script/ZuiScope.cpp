// Scopes: name tables per name space, the look-up through enclosing and peer scopes (which
// also finds the plugs and inner nodes of a scope's node), definitions of every kind of name,
// the layout of the frame of local variables, and the removal of names of dying plugs and
// nodes.
#include "ZuiScope.h"

#include "ZuiGrpNode.h"
#include "ZuiMemPool.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

ZUI_DEFINE_POOL(ZuiScope, 32, 0);

const ZuiName ZuiScope::includeName("_include_");

namespace {

ZuiScope* globalScope;

// Guards the records of what the static frames' node and plug slots hold, which stores on
// any thread keep, and the frames' addresses while stores read them.
std::mutex objectsLock;

unsigned bucketOf(const ZuiName& name) {
    return unsigned((reinterpret_cast<uintptr_t>(name.text()) / 8) % ZuiScope::nBucket);
}

unsigned raise(unsigned x, unsigned a) {
    return (x + a - 1) / a * a;
}

// Whether a variable holds what a sweep removes: a dying plug, a plug whose owner is
// detached, or a detached node.
bool namesDead(const ZuiSymbol* s) {
    if (!ZuiScope::designatesObject(s->type)) return false;
    const bool isPlug = s->type.unQual().getId() == ZuiToken::Plug;
    void* object = s->getObject();
    if (!object) return false;
    ZuiNode* node;
    if (isPlug) {
        ZuiPlug* p = static_cast<ZuiPlug*>(object);
        if (p->getFlag(ZuiPlug::Dying)) return true;
        node = p->getOwner();
    } else {
        node = static_cast<ZuiNode*>(object);
    }
    return node && node->getFlag(ZuiNode::Detached);
}

// Adds p and the plugs of its tree to dead (all of them, or those flagged dying); answers
// how many of them the owner owns (or how many are dying).
int gatherPlugs(ZuiPlug* p, const ZuiNode* owner, std::vector<uintptr_t>& dead) {
    int n = 0;
    if (owner ? p->getOwner() == owner : p->getFlag(ZuiPlug::Dying) != 0) {
        dead.push_back(reinterpret_cast<uintptr_t>(p));
        n++;
    }
    // Deferred children are neither owned nor dying: only those made are looked at.
    for (ZuiPlug* c : p->getMadeChildren()) n += gatherPlugs(c, owner, dead);
    return n;
}

// The addresses of what is dead: `detached` and the plugs it owns, and the plugs of `dying`'s
// tree flagged dying. False when more is dead: another node is detached, another plug is
// dying, or `detached` owns a plug outside its plug trees.
bool collectDead(ZuiNode* detached, ZuiPlug* dying, std::vector<uintptr_t>& dead) {
    if (detached && !detached->getFlag(ZuiNode::Detached)) detached = nullptr;
    if (ZuiNode::getNbDetached() != (detached ? 1 : 0)) return false;
    if (detached) {
        dead.push_back(reinterpret_cast<uintptr_t>(detached));
        int owned = 0;
        for (ZuiPlug* p : detached->getPlugs()) owned += gatherPlugs(p, detached, dead);
        if (owned != detached->getNbOwnedPlugs()) return false;
    }
    int nDying = dying ? gatherPlugs(dying, nullptr, dead) : 0;
    return ZuiPlug::getNbDying() == nDying;
}

struct Run {
    uintptr_t low, span;
};

// Whether one of the n words equals one of the nDead sorted addresses, which fall within the
// R runs: words are compared with the runs' bounds eight at a time, and only the eight that
// hold a word within a run are looked for among the addresses.
template <unsigned R>
bool holdsAny(const uintptr_t* words, size_t n, const Run* runs, const uintptr_t* dead,
              unsigned nDead) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        bool near = false;
        for (unsigned k = 0; k < 8; k++)
            for (unsigned r = 0; r < R; r++) near |= words[i + k] - runs[r].low <= runs[r].span;
        if (near)
            for (unsigned k = 0; k < 8; k++)
                if (std::binary_search(dead, dead + nDead, words[i + k])) return true;
    }
    for (; i < n; i++)
        if (std::binary_search(dead, dead + nDead, words[i])) return true;
    return false;
}

// Whether one of the n words equals one of the nDead sorted addresses. The addresses come in
// a few runs (a node; its plugs, from the plug pool), so that most words are passed over after
// a comparison with each run's bounds.
bool frameHolds(const uintptr_t* words, size_t n, const uintptr_t* dead, unsigned nDead) {
    if (!nDead) return false;
    Run runs[4];
    unsigned nRun = 0;
    for (unsigned i = 0; i < nDead; i++) {
        Run* last = nRun ? &runs[nRun - 1] : nullptr;
        if (last && (dead[i] - last->low - last->span <= 4096 || nRun == 4))
            last->span = dead[i] - last->low;
        else
            runs[nRun++] = {dead[i], 0};
    }
    switch (nRun) {
    case 1:
        return holdsAny<1>(words, n, runs, dead, nDead);
    case 2:
        return holdsAny<2>(words, n, runs, dead, nDead);
    case 3:
        return holdsAny<3>(words, n, runs, dead, nDead);
    default:
        return holdsAny<4>(words, n, runs, dead, nDead);
    }
}

// A chain this long gets its space an index.
const unsigned longChain = 32;

} // namespace

namespace {

// A table of entries keyed by an address, with open addressing and linear probing, at most
// half full. An entry is empty when value-initialised; keyOf gives its address, 0 when empty.
template <class Entry, uintptr_t (*keyOf)(const Entry&), unsigned firstSize> struct ProbedTable {
    Entry* slots = nullptr;
    unsigned mask = 0; // the number of slots less one; 0 while there are none
    unsigned count = 0;

    ProbedTable() = default;
    ~ProbedTable() { ZuiMemPool::p_free(slots); }
    ProbedTable(const ProbedTable&) = delete;
    ProbedTable& operator=(const ProbedTable&) = delete;

    unsigned home(uintptr_t key) const {
        return unsigned((uint64_t(key) * 0x9E3779B97F4A7C15u) >> 32) & mask;
    }
    // The slot that holds the key's entry, or the empty slot where it would go.
    unsigned slotOf(uintptr_t key) const {
        unsigned i = home(key);
        while (keyOf(slots[i]) && keyOf(slots[i]) != key) i = (i + 1) & mask;
        return i;
    }
    // The slot of the key's entry, made (empty) when there is none.
    Entry& place(uintptr_t key) {
        if (2 * (count + 1) > (slots ? mask + 1 : 0)) grow();
        Entry& e = slots[slotOf(key)];
        if (!keyOf(e)) count++;
        return e;
    }
    // Empties slot i; the entries after it in the probe sequence move back.
    void erase(unsigned i) {
        slots[i] = Entry();
        count--;
        for (unsigned j = (i + 1) & mask; keyOf(slots[j]); j = (j + 1) & mask) {
            // An entry moves into the hole unless its home lies after the hole.
            if (((j - home(keyOf(slots[j]))) & mask) >= ((j - i) & mask)) {
                slots[i] = slots[j];
                slots[j] = Entry();
                i = j;
            }
        }
    }
    void grow() {
        Entry* old = slots;
        const unsigned oldSize = slots ? mask + 1 : 0;
        const unsigned size = oldSize ? 2 * oldSize : firstSize;
        slots = static_cast<Entry*>(ZuiMemPool::p_calloc(size, sizeof(Entry)));
        mask = size - 1;
        for (unsigned k = 0; k < oldSize; k++)
            if (keyOf(old[k])) slots[slotOf(keyOf(old[k]))] = old[k];
        ZuiMemPool::p_free(old);
    }
};

uintptr_t nameKey(const ZuiName& name) {
    return reinterpret_cast<uintptr_t>(name.text());
}

uintptr_t symbolKey(ZuiSymbol* const& s) {
    return s ? nameKey(s->name) : 0;
}

struct HeldAddress {
    uintptr_t address;
    unsigned count;
};

uintptr_t heldKey(const HeldAddress& h) {
    return h.address;
}

} // namespace

// The index of a space: for each name, the newest symbol of it, which a search of the name's
// chain finds first, keyed by the address of the name's text.
struct ZuiScope::NameIndex : ProbedTable<ZuiSymbol*, symbolKey, 4 * longChain> {
    ZuiSymbol* find(const ZuiName& name) const { return slots[slotOf(nameKey(name))]; }
    // Makes s the newest symbol of its name.
    void put(ZuiSymbol* s) { place(nameKey(s->name)) = s; }
    // Before s leaves its chain: the next symbol of its name in the chain becomes the newest,
    // or the name goes.
    void remove(const ZuiSymbol* s) {
        unsigned i = slotOf(nameKey(s->name));
        if (slots[i] != s) return;
        ZuiSymbol* t = s->next;
        while (t && t->name != s->name) t = t->next;
        if (t)
            slots[i] = t;
        else
            erase(i);
    }
};

// What the slots of node and plug variables in a static frame hold: how many of them hold
// each address other than null.
struct ZuiScope::ObjectIndex : ProbedTable<HeldAddress, heldKey, 64> {
    bool holds(uintptr_t a) const { return slots && a && slots[slotOf(a)].address == a; }
    void add(uintptr_t a) {
        if (!a) return;
        HeldAddress& h = place(a);
        h.address = a;
        h.count++;
    }
    // One slot less holds the address.
    void remove(uintptr_t a) {
        if (!slots || !a) return;
        unsigned i = slotOf(a);
        if (slots[i].address == a && --slots[i].count == 0) erase(i);
    }
};

ZuiScope::ZuiScope(ZuiScope* parent, int kind)
    : m_parent(nullptr), m_ring(this), m_tables(), m_indexes(nullptr), m_level(0), m_counter(0),
      m_frameSize(0), m_frameBytes(0), m_frame(nullptr), m_objects(nullptr), m_node(nullptr),
      m_flags(0), m_frameShared(false) {
    if (!parent) parent = getGlobal();
    m_flags = parent->m_flags & IncludeText;
    if (kind == 0) {
        m_parent = parent;
        m_level = parent->m_level + 1;
    } else {
        m_ring = parent->m_ring;
        parent->m_ring = this;
        m_level = parent->m_level;
    }
}

ZuiScope::ZuiScope(ZuiScope** global)
    : m_parent(nullptr), m_ring(this), m_tables(), m_indexes(nullptr), m_level(0), m_counter(0),
      m_frameSize(0), m_frameBytes(0), m_frame(nullptr), m_objects(nullptr), m_node(nullptr),
      m_flags(0), m_frameShared(false) {
    // Stored first: the names defined below make basic types, which install their names here.
    *global = this;
    m_node = ZuiNode::getGlobalRoot();
    m_node->m_scope = this;
    defType(ZuiName("string"), ZuiType::getType(ZuiToken::String));
}

ZuiScope::~ZuiScope() {
    if (m_ring != this) {
        ZuiScope* p = m_ring;
        while (p->m_ring != this) p = p->m_ring;
        p->m_ring = m_ring;
        m_ring = this;
    }
    clear();
    if (m_node && m_node->m_scope == this) m_node->m_scope = nullptr;
    if (globalScope == this) globalScope = nullptr;
}

ZuiScope* ZuiScope::getGlobal() {
    if (!globalScope) new ZuiScope(&globalScope);
    return globalScope;
}

void ZuiScope::adoptPeer(ZuiScope* peer) {
    m_ownedPeers.push_back(peer);
}

void ZuiScope::clear() {
    // The included texts' scopes go first (each leaves the ring as it goes): their symbols
    // may name this scope's types.
    std::vector<ZuiScope*> peers;
    peers.swap(m_ownedPeers);
    for (size_t i = peers.size(); i-- > 0;) delete peers[i];
    dropIndexes();
    // Script variable plugs belong to the scope; the others listed are only forgotten.
    for (unsigned i = m_varPlugs.getCount(); i-- > 0;) {
        ZuiPlug* p = m_varPlugs[i];
        if (p->getFlag(ZuiPlug::Local)) delete p;
    }
    m_varPlugs.clear();
    // Forgotten before the symbols go, and again after, should a symbol's going have swept
    // the scope meanwhile.
    m_unplaced.clear();
    while (ZuiSymbol* s = m_retired) {
        m_retired = s->next;
        s->next = nullptr;
        s->scope = nullptr;
        delete s;
    }
    for (ZuiSymbol**& table : m_tables) {
        if (!table) continue;
        for (unsigned b = 0; b < nBucket; b++)
            while (ZuiSymbol* s = table[b]) delete s; // each leaves its bucket
        ZuiMemPool::p_free(table);
        table = nullptr;
    }
    m_unplaced.clear();
    dropIndexes();
    {
        std::lock_guard<std::mutex> hold(objectsLock);
        dropObjects();
        free(m_frame);
        m_frame = nullptr;
    }
    m_frameSize = 0;
    m_frameBytes = 0;
    m_flags &= ~StaticFrame;
    ZuiType::collect();
}

bool ZuiScope::isEmpty() const {
    for (ZuiSymbol* const* table : m_tables)
        if (table) return false;
    return true;
}

const ZuiScope* ZuiScope::parentHolder() const {
    const ZuiScope* s = this;
    do {
        if (s->m_parent) return s;
        s = s->m_ring;
    } while (s != this);
    return nullptr;
}

ZuiScope* ZuiScope::getParent() const {
    const ZuiScope* holder = parentHolder();
    return holder ? holder->m_parent : nullptr;
}

ZuiScope* ZuiScope::setParent(ZuiScope* parent) {
    if (!parent) return getParent();
    ZuiScope* holder = const_cast<ZuiScope*>(parentHolder());
    if (!holder) holder = this;
    ZuiScope* old = holder->m_parent;
    holder->m_parent = parent;
    return old;
}

ZuiNode* ZuiScope::getNode() const {
    const ZuiScope* s = this;
    do {
        if (s->m_node) return s->m_node;
        s = s->m_ring;
    } while (s != this);
    return nullptr;
}

ZuiName ZuiScope::getName() const {
    ZuiScope* parent = getParent();
    ZuiName outer = parent ? parent->getName() : ZuiName::nullName;
    if (m_name.isNull()) return outer;
    if (outer.isNull()) return m_name;
    return outer + "::" + m_name;
}

void ZuiScope::enumSymbols(Space space, int ring, void (*fn)(void*, const ZuiSymbol*), void* arg) {
    ZuiScope* s = this;
    do {
        if (ZuiSymbol** table = s->m_tables[space])
            for (unsigned b = 0; b < nBucket; b++)
                for (ZuiSymbol* sym = table[b]; sym; sym = sym->next) fn(arg, sym);
        s = s->m_ring;
    } while (ring && s != this);
}

ZuiSymbol* ZuiScope::install(const ZuiToken& token, Space space) {
    ZuiSymbol**& table = m_tables[space];
    if (!table) table = static_cast<ZuiSymbol**>(ZuiMemPool::p_calloc(nBucket, sizeof(ZuiSymbol*)));
    ZuiSymbol* s = new ZuiSymbol(token);
    s->linkAt(&table[bucketOf(token.name)]);
    s->scope = this;
    if (m_indexes && m_indexes[space].slots) m_indexes[space].put(s);
    if (space == Variables) m_unplaced.append(s);
    return s;
}

ZuiSymbol* ZuiScope::firstOf(const ZuiName& name, Space space) {
    ZuiSymbol** table = m_tables[space];
    if (!table) return nullptr;
    if (m_indexes && m_indexes[space].slots) return m_indexes[space].find(name);
    unsigned steps = 0;
    for (ZuiSymbol* s = table[bucketOf(name)]; s; s = s->next) {
        if (s->name == name) return s;
        if (++steps < longChain) continue;
        // Every chain is entered newest first, so the first symbol of a name met is the
        // newest of it.
        if (!m_indexes) m_indexes = new NameIndex[NbSpace];
        NameIndex& index = m_indexes[space];
        index.grow();
        for (unsigned b = 0; b < nBucket; b++)
            for (ZuiSymbol* t = table[b]; t; t = t->next)
                if (!index.find(t->name)) index.put(t);
        return index.find(name);
    }
    return nullptr;
}

void ZuiScope::retireSymbol(ZuiSymbol* s) {
    unindex(s);
    s->unlink();
    s->next = m_retired;
    m_retired = s;
}

void ZuiScope::forget(ZuiSymbol* s) {
    unindex(s);
    s->scope = nullptr;
    // A variable deleted from outside the scope is looked for in the list.
    int i = m_unplaced.index(s);
    if (i >= 0) m_unplaced.removeByIndex(unsigned(i));
}

void ZuiScope::unindex(const ZuiSymbol* s) {
    if (m_indexes)
        for (unsigned space = 0; space < NbSpace; space++)
            if (m_indexes[space].slots) m_indexes[space].remove(s);
}

void ZuiScope::dropIndexes() {
    delete[] m_indexes;
    m_indexes = nullptr;
}

// One scope's bucket. Without a plug, or for a symbol that is not of plug type, the newest
// symbol of the name wins. A plug symbol is passed over when it stands for the plug whose
// expression is compiled; inside the scope of that plug's own node it is taken only when it
// was installed for a plug of the node, so that other plug names are resolved afresh.
namespace {

// Out of line: the walk to a plug's owner, inlined, would cost every lookup of findHere its
// registers, though few reach it.
[[gnu::noinline]] bool ownedBy(const ZuiPlug* p, const ZuiNode* node) {
    return p->getOwner() == node;
}

} // namespace

ZuiSymbol* ZuiScope::findHere(const ZuiName& name, Space space, ZuiPlug* plug) {
    ZuiNode* node = plug ? getNode() : nullptr;
    for (ZuiSymbol* s = firstOf(name, space); s; s = s->next) {
        if (s->name != name) continue;
        if (!plug || !s->type.isPlug()) return s;
        if (s->value.ptr == plug) continue;
        if (plug->getFlag(ZuiPlug::Local | ZuiPlug::Hidden)) return s;
        if (node && !ownedBy(plug, node)) return s;
        if ((s->flags & ZuiSymbol::Refers) && !(s->flags & ZuiSymbol::Stored) && s->value.ptr) {
            ZuiPlug* q = static_cast<ZuiPlug*>(s->value.ptr);
            if (!q->getFlag(ZuiPlug::Local) && node && ownedBy(q, node)) return s;
        }
    }
    return nullptr;
}

ZuiSymbol* ZuiScope::installValue(const ZuiName& name, const ZuiType& type, void* value,
                                  unsigned flags) {
    ZuiSymbol* s = install(ZuiToken(ZuiToken::Identifier, ZuiSrc(), name), Variables);
    s->type = type;
    s->value.ptr = value;
    s->flags |= flags;
    return s;
}

// The names a scope knows without a declaration: "thisScope", "this", and the plugs and
// inner nodes of its node.
ZuiSymbol* ZuiScope::findPlugOrNode(const ZuiName& name, ZuiPlug* plug) {
    static const ZuiName thisScopeName("thisScope"), thisName("this");
    if (name == thisScopeName)
        return installValue(name, ZuiType::getType(ZuiToken::Void).ptrTo(), this,
                            ZuiSymbol::Refers);
    ZuiNode* node = getNode();
    if (!node) return nullptr;
    if (name == thisName)
        return installValue(name, ZuiType::getType(ZuiToken::Node), node, ZuiSymbol::Refers);

    ZuiPlug* found = nullptr;
    if (plug && plug->getParent()) {
        ZuiPlug* q = plug->getParent()->getChild(name);
        if (q != plug) found = q;
    }
    if (!found) {
        ZuiPlug* q = node->getPlug(name);
        if (q != plug) found = q;
    }
    for (unsigned i = 0; !found && i < unsigned(node->getNbPlugs()); i++) {
        ZuiPlug* top = node->getNthPlug(int(i));
        for (int j = 0; j < top->getNbChildren(); j++) {
            ZuiPlug* c = top->getNthChild(j);
            if (c != plug && c->getIO() == ZuiPlug::Input && c->getName() == name) {
                found = c;
                break;
            }
        }
    }
    bool ownPlug = plug && plug->getOwner() == node;
    if (!found && (!ownPlug || plug->getFlag(ZuiPlug::Local))) {
        // Inner nodes: a group makes them by building its body, once.
        if (ZuiGrpNode* g = dynamic_cast<ZuiGrpNode*>(node))
            if (!g->getBody()->isValid() && !g->buildingBody()) g->buildBody();
        if (ZuiNode* child = node->getChild(name)) {
            ZuiPlug* out = child->getOutput();
            ZuiType t = out ? ZuiPlugType::findType(out) : ZuiType::null;
            if (t != ZuiType::null) return installValue(name, t, out, ZuiSymbol::Temporary);
            return installValue(name, ZuiType::getType(ZuiToken::Node), child,
                                ZuiSymbol::Temporary);
        }
    }
    if (!found) found = node->autoPlug(name, nullptr, ownPlug ? 0 : 1);
    if (!found) return nullptr;
    return installValue(name, ZuiPlugType::findType(found), found, ZuiSymbol::Refers);
}

ZuiSymbol* ZuiScope::find(const ZuiName& name, Space space, int local, ZuiPlug* plug) {
    if (space == Constants || space == Strings) return getGlobal()->findHere(name, space, nullptr);
    ZuiScope* s = this;
    while (s) {
        if (ZuiSymbol* r = s->findHere(name, space, plug)) return r;
        if (space == Variables)
            if (ZuiSymbol* r = s->findPlugOrNode(name, plug)) return r;
        if (local > 0) return nullptr;
        if (local < 0 && s->getNode()) return nullptr;
        // A peer of the same node would look among the same plugs and inner nodes, which hold
        // none of the name (the startup files' scopes are peers of the root's).
        ZuiNode* const node = s->m_ring != s ? s->getNode() : nullptr;
        for (ZuiScope* p = s->m_ring; p != s; p = p->m_ring) {
            if (ZuiSymbol* r = p->findHere(name, space, plug)) return r;
            if (space == Variables && p->getNode() != node)
                if (ZuiSymbol* r = p->findPlugOrNode(name, plug)) return r;
        }
        s = s->getParent();
    }
    return nullptr;
}

const ZuiType* ZuiScope::findType(const ZuiName& name) {
    ZuiSymbol* s = find(name, Types, 0, nullptr);
    return s ? &s->type : nullptr;
}

ZuiSymbol* ZuiScope::defType(const ZuiName& name, const ZuiType& type) {
    ZuiSymbol* s = install(ZuiToken(ZuiToken::Identifier, ZuiSrc(), name), Types);
    s->type = type;
    return s;
}

ZuiType ZuiScope::defAggregate(const ZuiName& tag, ZuiId kind) {
    if (kind != ZuiToken::Union) kind = ZuiToken::Struct;
    ZuiSymbol* s = install(ZuiToken(kind, ZuiSrc(), tag), Types);
    // The member scope, named after the tag, belongs to the type record.
    ZuiScope* members = new ZuiScope(this, 0);
    members->setName(tag);
    ZuiType base = ZuiType::getType(kind);
    s->type = ZuiType(kind, base.getSize(), base.getAlign(), s, nullptr, members);
    return s->type;
}

ZuiSymbol* ZuiScope::defVar(const ZuiToken& token, const ZuiType& type) {
    ZuiSymbol* s = install(token, Variables);
    s->type = type;
    if (!type.isPlug() || !(type.isNumeric() || type.isString())) {
        s->flags |= ZuiSymbol::PlainVar;
        return s;
    }
    // A script variable of plug type is a plug of the nearest node.
    ZuiId value = ZuiPlug::IntType;
    ZuiType v = type.deref().unQual();
    if (type.isString())
        value = ZuiPlug::StringType;
    else if (v.getId() == ZuiToken::Double)
        value = ZuiPlug::DoubleType;
    else if (v.getId() == ZuiToken::Float)
        value = ZuiPlug::FloatType;
    ZuiPlug* p = new ZuiPlug(token.name, value, ZuiPlug::Input, 0);
    ZuiNode* node = nullptr;
    for (ZuiScope* up = this; up && !node; up = up->getParent()) node = up->getNode();
    // Owned first, marked a script variable after, so that the change of owner is no news.
    if (node) node->addPlug(p, 0, 0);
    p->setFlag(ZuiPlug::Local, 1);
    p->setFlag(ZuiPlug::Global, 1);
    m_varPlugs.append(p);
    s->value.ptr = p;
    s->flags |= ZuiSymbol::Refers;
    return s;
}

ZuiSymbol* ZuiScope::defExternVar(const ZuiToken& token, const ZuiType& type, void* address) {
    ZuiSymbol* s = install(token, Variables);
    s->type = type;
    s->value.ptr = address;
    s->flags |= ZuiSymbol::Stored | ZuiSymbol::Refers;
    return s;
}

ZuiSymbol* ZuiScope::defCst(const ZuiToken& token) {
    ZuiScope* g = getGlobal();
    Space space = token.id == ZuiToken::StringConst ? Strings : Constants;
    if (ZuiSymbol* s = g->findHere(token.name, space, nullptr)) return s;
    return g->install(token, space);
}

ZuiSymbol* ZuiScope::installCounted(Space space, const ZuiType& type) {
    m_counter++;
    ZuiSymbol* s =
        install(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName::getString(m_counter)), space);
    s->type = type;
    return s;
}

ZuiSymbol* ZuiScope::defLocal(const ZuiType& type) {
    return installCounted(Variables, type);
}

ZuiSymbol* ZuiScope::defTmp(const ZuiType& type) {
    ZuiSymbol* s = installCounted(Temporaries, type);
    s->flags |= ZuiSymbol::Temporary;
    return s;
}

ZuiSymbol* ZuiScope::defLab(const ZuiToken& token) {
    if (ZuiSymbol* old = find(token.name, Labels, 0, nullptr)) {
        ZuiSys::error("%LElabel %s already defined in %S\n", &token.src, token.name.text(),
                      &old->src);
        return old;
    }
    ZuiSymbol* s = install(token, Labels);
    s->type = ZuiType::getType(ZuiToken::Void);
    return s;
}

ZuiSymbol* ZuiScope::genLab() {
    return installCounted(Labels, ZuiType::getType(ZuiToken::Void));
}

void ZuiScope::allocateStack(int isStatic) {
    std::vector<ZuiSymbol*> placed;
    unsigned size = unsigned(m_frameSize);
    if (ZuiSymbol** table = m_tables[Variables]) {
        for (unsigned b = 0; b < nBucket; b++) {
            for (ZuiSymbol* s = table[b]; s; s = s->next) {
                if (s->flags & (ZuiSymbol::Temporary | ZuiSymbol::Refers | ZuiSymbol::LaidOut))
                    continue;
                if (!s->linkName.isNull()) continue;
                unsigned align = s->type.getAlign() ? s->type.getAlign() : 1;
                unsigned bytes = s->type.getSize() ? s->type.getSize() : unsigned(sizeof(void*));
                s->offset = raise(size, align);
                size = s->offset + bytes;
                placed.push_back(s);
            }
        }
    }
    if (size > unsigned(m_frameSize) && isStatic) {
        m_flags |= StaticFrame;
        // The record of the node and plug slots is made anew from the grown frame.
        std::lock_guard<std::mutex> hold(objectsLock);
        dropObjects();
        void* frame = realloc(m_frame, size);
        if (!frame) {
            ZuiSys::error("%Ememory allocation failed\n");
            ZuiSys::exit(1);
        }
        memset(static_cast<char*>(frame) + m_frameSize, 0, size - unsigned(m_frameSize));
        m_frame = frame;
        m_frameBytes = size;
    }
    m_frameSize = int(size);
    for (ZuiSymbol* s : placed) {
        s->flags |= ZuiSymbol::Stored | ZuiSymbol::LaidOut;
        s->value.ptr = &m_frame;
    }
    if (!placed.empty()) listUnplaced();
}

void ZuiScope::freeStack() {
    {
        std::lock_guard<std::mutex> hold(objectsLock);
        dropObjects();
        free(m_frame);
        m_frame = nullptr;
    }
    m_frameSize = 0;
    m_frameBytes = 0;
    m_flags &= ~StaticFrame;
    // The places given are gone with the frame: the next layout places every variable anew.
    if (ZuiSymbol** table = m_tables[Variables])
        for (unsigned b = 0; b < nBucket; b++)
            for (ZuiSymbol* s = table[b]; s; s = s->next)
                if (s->flags & ZuiSymbol::LaidOut) {
                    s->flags &= ~unsigned(ZuiSymbol::LaidOut | ZuiSymbol::Stored);
                    s->value.ptr = nullptr;
                    s->offset = 0;
                }
    listUnplaced();
}

void ZuiScope::listUnplaced() {
    m_unplaced.clear();
    if (ZuiSymbol** table = m_tables[Variables])
        for (unsigned b = 0; b < nBucket; b++)
            for (ZuiSymbol* s = table[b]; s; s = s->next)
                if (!(s->flags & ZuiSymbol::LaidOut)) m_unplaced.append(s);
}

void ZuiScope::removeDead() {
    ZuiSymbol** table = m_tables[Variables];
    if (!table) return;
    m_unplaced.clear(); // listed anew after
    for (unsigned b = 0; b < nBucket; b++) {
        ZuiSymbol* next;
        for (ZuiSymbol* s = table[b]; s; s = next) {
            next = s->next;
            if (namesDead(s)) retireSymbol(s);
        }
    }
    listUnplaced();
}

bool ZuiScope::designatesObject(const ZuiType& type) {
    const ZuiId id = type.unQual().getId();
    return id == ZuiToken::Plug || id == ZuiToken::Node;
}

void ZuiScope::storeObject(const ZuiSymbol* s, void* slot, void* object) {
    std::lock_guard<std::mutex> hold(objectsLock);
    ZuiScope* scope = s->scope;
    ObjectIndex* index = nullptr;
    // Only a store to the static frame changes what the record describes; the frames of
    // activations are the interpreter's.
    if (scope && scope->m_objects && scope->m_frame && s->value.ptr == &scope->m_frame &&
        static_cast<char*>(slot) == static_cast<char*>(scope->m_frame) + s->offset)
        index = scope->m_objects;
    uintptr_t old;
    memcpy(&old, slot, sizeof old);
    memcpy(slot, &object, sizeof object);
    if (index) {
        index->remove(old);
        index->add(reinterpret_cast<uintptr_t>(object));
    }
}

void ZuiScope::slotAddressTaken(const ZuiSymbol* s) {
    if (s && s->scope && designatesObject(s->type))
        s->scope->m_frameShared.store(true, std::memory_order_relaxed);
}

void ZuiScope::dropObjects() {
    delete m_objects;
    m_objects = nullptr;
}

bool ZuiScope::frameMayHold(const uintptr_t* dead, unsigned n) {
    std::lock_guard<std::mutex> hold(objectsLock);
    if (!m_frame) return false;
    if (m_frameShared.load(std::memory_order_relaxed)) {
        // A laid-out variable holds a dead object only if a word of the frame does: its
        // value is read from its frame word, and plugs and nodes are placed on word
        // boundaries.
        dropObjects();
        return frameHolds(static_cast<const uintptr_t*>(m_frame),
                          m_frameBytes / sizeof(uintptr_t), dead, n);
    }
    if (!m_objects) {
        // Made once from the slots; every store to them since went through storeObject.
        m_objects = new ObjectIndex;
        if (ZuiSymbol** table = m_tables[Variables])
            for (unsigned b = 0; b < nBucket; b++)
                for (ZuiSymbol* s = table[b]; s; s = s->next) {
                    if (!(s->flags & ZuiSymbol::LaidOut) || !designatesObject(s->type)) continue;
                    if (s->offset + sizeof(uintptr_t) > m_frameBytes) continue;
                    uintptr_t held;
                    memcpy(&held, static_cast<char*>(m_frame) + s->offset, sizeof held);
                    m_objects->add(held);
                }
    }
    for (unsigned i = 0; i < n; i++)
        if (m_objects->holds(dead[i])) return true;
    return false;
}

void ZuiScope::removeDeadAmong(const uintptr_t* dead, unsigned n) {
    if (!m_tables[Variables]) return;
    if (frameMayHold(dead, n)) return removeDead();
    // The list is brought up to date before any symbol goes.
    std::vector<ZuiSymbol*> gone;
    unsigned kept = 0;
    for (unsigned i = 0; i < m_unplaced.getCount(); i++) {
        ZuiSymbol* s = m_unplaced[i];
        if (s->flags & ZuiSymbol::LaidOut) continue;
        if (namesDead(s))
            gone.push_back(s);
        else
            m_unplaced[kept++] = s;
    }
    m_unplaced.resize(kept);
    for (ZuiSymbol* s : gone) retireSymbol(s);
}

void ZuiScope::removeDeadVariables() {
    ZuiScope* s = this;
    do {
        s->removeDead();
        s = s->m_ring;
    } while (s != this);
}

void ZuiScope::removeDeadVariables(ZuiNode* detached, ZuiPlug* dying) {
    std::vector<uintptr_t> dead;
    if (!collectDead(detached, dying, dead)) return removeDeadVariables();
    std::sort(dead.begin(), dead.end());
    ZuiScope* s = this;
    do {
        s->removeDeadAmong(dead.data(), unsigned(dead.size()));
        s = s->m_ring;
    } while (s != this);
}
