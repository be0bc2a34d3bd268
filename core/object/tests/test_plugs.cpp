// Plugs: types, connections and shared holders, dependencies and flags, writes, reads and
// conversions, lazy evaluation through the owner, recursion, the saved texts of values, and
// expressions through a stand-in compiler (folding and references).
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using P = ZuiPlug;

class Plugs : public testing::Test {
protected:
    void SetUp() override {
        node = new TestNode;
        node->setName("N", ZuiNode::ForceName);
    }
    void TearDown() override { delete node; }
    TestNode* node;
};

TEST_F(Plugs, BadTypeBecomesInt) {
    MessageCapture cap;
    ZuiPlug* p = node->add("p", 7);
    EXPECT_EQ(p->getType(), P::IntType);
    EXPECT_EQ(cap.text(), "internal error: bad plug type (7) changed to integer\n");
    for (ZuiId t : {P::IntType, P::FloatType, P::DoubleType, P::PointerType, P::StringType})
        EXPECT_EQ(node->add("q", t)->getType(), t);
}

TEST_F(Plugs, RefusedConnectionsChangeNothing) {
    ZuiPlug* i = node->add("i", P::IntType, P::Output);
    ZuiPlug* f = node->add("f", P::FloatType);
    ZuiPlug* in = node->add("in", P::IntType, P::Input);
    ZuiPlug* in2 = node->add("in2", P::IntType, P::Input);
    in->setFlag(P::Inherit, 1);
    MessageCapture cap;
    EXPECT_EQ(f->connect(i), -1);
    EXPECT_EQ(in->connect(i), -1);
    EXPECT_EQ(cap.text(), "internal error: plug N.f and N.i have different types\n"
                          "internal error: plug N.in and N.i have different polarities\n");
    for (ZuiPlug* p : {i, f, in}) {
        EXPECT_EQ(p->getInput(), nullptr);
        EXPECT_FALSE(p->hasOutput());
        EXPECT_EQ(p->getUseCount(), 1);
    }
    // A plug can't be fed by itself or by what it feeds.
    in2->connect(i);
    EXPECT_EQ(i->connect(in2), -1);
    EXPECT_EQ(i->getInput(), nullptr);
    EXPECT_EQ(in2->getInput(), i);
}

TEST_F(Plugs, ConnectedPlugsShareOneHolder) {
    ZuiPlug* a = node->add("a", P::IntType, P::Output);
    ZuiPlug* b = node->add("b", P::IntType);
    ZuiPlug* c = node->add("c", P::IntType);
    a->set(7);
    EXPECT_EQ(b->connect(a), 0);
    EXPECT_EQ(c->connect(b), 0);
    EXPECT_EQ(a->getUseCount(), 3);
    EXPECT_TRUE(a->isEquivalent(b) && a->isEquivalent(c));
    EXPECT_EQ(c->getUpdater(), a);
    EXPECT_EQ(c->asInt(), 7);
    a->set(9);
    EXPECT_EQ(c->asInt(), 9);
    // Connecting again changes nothing.
    EXPECT_EQ(b->connect(a), 0);
    EXPECT_EQ(a->getUseCount(), 3);

    // Cutting B upstream: A keeps a holder of its own, B and C share the other; both sides
    // keep the value.
    b->disconnect(0);
    EXPECT_EQ(a->getUseCount(), 1);
    EXPECT_EQ(b->getUseCount(), 2);
    EXPECT_TRUE(b->isEquivalent(c));
    EXPECT_EQ(b->getUpdater(), b);
    EXPECT_EQ(a->asInt(), 9);
    EXPECT_EQ(c->asInt(), 9);
    a->set(1);
    EXPECT_EQ(c->asInt(), 9);

    // Cutting with the downstream side detached gives the same split.
    c->connect(a);
    c->disconnect(1);
    EXPECT_EQ(c->getUseCount(), 1);
    EXPECT_EQ(c->asInt(), 1);
    EXPECT_EQ(c->getInput(), nullptr);

    // Connecting to null disconnects.
    c->connect(b);
    EXPECT_EQ(c->getInput(), b);
    c->connect(nullptr);
    EXPECT_EQ(c->getInput(), nullptr);
}

TEST_F(Plugs, LargerTreeKeepsItsHolder) {
    ZuiPlug* x = node->add("x", P::FloatType, P::Output);
    ZuiPlug* y = node->add("y", P::FloatType);
    ZuiPlug* z = node->add("z", P::FloatType);
    ZuiPlug* lone = node->add("lone", P::FloatType, P::Output);
    y->connect(x);
    z->connect(x);
    lone->set(2.5f);
    ZuiPlug::ZuiVPtr* three = x->getVPtr();
    EXPECT_EQ(x->connect(lone), 0);
    EXPECT_EQ(lone->getVPtr(), three);
    EXPECT_EQ(lone->getUseCount(), 4);
    EXPECT_EQ(z->getUpdater(), lone);
    EXPECT_FLOAT_EQ(z->asFloat(), 2.5f);
    ZuiPArray<ZuiPlug> outs;
    x->getOutputs(outs);
    EXPECT_EQ(outs.getCount(), 2u);
}

// Cutting one connection of a holder tree splits it in two, whichever side is the larger and
// whether or not the downstream side is detached: the side holding the root keeps the
// expression, its compiled form and the root as its updater; the cut plug and what it feeds
// keep the value as a copy, with the cut plug as updater. Each side invalidates and notifies
// only its own sharers afterwards. The tree: r feeds a1 .. a6 in a chain and b; a2 feeds c.
TEST_F(Plugs, CuttingATreeSplitsItsHolder) {
    struct Cut {
        const char* plug;
        int detach;
        std::vector<std::string> down; // the cut plug's side
    } const cuts[] = {
        {"a1", 0, {"a1", "a2", "a3", "a4", "a5", "a6", "c"}},
        {"a1", 1, {"a1", "a2", "a3", "a4", "a5", "a6", "c"}},
        {"a2", 0, {"a2", "a3", "a4", "a5", "a6", "c"}},
        {"a5", 1, {"a5", "a6"}},
        {"a6", 0, {"a6"}},
        {"a6", 1, {"a6"}},
        {"b", 0, {"b"}},
        {"c", 1, {"c"}},
    };
    const char* const names[] = {"r", "a1", "a2", "a3", "a4", "a5", "a6", "b", "c"};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::string(cut.plug) + (cut.detach ? ", detached" : ""));
        StandInCompiler compiler;
        int next = 5;
        compiler.functions["count"] = [&](ZuiPlug*) {
            ZuiPlug::ZuiVPtr::Value v;
            v.bits = 0;
            v.i = next;
            return v;
        };
        TestNode n;
        std::map<std::string, ZuiPlug*> plug;
        for (const char* name : names) plug[name] = n.add(name, P::IntType);
        ZuiPlug* r = plug["r"];
        r->setFlag(P::NoFold, 1);
        r->set("count");
        const char* const feeds[][2] = {{"a1", "r"},  {"a2", "a1"}, {"a3", "a2"}, {"a4", "a3"},
                                        {"a5", "a4"}, {"a6", "a5"}, {"b", "r"},   {"c", "a2"}};
        for (auto& f : feeds) ASSERT_EQ(plug[f[0]]->connect(plug[f[1]]), 0);
        ASSERT_EQ(r->getUseCount(), 9);
        // A watcher on every plug, computed from it, and told of changes.
        std::map<ZuiPlug*, ZuiPlug*> watched;
        for (const char* name : names) {
            ZuiPlug* w = n.add((std::string("w") + name).c_str(), P::IntType);
            w->addDependency(plug[name]);
            plug[name]->setNotify(1);
            watched[w] = plug[name];
        }
        n.onEval = [&](ZuiPlug* x) {
            auto it = watched.find(x);
            if (it != watched.end()) x->getVPtr()->value.i = it->second->asInt();
            return 0;
        };
        for (auto& w : watched) EXPECT_EQ(w.first->asInt(), 5);

        ZuiPlug* x = plug[cut.plug];
        x->disconnect(cut.detach);
        EXPECT_EQ(x->getInput(), nullptr);
        auto down = [&](const std::string& name) {
            return std::find(cut.down.begin(), cut.down.end(), name) != cut.down.end();
        };
        const int downCount = int(cut.down.size());
        for (const char* name : names) {
            ZuiPlug* p = plug[name];
            SCOPED_TRACE(name);
            if (down(name)) {
                EXPECT_TRUE(p->isEquivalent(x));
                EXPECT_EQ(p->getUseCount(), downCount);
                EXPECT_EQ(p->getUpdater(), x);
                EXPECT_EQ(p->getCmplr(), nullptr);
            } else {
                EXPECT_TRUE(p->isEquivalent(r));
                EXPECT_EQ(p->getUseCount(), 9 - downCount);
                EXPECT_EQ(p->getUpdater(), r);
            }
            EXPECT_EQ(p->asInt(), 5);
        }
        EXPECT_NE(r->getCmplr(), nullptr);
        EXPECT_TRUE(r->isExpression());

        // A new result reaches the root's side only; the notifications and invalidations of
        // each side stay on it.
        next = 9;
        n.notified.clear();
        compiler.functions["count + 0"] = compiler.functions["count"];
        r->set("count + 0");
        const std::vector<ZuiPlug*> told = n.notified;
        for (auto& w : watched) {
            const std::string name = w.second->getName().text();
            SCOPED_TRACE(name);
            EXPECT_EQ(w.first->isValid(), down(name));
            EXPECT_EQ(w.first->asInt(), down(name) ? 5 : 9);
            EXPECT_EQ(std::count(told.begin(), told.end(), w.second), down(name) ? 0 : 1);
        }
    }
}

TEST_F(Plugs, CompoundPlugsConnectChildByChild) {
    ZuiPlug* src = node->add("src", P::PointerType, P::Output);
    ZuiPlug* dst = node->add("dst", P::PointerType, P::Input);
    ZuiPlug* sx = src->addChild(ZuiName("x"), P::FloatType, P::Output);
    ZuiPlug* sreq = src->addChild(ZuiName("req"), P::IntType, P::Input); // flows upstream
    ZuiPlug* dx = dst->addChild(ZuiName("x"), P::FloatType, P::Input);
    ZuiPlug* dreq = dst->addChild(ZuiName("req"), P::IntType, P::Output);
    EXPECT_EQ(dst->connect(src), 0);
    EXPECT_EQ(dx->getInput(), sx);
    EXPECT_EQ(sreq->getInput(), dreq);
    dst->disconnect(0);
    EXPECT_EQ(dx->getInput(), nullptr);
    EXPECT_EQ(sreq->getInput(), nullptr);

    EXPECT_EQ(node->getPlug(ZuiName("dst.x")), dx);
    EXPECT_EQ(dst->getChild(ZuiName("x")), dx);
    ZuiPlug* deep = dx->addChild(ZuiName("y"), P::IntType, P::Input);
    EXPECT_EQ(dst->getChild(ZuiName("x.y")), deep);
    EXPECT_EQ(dst->getChild(ZuiName("w.y")), nullptr);
    EXPECT_EQ(deep->getFullName(), ZuiName("dst.x.y"));
    EXPECT_EQ(deep->getFullPathName(), ZuiName("N.dst.x.y"));
    EXPECT_EQ(deep->getCIndex(), 0);
    EXPECT_EQ(dreq->getCIndex(), 1);
}

TEST_F(Plugs, NotifyFlagAndNotifications) {
    ZuiPlug* p = node->add("p", P::IntType);
    p->setNotify(1);
    p->setNotify(1);
    p->set(3);
    p->set(3);
    EXPECT_EQ(node->notified.size(), 1u);
    p->setNotify(0);
    p->set(4);
    EXPECT_EQ(node->notified.size(), 1u);

    // Sharers with the flag are told, each with its own plug.
    TestNode other;
    ZuiPlug* q = other.add("q", P::IntType);
    q->setNotify(1);
    p->setNotify(1);
    q->connect(p);
    node->notified.clear();
    other.notified.clear();
    p->set(11);
    ASSERT_EQ(node->notified.size(), 1u);
    ASSERT_EQ(other.notified.size(), 1u);
    EXPECT_EQ(node->notified[0], p);
    EXPECT_EQ(other.notified[0], q);
}

// The sharers of a holder that carry the notify flag are each told once of a write, however
// the others left the list before it: flag cleared, disconnected, deleted, in any order.
TEST_F(Plugs, NotifiedSharersStayRightAsOthersLeave) {
    enum Leave { ClearFlag, Disconnect, Delete };
    struct Case {
        const char* name;
        std::vector<std::pair<int, Leave>> leaves; // sharer index and how it leaves
    } cases[] = {
        {"none", {}},
        {"the first by its flag", {{0, ClearFlag}}},
        {"the last disconnected", {{3, Disconnect}}},
        {"a middle one deleted", {{1, Delete}}},
        {"three ways, first to last", {{0, Delete}, {1, Disconnect}, {2, ClearFlag}}},
        {"three ways, last to first", {{3, ClearFlag}, {2, Delete}, {1, Disconnect}}},
        {"all of them", {{2, Disconnect}, {0, ClearFlag}, {3, Delete}, {1, Delete}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiPlug* r = node->add("r", P::IntType, P::Output);
        std::vector<std::unique_ptr<TestNode>> owners;
        std::vector<ZuiPlug*> sharers;
        for (int i = 0; i < 4; i++) {
            owners.emplace_back(new TestNode);
            ZuiPlug* q = owners.back()->add("q", P::IntType);
            q->setNotify(1);
            ASSERT_EQ(q->connect(r), 0);
            sharers.push_back(q);
        }
        std::vector<bool> told(4, true);
        for (const auto& l : c.leaves) {
            ZuiPlug* q = sharers[size_t(l.first)];
            if (l.second == ClearFlag) q->setNotify(0);
            if (l.second == Disconnect) q->disconnect(0);
            if (l.second == Delete) delete q;
            told[size_t(l.first)] = false;
        }
        ASSERT_EQ(r->getVPtr()->notifyList.getCount(),
                  unsigned(std::count(told.begin(), told.end(), true)));
        r->set(int(c.leaves.size()) + 10);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const std::vector<ZuiPlug*>& heard = owners[size_t(i)]->notified;
            ASSERT_EQ(heard.size(), told[size_t(i)] ? 1u : 0u);
            if (told[size_t(i)]) {
                EXPECT_EQ(heard[0], sharers[size_t(i)]);
            }
        }
        owners.clear();
        delete r;
    }
}

// A tag is the plug's own: it keeps no flag visible, and a plug made where a tagged one was
// deleted starts without one.
TEST_F(Plugs, TagsBelongToTheirPlug) {
    ZuiPlug* a = node->add("a", P::IntType);
    ZuiPlug* b = node->add("b", P::IntType);
    const unsigned flags = a->getFlags();
    EXPECT_EQ(a->getTag(), 0);
    a->setTag(5);
    b->setTag(-2);
    EXPECT_EQ(a->getTag(), 5);
    EXPECT_EQ(b->getTag(), -2);
    EXPECT_EQ(a->getFlags(), flags);
    a->setTag(0);
    EXPECT_EQ(a->getTag(), 0);
    EXPECT_EQ(b->getTag(), -2);
    for (int round = 0; round < 3; round++) {
        ZuiPlug* t = node->add("t", P::IntType);
        EXPECT_EQ(t->getTag(), 0);
        t->setTag(round + 1);
        delete t;
    }
}

TEST_F(Plugs, Dependencies) {
    ZuiPlug* d = node->add("d", P::IntType);
    ZuiPlug* p = node->add("p", P::IntType);
    p->addDependency(d);
    p->addDependency(d);
    EXPECT_EQ(p->getDependencies().getCount(), 1u);
    EXPECT_EQ(d->getDependents().getCount(), 1u);
    EXPECT_TRUE(p->hasDependency(d, 0));

    // Writing d invalidates p, which its owner then recomputes.
    int computed = 0;
    node->onEval = [&](ZuiPlug* x) {
        if (x == p) x->getVPtr()->value.i = d->asInt() * 10, computed++;
        return 0;
    };
    d->set(2);
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ(p->asInt(), 20);
    EXPECT_EQ(p->asInt(), 20);
    EXPECT_EQ(computed, 1);

    // Indirect dependencies.
    ZuiPlug* top = node->add("top", P::IntType);
    top->addDependency(p);
    EXPECT_FALSE(top->hasDependency(d, 0));
    EXPECT_TRUE(top->hasDependency(d, 1));
    ZuiPArray<ZuiPlug> all;
    top->getAllDependencies(all);
    ASSERT_EQ(all.getCount(), 2u);
    EXPECT_EQ(all[0], p);
    EXPECT_EQ(all[1], d);

    // A connected plug takes no dependency.
    ZuiPlug* c = node->add("c", P::IntType);
    c->connect(d);
    {
        MessageCapture cap;
        c->addDependency(p);
        EXPECT_EQ(cap.text(), "internal error: can't add dependency to connected plug N.c\n");
    }
    EXPECT_EQ(c->getDependencies().getCount(), 0u);

    // A compound plug depending on a scalar makes each child depend on it.
    ZuiPlug* comp = node->add("comp", P::PointerType);
    ZuiPlug* c1 = comp->addChild(ZuiName("a"), P::IntType, P::Input);
    ZuiPlug* c2 = comp->addChild(ZuiName("b"), P::IntType, P::Input);
    comp->addDependency(d);
    EXPECT_EQ(comp->getDependencies().getCount(), 0u);
    EXPECT_TRUE(c1->hasDependency(d, 0));
    EXPECT_TRUE(c2->hasDependency(d, 0));
    comp->removeDependency(d);
    EXPECT_FALSE(c1->hasDependency(d, 0));

    // Deleting a plug drops it from its dependents.
    ZuiPlug* gone = node->add("gone", P::IntType);
    top->addDependency(gone);
    delete gone;
    EXPECT_EQ(top->getDependencies().getCount(), 1u);
}

// The list forms: every plug of the list, in order, null entries skipped.
TEST_F(Plugs, DependencyLists) {
    ZuiPlug* a = node->add("a", P::IntType);
    ZuiPlug* b = node->add("b", P::IntType);
    ZuiPlug* c = node->add("c", P::IntType);
    ZuiPlug* p = node->add("p", P::IntType);
    p->addDependencies({a, nullptr, b, c});
    ASSERT_EQ(p->getDependencies().getCount(), 3u);
    EXPECT_EQ(p->getDependencies()[0], a);
    EXPECT_EQ(p->getDependencies()[1], b);
    EXPECT_EQ(p->getDependencies()[2], c);
    p->removeDependencies({nullptr, c, a});
    ASSERT_EQ(p->getDependencies().getCount(), 1u);
    EXPECT_EQ(p->getDependencies()[0], b);
    p->addDependencies({});
    EXPECT_EQ(p->getDependencies().getCount(), 1u);

    // Dependents: each plug of the list depends on this one.
    ZuiPlug* q = node->add("q", P::IntType);
    a->addDependents({p, nullptr, q});
    EXPECT_TRUE(p->hasDependency(a, 0));
    EXPECT_TRUE(q->hasDependency(a, 0));
    EXPECT_EQ(a->getDependents().getCount(), 2u);
    a->removeDependents({q});
    EXPECT_FALSE(q->hasDependency(a, 0));
    EXPECT_TRUE(p->hasDependency(a, 0));

    ZuiPlug::setFlag(P::Hidden, 1, 0, {a, nullptr, c});
    EXPECT_TRUE(a->getFlag(P::Hidden));
    EXPECT_FALSE(b->getFlag(P::Hidden));
    EXPECT_TRUE(c->getFlag(P::Hidden));
}

TEST_F(Plugs, FlagRules) {
    ZuiPlug* p = node->add("p", P::IntType);
    ZuiPlug* out = node->add("out", P::IntType, P::Output);
    MessageCapture cap;
    p->setFlag(P::Input, 1);
    p->setFlag(0x20000000, 1);
    out->setFlag(P::Inherit, 1);
    EXPECT_EQ(cap.text(), "internal error: invalid call to setFlag on N.p\n"
                          "internal error: invalid call to setFlag on N.p\n"
                          "internal error: can't set inherit flag on N.out\n");
    EXPECT_EQ(p->getIO(), P::Input);
    EXPECT_FALSE(out->getFlag(P::Inherit));
    ZuiPlug* c = p->addChild(ZuiName("c"), P::IntType, P::Input);
    p->setFlag(P::Literal, 1, 1);
    EXPECT_TRUE(c->getFlag(P::Literal));
    p->setFlag(P::Local, 1, 1);
    EXPECT_FALSE(c->getFlag(P::Local));
    EXPECT_TRUE(p->getFlag(P::Local));
    p->setFlag(P::Local, 0);
}

TEST_F(Plugs, AScriptVariableReportsEveryNewOwner) {
    TestNode* other = new TestNode("Other");
    other->setName("O", ZuiNode::ForceName);
    const char* moved = "internal error: v: ownership of local plug has changed\n";
    const char* movedFromN = "internal error: N.v: ownership of local plug has changed\n";
    struct Case {
        const char* what;
        bool local;
        bool ownedFirst;
        TestNode* to;
        const char* message;
    } cases[] = {
        {"unowned script variable given to a node", true, false, node, moved},
        {"script variable moved to another node", true, true, other, movedFromN},
        {"script variable losing its owner", true, true, nullptr, ""},
        {"plain plug given to a node", false, false, node, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiPlug* v = new ZuiPlug(ZuiName("v"), P::IntType, P::Input, 0);
        if (c.ownedFirst) v->setOwner(node);
        if (c.local) v->setFlag(P::Local, 1);
        MessageCapture cap;
        v->setOwner(c.to);
        EXPECT_EQ(cap.text(), c.message);
        EXPECT_EQ(v->getOwner(), c.to);
        v->setOwner(nullptr);
        delete v;
    }
    delete other;
}

// A child plug's owner is its parent's: a tree moved to another node takes every plug with
// it, and the counts of owned plugs follow; a child taken out of its parent stays with the
// node as one of its plugs.
TEST_F(Plugs, ChildPlugsGoWithTheirParentsOwner) {
    TestNode* other = new TestNode("Other");
    const int nodeBase = node->getNbOwnedPlugs(), otherBase = other->getNbOwnedPlugs();
    ZuiPlug* root = node->add("root", P::IntType);
    ZuiPlug* mid = root->addChild(ZuiName("mid"), P::IntType, P::Input);
    ZuiPlug* leaf = mid->addChild(ZuiName("leaf"), P::FloatType, P::Input);
    ZuiPlug* leaf2 = mid->addChild(ZuiName("leaf2"), P::FloatType, P::Input);
    for (ZuiPlug* p : {root, mid, leaf, leaf2}) EXPECT_EQ(p->getOwner(), node);
    EXPECT_EQ(leaf->getParent(), mid);
    EXPECT_EQ(mid->getParent(), root);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(node->getNbOwnedPlugs(), nodeBase + 4);
    EXPECT_EQ(leaf->getFullPathName(), ZuiName("N.root.mid.leaf"));

    root->setOwner(other);
    for (ZuiPlug* p : {root, mid, leaf, leaf2}) EXPECT_EQ(p->getOwner(), other);
    EXPECT_EQ(node->getNbOwnedPlugs(), nodeBase);
    EXPECT_EQ(other->getNbOwnedPlugs(), otherBase + 4);

    // Taken out of its parent, a plug becomes one of its owner's plugs, with its children.
    mid->setParent(nullptr);
    EXPECT_EQ(mid->getParent(), nullptr);
    EXPECT_EQ(mid->getOwner(), other);
    EXPECT_EQ(leaf->getOwner(), other);
    EXPECT_EQ(root->getNbChildren(), 0);
    EXPECT_GE(other->getPlugs().index(mid), 0);
    EXPECT_EQ(other->getNbOwnedPlugs(), otherBase + 4);
    // Put back under a plug of the first node, it comes back with them.
    mid->setParent(node->add("back", P::IntType));
    EXPECT_LT(other->getPlugs().index(mid), 0);
    EXPECT_EQ(leaf2->getOwner(), node);
    EXPECT_EQ(node->getNbOwnedPlugs(), nodeBase + 4);
    EXPECT_EQ(other->getNbOwnedPlugs(), otherBase + 1);
    delete other;
    EXPECT_EQ(node->getNbOwnedPlugs(), nodeBase + 4);
}

// A plug under a parent that has no owner keeps the owner it was given, whether it had it
// before or was given it there, until the parent takes one; it shows no flag for it, and
// deleting the parent gives it up.
TEST_F(Plugs, APlugUnderAnUnownedParentKeepsItsOwner) {
    struct Case {
        const char* what;
        bool ownedBeforeMove; // owned as a plug of the node, then put under the parent
        bool parentTakesNode; // the parent is given to the node (else deleted unowned)
    } cases[] = {
        {"owned, then put under the parent; the parent is given the node", true, true},
        {"given the node under the parent; the parent is given the node", false, true},
        {"owned, then put under the parent; the parent is deleted", true, false},
        {"given the node under the parent; the parent is deleted", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int base = node->getNbOwnedPlugs();
        ZuiPlug* parent = new ZuiPlug(ZuiName("parent"), P::IntType, P::Input);
        ZuiPlug* sibling = parent->addChild(ZuiName("sibling"), P::IntType, P::Input);
        ZuiPlug* child;
        if (c.ownedBeforeMove) {
            child = node->add("child", P::IntType);
            child->addChild(ZuiName("grand"), P::IntType, P::Input);
            const unsigned flags = child->getFlags();
            parent->addChild(child);
            EXPECT_EQ(child->getFlags(), flags);
        } else {
            child = parent->addChild(ZuiName("child"), P::IntType, P::Input);
            child->addChild(ZuiName("grand"), P::IntType, P::Input);
            child->setOwner(node);
        }
        ZuiPlug* grand = child->getNthChild(0);
        EXPECT_EQ(parent->getOwner(), nullptr);
        EXPECT_EQ(sibling->getOwner(), nullptr);
        EXPECT_EQ(child->getOwner(), node);
        EXPECT_EQ(grand->getOwner(), node);
        EXPECT_EQ(child->getParent(), parent);
        EXPECT_LT(node->getPlugs().index(child), 0);
        EXPECT_EQ(node->getNbOwnedPlugs(), base + 2);
        if (c.parentTakesNode) {
            node->addPlug(parent);
            for (ZuiPlug* p : {parent, sibling, child, grand}) EXPECT_EQ(p->getOwner(), node);
            EXPECT_EQ(node->getNbOwnedPlugs(), base + 4);
            parent->setOwner(nullptr);
            for (ZuiPlug* p : {parent, sibling, child, grand}) EXPECT_EQ(p->getOwner(), nullptr);
        }
        delete parent;
        EXPECT_EQ(node->getNbOwnedPlugs(), base);
    }
}

TEST_F(Plugs, InheritedPlugsFollowTheirAncestors) {
    TestNode* group = new TestNode("Group");
    ZuiPlug* q = group->add("quality", P::IntType, P::Input);
    q->set(3);
    TestNode* inner = new TestNode;
    inner->setParent(group);
    ZuiPlug* iq = inner->add("quality", P::IntType, P::Input);
    iq->setFlag(P::Inherit, 1);
    EXPECT_EQ(iq->getInput(), q);
    EXPECT_EQ(iq->asInt(), 3);
    // Moved under another group, it finds that group's plug.
    TestNode* other = new TestNode("Group");
    ZuiPlug* oq = other->add("quality", P::IntType, P::Input);
    oq->set(5);
    inner->setParent(other);
    EXPECT_EQ(iq->getInput(), oq);
    EXPECT_EQ(iq->asInt(), 5);
    iq->setFlag(P::Inherit, 0);
    EXPECT_EQ(iq->getInput(), nullptr);
    delete group;
    delete other;
}

TEST_F(Plugs, WritesAndConversions) {
    ZuiPlug* i = node->add("i", P::IntType);
    ZuiPlug* f = node->add("f", P::FloatType);
    ZuiPlug* d = node->add("d", P::DoubleType);
    ZuiPlug* p = node->add("p", P::PointerType);
    ZuiPlug* s = node->add("s", P::StringType);

    i->set(2.9f);
    EXPECT_EQ(i->asInt(), 2);
    i->set(-2.9);
    EXPECT_EQ(i->asInt(), -2);
    i->set(1e300);
    EXPECT_EQ(i->asInt(), INT_MAX);
    f->set(3);
    EXPECT_EQ(f->asFloat(), 3.0f);
    f->set(-7.75);
    EXPECT_EQ(f->asInt(), -7);
    EXPECT_EQ(f->asDouble(), -7.75);
    d->set(0.1f);
    EXPECT_EQ(d->asDouble(), double(0.1f));

    int x = 0;
    p->set(0);
    EXPECT_EQ(p->asPtr(), nullptr);
    p->set(&x);
    EXPECT_EQ(p->asPtr(), &x);

    MessageCapture cap;
    int errors = ZuiSys::errorCount();
    p->set(5);
    s->set(1.5);
    p->set(2.0f);
    i->set(&x);
    EXPECT_EQ(s->asFloat(), 0.0f);
    EXPECT_EQ(i->asPtr(), nullptr);
    EXPECT_EQ(f->asString(), ZuiName());
    EXPECT_EQ(cap.text(), "error: can't set N.p to an int\n"
                          "error: can't set N.s to a double\n"
                          "error: can't set N.p to a float\n"
                          "error: can't set N.i to a pointer\n"
                          "error: can't evaluate N.s as a float\n"
                          "error: can't evaluate N.i as a pointer\n"
                          "error: can't evaluate N.f as a string\n");
    EXPECT_EQ(ZuiSys::errorCount() - errors, 7);
    EXPECT_EQ(p->asPtr(), &x);
}

TEST_F(Plugs, NotificationOnlyWhenTheValueChanges) {
    ZuiPlug* i = node->add("i", P::IntType);
    ZuiPlug* p = node->add("p", P::PointerType);
    i->setNotify(1);
    p->setNotify(1);
    i->set(4);
    i->set(4);
    i->set(4.2f); // stores 4 again
    EXPECT_EQ(node->notified.size(), 1u);
    int x;
    p->set(&x);
    p->set(&x); // a non-null pointer notifies again
    EXPECT_EQ(node->notified.size(), 3u);
    p->set(static_cast<void*>(nullptr));
    p->set(static_cast<void*>(nullptr));
    EXPECT_EQ(node->notified.size(), 4u);
}

TEST_F(Plugs, StringTextsAndColons) {
    ZuiPlug* s = node->add("s", P::StringType);
    struct Case {
        const char* text;
        const char* value;
        bool expression;
    } cases[] = {
        // clang-format off
        {"plain", "plain", false},
        {"::abc", ":abc", false},
        {":", ":", false},
        {"", "", false},
        {":expr", "", true},
    }; // clang-format on
    for (const Case& c : cases) {
        s->set(c.text);
        EXPECT_EQ(s->isDefined(), c.expression) << c.text;
        if (!c.expression) {
            EXPECT_EQ(s->asString(), ZuiName(c.value)) << c.text;
        }
    }
    // A literal plug takes every text as it is.
    ZuiPlug* lit = node->add("lit", P::StringType);
    lit->setFlag(P::Literal, 1);
    lit->set(":expr");
    EXPECT_FALSE(lit->isDefined());
    EXPECT_EQ(lit->asString(), ZuiName(":expr"));
    EXPECT_EQ(lit->asQuotedString(), ZuiName("\":expr\""));
}

TEST_F(Plugs, SavedTexts) {
    ZuiPlug* i = node->add("i", P::IntType);
    ZuiPlug* f = node->add("f", P::FloatType);
    ZuiPlug* d = node->add("d", P::DoubleType);
    ZuiPlug* s = node->add("s", P::StringType);
    i->set(-12);
    f->set(0.1f);
    d->set(1.0 / 3);
    s->set("say \"hi\"\\\n");
    EXPECT_EQ(i->asSource(), ZuiName("-12"));
    EXPECT_EQ(f->asSource(), ZuiName("0.1"));
    EXPECT_EQ(d->asSource(), ZuiName("0.3333333333333333"));
    EXPECT_EQ(s->asSource(), ZuiName("\"say \\\"hi\\\"\\\\\\n\""));
    EXPECT_EQ(f->asExpr(), ZuiName("0.1"));

    // Expression texts: braces when a ',' ';' or '{' stands outside quotes and parentheses.
    struct Case {
        const char* text;
        const char* source;
    } cases[] = {
        {"a, b", "{{ a, b }}"},
        {"f(a, b)", "f(a, b)"},
        {"x = 1; y", "{{ x = 1; y }}"},
        {"\"a,b\" + c", "\"a,b\" + c"},
        {"'{' + c", "'{' + c"},
        {"g(h(1,2),3), 4", "{{ g(h(1,2),3), 4 }}"},
        {"\"q\\\",\" + 1", "\"q\\\",\" + 1"},
        {"  Blur1.x * 2 ", "Blur1.x * 2"},
    };
    for (const Case& c : cases) {
        i->set(c.text);
        EXPECT_TRUE(i->isExpression());
        EXPECT_EQ(i->asSource(), ZuiName(c.source)) << c.text;
    }
    s->set(":a, b");
    EXPECT_EQ(s->asSource(), ZuiName("{{ a, b }}"));
    EXPECT_EQ(s->asExpr(), ZuiName(":a, b"));
}

TEST_F(Plugs, OwnerEvaluationAndRecursion) {
    ZuiPlug* a = node->add("a", P::IntType, P::Output);
    ZuiPlug* b = node->add("b", P::IntType, P::Output);
    a->unset();
    node->onEval = [&](ZuiPlug* p) {
        if (p == a) a->getVPtr()->value.i = 5;
        return 0;
    };
    a->getVPtr()->mark(P::ZuiVPtr::Valid, false);
    EXPECT_EQ(a->asInt(), 5);
    ASSERT_EQ(node->evals.size(), 1u);
    EXPECT_EQ(node->evals[0], a);

    // Two plugs whose evaluations read each other end with the error, not a hang.
    a->getVPtr()->mark(P::ZuiVPtr::Valid, false);
    b->getVPtr()->mark(P::ZuiVPtr::Valid, false);
    node->onEval = [&](ZuiPlug* p) {
        ZuiPlug* other = p == a ? b : a;
        p->getVPtr()->value.i = other->asInt() + 1;
        return 0;
    };
    int errors = node->getError();
    MessageCapture cap;
    a->asInt();
    EXPECT_EQ(cap.text(), "error: N.a: too many recursive evaluations\n");
    EXPECT_TRUE(a->hasError());
    EXPECT_TRUE(a->isValid() && b->isValid());
    EXPECT_EQ(node->getError(), errors + 1);
    // A new value clears the error.
    a->set(1);
    EXPECT_FALSE(a->hasError());
    EXPECT_EQ(node->getError(), errors);

    // An invalid plug with neither expression nor owner stays as it is.
    std::unique_ptr<ZuiPlug> lone(new ZuiPlug(ZuiName("lone"), P::IntType, P::Output));
    lone->set(3);
    lone->unset();
    EXPECT_EQ(lone->getVal(), -1);
    EXPECT_EQ(lone->asInt(), 3);
}

// Evaluating the plug that a read waits for may connect the reader elsewhere (a fan-out put in
// front of an image as a second reader arrives): the read answers the new holder's value,
// evaluated, and what depends on the reader hears when that value changes.
TEST_F(Plugs, AReadMovedToAnotherHolderByTheEvaluationAnswersItsValue) {
    ZuiPlug* x = node->add("x", P::IntType, P::Output);
    ZuiPlug* y = node->add("y", P::IntType, P::Output);
    ZuiPlug* r = node->add("r", P::IntType, P::Input);
    ZuiPlug* d = node->add("d", P::IntType, P::Output);
    d->addDependency(r);
    ASSERT_EQ(r->connect(x), 0);
    x->unset();
    y->unset();
    node->onEval = [&](ZuiPlug* p) {
        if (p == x) {
            r->connect(y);
            x->getVPtr()->value.i = 1;
        } else if (p == y) {
            y->getVPtr()->value.i = 2;
        } else if (p == d) {
            d->getVPtr()->value.i = r->asInt() + 10;
        }
        return 0;
    };
    EXPECT_EQ(d->asInt(), 12);
    EXPECT_EQ(r->getInput(), y);
    EXPECT_TRUE(r->isValid());
    y->set(5);
    EXPECT_FALSE(d->isValid());
    EXPECT_EQ(d->asInt(), 15);
}

TEST_F(Plugs, ForwardPlugsWriteTheirInput) {
    ZuiPlug* inner = node->add("inner", P::FloatType, P::Output);
    ZuiPlug* control = node->add("control", P::FloatType);
    control->connect(inner);
    control->setFlag(P::Forward, 1);
    control->set(2.5f);
    EXPECT_EQ(inner->asFloat(), 2.5f);
    EXPECT_EQ(control->getInput(), inner);
    EXPECT_EQ(control->asSource(), ZuiName("2.5"));
}

TEST_F(Plugs, NoCompilerMeansNoExpression) {
    // Without the script compiler an expression can't be computed: the read fails cleanly.
    ZuiPlug::ZuiExprHooks saved = ZuiPlug::expressionHooks();
    ZuiPlug::expressionHooks() = ZuiPlug::ZuiExprHooks{};
    ZuiPlug* f = node->add("f", P::FloatType);
    f->set(" 5 ");
    EXPECT_TRUE(f->isExpression());
    EXPECT_EQ(f->asExpr(), ZuiName("5"));
    MessageCapture cap;
    EXPECT_EQ(f->asFloat(), 0.0f);
    EXPECT_TRUE(f->hasError());
    EXPECT_NE(cap.text(), "");
    ZuiPlug::expressionHooks() = saved;
}

TEST_F(Plugs, ConstantExpressionsFold) {
    StandInCompiler compiler;
    ZuiPlug* f = node->add("f", P::FloatType);
    f->setNotify(1);
    f->set(" 5 ");
    EXPECT_TRUE(f->isExpression());
    EXPECT_FALSE(f->isValid());
    EXPECT_EQ(f->asFloat(), 5.0f);
    EXPECT_FALSE(f->isExpression());
    EXPECT_EQ(f->asExpr(), ZuiName("5"));
    EXPECT_EQ(compiler.compilations, 1);
    f->asFloat();
    EXPECT_EQ(compiler.compilations, 1);
    // A value written over an expression notifies even when it equals the last result
    // (forced); the next equal write does not.
    f->set("5");
    size_t told = node->notified.size();
    f->set(5.0f);
    EXPECT_EQ(node->notified.size(), told + 1);
    f->set(5.0f);
    EXPECT_EQ(node->notified.size(), told + 1);
}

TEST_F(Plugs, ANameBecomesAConnection) {
    StandInCompiler compiler;
    ZuiPlug* sib = node->add("sib", P::FloatType);
    ZuiPlug* f = node->add("f", P::FloatType);
    sib->set(1.5f);
    f->set("sib");
    EXPECT_EQ(f->asFloat(), 1.5f);
    EXPECT_EQ(f->getInput(), sib);
    EXPECT_TRUE(f->getFlag(P::Reference));
    EXPECT_TRUE(f->isExpression());
    EXPECT_EQ(f->asExpr(), ZuiName("sib"));
    EXPECT_EQ(f->asSource(), ZuiName("sib"));
    sib->set(2.0f);
    EXPECT_EQ(f->asFloat(), 2.0f);
    // Setting the same name keeps the connection; a number cuts it.
    f->set("sib");
    EXPECT_EQ(f->getInput(), sib);
    f->set(7.0f);
    EXPECT_EQ(f->getInput(), nullptr);
    EXPECT_FALSE(f->getFlag(P::Reference));
    EXPECT_EQ(f->asFloat(), 7.0f);
    EXPECT_EQ(sib->asFloat(), 2.0f);
}

TEST_F(Plugs, ExpressionsReadingEachOther) {
    StandInCompiler compiler;
    ZuiPlug* a = node->add("a", P::IntType);
    ZuiPlug* b = node->add("b", P::IntType);
    compiler.functions["b+1"] = [&](ZuiPlug*) {
        ZuiPlug::ZuiVPtr::Value v;
        v.i = b->asInt() + 1;
        return v;
    };
    compiler.functions["a+1"] = [&](ZuiPlug*) {
        ZuiPlug::ZuiVPtr::Value v;
        v.i = a->asInt() + 1;
        return v;
    };
    a->set("b+1");
    b->set("a+1");
    MessageCapture cap;
    a->asInt();
    EXPECT_EQ(cap.text(), "error: N.a: too many recursive evaluations\n");
    EXPECT_TRUE(a->hasError());
}

} // namespace
