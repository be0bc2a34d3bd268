// Nodes: ownership, parenting and the root stack, plug lists, hooks and their events, error
// counts, interrupts, automatic plugs, names (default names, identifier forms, renaming with
// reference update, taken names), node plugs, and group bodies built through a stand-in
// compiler.
#include "graph_fixtures.h"

#include "ZuiLex.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using P = ZuiPlug;

// Every test works under a group of its own, so names never meet those of other tests.
class Nodes : public testing::Test {
protected:
    void SetUp() override {
        top = new TestNode("Top");
        top->setName(testing::UnitTest::GetInstance()->current_test_info()->name(),
                     ZuiNode::ForceName);
        ZuiNode::pushRoot(top);
    }
    void TearDown() override {
        ZuiNode::popRoot();
        delete top;
    }
    // A node made as a creator function makes one: under the current root.
    template <class T = TestNode, class... A> T* make(A... args) {
        T* n = new T(args...);
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    TestNode* top;
};

TEST_F(Nodes, RootStackAndParents) {
    ZuiNode* root = ZuiNode::getGlobalRoot();
    EXPECT_EQ(root->getName(), ZuiName("Root"));
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(ZuiNode::getRoot(), top);

    TestNode* loose = new TestNode;
    EXPECT_EQ(loose->getParent(), root);
    loose->setParent(ZuiNode::getRoot());
    EXPECT_EQ(loose->getParent(), top);
    EXPECT_LT(root->getChildren().index(loose), 0);
    EXPECT_GE(top->getChildren().index(loose), 0);

    loose->setParent(nullptr);
    EXPECT_EQ(loose->getParent(), root);
    loose->setFlag(ZuiNode::Detached, 1);
    loose->setParent(nullptr);
    EXPECT_EQ(loose->getParent(), nullptr);
    loose->setFlag(ZuiNode::Detached, 0);
    delete loose;

    ZuiNode::popRoot();
    EXPECT_EQ(ZuiNode::getRoot(), root);
    ZuiNode::pushRoot(top);
}

TEST_F(Nodes, OwnershipOfPlugsChildrenAndHooks) {
    int nodes = ZuiNode::getNbNode();
    unsigned plugs = P::nAlloc();
    bool hookGone = false;
    {
        TestNode* a = make();
        a->add("x", P::IntType);
        a->add("y", P::FloatType)->addChild(ZuiName("z"), P::IntType, P::Input);
        TestNode* child = new TestNode;
        child->setParent(a);
        child->add("w", P::StringType);
        RecordingHook* h = new RecordingHook(child);
        h->destroyed = &hookGone;
        EXPECT_EQ(ZuiNode::getNbNode(), nodes + 2);
        EXPECT_TRUE(child->getFlag(ZuiNode::HasHooks));
        delete a;
    }
    EXPECT_EQ(ZuiNode::getNbNode(), nodes);
    EXPECT_EQ(P::nAlloc(), plugs);
    EXPECT_TRUE(hookGone);
    EXPECT_EQ(top->getNbChildren(), 0);
}

TEST_F(Nodes, PlugOrderAndDirections) {
    TestNode* n = make();
    ZuiPlug* p1 = n->add("p1", P::IntType);
    ZuiPlug* p2 = n->add("p2", P::IntType, P::Output);
    ZuiPlug* p3 = n->add("p3", P::IntType, P::Input, 1);
    ZuiPlug* p4 = n->add("p4", P::IntType);
    ZuiPlug* first = n->addPlug(ZuiName("first"), P::IntType, P::Output, 1, 1);
    ASSERT_EQ(n->getNbPlugs(), 5);
    EXPECT_EQ(n->getNthPlug(0), first);
    EXPECT_EQ(n->getNthPlug(1), p1);
    EXPECT_EQ(n->getInput(0), p1);
    EXPECT_EQ(n->getInput(1), p4); // outputs and hidden plugs are not counted
    EXPECT_EQ(n->getInput(2), nullptr);
    EXPECT_EQ(n->getOutput(), p2);
    EXPECT_TRUE(p3->getFlag(P::Hidden));

    ZuiPlug* after = n->addPlugAfter(new ZuiPlug(ZuiName("after"), P::IntType, P::Input), p1);
    ZuiPlug* before = n->addPlugBefore(new ZuiPlug(ZuiName("before"), P::IntType, P::Input), p1);
    EXPECT_EQ(n->getPlugs().index(before) + 1, n->getPlugs().index(p1));
    EXPECT_EQ(n->getPlugs().index(after) - 1, n->getPlugs().index(p1));
    ZuiPlug* stray = n->addPlugAfter(new ZuiPlug(ZuiName("stray"), P::IntType, P::Input), nullptr);
    EXPECT_EQ(n->getNthPlug(n->getNbPlugs() - 1), stray);

    ZuiPArray<ZuiPlug> outs;
    EXPECT_EQ(n->getPlugs(outs, ZuiName(), P::Output), 2);
    EXPECT_EQ(n->getPlugs(outs, ZuiName("ZuiNodePlug"), P::IO(3)), 0);
    EXPECT_EQ(n->setPlug(ZuiName("p1"), 4), 0);
    EXPECT_EQ(p1->asInt(), 4);
    EXPECT_EQ(n->setPlug(ZuiName("missing"), 4), -1);

    // A plug moved under another plug leaves the node's list, and comes back when freed.
    ZuiPlug* comp = n->add("comp", P::PointerType);
    p4->setParent(comp);
    EXPECT_LT(n->getPlugs().index(p4), 0);
    EXPECT_EQ(p4->getOwner(), n);
    EXPECT_EQ(n->getPlug(ZuiName("comp.p4")), p4);
    p4->setParent(nullptr);
    EXPECT_GE(n->getPlugs().index(p4), 0);
}

TEST_F(Nodes, HookEvents) {
    TestNode* n = make();
    RecordingHook* h = new RecordingHook(n);
    ZuiPlug* p = n->add("p", P::IntType);
    TestNode* c = new TestNode;
    c->setParent(n);
    c->setParent(top);
    n->addError(1);
    n->setName("Renamed");
    std::vector<int> expected = {ZuiHook::PlugAdded, ZuiHook::ChildAdded, ZuiHook::ChildRemoved,
                                 ZuiHook::ErrorAdded, ZuiHook::Renamed};
    EXPECT_EQ(h->events, expected);
    EXPECT_EQ(h->datas[0], p);
    EXPECT_EQ(h->datas[1], c);
    EXPECT_EQ(n->getHook(ZuiName("rec")), h);
    delete h;
    EXPECT_FALSE(n->getFlag(ZuiNode::HasHooks));

    // Connections are reported for plugs that ask for it.
    RecordingHook* h2 = new RecordingHook(n);
    ZuiPlug* out = c->add("out", P::IntType, P::Output);
    p->setFlag(P::ReportConnect, 1);
    p->connect(out);
    p->disconnect(0);
    EXPECT_EQ(h2->events, (std::vector<int>{ZuiHook::PlugConnected, ZuiHook::PlugConnected}));
}

TEST_F(Nodes, ErrorCountsReachTheRoot) {
    TestNode* a = make();
    TestNode* b = new TestNode;
    b->setParent(a);
    TestNode* c = new TestNode;
    c->setParent(b);
    int before[] = {c->getError(), b->getError(), a->getError(), top->getError(),
                    ZuiNode::getGlobalRoot()->getError()};
    RecordingHook* h = new RecordingHook(a);
    c->addError(2);
    ZuiNode* chain[] = {c, b, a, top, ZuiNode::getGlobalRoot()};
    for (int i = 0; i < 5; i++) EXPECT_EQ(chain[i]->getError(), before[i] + 2) << i;
    c->addError(0);
    EXPECT_EQ(h->events.size(), 1u);
    c->addError(-2);
    EXPECT_EQ(a->getError(), before[2]);
}

int calls[2];
int order;
int newerCallback(void*) {
    calls[1] = ++order;
    return 0;
}
int olderCallback(void*) {
    calls[0] = ++order;
    return 1;
}

TEST_F(Nodes, Interrupts) {
    ZuiNode::clearInterrupt();
    TestNode* n = make();
    EXPECT_EQ(n->checkInterrupt(), 0);
    void* older = ZuiNode::addInterruptCallback(olderCallback, nullptr);
    void* newer = ZuiNode::addInterruptCallback(newerCallback, nullptr);
    EXPECT_EQ(n->checkInterrupt(), 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(ZuiNode::getInterruptState(), 2);
    ZuiNode::removeInterruptCallback(older);
    ZuiNode::removeInterruptCallback(newer);
    ZuiNode::removeInterruptCallback(&order); // not a handle: ignored
    ZuiNode::clearInterrupt();
    EXPECT_EQ(n->checkInterrupt(), 0);

    // Invalidating a plug marked for it raises the request.
    ZuiPlug* p = n->add("p", P::IntType);
    p->set(1);
    p->setFlag(P::Interrupt, 1);
    p->unset();
    EXPECT_EQ(ZuiNode::getInterruptState(), 1);
    ZuiNode::clearInterrupt();

    // Destroying a valid marked plug (a node being replaced while a frame is evaluated)
    // raises nothing of its own; a valid marked plug that depends on it is invalidated and
    // raises the request.
    ZuiPlug* gone = n->add("gone", P::IntType);
    gone->set(2);
    gone->setFlag(P::Interrupt, 1);
    ZuiPlug* after = n->add("after", P::IntType);
    after->addDependency(gone);
    after->set(3);
    delete gone;
    EXPECT_EQ(ZuiNode::getInterruptState(), 0);
    ZuiPlug* source = n->add("source", P::IntType);
    source->set(4);
    source->setFlag(P::Interrupt, 1);
    after->addDependency(source);
    after->setFlag(P::Interrupt, 1);
    after->set(5);
    delete source;
    EXPECT_EQ(ZuiNode::getInterruptState(), 1);
    ZuiNode::clearInterrupt();
}

TEST_F(Nodes, TreeLookups) {
    TestNode* a = make();
    a->setName("a");
    TestNode* b = new TestNode;
    b->setParent(a);
    b->setName("b");
    ZuiName path = top->getName().addSep(ZuiName("a.b"), '.');
    EXPECT_EQ(top->getChild(ZuiName("a.b")), b);
    EXPECT_EQ(ZuiNode::findNode(path), b);
    EXPECT_EQ(ZuiNode::findNode(ZuiName("Root.") + path), b);
    EXPECT_EQ(ZuiNode::findNode(path + ".zz"), nullptr);
    EXPECT_EQ(b->getFullName(), path);
    EXPECT_EQ(b->getTopParent(), top);
    EXPECT_EQ(top->getTopParent(), top);

    MessageCapture cap;
    b->setFlag(3, 1);
    EXPECT_EQ(cap.text(),
              "internal error: invalid call to setFlag on " + std::string(path.text()) + "\n");
    a->setFlag(ZuiNode::Flag64, 1, 1);
    EXPECT_TRUE(b->getFlag(ZuiNode::Flag64));
}

TEST_F(Nodes, DefaultNamesAndIdentifierForms) {
    TestNode* b1 = make<TestNode>("Blur");
    TestNode* b2 = make<TestNode>("Blur");
    EXPECT_EQ(b1->getName(), ZuiName());
    EXPECT_EQ(b1->getName(1), ZuiName("Blur1"));
    EXPECT_EQ(b2->getName(1), ZuiName("Blur2"));

    struct Case {
        const char* asked;
        const char* set;
    } cases[] = {{" 3d view ", "N3d_view"}, {"a-b", "a_b"}, {"if", "If"}, {"ok_1", "ok_1"}};
    for (const Case& c : cases) {
        TestNode* n = make();
        EXPECT_EQ(n->setName(c.asked), 0);
        EXPECT_EQ(n->getName(), ZuiName(c.set)) << c.asked;
    }

    // Children of a node that prefixes their names.
    TestNode* g = make<TestNode>("Grp");
    g->setName("G");
    g->setFlag(ZuiNode::PrefixChildNames, 1);
    TestNode* inner = new TestNode("Blur");
    inner->setParent(g);
    EXPECT_EQ(inner->getName(1), ZuiName("_G_Blur1"));
}

// A default name is the first name from its base's counter on that is free in the node's
// group, and the counters are emptied whenever a name entry goes (then counted from 1 again).
// A long seeded run of namings, renames, deletions and clashes in two groups, each default
// name checked against a plain model of that rule: holes left by names that go are filled
// first, lowest first, however many names were taken before them.
TEST_F(Nodes, DefaultNamesAreTheFirstFreeFromTheirCounter) {
    // A named node renamed drops its entry, which empties the counters earlier tests left.
    TestNode* first = make();
    first->setName("First");
    first->setName("Second");
    TestNode* groups[2] = {make(), make()};
    groups[0]->setName("G0");
    groups[1]->setName("G1");

    std::map<std::string, int> counters;
    std::set<std::string> used[2];
    std::vector<TestNode*> nodes[2];
    // The model's default name in group g.
    auto modelDefault = [&](int g) {
        int& c = counters["Blur"];
        while (used[g].count("Blur" + std::to_string(++c))) {
        }
        return "Blur" + std::to_string(c);
    };
    auto nameOf = [](ZuiNode* n) { return std::string(n->getName().text()); };

    std::mt19937 random(7);
    for (int step = 0; step < 1500; step++) {
        const int g = int(random() % 2);
        std::vector<TestNode*>& in = nodes[g];
        const unsigned op = in.size() < 4 ? 0 : random() % 10;
        if (op < 4) {
            TestNode* n = new TestNode("Blur");
            n->setParent(groups[g]);
            const std::string expected = modelDefault(g);
            EXPECT_EQ(std::string(n->getName(1).text()), expected) << "step " << step;
            used[g].insert(expected);
            in.push_back(n);
        } else if (op < 6) {
            const size_t i = random() % in.size();
            used[g].erase(nameOf(in[i]));
            delete in[i];
            in.erase(in.begin() + long(i));
            counters.clear();
        } else if (op < 9) {
            // A rename to a name of the default form, or to another name; taken ones fail.
            TestNode* n = in[random() % in.size()];
            const std::string asked =
                (op == 8 ? "Other" : "Blur") + std::to_string(1 + random() % 40);
            const std::string was = nameOf(n);
            if (asked == was) continue;
            const bool taken = used[g].count(asked) > 0;
            ASSERT_EQ(n->setName(asked.c_str(), ZuiNode::QuietName), taken ? -1 : 0);
            if (taken) continue;
            used[g].erase(was);
            used[g].insert(asked);
            counters.clear();
        } else {
            // A forced rename onto another node's name: that node takes a default name.
            TestNode* n = in[random() % in.size()];
            TestNode* other = in[random() % in.size()];
            if (n == other) continue;
            const std::string was = nameOf(n), wanted = nameOf(other);
            const std::string expected = modelDefault(g);
            ASSERT_EQ(n->setName(wanted.c_str(), ZuiNode::ForceName), 0);
            EXPECT_EQ(nameOf(other), expected) << "step " << step;
            EXPECT_EQ(nameOf(n), wanted);
            used[g].erase(was);
            used[g].insert(expected);
            counters.clear();
        }
    }
}

// A node whose constructor names an inner node, as compound operators do, and a class
// derived from it: while the base's constructor runs, the node's class is the base's.
class InnerNamingBase : public TestNode {
public:
    InnerNamingBase() {
        inner = new TestNode;
        inner->setParent(this);
        inner->setName("_inner", ZuiNode::ForceName);
    }
    ZuiName className() const override { return ZuiName("InnerNamingBase"); }
    TestNode* inner;
};
class InnerNamingDerived : public InnerNamingBase {
public:
    ZuiName className() const override { return ZuiName("InnerNamingDerived"); }
};

TEST_F(Nodes, InnerNodesNamedByABaseConstructorLeaveTheOwnersNameToItsClass) {
    InnerNamingDerived* d = make<InnerNamingDerived>();
    EXPECT_EQ(d->getName(), ZuiName());
    EXPECT_EQ(d->getName(1), ZuiName("InnerNamingDerived1"));
    EXPECT_EQ(d->inner->getName(), ZuiName("_inner"));
    EXPECT_EQ(d->getChild(ZuiName("_inner")), d->inner);
    EXPECT_EQ(ZuiNode::findNode(d->getFullName().addSep(ZuiName("_inner"), '.')), d->inner);
    // Renamed, the owner takes its inner node's entry along.
    ASSERT_EQ(d->setName("Owner"), 0);
    EXPECT_EQ(ZuiNode::findNode(top->getName().addSep(ZuiName("Owner._inner"), '.')), d->inner);
}

TEST_F(Nodes, TakenNames) {
    TestNode* a = make();
    TestNode* b = make();
    a->setName("A");
    b->setName("B");
    std::string prefix = top->getName().text();
    {
        MessageCapture cap;
        EXPECT_EQ(b->setName("A"), -1);
        EXPECT_EQ(cap.text(), "error: can't rename " + prefix + ".B to A, name is already used\n");
    }
    {
        MessageCapture cap;
        EXPECT_EQ(b->setName("A", ZuiNode::QuietName), -1);
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_EQ(b->getName(), ZuiName("B"));
    EXPECT_EQ(b->setName("A", ZuiNode::ForceName), 0);
    EXPECT_EQ(b->getName(), ZuiName("A"));
    EXPECT_EQ(a->getName(), ZuiName("TestNode1"));
    // The same name in another group is no clash.
    TestNode* g = make();
    TestNode* c = new TestNode;
    c->setParent(g);
    EXPECT_EQ(c->setName("A"), 0);

    MessageCapture cap;
    TestNode* d = make();
    d->add("gain", P::FloatType);
    EXPECT_EQ(d->setName("gain"), 0);
    EXPECT_EQ(cap.text(),
              "warning: node " + prefix + ".gain has the same name as one of its plug\n");
}

TEST_F(Nodes, RenamingRewritesReferences) {
    TestNode* blur = make<TestNode>("Blur");
    TestNode* blur12 = make<TestNode>("Blur");
    TestNode* user = make();
    blur->setName("Blur1");
    blur12->setName("Blur12");
    ZuiPlug* e = user->add("e", P::FloatType);
    ZuiPlug* s = user->add("s", P::StringType);
    ZuiPlug* v = user->add("v", P::FloatType);
    e->set("Blur1.xPixels*2 + Blur12.x");
    s->set(":\"Blur1 \\\" Blur1\" + Blur1.name");
    v->set(1.0f);
    EXPECT_EQ(blur->setName("Soft"), 0);
    EXPECT_EQ(e->asExpr(), ZuiName("Soft.xPixels*2 + Blur12.x"));
    EXPECT_EQ(s->asExpr(), ZuiName(":\"Blur1 \\\" Blur1\" + Soft.name"));
    EXPECT_FALSE(v->isExpression());
}

// A node whose own plug or inner node bears the old name keeps its texts: the bare name means
// its own (a per-pixel operator's alpha "a"), not the sibling renamed.
TEST_F(Nodes, RenamingLeavesTheTextsOfANodeWhoseOwnNameItIs) {
    TestNode* named = make();
    ASSERT_EQ(named->setName("a"), 0);
    TestNode* withPlug = make();
    withPlug->add("a", P::FloatType);
    ZuiPlug* own = withPlug->add("alpha", P::FloatType);
    own->set("a*0.5");
    TestNode* withChild = make();
    TestNode* inner = new TestNode;
    inner->setParent(withChild);
    ASSERT_EQ(inner->setName("a"), 0);
    ZuiPlug* child = withChild->add("e", P::FloatType);
    child->set("a.v + 1");
    TestNode* other = make();
    ZuiPlug* theirs = other->add("e", P::FloatType);
    theirs->set("a*0.5");
    EXPECT_EQ(named->setName("t1"), 0);
    EXPECT_EQ(own->asExpr(), ZuiName("a*0.5"));
    EXPECT_EQ(child->asExpr(), ZuiName("a.v + 1"));
    EXPECT_EQ(theirs->asExpr(), ZuiName("t1*0.5"));
}

// Renaming in a large group, each rename checked against every text of every sibling as a
// search of all of them would leave it: references rewritten, every other text untouched,
// whether the texts were set, shared through connections, copied on disconnection or written
// in string plugs, and whether or not any text names the old name.
TEST_F(Nodes, RenamingInALargeGroupRewritesExactlyTheTextsThatNameTheNode) {
    const int n = 300;
    std::vector<TestNode*> kids;
    for (int i = 0; i < n; i++) {
        TestNode* k = make<TestNode>("Gen");
        ASSERT_EQ(k->setName(ZuiName::sprintf("rgC%d", i)), 0);
        kids.push_back(k);
    }
    auto name = [&](int i) { return std::string(kids[unsigned(i % n)]->getName().text()); };
    for (int i = 0; i < n; i++) {
        TestNode* k = kids[unsigned(i)];
        ZuiPlug* e = k->add("e", P::FloatType);
        ZuiPlug* s = k->add("s", P::StringType);
        ZuiPlug* v = k->add("v", P::FloatType);
        k->add("k", P::FloatType);
        e->set(ZuiName((name(i * 7 + 3) + ".e * 2 + " + name(i + 1) + ".v").c_str()));
        if (i % 3 == 0)
            s->set(ZuiName(
                (":\"" + name(i + 2) + "\" + " + name(i + 2) + ".s /* " + name(i + 5) + " */")
                    .c_str()));
        else
            s->set(ZuiName(name(i + 2).c_str()));
        v->set(float(i));
    }
    // Shared holders: some plugs take their value from a sibling's expression; half of them
    // are disconnected again, each keeping a copy of the text.
    for (int i = 0; i < n; i += 10) {
        ZuiPlug* k = kids[unsigned(i)]->getPlug(ZuiName("k"));
        ASSERT_EQ(k->connect(kids[unsigned(i + 1)]->getPlug(ZuiName("e"))), 0);
        if (i % 20 == 0) k->disconnect();
    }
    // A plug whose expression goes with it.
    delete kids[50]->getPlug(ZuiName("e"));
    // A node named by one text only, a copy left by a disconnection whose original is gone.
    TestNode* copied = make<TestNode>("Gen");
    ASSERT_EQ(copied->setName("rgCopied"), 0);
    kids.push_back(copied);
    ZuiPlug* source = kids[7]->add("c", P::FloatType);
    ZuiPlug* copy = kids[8]->add("c", P::FloatType);
    source->set("rgCopied * 3");
    ASSERT_EQ(copy->connect(source), 0);
    copy->disconnect();
    source->set(4.0f);
    ASSERT_TRUE(copy->isExpression());

    struct Snapshot {
        ZuiPlug* plug;
        ZuiName text;
        bool expression;
    };
    auto snapshot = [&]() {
        std::vector<Snapshot> all;
        for (TestNode* k : kids)
            for (ZuiPlug* p : k->getPlugs())
                all.push_back({p, p->getVPtr()->text, p->getVPtr()->isExpression()});
        return all;
    };
    struct Rename {
        int node;
        const char* to;
    } const renames[] = {
        {5, "rgFive"},        // named by several expressions and strings
        {1, "rgOne"},         // a prefix of rgC10..rgC199, which keep their names
        {50, "rgFifty"},      // named by texts of its own plug that went away, and others'
        {299, "rgLast"},      //
        {5, "rgC5"},          // and back
        {123, "rgInComment"}, // also named inside comments, which are rewritten too
        {n, "rgCopiedOnce"},  // named by the copy alone
    };
    int changedTotal = 0;
    for (const Rename& r : renames) {
        ZuiName old = kids[unsigned(r.node)]->getName();
        std::vector<Snapshot> before = snapshot();
        ASSERT_EQ(kids[unsigned(r.node)]->setName(ZuiName(r.to)), 0) << r.to;
        std::vector<Snapshot> after = snapshot();
        ASSERT_EQ(after.size(), before.size());
        for (size_t j = 0; j < before.size(); j++) {
            const Snapshot& b = before[j];
            ZuiName want = b.expression ? ZuiLex::idSubstitute(b.text, old, ZuiName(r.to)) : b.text;
            EXPECT_EQ(after[j].text, want)
                << old.text() << " -> " << r.to << " in " << b.plug->getFullPathName().text();
            EXPECT_EQ(after[j].expression, b.expression);
            changedTotal += after[j].text != b.text;
        }
    }
    EXPECT_GT(changedTotal, 20) << "the renamed nodes were named by texts";

    // A name that no text holds: nothing to rewrite, and the table says so.
    TestNode* lonely = make<TestNode>("Gen");
    ASSERT_EQ(lonely->setName("rgLonely"), 0);
    EXPECT_FALSE(ZuiPlug::textsMayName(ZuiName("rgLonely")));
    std::vector<Snapshot> before = snapshot();
    ASSERT_EQ(lonely->setName("rgStillLonely"), 0);
    std::vector<Snapshot> after = snapshot();
    for (size_t j = 0; j < before.size(); j++) EXPECT_EQ(after[j].text, before[j].text);
}

// The table of identifiers follows texts as they are set, replaced by plain values, shared,
// copied and destroyed.
TEST_F(Nodes, IdentifiersOfExpressionTextsAreTracked) {
    TestNode* a = make();
    TestNode* b = make();
    ZuiPlug* pa = a->add("pa", P::FloatType);
    ZuiPlug* pb = b->add("pb", P::FloatType);
    ZuiPlug* ps = b->add("ps", P::StringType);
    const ZuiName x("itX"), y("itY"), z("itZ");
    EXPECT_FALSE(ZuiPlug::textsMayName(x));
    pa->set("itX.v + itY");
    EXPECT_TRUE(ZuiPlug::textsMayName(x));
    EXPECT_TRUE(ZuiPlug::textsMayName(y));
    EXPECT_TRUE(ZuiPlug::textsMayName(ZuiName("itX.v"))) << "not an identifier: searched";
    pa->set(2.0f);
    EXPECT_FALSE(ZuiPlug::textsMayName(x)) << "a plain value names nothing";
    pa->set("itX + 1");
    ASSERT_EQ(pb->connect(pa), 0);
    pa->set(3.0f);
    EXPECT_FALSE(ZuiPlug::textsMayName(x));
    pa->set("itZ * 2");
    EXPECT_TRUE(ZuiPlug::textsMayName(z));
    pb->disconnect();
    EXPECT_TRUE(ZuiPlug::textsMayName(z)) << "both holders hold the text";
    delete pa;
    EXPECT_TRUE(ZuiPlug::textsMayName(z)) << "the copy still does";
    pb->set(1.0f);
    EXPECT_FALSE(ZuiPlug::textsMayName(z));
    ps->set("itY");
    EXPECT_FALSE(ZuiPlug::textsMayName(y)) << "a string value is no expression";
    ps->set(":itY + \"a\"");
    EXPECT_TRUE(ZuiPlug::textsMayName(y));
    delete b;
    EXPECT_FALSE(ZuiPlug::textsMayName(y));
}

TEST_F(Nodes, NodePlugLetsGoOfADeadNode) {
    TestNode* holder = make();
    ZuiNodePlug* np = new ZuiNodePlug(ZuiName("target"));
    holder->addPlug(np);
    TestNode* target = make();
    np->set(static_cast<void*>(target));
    EXPECT_EQ(np->asPtr(), target);
    EXPECT_EQ(target->getHooks().getCount(), 1u);
    // Pointing elsewhere releases the first watcher.
    TestNode* second = make();
    np->set(static_cast<void*>(second));
    EXPECT_EQ(target->getHooks().getCount(), 0u);
    delete second;
    EXPECT_EQ(np->asPtr(), nullptr);
    // A node plug that dies first takes its watcher with it.
    np->set(static_cast<void*>(target));
    delete np;
    EXPECT_EQ(target->getHooks().getCount(), 0u);
}

TEST_F(Nodes, AutomaticPlugs) {
    ZuiName name("autoThing");
    ZuiNode::declareAutoPlug(
        name,
        [](const ZuiName& n, ZuiPlug*, ZuiNode* node, int arg) -> ZuiPlug* {
            if (arg < 0) return nullptr;
            return node->addPlug(n, P::IntType, P::Output, 1);
        },
        [](ZuiPlug* p) {
            p->getVPtr()->value.i = 42;
            return 0;
        });
    TestNode* n = make();
    EXPECT_EQ(n->autoPlug(name, nullptr, -1), nullptr);
    EXPECT_EQ(n->autoPlug(ZuiName("other"), nullptr, 0), nullptr);
    ZuiPlug* p = n->autoPlug(name, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->getFlag(P::Automatic) && p->getFlag(P::NotConnectable));
    p->getVPtr()->mark(P::ZuiVPtr::Valid, false);
    // TestNode's eval hands plugs it does not know to the base, which asks the declaration.
    EXPECT_EQ(p->asInt(), 42);
}

TEST_F(Nodes, PublicPlugs) {
    TestNode* src = make();
    ZuiPlug* out = src->add("out", P::FloatType, P::Output);
    TestNode* n = make();
    ZuiPlug* gain = n->add("gain", P::FloatType);
    n->add("hidden", P::FloatType, P::Input, 1);
    n->add("ptr", P::PointerType);
    n->add("result", P::FloatType, P::Output);
    ZuiPlug* fed = n->add("fed", P::FloatType);
    fed->connect(out);
    ZuiPlug* comp = n->add("center", P::PointerType);
    ZuiPlug* cx = comp->addChild(ZuiName("x"), P::FloatType, P::Input);
    ZuiPlug* lumped = n->add("lumped", P::PointerType);
    lumped->addChild(ZuiName("y"), P::FloatType, P::Input);
    comp->setFlag(P::SaveChildren, 1);
    ZuiPlug* local = n->add("var", P::IntType);
    local->setFlag(P::Local, 1);
    ZuiPArray<ZuiPlug> pub;
    n->getPublicPlugs(pub);
    ASSERT_EQ(pub.getCount(), 3u);
    EXPECT_EQ(pub[0], gain);
    EXPECT_EQ(pub[1], fed);
    EXPECT_EQ(pub[2], cx);
    n->setFlag(ZuiNode::NoPublicPlugs, 1);
    pub.clear();
    n->getPublicPlugs(pub);
    EXPECT_EQ(pub.getCount(), 0u);
    // A script variable belongs to its scope, not to the node: the node only lets go of it.
    delete n;
    EXPECT_EQ(local->getOwner(), nullptr);
    delete local;
}

TEST_F(Nodes, PendingPlugsGoToTheNextNode) {
    ZuiPlug* p = new ZuiPlug(ZuiName("pending"), P::IntType, P::Input);
    ZuiNode::addUPlug(p);
    TestNode* n = make();
    EXPECT_EQ(n->getPlug(ZuiName("pending")), p);
    EXPECT_EQ(p->getOwner(), n);
}

// ---------------------------------------------------------------------------------------
// Groups

ZuiPlug::ZuiVPtr::Value pointerValue(void* p) {
    ZuiPlug::ZuiVPtr::Value v;
    v.p = p;
    return v;
}

class Groups : public Nodes {
protected:
    void SetUp() override {
        Nodes::SetUp();
        group = make<ZuiGrpNode>();
        in = group->addPlug(ZuiName("In"), P::FloatType, P::Input);
        out = group->addPlug(ZuiName("Out"), P::FloatType, P::Output);
        compiler.functions["body"] = [this](ZuiPlug*) {
            built++;
            TestNode* inner = new TestNode("Inner");
            inner->setParent(ZuiNode::getRoot());
            ZuiPlug* r = inner->add("result", P::FloatType, P::Output);
            r->set(float(built));
            return pointerValue(r);
        };
        compiler.kinds["body"] = ZuiPlug::PlugResult;
    }
    StandInCompiler compiler;
    ZuiGrpNode* group = nullptr;
    ZuiPlug* in = nullptr;
    ZuiPlug* out = nullptr;
    int built = 0;
};

TEST_F(Groups, BodyBuildsInnerNodesAndFeedsTheOutput) {
    group->getBody()->set("body");
    EXPECT_EQ(out->asFloat(), 1.0f);
    ASSERT_EQ(group->getNbChildren(), 1);
    ZuiNode* inner = group->getNthChild(0);
    EXPECT_EQ(inner->className(), ZuiName("Inner"));
    EXPECT_EQ(out->getInput(), inner->getPlug(ZuiName("result")));
    EXPECT_EQ(ZuiNode::getRoot(), top); // the stack is balanced
    EXPECT_EQ(out->asFloat(), 1.0f);
    EXPECT_EQ(built, 1);

    // A new body destroys the inner nodes at once (the output keeps its last value); the next
    // render pass builds again.
    group->getBody()->set(static_cast<void*>(nullptr));
    group->getBody()->set("body");
    EXPECT_EQ(group->getNbChildren(), 0);
    EXPECT_EQ(out->asFloat(), 1.0f);
    group->bgnExec();
    EXPECT_EQ(group->getNbChildren(), 1);
    EXPECT_EQ(out->asFloat(), 2.0f);
    EXPECT_EQ(built, 2);
}

TEST_F(Groups, StringBodiesSetTheOutputText) {
    ZuiGrpNode* g = make<ZuiGrpNode>();
    ZuiPlug* text = g->addPlug(ZuiName("Out"), P::StringType, P::Output);
    static const char result[] = "made by the body";
    compiler.functions["words"] = [](ZuiPlug*) { return pointerValue(const_cast<char*>(result)); };
    compiler.kinds["words"] = ZuiPlug::StringResult;
    g->getBody()->set("words");
    EXPECT_EQ(g->buildBody(), 0);
    EXPECT_EQ(text->asString(), ZuiName(result));
    EXPECT_TRUE(text->hasDependency(g->getBody(), 0));
}

TEST_F(Groups, BadResultPassesTheFirstInputThrough) {
    ZuiGrpNode* g = make<ZuiGrpNode>();
    g->setName("G");
    ZuiPlug* gin = g->addPlug(ZuiName("In"), P::FloatType, P::Input);
    ZuiPlug* gout = g->addPlug(ZuiName("Out"), P::FloatType, P::Output);
    compiler.functions["junk"] = [](ZuiPlug*) { return pointerValue(nullptr); };
    gin->set(3.5f);
    g->getBody()->set("junk");
    MessageCapture cap;
    EXPECT_EQ(gout->asFloat(), 3.5f);
    EXPECT_EQ(gout->getInput(), gin);
    EXPECT_EQ(g->buildFailed(), 1);
    EXPECT_NE(cap.text().find("bad return type"), std::string::npos);
}

TEST_F(Groups, EvaluationDuringTheBuildIsRefused) {
    ZuiGrpNode* g = make<ZuiGrpNode>();
    ZuiPlug* gout = g->addPlug(ZuiName("Out"), P::FloatType, P::Output);
    ZuiPlug* other = g->addPlug(ZuiName("other"), P::FloatType, P::Output);
    compiler.functions["reads"] = [other](ZuiPlug*) {
        other->getVPtr()->mark(P::ZuiVPtr::Valid, false);
        other->asFloat();
        return pointerValue(nullptr);
    };
    compiler.kinds["reads"] = ZuiPlug::PlugResult;
    g->getBody()->set("reads");
    MessageCapture cap;
    gout->asFloat();
    EXPECT_NE(cap.text().find("can not be evaluated while node is being constructed"),
              std::string::npos);
}

TEST_F(Groups, AGroupWithoutBodyBuildsNothing) {
    ZuiGrpNode* g = make<ZuiGrpNode>();
    ZuiPlug* gout = g->addPlug(ZuiName("Out"), P::FloatType, P::Output);
    gout->set(2.0f);
    MessageCapture cap;
    EXPECT_TRUE(g->getBody()->isValid());
    EXPECT_EQ(g->bgnExec(), 0);
    EXPECT_EQ(g->getBody()->asPtr(), nullptr);
    EXPECT_EQ(gout->asFloat(), 2.0f);
    EXPECT_EQ(g->buildFailed(), 0);
    EXPECT_EQ(cap.text(), "");
}

TEST_F(Groups, ScriptClassNames) {
    ZuiGrpNode* g = make<ZuiGrpNode>();
    EXPECT_EQ(g->className(), ZuiName("ZuiGrpNode"));
    g->setClassName(ZuiName("MyGroup"));
    EXPECT_EQ(g->className(), ZuiName("MyGroup"));
    std::unique_ptr<ZuiNode> copy(g->instantiate());
    EXPECT_EQ(copy->className(), ZuiName("ZuiGrpNode"));
}

} // namespace
