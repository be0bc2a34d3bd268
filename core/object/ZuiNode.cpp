// Nodes: construction under the global root, the parenting protocol, plugs and children,
// flags, hooks, error counts, interrupts, automatic plugs, names (default names, the table of
// full names, renaming with reference update) and the root stack.
#include "ZuiNode.h"

#include "ZuiClassName.h"
#include "ZuiLex.h"
#include "ZuiNameDB.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// ---------------------------------------------------------------------------------------
// The table of full names: every named node's full name, unique in the process.

class ZuiNodeNameEntry {
    ZUI_DECLARE_POOL
public:
    // Buckets at first; their number doubles whenever the entries outnumber them twice.
    static const unsigned firstBuckets = 1021;

    ZuiNodeNameEntry(ZuiNode* node, const ZuiName& fullName);
    ~ZuiNodeNameEntry();
    static ZuiNodeNameEntry* find(const ZuiName& fullName);

    ZuiNodeNameEntry* next;
    ZuiNodeNameEntry** backLink;
    ZuiName fullName;
    ZuiNode* node;
};

ZUI_DEFINE_POOL(ZuiNodeNameEntry, 64, 0);

namespace {

// The default numbers known to be taken. A prefix (the full name a default name makes, less
// its number) maps to f when the prefix followed by each of 1 to f-1 has an entry. The
// base-name counters are emptied whenever a name entry goes, and a counter started afresh
// searches from 1 for a free name; it starts at f instead and finds the same name without
// trying every taken one, which keeps a script that renames node after node from slowing
// down as it grows. Made when first used, as nodes may be named during static set-up.
std::unordered_map<std::string, int>* takenFloors;

int takenFloor(const std::string& prefix) {
    if (!takenFloors) return 1;
    auto it = takenFloors->find(prefix);
    return it == takenFloors->end() ? 1 : it->second;
}

void raiseTakenFloor(const std::string& prefix, int floor) {
    if (!takenFloors) takenFloors = new std::unordered_map<std::string, int>;
    int& f = (*takenFloors)[prefix];
    if (floor > f) f = floor;
}

// An entry that goes may free the number of any prefix its name can be split into: each
// split before a run of trailing digits not starting with 0 (default numbers have none).
void lowerTakenFloors(const ZuiName& full) {
    if (!takenFloors || takenFloors->empty()) return;
    const char* s = full.text();
    const size_t n = full.length();
    size_t digits = n;
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') digits--;
    for (size_t at = digits; at < n && n - at <= 9; at++) {
        if (s[at] == '0') continue;
        auto it = takenFloors->find(std::string(s, at));
        if (it == takenFloors->end()) continue;
        const int number = atoi(s + at);
        if (number < it->second) it->second = number;
    }
}

// Plain words, set before any constructor runs: nodes may be named during static set-up.
ZuiNodeNameEntry** nameTable;
unsigned nameBuckets;
unsigned nameCount;

unsigned bucketOf(const ZuiName& n) {
    return unsigned((reinterpret_cast<uintptr_t>(n.text()) >> 3) % nameBuckets);
}

// Links an entry at the head of its bucket.
void linkName(ZuiNodeNameEntry* e) {
    ZuiNodeNameEntry** head = &nameTable[bucketOf(e->fullName)];
    e->next = *head;
    if (e->next) e->next->backLink = &e->next;
    *head = e;
    e->backLink = head;
}

// The first buckets, or twice as many, every entry linked anew.
void growNameTable() {
    ZuiNodeNameEntry** old = nameTable;
    const unsigned oldBuckets = nameBuckets;
    nameBuckets = old ? 2 * oldBuckets + 1 : ZuiNodeNameEntry::firstBuckets;
    nameTable = static_cast<ZuiNodeNameEntry**>(calloc(nameBuckets, sizeof(ZuiNodeNameEntry*)));
    if (!nameTable) {
        ZuiSys::error("%Ememory allocation failed\n");
        ZuiSys::exit(1);
    }
    for (unsigned b = 0; b < oldBuckets; b++)
        for (ZuiNodeNameEntry* e = old[b]; e;) {
            ZuiNodeNameEntry* next = e->next;
            linkName(e);
            e = next;
        }
    free(old);
}

int nodeCount;
// Counted for scopes, which look at every variable only while some node other than the one
// they are told of is detached.
std::atomic<int> detachedCount;
bool buildingRoot;
ZuiNode* globalRoot;
ZuiPArray<ZuiNode>* rootStack;
ZuiPArray<ZuiPlug>* pendingPlugs;

struct AutoPlugDecl {
    AutoPlugDecl* next;
    ZuiName name;
    ZuiNode::AutoMake make;
    ZuiNode::AutoEval evaluate;
};
AutoPlugDecl* autoPlugs;

// Interrupt requests are polled by worker threads during a render.
std::atomic<int> interruptState{0};
struct InterruptCallback {
    InterruptCallback* next;
    int (*fn)(void*);
    void* data;
};
InterruptCallback* interruptCallbacks;
// Guards the callback list and is held while the callbacks are asked, which may take a
// while: a lock that sleeps. A poll that finds another thread asking them does not wait.
std::mutex interruptLock;

ZuiName nodeNameHook(const void* node) {
    return const_cast<ZuiNode*>(static_cast<const ZuiNode*>(node))->getFullName();
}

struct Registrar {
    Registrar() {
        ZuiSys::messageHooks().nodeName = nodeNameHook;
        ZuiClassName::registerClassName(ZuiNode::thisClassName(), ZuiName());
    }
} registrar;

} // namespace

ZuiNodeNameEntry::ZuiNodeNameEntry(ZuiNode* n, const ZuiName& full) : fullName(full), node(n) {
    if (++nameCount > 2 * nameBuckets) growNameTable();
    linkName(this);
    n->m_nameEntry = this;
}

ZuiNodeNameEntry::~ZuiNodeNameEntry() {
    lowerTakenFloors(fullName);
    nameCount--;
    *backLink = next;
    if (next) next->backLink = backLink;
    if (node && node->m_nameEntry == this) node->m_nameEntry = nullptr;
}

ZuiNodeNameEntry* ZuiNodeNameEntry::find(const ZuiName& full) {
    if (!nameTable) return nullptr;
    for (ZuiNodeNameEntry* e = nameTable[bucketOf(full)]; e; e = e->next)
        if (e->fullName == full) return e;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Hooks

ZuiHook::ZuiHook(ZuiNode* node, const ZuiName& name) : m_node(node), m_name(name) {
    if (node) node->addHook(this);
}

ZuiHook::~ZuiHook() {
    if (m_node) m_node->removeHook(this);
}

// ---------------------------------------------------------------------------------------
// Construction and destruction

ZuiNode::ZuiNode() {
    nodeCount++;
    if (buildingRoot) return;
    setParent(getGlobalRoot());
    if (pendingPlugs) {
        ZuiPArray<ZuiPlug>* pending = pendingPlugs;
        pendingPlugs = nullptr;
        for (ZuiPlug* p : *pending) addPlug(p, 0, 0);
        delete pending;
    }
}

ZuiNode::~ZuiNode() {
    markDetached(true);
    nodeCount--;
    while (unsigned n = m_hooks.getCount()) {
        ZuiHook* h = m_hooks[0];
        delete h;
        if (m_hooks.getCount() == n && m_hooks[0] == h) m_hooks.removeByIndex(0);
    }
    disconnect();
    // Names of this node in the parent's scope go.
    if (m_parent && m_parent->m_scope && !(m_parent->m_flags & Detached))
        m_parent->m_scope->removeDeadVariables(this, nullptr);
    while (unsigned n = m_children.getCount()) {
        ZuiNode* c = m_children[n - 1];
        delete c;
        if (m_children.getCount() == n && m_children[n - 1] == c) m_children.resize(n - 1);
    }
    removeNameEntry();
    m_name = ZuiName();
    setParent(nullptr);
    while (unsigned n = m_plugs.getCount()) {
        ZuiPlug* p = m_plugs[n - 1];
        if (p->getFlag(ZuiPlug::Local))
            p->setOwner(nullptr);
        else
            delete p;
        if (m_plugs.getCount() == n && m_plugs[n - 1] == p) m_plugs.resize(n - 1);
    }
    delete m_scope; // clears m_scope
    markDetached(false);
}

int ZuiNode::getNbNode() {
    return nodeCount;
}

int ZuiNode::getNbDetached() {
    return detachedCount.load(std::memory_order_relaxed);
}

void ZuiNode::markDetached(bool on) {
    if (bool(m_flags & Detached) == on) return;
    detachedCount.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
    if (on)
        m_flags |= Detached;
    else
        m_flags &= ~Detached;
}

ZuiScope* ZuiNode::getScope() {
    // The global scope is the global root's: making it records it here.
    if (!m_scope && this == globalRoot) ZuiScope::getGlobal();
    if (!m_scope) {
        m_scope = new ZuiScope(m_parent ? m_parent->getScope() : ZuiScope::getGlobal(), 0);
        m_scope->setNode(this);
    }
    return m_scope;
}

void ZuiNode::addUPlug(ZuiPlug* p) {
    if (!pendingPlugs) pendingPlugs = new ZuiPArray<ZuiPlug>;
    pendingPlugs->append(p);
}

// ---------------------------------------------------------------------------------------
// Virtual operations with their base behaviour

int ZuiNode::notify(ZuiPlug*) {
    return 0;
}

int ZuiNode::eval(ZuiPlug* p) {
    if (!p || !p->getFlag(ZuiPlug::Automatic)) return 0;
    for (AutoPlugDecl* d = autoPlugs; d; d = d->next)
        if (d->name == p->getName()) return d->evaluate ? d->evaluate(p) : 0;
    return 0;
}

int ZuiNode::checkInterrupt() {
    if (interruptState.load(std::memory_order_acquire)) return 1;
    std::unique_lock<std::mutex> g(interruptLock, std::try_to_lock);
    // Another thread is asking the callbacks (or changing the list): it raises the state
    // if need be, and this poll does not wait for it.
    if (!g.owns_lock()) return interruptState.load(std::memory_order_acquire) != 0;
    for (InterruptCallback* c = interruptCallbacks; c; c = c->next) {
        if (c->fn(c->data)) {
            interruptState.store(2, std::memory_order_release);
            break;
        }
    }
    return interruptState.load(std::memory_order_acquire) != 0;
}

int ZuiNode::bgnExec() {
    int sum = 0;
    for (unsigned i = 0; i < m_children.getCount(); i++) sum += m_children[i]->bgnExec();
    return sum;
}

int ZuiNode::endExec() {
    int sum = 0;
    for (unsigned i = 0; i < m_children.getCount(); i++) sum += m_children[i]->endExec();
    return sum;
}

void ZuiNode::getPublicPlugs(ZuiPArray<ZuiPlug>& out) {
    if (m_flags & NoPublicPlugs) return;
    struct Visitor {
        ZuiPArray<ZuiPlug>& out;
        void visit(ZuiPlug* p) {
            while (p->getFlag(ZuiPlug::Control) && p->getInput()) p = p->getInput();
            if (p->getFlag(ZuiPlug::Hidden | ZuiPlug::Inherit | ZuiPlug::Forward)) return;
            if (p->getIO() != ZuiPlug::Input) return;
            if (p->getFlag(ZuiPlug::Local) && !p->getFlag(ZuiPlug::Declared)) return;
            if (p->getLogicalInput() && !p->getFlag(ZuiPlug::Reference)) {
                out.append(p);
            } else if (p->getNbChildren()) {
                if (p->getFlag(ZuiPlug::SaveChildren))
                    for (ZuiPlug* c : p->getChildren()) visit(c);
            } else {
                ZuiId t = p->getType();
                if (t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType ||
                    t == ZuiPlug::StringType)
                    out.append(p);
            }
        }
    } v{out};
    for (unsigned i = 0; i < m_plugs.getCount(); i++) v.visit(m_plugs[i]);
}

ZuiPlug* ZuiNode::getInput(int n) {
    for (ZuiPlug* p : m_plugs) {
        if (p->getIO() != ZuiPlug::Input || p->getFlag(ZuiPlug::Hidden)) continue;
        if (n-- == 0) return p;
    }
    return nullptr;
}

ZuiPlug* ZuiNode::getOutput() {
    for (ZuiPlug* p : m_plugs)
        if (p->getIO() == ZuiPlug::Output && !p->getFlag(ZuiPlug::Hidden)) return p;
    return nullptr;
}

void ZuiNode::addChild(ZuiNode* c) {
    if (!c || c->m_parent == this || (c->m_flags & Reparenting)) return;
    c->m_flags |= Reparenting;
    if (c->m_parent) c->m_parent->removeChild(c);
    c->setParent(this);
    c->m_flags &= ~Reparenting;
}

void ZuiNode::removeChild(ZuiNode* c) {
    if (!c || (c->m_flags & Reparenting)) return;
    c->m_flags |= Reparenting;
    c->setParent(nullptr);
    c->m_flags &= ~Reparenting;
}

void ZuiNode::setParent(ZuiNode* p) {
    if (!p && !(m_flags & Detached)) p = getGlobalRoot();
    if (p == m_parent) return;
#if ZU_CHECK_FORK_SHARES
    // The graph is built by its own thread only: a share of a fork of the worker pool that
    // makes a node (which places it under the global root) or moves one is refused, and the
    // node stays where it is (outside the graph for a new one). Taking a dying node out of
    // the graph is let through, so that its parent keeps no pointer to it.
    if (p && ZuiThread::inForkShare()) {
        ZuiSys::error("%Xnode made or moved under %N inside a share of the worker pool\n", p);
        return;
    }
#endif
    if (ZuiNode* old = m_parent) {
        if (!(m_flags & Reparenting)) {
            m_flags |= Reparenting;
            old->removeChild(this);
            m_flags &= ~Reparenting;
        }
        if (old->m_flags & HasHooks) old->notifyHooks(ZuiHook::ChildRemoved, this);
        old->m_children.remove(this);
    }
    removeNameEntry();
    m_parent = p;
    m_fullName = ZuiName();
    // Names not found in the node's scope are looked for in the new parent's; a node without
    // parent looks among the globals.
    if (m_scope) m_scope->setParent(p ? p->getScope() : ZuiScope::getGlobal());
    if (!m_name.isNull()) {
        ZuiName name = m_name;
        m_name = ZuiName();
        setName(name, QuietName);
    }
    if (p) {
        p->m_children.append(this);
        if (!(m_flags & Reparenting)) {
            m_flags |= Reparenting;
            p->addChild(this);
            m_flags &= ~Reparenting;
        }
    }
    reparent();
    if (p && (p->m_flags & HasHooks)) p->notifyHooks(ZuiHook::ChildAdded, this);
}

// After a move: inherited plugs find their new ancestors, descendants forget their names.
void ZuiNode::reparent() {
    if (!(m_flags & Detached)) {
        struct Walk {
            ZuiNode* parent;
            void visit(ZuiPlug* p) {
                if (p->getFlag(ZuiPlug::Inherit)) {
                    ZuiPlug* in = p->getInput();
                    if (!in || in->getOwner() != parent) {
                        p->setFlag(ZuiPlug::Inherit, 0);
                        p->setFlag(ZuiPlug::Inherit, 1);
                    }
                }
                // Deferred children inherit when they are made.
                const ZuiPArray<ZuiPlug>& children = p->getMadeChildren();
                for (unsigned i = 0; i < children.getCount(); i++) visit(children[i]);
            }
        } walk{m_parent};
        ZuiPArray<ZuiPlug> plugs(m_plugs);
        for (ZuiPlug* p : plugs) walk.visit(p);
    }
    for (ZuiNode* c : m_children) c->forgetFullNames();
}

void ZuiNode::forgetFullNames() {
    m_fullName = ZuiName();
    removeNameEntry();
    for (ZuiNode* c : m_children) c->forgetFullNames();
}

const char* ZuiNode::getIconName() const {
    return "node.zui";
}

ZuiNode* ZuiNode::instantiate() const {
    return new ZuiNode;
}

const ZuiName& ZuiNode::thisClassName() {
    static const ZuiName name("ZuiNode");
    return name;
}

ZuiName ZuiNode::className() const {
    return thisClassName();
}

// ---------------------------------------------------------------------------------------
// Plugs

ZuiPlug* ZuiNode::addPlug(const ZuiName& name, ZuiId type, ZuiPlug::IO io, int hidden, int first) {
    return addPlug(new ZuiPlug(name, type, io, hidden), hidden, first);
}

ZuiPlug* ZuiNode::addPlug(ZuiPlug* p, int hidden, int first) {
    if (!p) return nullptr;
    if (hidden)
        p->m_flags |= ZuiPlug::Hidden;
    else
        p->m_flags &= ~unsigned(ZuiPlug::Hidden);
    p->setOwner(this);
    if (first) {
        int i = m_plugs.index(p);
        if (i > 0) {
            m_plugs.removeByIndex(unsigned(i));
            m_plugs.insert(p, 0);
        }
    }
    if (m_flags & HasHooks) notifyHooks(ZuiHook::PlugAdded, p);
    return p;
}

// Adds a plug, then moves it right after (offset 1) or before (offset 0) a plug of the node;
// it stays last when `ref` is not one.
static ZuiPlug* placePlug(ZuiNode* n, ZuiPArray<ZuiPlug>& plugs, ZuiPlug* p, const ZuiPlug* ref,
                          int hidden, int offset) {
    if (!n->addPlug(p, hidden, 0)) return nullptr;
    if (ref != p && plugs.index(ref) >= 0) {
        plugs.remove(p);
        plugs.insert(p, plugs.index(ref) + offset);
    }
    return p;
}

ZuiPlug* ZuiNode::addPlugAfter(ZuiPlug* p, const ZuiPlug* ref, int hidden) {
    return placePlug(this, m_plugs, p, ref, hidden, 1);
}

ZuiPlug* ZuiNode::addPlugBefore(ZuiPlug* p, const ZuiPlug* ref, int hidden) {
    return placePlug(this, m_plugs, p, ref, hidden, 0);
}

ZuiPlug* ZuiNode::getPlug(const ZuiName& name) const {
    if (const char* dot = strrchr(name.text(), '.')) {
        ZuiPlug* parent = getPlug(ZuiName::getString(name.text(), unsigned(dot - name.text())));
        return parent ? parent->getChild(ZuiName(dot + 1)) : nullptr;
    }
    for (ZuiPlug* p : m_plugs)
        if (p->getName() == name) return p;
    return nullptr;
}

int ZuiNode::getPlugs(ZuiPArray<ZuiPlug>& out, const ZuiName& plugClass, ZuiPlug::IO io) const {
    out.clear();
    for (ZuiPlug* p : m_plugs) {
        if (p->getParent() || !(p->getIO() & io)) continue;
        if (!plugClass.isNull() && p->className() != plugClass) continue;
        out.append(p);
    }
    return int(out.getCount());
}

template <class T> static int setNamedPlug(const ZuiNode* n, const ZuiName& name, T v) {
    ZuiPlug* p = n->getPlug(name);
    if (!p) return -1;
    p->set(v);
    return 0;
}

int ZuiNode::setPlug(const ZuiName& plug, int v) {
    return setNamedPlug(this, plug, v);
}
int ZuiNode::setPlug(const ZuiName& plug, float v) {
    return setNamedPlug(this, plug, v);
}
int ZuiNode::setPlug(const ZuiName& plug, double v) {
    return setNamedPlug(this, plug, v);
}
int ZuiNode::setPlug(const ZuiName& plug, const ZuiName& v) {
    return setNamedPlug(this, plug, v);
}
int ZuiNode::setPlug(const ZuiName& plug, const char* v) {
    return setNamedPlug(this, plug, ZuiName::getString(v));
}
int ZuiNode::setPlug(const ZuiName& plug, void* v) {
    return setNamedPlug(this, plug, v);
}

void ZuiNode::disconnect() {
    ZuiPArray<ZuiPlug> plugs(m_plugs);
    for (ZuiPlug* p : plugs) {
        if (p->getFlag(ZuiPlug::Hidden)) continue;
        if (p->getIO() == ZuiPlug::Input) {
            if (p->getInput()) p->disconnect(0);
        } else if (p->getIO() == ZuiPlug::Output) {
            while (ZuiPlug* o = p->getOutput()) o->disconnect(0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Children and tree

ZuiNode* ZuiNode::getChild(const ZuiName& name) const {
    const char* text = name.text();
    const char* dot = strchr(text, '.');
    ZuiName first = dot ? ZuiName::getString(text, unsigned(dot - text)) : name;
    for (ZuiNode* c : m_children) {
        if (c->getName(0) != first) continue;
        return dot ? c->getChild(ZuiName(dot + 1)) : c;
    }
    return nullptr;
}

ZuiNode* ZuiNode::findNode(const ZuiName& name) {
    const char* text = name.text();
    if (strncmp(text, "Root.", 5) == 0) return getGlobalRoot()->getChild(ZuiName(text + 5));
    return getGlobalRoot()->getChild(name);
}

ZuiNode* ZuiNode::getTopParent() {
    ZuiNode* n = this;
    while (n->m_parent && n->m_parent != globalRoot) n = n->m_parent;
    return n;
}

// ---------------------------------------------------------------------------------------
// Flags and hooks

void ZuiNode::setFlag(int f, int on, int recursive) {
    switch (f) {
    case NoPublicPlugs:
    case Detached:
    case Reparenting:
    case HasHooks:
    case NotSaved:
    case PrefixChildNames:
    case Flag64:
    case Flag128:
        break;
    default:
        ZuiSys::error("%Xinvalid call to setFlag on %N\n", this);
        return;
    }
    if (f == Detached)
        markDetached(on != 0);
    else if (on)
        m_flags |= f;
    else
        m_flags &= ~f;
    if (recursive)
        for (ZuiNode* c : m_children) c->setFlag(f, on, 1);
}

void ZuiNode::setFlag(int f, int on, int recursive, ZuiNode* first, ...) {
    va_list args;
    va_start(args, first);
    for (ZuiNode* n = first; n; n = va_arg(args, ZuiNode*)) n->setFlag(f, on, recursive);
    va_end(args);
}

void ZuiNode::addHook(ZuiHook* h) {
    m_hooks.append(h);
    m_flags |= HasHooks;
}

void ZuiNode::removeHook(ZuiHook* h) {
    m_hooks.qremove(h);
    if (m_hooks.getCount() == 0) m_flags &= ~HasHooks;
}

ZuiHook* ZuiNode::getHook(const ZuiName& name) const {
    for (ZuiHook* h : m_hooks)
        if (h->getName() == name) return h;
    return nullptr;
}

void ZuiNode::notifyHooks(ZuiHook::Event e, void* data) {
    if (m_flags & Detached) return;
    // A hook may remove itself (or others) while it is told; walk a copy and skip the gone.
    ZuiPArray<ZuiHook> hooks(m_hooks);
    for (unsigned i = hooks.getCount(); i-- > 0;)
        if (m_hooks.index(hooks[i]) >= 0) hooks[i]->notify(e, data);
}

// ---------------------------------------------------------------------------------------
// Errors and interrupts

void ZuiNode::addError(int n) {
    if (n == 0) return;
    for (ZuiNode* node = this; node; node = node->m_parent) {
        node->m_errors += n;
        if (node->m_flags & HasHooks) node->notifyHooks(ZuiHook::ErrorAdded, nullptr);
    }
}

void ZuiNode::setInterrupt() {
    interruptState.store(1, std::memory_order_release);
}
void ZuiNode::clearInterrupt() {
    interruptState.store(0, std::memory_order_release);
}
int ZuiNode::getInterruptState() {
    return interruptState.load(std::memory_order_acquire);
}

void* ZuiNode::addInterruptCallback(int (*fn)(void*), void* data) {
    InterruptCallback* c = new InterruptCallback{nullptr, fn, data};
    std::lock_guard<std::mutex> g(interruptLock);
    c->next = interruptCallbacks;
    interruptCallbacks = c;
    return c;
}

void ZuiNode::removeInterruptCallback(void* handle) {
    InterruptCallback* found = nullptr;
    {
        std::lock_guard<std::mutex> g(interruptLock);
        for (InterruptCallback** p = &interruptCallbacks; *p; p = &(*p)->next) {
            if (*p == handle) {
                found = *p;
                *p = found->next;
                break;
            }
        }
    }
    delete found;
}

// ---------------------------------------------------------------------------------------
// Automatic plugs

void ZuiNode::declareAutoPlug(const ZuiName& name, AutoMake make, AutoEval evaluate) {
    autoPlugs = new AutoPlugDecl{autoPlugs, name, make, evaluate};
}

ZuiPlug* ZuiNode::autoPlug(const ZuiName& name, ZuiPlug* parent, int arg) {
    for (AutoPlugDecl* d = autoPlugs; d; d = d->next) {
        if (d->name != name || !d->make) continue;
        if (ZuiPlug* p = d->make(name, parent, this, arg)) {
            p->m_flags |= ZuiPlug::Automatic | ZuiPlug::NotConnectable;
            return p;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Names

ZuiName ZuiNode::getName(int assign) {
    if (m_name.isNull() && assign) takeDefaultName();
    return m_name;
}

void ZuiNode::takeDefaultName() {
    const ZuiName base = defaultNameBase();
    // The full name a default name makes, less its number. It is used only when every
    // ancestor has its name already: naming one here would take its number before this
    // node's, where it takes it after otherwise.
    bool known = true;
    for (ZuiNode* a = m_parent; a && a != globalRoot && known; a = a->m_parent)
        known = !a->m_name.isNull();
    std::string prefix;
    if (known) {
        ZuiName full =
            !m_parent || m_parent == globalRoot ? base : m_parent->getFullName().addSep(base, '.');
        prefix.assign(full.text(), full.length());
    }
    // Whether every number from the prefix's floor to the one tried has been found taken.
    bool fromFloor = false;
    for (;;) {
        ZuiBaseNameEntry* counter = ZuiBaseNameEntry::get(base);
        if (known && counter->getCounter() == 0) {
            counter->startAfter(takenFloor(prefix) - 1);
            fromFloor = true;
        }
        const int k = counter->nextCounter();
        const ZuiName d = base + k;
        if (d == m_name || setName(d, QuietName) != 0) continue;
        if (fromFloor && m_nameEntry) {
            const ZuiName& full = m_nameEntry->fullName;
            const std::string taken = prefix + std::to_string(k);
            if (taken.size() == full.length() && taken.compare(full.text()) == 0)
                raiseTakenFloor(prefix, k + 1);
        }
        return;
    }
}

ZuiName ZuiNode::defaultNameBase() {
    ZuiName base = className();
    if (m_parent && (m_parent->m_flags & PrefixChildNames))
        base = ZuiName::sprintf("_%s_%s", m_parent->getName(1).text(), base.text());
    return base;
}

ZuiName ZuiNode::getDefaultName() {
    ZuiName base = defaultNameBase();
    return base + ZuiBaseNameEntry::get(base)->nextCounter();
}

ZuiName ZuiNode::validNodeName(const ZuiName& name) {
    return ZuiLex::idString(name);
}

int ZuiNode::setName(const ZuiName& asked, int mode) {
    if (asked.isNull()) return -1;
    if (asked == m_name) return 0;
    ZuiName name = validNodeName(asked);
    if (name == m_name) return 0;

    // The parent's scope forgets the names that stand for this node and its output: they
    // are looked up again under the new name.
    if (!m_name.isNull() && m_parent && m_parent->m_scope) {
        unsigned wasDetached = m_flags & Detached;
        ZuiPlug* out = getOutput();
        bool outDying = out && out->getFlag(ZuiPlug::Dying);
        markDetached(true);
        if (out && !outDying) out->setFlag(ZuiPlug::Dying, 1, 0);
        m_parent->m_scope->removeDeadVariables(this, out);
        if (out && !outDying) out->setFlag(ZuiPlug::Dying, 0, 0);
        if (!wasDetached) markDetached(false);
    }

    ZuiName old = m_name;
    m_name = name;
    m_fullName = ZuiName();
    // An inner node named in its owner's constructor: its full name would name the owner now,
    // after the class whose constructor is running rather than the class being built. Its
    // entry waits until the owner is named (rename below, from the owner's).
    if (!(mode & NoNameEntry) && parentUnnamed()) {
        m_entryDeferred = true;
        mode |= NoNameEntry;
    }
    if (!(mode & NoNameEntry)) {
        ZuiNodeNameEntry* e = ZuiNodeNameEntry::find(getFullName());
        if (e && e->node != this) {
            if (!(mode & ForceName)) {
                m_name = old;
                m_fullName = ZuiName();
                if (!(mode & QuietName))
                    ZuiSys::error("%Ecan't rename %N to %s, name is already used\n", this,
                                  asked.text());
                return -1;
            }
            e->node->takeDefaultName();
        }
    }
    rename(!(mode & NoNameEntry));
    if (getPlug(m_name)) ZuiSys::error("%Wnode %N has the same name as one of its plug\n", this);
    // Texts are only searched when some expression text names the old name at all.
    if (!old.isNull() && ZuiPlug::textsMayName(old)) {
        if (m_parent) {
            ZuiPArray<ZuiNode>& siblings = m_parent->m_children;
            for (unsigned i = 0; i < siblings.getCount(); i++)
                siblings[i]->updateNodeReference(old, m_name);
        } else {
            updateNodeReference(old, m_name);
        }
    }
    return 0;
}

bool ZuiNode::parentUnnamed() const {
    return m_parent && m_parent != globalRoot && m_parent->m_name.isNull();
}

void ZuiNode::rename(int enter) {
    m_fullName = ZuiName();
    if (m_entryDeferred && !parentUnnamed()) {
        m_entryDeferred = false;
        enter = 1;
    }
    if (m_nameEntry || enter) {
        removeNameEntry();
        new ZuiNodeNameEntry(this, getFullName());
    }
    notifyHooks(ZuiHook::Renamed, nullptr);
    for (ZuiNode* c : m_children) c->rename(0);
}

void ZuiNode::removeNameEntry() {
    if (!m_nameEntry) return;
    ZuiNodeNameEntry* e = m_nameEntry;
    m_nameEntry = nullptr;
    e->node = nullptr;
    delete e;
    ZuiBaseNameEntry::clearTable();
}

ZuiName ZuiNode::getFullName() {
    if (m_fullName.isNull()) {
        ZuiName own = getName(1);
        if (!m_fullName.isNull()) return m_fullName; // naming computed it
        m_fullName =
            !m_parent || m_parent == globalRoot ? own : m_parent->getFullName().addSep(own, '.');
    }
    return m_fullName;
}

void ZuiNode::updateNodeReference(const ZuiName& oldName, const ZuiName& newName) {
    static const ZuiName body("nodeBody");
    // A plug or an inner node of this node bearing the name is what its texts' bare name
    // means (the node's own names come before its siblings'): ColorX's "a" is its alpha,
    // whatever node was named "a".
    if (getPlug(oldName) || getChild(oldName)) return;
    // Renaming walks every sibling: most texts do not hold the old name at all, and a plain
    // search tells so without building a new text.
    for (unsigned i = 0; i < m_plugs.getCount(); i++) {
        ZuiPlug* p = m_plugs[i];
        if (p->getName() == body || !p->getVPtr()->isExpression()) continue;
        ZuiName text = p->getVPtr()->text;
        if (!strstr(text.text(), oldName.text())) continue;
        ZuiName changed = ZuiLex::idSubstitute(text, oldName, newName);
        if (changed != text) p->set(changed);
    }
}

// ---------------------------------------------------------------------------------------
// The root stack

void ZuiNode::pushRoot(ZuiNode* n) {
    getGlobalRoot();
    rootStack->append(n);
}

void ZuiNode::popRoot() {
    if (rootStack && rootStack->getCount()) rootStack->resize(rootStack->getCount() - 1);
}

ZuiNode* ZuiNode::getRoot() {
    ZuiNode* root = getGlobalRoot();
    unsigned n = rootStack->getCount();
    return n ? (*rootStack)[n - 1] : root;
}

ZuiNode* ZuiNode::getGlobalRoot() {
    if (!globalRoot) {
        rootStack = new ZuiPArray<ZuiNode>;
        buildingRoot = true;
        globalRoot = new ZuiNode;
        buildingRoot = false;
        globalRoot->setName("Root", 0);
    }
    return globalRoot;
}
