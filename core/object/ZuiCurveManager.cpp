// The curve manager, its table and the hooks it puts on nodes with animated plugs; and the
// retiming of a node's animation, which the manager drives.
#include "ZuiCurveManager.h"

#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

// Keeps the curves of animated plugs in a table held by a single manager node, and keeps that
// table in step with the nodes owning the plugs. getCurve() is the way in: it makes a curve,
// enters it in the table and counts it on a hook attached to the owning node. Curves leave one at
// a time through removeCurve(), which deletes the hook with its last curve, or together when the
// hook is destroyed; both paths also clear the plugs from script.globalCurves. A time change drops
// uncommitted keys, and shiftCurves() walks connected nodes and retimes those it collects.
ZuiCurveManager* ZuiCurveManager::s_manager = nullptr;

namespace {

// The constructor runs while static objects are initialised, so the class and the globals are
// registered without a call from other code.
struct CurveManagerRegistrar {
    CurveManagerRegistrar() {
        ZuiClassName::registerClassName(ZuiName("ZuiCurveManager"), ZuiName("ZuiNode"));
        // Found, or made for the libraries that define them later.
        ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
        ZuiGlobals::ref(ZuiName("script.globalCurves"), ZuiPlug::PointerType, 1);
        ZuiGlobals::ref(ZuiName("gui._shiftCurves"), ZuiPlug::IntType, 1);
    }
} curveManagerRegistrar;

const ZuiName hookName("curveManagerHook");

} // namespace

// ---------------------------------------------------------------------------------------
// The table

ZuiName ZuiCurveHashTable::keyOf(const ZuiPlug* updater) {
    // The key is the plug's address in decimal, so an entry has to go before its plug is freed: a
    // new plug at the same address would otherwise find the old curve.
    return ZuiName::sprintf("%" PRIuPTR, reinterpret_cast<uintptr_t>(updater));
}

int ZuiCurveHashTable::removeCurves(ZuiNode* node) {
    // Matches are collected first, because unlinking an entry during the walk would disturb the
    // chain being followed.
    std::vector<ZuiName> keys;
    std::vector<ZuiCurve*> curves;
    for (unsigned i = 0; i < getBucketCount(); i++)
        for (Entry* e = getBucket(i); e; e = e->next)
            if (e->value->curvePlug()->getOwner() == node) {
                keys.push_back(e->key);
                curves.push_back(e->value);
            }
    for (size_t i = 0; i < keys.size(); i++) {
        unlink(keys[i]);
        if (ZuiNode* parent = curves[i]->getParent()) parent->removeChild(curves[i]);
        delete curves[i];
    }
    return int(keys.size());
}

// ---------------------------------------------------------------------------------------
// Hooks

ZuiCurveHook::ZuiCurveHook(ZuiNode* node) : ZuiHook(node, hookName) {
    // findHook() searches m_hooks, so a hook missing from it would be made a second time for the
    // same node.
    if (ZuiCurveManager* m = ZuiCurveManager::get()) m->m_hooks.append(this);
}

ZuiCurveHook::~ZuiCurveHook() {
    ZuiCurveManager* m = ZuiCurveManager::get();
    if (!m) return;
    m->m_hooks.remove(this);
    // The plugs are noted before removeCurves() deletes the curves that lead to them; they are
    // still needed to clear script.globalCurves.
    ZuiPArray<ZuiPlug> plugs;
    for (unsigned i = 0; i < m->m_table.getBucketCount(); i++)
        for (ZuiCurveHashTable::Entry* e = m->m_table.getBucket(i); e; e = e->next)
            if (e->value->curvePlug()->getOwner() == getNode()) plugs.append(e->value->curvePlug());
    m->m_table.removeCurves(getNode());
    ZuiCurveManager::dropFromGlobalCurves(plugs);
}

void ZuiCurveHook::notify(Event e, void* data) {
    ZuiHook::notify(e, data);
    // Last: removing the node's last curve deletes this hook.
    if (e == PlugRemoved && data)
        if (ZuiCurveManager* m = ZuiCurveManager::get())
            m->removeCurve(static_cast<ZuiPlug*>(data));
}

// ---------------------------------------------------------------------------------------
// The manager

ZuiCurveManager::ZuiCurveManager() {
    setFlag(NoPublicPlugs, 1);
    setFlag(NotSaved, 1);
    m_time = addPlug(ZuiName("time"), ZuiPlug::FloatType, ZuiPlug::Input);
    if (ZuiPlug* t = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1))
        m_time->connect(t);
    m_time->setNotify(1);
}

// Each deleted hook takes itself off m_hooks, which is what ends the loop, and it reaches that
// list through get(). s_manager therefore has to stay set until the loop is done.
ZuiCurveManager::~ZuiCurveManager() {
    while (unsigned n = m_hooks.getCount()) delete m_hooks[n - 1];
    if (s_manager == this) s_manager = nullptr;
}

ZuiName ZuiCurveManager::className() const {
    static const ZuiName name("ZuiCurveManager");
    return name;
}

ZuiCurveManager* ZuiCurveManager::initialize() {
    // s_manager is set only once the constructor has returned, so get() still answers null during
    // construction.
    if (!s_manager) s_manager = new ZuiCurveManager;
    return s_manager;
}

int ZuiCurveManager::notify(ZuiPlug* p) {
    if (p == m_time) {
        // The curves are copied out first, so the walk over the buckets does not depend on what
        // removeUncommittedCVs() does to the table.
        std::vector<ZuiCurve*> curves;
        for (unsigned i = 0; i < m_table.getBucketCount(); i++)
            for (ZuiCurveHashTable::Entry* e = m_table.getBucket(i); e; e = e->next)
                curves.push_back(e->value);
        for (ZuiCurve* c : curves) c->removeUncommittedCVs();
    }
    return ZuiNode::notify(p);
}

// Searches by owning node, so the plugs of one node share a hook and its count.
ZuiCurveHook* ZuiCurveManager::findHook(ZuiPlug* plug) {
    ZuiNode* owner = plug ? plug->getOwner() : nullptr;
    for (ZuiCurveHook* h : m_hooks)
        if (h->getNode() == owner) return h;
    return nullptr;
}

ZuiCurve* ZuiCurveManager::getCurve(ZuiPlug* plug, int create, void (*onDestroy)(void*),
                                    void* data) {
    ZuiCurveManager* m = initialize();
    if (!plug) return nullptr;
    // The updater, not the plug passed in, makes the key, so plugs with the same logical updater
    // share one curve.
    ZuiPlug* u = plug->getLogicalUpdater();
    ZuiName key = ZuiCurveHashTable::keyOf(u);
    ZuiCurve** found = m->m_table.lookup(key);
    ZuiCurve* curve = found ? *found : nullptr;
    if (!curve && create) {
        // The hook needs a node to sit on, so an updater without an owner is given to the manager
        // first.
        if (!u->getOwner()) u->setOwner(m);
        curve = new ZuiCurve(u);
        m->addChild(curve);
        m->m_table.set(key, curve);
        ZuiCurveHook* hook = m->findHook(u);
        if (!hook) hook = new ZuiCurveHook(u->getOwner());
        // One count per curve made: with two animated plugs it is 2, and removeCurve() takes it to
        // 1 and then to 0, where the hook is deleted.
        hook->count++;
    }
    if (onDestroy && curve) curve->registerCurveDestructorCB(onDestroy, data);
    return curve;
}

void ZuiCurveManager::dropFromGlobalCurves(const ZuiPArray<ZuiPlug>& plugs) {
    ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.globalCurves"), ZuiPlug::PointerType, 0);
    auto* list = key ? static_cast<ZuiPArray<ZuiPlug>*>(key->asPtr()) : nullptr;
    if (!list) return;
    // Readers are told once for the whole batch, and not at all when none of the plugs was in the
    // list.
    bool removed = false;
    for (ZuiPlug* p : plugs) {
        if (list->index(p) < 0) continue;
        list->remove(p);
        removed = true;
    }
    if (!removed) return;
    // The same list again: its readers hear of the change.
    key->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    key->set(static_cast<void*>(list));
}

void ZuiCurveManager::removeCurve(ZuiPlug* plug) {
    ZuiPlug* u = plug->getLogicalUpdater();
    for (int i = 0; i < u->getNbChildren(); i++) removeCurve(u->getNthChild(i));
    ZuiPArray<ZuiPlug> one;
    one.append(u);
    dropFromGlobalCurves(one);
    ZuiName key = ZuiCurveHashTable::keyOf(u);
    ZuiCurve** found = m_table.lookup(key);
    ZuiCurve* curve = found ? *found : nullptr;
    m_table.unlink(key);
    // Without a curve nothing was counted, so leaving here keeps the hook's count equal to the
    // curves that remain.
    if (!curve) return;
    removeChild(curve);
    delete curve;
    if (ZuiCurveHook* hook = findHook(u))
        if (--hook->count == 0) delete hook;
}

void ZuiCurveManager::saveCurve(ZuiCurve* curve, void* list) {
    // The cast is unchecked: list must point to a ZuiPArray<ZuiCurve>.
    if (curve->isCurve()) static_cast<ZuiPArray<ZuiCurve>*>(list)->append(curve);
}

void ZuiCurveManager::getCurves(ZuiPArray<ZuiCurve>* out) {
    ZuiCurveManager* m = initialize();
    for (unsigned i = 0; i < m->m_table.getBucketCount(); i++)
        for (ZuiCurveHashTable::Entry* e = m->m_table.getBucket(i); e; e = e->next)
            saveCurve(e->value, out);
}

// Searches depth first and compares names only. If a plug depends on "a" and "a" depends on
// "time", the answer is 0 with recursive 0 and 1 with recursive 1.
int ZuiCurveManager::hasTimeDependency(ZuiPlug* plug, int recursive) {
    if (!plug) return 0;
    static const ZuiName timeName("time");
    for (ZuiPlug* d : plug->getDependencies()) {
        if (d->getName() == timeName) return 1;
        if (recursive > 0 && hasTimeDependency(d, 1)) return 1;
    }
    return 0;
}

void ZuiCurveManager::shiftCurves(ZuiNode* node, float offset, int upstream) {
    ZuiPlug* enabled = ZuiGlobals::ref(ZuiName("gui._shiftCurves"), ZuiPlug::IntType, 0);
    // A missing gui._shiftCurves counts as switched on; only an existing one that holds 0 blocks
    // the shift.
    if (!node || offset == 0 || (enabled && enabled->asInt() == 0)) return;
    std::vector<ZuiNode*> nodes;
    // Each node once; internal nodes are passed over, fan-outs looked through.
    std::vector<std::pair<ZuiNode*, int>> todo{{node, upstream}};
    while (!todo.empty()) {
        ZuiNode* n = todo.back().first;
        int up = todo.back().second;
        todo.pop_back();
        // The check ends loops in the graph and prevents double shifts: with offset 10, a node
        // reached along two paths moves by 10, not 20.
        if (!n || std::find(nodes.begin(), nodes.end(), n) != nodes.end()) continue;
        if (n->getFlag(NoPublicPlugs)) {
            // A fan-out's image outputs are its branches, one per consumer.
            static const ZuiName fanOut("ZuiFanOut"), imagePlug("ZuiIPlug");
            if (n->className() == fanOut) {
                ZuiPArray<ZuiPlug> branches;
                for (int i = n->getPlugs(branches, imagePlug, ZuiPlug::Output) - 1; i >= 0; i--)
                    if (ZuiPlug* o = branches[unsigned(i)]->getOutput())
                        todo.push_back({o->getOwner(), up});
            }
            continue;
        }
        nodes.push_back(n);
        if (up) {
            std::vector<ZuiNode*> inputs;
            for (int i = 0; ZuiPlug* in = n->getInput(i); i++)
                if (ZuiPlug* src = in->getLogicalInput()) inputs.push_back(src->getOwner());
            // Pushed in reverse, so the first input is popped and walked first.
            for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) todo.push_back({*it, 1});
        } else if (ZuiPlug* out = n->getOutput()) {
            if (ZuiPlug* fed = out->getOutput()) todo.push_back({fed->getOwner(), 0});
        }
    }
    // Shifting waits until the walk is complete, so curves made by retimePlugs() cannot affect
    // which nodes are found.
    for (ZuiNode* n : nodes) n->retimePlugs(offset);
}

// ---------------------------------------------------------------------------------------
// Retiming of a node's animation

// Only plugs of numbers can be animated: curves are looked for on those alone.
void ZuiNode::retimePlugs(float offset) {
    // Leaves are gathered before the getCurve() calls, which can add curves and hooks, so m_plugs
    // is not being walked meanwhile. Children are looked at one level deep, and a hidden plug is
    // skipped together with its children.
    std::vector<ZuiPlug*> leaves;
    auto numeric = [](const ZuiPlug* p) {
        ZuiId t = p->getType();
        return p->getNbChildren() == 0 &&
               (t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType);
    };
    for (ZuiPlug* p : m_plugs) {
        if (p->getFlag(ZuiPlug::Hidden)) continue;
        if (numeric(p))
            leaves.push_back(p);
        else if (p->getNbChildren() > 0 && p->getFlag(ZuiPlug::SaveChildren))
            for (ZuiPlug* c : p->getChildren())
                if (numeric(c)) leaves.push_back(c);
    }
    for (ZuiPlug* p : leaves) {
        // With create set, a plug that has no curve gets one here; isCurve() then keeps constant
        // curves from being shifted.
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 1);
        if (c && c->isCurve()) c->shiftCurve(offset);
    }
}
