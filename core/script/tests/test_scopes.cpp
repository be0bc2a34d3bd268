// Scopes: nested and peer look-up, the names that a node's scope finds by itself (its plugs,
// the members of its compound plugs, its inner nodes, automatic plugs, "this"), script
// variables of plug type, constants, labels and counted names, type names, frame layout, and
// the removal of names of dying plugs and nodes.
#include "ZuiExpr.h"
#include "ZuiGrpNode.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "ZuiType.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef ZuiToken K;

ZuiToken scopeTok(const char* name, unsigned line = 1) {
    return ZuiToken(K::Identifier, ZuiSrc(N("scope.orv"), line, 1), N(name));
}

// A node with named plugs, under the global root.
ZuiNode* makeNode(const char* name) {
    ZuiNode* n = new ZuiNode;
    n->setName(N(name));
    return n;
}

// A group whose body makes one inner node with a float output, counting its builds.
class BodyGroup : public ZuiGrpNode {
public:
    // A body waiting to be built, as after a body expression was set.
    BodyGroup() { getBody()->unset(); }
    int buildBody() override {
        builds++;
        getBody()->set(static_cast<void*>(this)); // built: the body holds a value
        ZuiNode* inner = new ZuiNode;
        inner->setParent(this);
        inner->setName(N(innerName));
        inner->addPlug(N("out"), ZuiPlug::FloatType, ZuiPlug::Output);
        ZuiNode* bare = new ZuiNode;
        bare->setParent(this);
        bare->setName(N(bareName));
        return 0;
    }
    int builds = 0;
    const char* innerName = "inner";
    const char* bareName = "bare";
};

int count(ZuiScope* s, ZuiScope::Space space, int ring = 0) {
    int n = 0;
    s->enumSymbols(
        space, ring, [](void* arg, const ZuiSymbol*) { ++*static_cast<int*>(arg); }, &n);
    return n;
}

TEST(Scopes, GlobalScopeIsTheGlobalRootsScope) {
    ZuiScope* g = ZuiScope::getGlobal();
    EXPECT_EQ(g, ZuiScope::getGlobal());
    EXPECT_EQ(g->getNode(), ZuiNode::getGlobalRoot());
    EXPECT_EQ(ZuiNode::getGlobalRoot()->getScope(), g);
    EXPECT_EQ(g->getParent(), nullptr);
    EXPECT_EQ(g->getLevel(), 0);
    const ZuiType* s = g->findType(N("string"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, T(K::String));
    EXPECT_EQ(ZuiScope::includeName, N("_include_"));

    // A node's scope is made on demand, nested in its parent's.
    ZuiNode* a = makeNode("scA");
    ZuiNode* b = makeNode("scB");
    b->setParent(a);
    ZuiScope* bs = b->getScope();
    EXPECT_EQ(bs->getNode(), b);
    EXPECT_EQ(bs->getParent(), a->getScopeIfMade());
    EXPECT_EQ(a->getScope()->getParent(), g);
    EXPECT_EQ(bs->getLevel(), 2);
    // Moving the node moves its scope.
    b->setParent(ZuiNode::getGlobalRoot());
    EXPECT_EQ(bs->getParent(), g);
    delete a;
    delete b;
}

TEST(Scopes, NestedLookUp) {
    ZuiScope* outer = new ZuiScope(nullptr, 0);
    ZuiScope* inner = new ZuiScope(outer, 0);
    outer->setName(N("A"));
    inner->setName(N("B"));
    EXPECT_EQ(outer->getParent(), ZuiScope::getGlobal());
    EXPECT_EQ(inner->getLevel(), 2);
    EXPECT_EQ(inner->getName(), N("A::B"));
    ZuiScope* unnamed = new ZuiScope(inner, 0);
    EXPECT_EQ(unnamed->getName(), N("A::B"));

    ZuiSymbol* ga = ZuiScope::getGlobal()->defVar(scopeTok("scopeGlobal"), T(K::Int));
    ZuiSymbol* oa = outer->defVar(scopeTok("a"), T(K::Int));
    ZuiSymbol* ia = inner->defVar(scopeTok("a"), T(K::Float));
    EXPECT_EQ(oa->flags & ZuiSymbol::PlainVar, unsigned(ZuiSymbol::PlainVar));
    EXPECT_EQ(unnamed->find(N("a"), ZuiScope::Variables, 0, nullptr), ia);
    EXPECT_EQ(outer->find(N("a"), ZuiScope::Variables, 0, nullptr), oa);
    EXPECT_EQ(unnamed->find(N("scopeGlobal"), ZuiScope::Variables, 0, nullptr), ga);
    EXPECT_EQ(unnamed->find(N("a"), ZuiScope::Variables, 1, nullptr), nullptr);
    EXPECT_EQ(inner->find(N("a"), ZuiScope::Variables, 1, nullptr), ia);
    EXPECT_EQ(inner->find(N("a"), ZuiScope::Functions, 0, nullptr), nullptr);
    EXPECT_EQ(inner->find(N("nowhere"), ZuiScope::Variables, 0, nullptr), nullptr);
    // install does not look: the newest symbol of a name wins.
    ZuiSymbol* again = inner->install(scopeTok("a"), ZuiScope::Variables);
    EXPECT_EQ(inner->find(N("a"), ZuiScope::Variables, 0, nullptr), again);
    EXPECT_EQ(count(inner, ZuiScope::Variables), 2);

    EXPECT_FALSE(inner->isEmpty());
    inner->clear();
    EXPECT_TRUE(inner->isEmpty());
    EXPECT_EQ(unnamed->find(N("a"), ZuiScope::Variables, 0, nullptr), oa);
    delete unnamed;
    delete inner;
    delete outer;
    delete ga;
}

TEST(Scopes, PeerScopesShareTheirNames) {
    ZuiScope* base = new ZuiScope(nullptr, 0);
    base->setFlags(ZuiScope::IncludeText);
    ZuiScope* peer = new ZuiScope(base, 1);
    ZuiScope* nested = new ZuiScope(peer, 0);
    EXPECT_EQ(peer->getRing(), base);
    EXPECT_EQ(base->getRing(), peer);
    EXPECT_EQ(peer->getLevel(), base->getLevel());
    EXPECT_EQ(peer->getParent(), ZuiScope::getGlobal()) << "the parent of the ring";
    EXPECT_EQ(peer->getFlags() & ZuiScope::IncludeText, unsigned(ZuiScope::IncludeText));
    EXPECT_EQ(nested->getFlags() & ZuiScope::IncludeText, unsigned(ZuiScope::IncludeText));

    ZuiSymbol* b = base->defVar(scopeTok("fromBase"), T(K::Int));
    ZuiSymbol* p = peer->defVar(scopeTok("fromPeer"), T(K::Int));
    EXPECT_EQ(peer->find(N("fromBase"), ZuiScope::Variables, 0, nullptr), b);
    EXPECT_EQ(base->find(N("fromPeer"), ZuiScope::Variables, 0, nullptr), p);
    EXPECT_EQ(nested->find(N("fromBase"), ZuiScope::Variables, 0, nullptr), b);
    EXPECT_EQ(base->find(N("fromPeer"), ZuiScope::Variables, 1, nullptr), nullptr);
    EXPECT_EQ(count(base, ZuiScope::Variables, 0), 1);
    EXPECT_EQ(count(base, ZuiScope::Variables, 1), 2);

    // The ring's parent is set on the member that holds it.
    ZuiScope* other = new ZuiScope(nullptr, 0);
    ZuiSymbol* o = other->defVar(scopeTok("fromOther"), T(K::Int));
    EXPECT_EQ(peer->setParent(other), ZuiScope::getGlobal());
    EXPECT_EQ(base->getParent(), other);
    EXPECT_EQ(peer->find(N("fromOther"), ZuiScope::Variables, 0, nullptr), o);
    EXPECT_EQ(peer->setParent(nullptr), other) << "null changes nothing";
    EXPECT_EQ(base->getParent(), other);

    delete nested;
    delete peer;
    EXPECT_EQ(base->getRing(), base);
    EXPECT_EQ(base->find(N("fromPeer"), ZuiScope::Variables, 0, nullptr), nullptr);
    delete base;
    delete other;
}

TEST(Scopes, NegativeLocalStopsAtTheNodeScope) {
    ZuiNode* n = makeNode("scLocal");
    ZuiScope* block = new ZuiScope(n->getScope(), 0);
    ZuiSymbol* above = ZuiScope::getGlobal()->defVar(scopeTok("onlyAbove"), T(K::Int));
    ZuiSymbol* inNode = n->getScope()->defVar(scopeTok("inNode"), T(K::Int));
    EXPECT_EQ(block->find(N("onlyAbove"), ZuiScope::Variables, -1, nullptr), nullptr);
    EXPECT_EQ(block->find(N("onlyAbove"), ZuiScope::Variables, 0, nullptr), above);
    EXPECT_EQ(block->find(N("inNode"), ZuiScope::Variables, -1, nullptr), inNode);
    delete block;
    delete n;
    delete above;
}

TEST(Scopes, ConstantsAreSharedInTheGlobalScope) {
    ZuiScope* s1 = new ZuiScope(nullptr, 0);
    ZuiScope* s2 = new ZuiScope(nullptr, 0);
    ZuiToken text(K::StringConst, ZuiSrc(N("a.orv"), 1, 1), N("\"hello\""));
    ZuiToken text2(K::StringConst, ZuiSrc(N("b.orv"), 7, 1), N("\"hello\""));
    ZuiToken number(K::IntConst, ZuiSrc(N("a.orv"), 2, 1), N("3"));
    ZuiToken numberText(K::StringConst, ZuiSrc(), N("3"));
    ZuiSymbol* c1 = s1->defCst(text);
    EXPECT_EQ(s2->defCst(text2), c1);
    EXPECT_EQ(c1->src.file, N("a.orv"));
    ZuiSymbol* n3 = s1->defCst(number);
    EXPECT_NE(n3, s2->defCst(numberText)) << "numbers and strings are apart";
    EXPECT_EQ(s2->defCst(number), n3);
    EXPECT_TRUE(s1->isEmpty());
    EXPECT_EQ(s1->find(N("\"hello\""), ZuiScope::Strings, 1, nullptr), c1);
    EXPECT_EQ(s2->find(N("3"), ZuiScope::Constants, 0, nullptr), n3);
    delete s1;
    delete s2;
}

TEST(Scopes, LabelsAndCountedNames) {
    ZuiScope* s = new ZuiScope(nullptr, 0);
    ZuiSymbol* loop = s->defLab(scopeTok("loop", 3));
    EXPECT_EQ(loop->type, T(K::Void));
    int errors = ZuiSys::errorCount();
    {
        MessageCapture cap;
        EXPECT_EQ(s->defLab(scopeTok("loop", 9)), loop);
        EXPECT_EQ(cap.text(),
                  "error: scope.orv, line 9: label loop already defined in scope.orv, line 3: \n");
    }
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_EQ(count(s, ZuiScope::Labels), 1);

    // Anonymous names share one counter.
    ZuiSymbol* l1 = s->defLocal(T(K::Double));
    ZuiSymbol* t2 = s->defTmp(T(K::Int));
    ZuiSymbol* g3 = s->genLab();
    EXPECT_EQ(l1->name, N("1"));
    EXPECT_EQ(t2->name, N("2"));
    EXPECT_EQ(g3->name, N("3"));
    EXPECT_EQ(l1->type, T(K::Double));
    EXPECT_EQ(t2->flags & ZuiSymbol::Temporary, unsigned(ZuiSymbol::Temporary));
    EXPECT_EQ(s->find(N("1"), ZuiScope::Variables, 1, nullptr), l1);
    EXPECT_EQ(s->find(N("2"), ZuiScope::Temporaries, 1, nullptr), t2);
    EXPECT_EQ(s->find(N("3"), ZuiScope::Labels, 1, nullptr), g3);
    delete s;
}

TEST(Scopes, TypeNamesAndAggregates) {
    ZuiScope* s = new ZuiScope(nullptr, 0);
    ZuiScope* inner = new ZuiScope(s, 0);
    s->defType(N("color"), T(K::Float).arrayOf(4));
    ASSERT_NE(inner->findType(N("color")), nullptr);
    EXPECT_EQ(*inner->findType(N("color")), T(K::Float).arrayOf(4));
    EXPECT_EQ(inner->findType(N("colour")), nullptr);
    // Basic type names are the global scope's, once the type is made (made first here: the
    // order in which a call's arguments are evaluated is the compiler's).
    const ZuiType ushort = T(K::UShort);
    ASSERT_NE(inner->findType(N("unsigned short")), nullptr);
    EXPECT_EQ(*inner->findType(N("unsigned short")), ushort);

    ZuiType u = s->defAggregate(N("rgba"), K::Union);
    ZuiType st = s->defAggregate(N("box"), K::Int);
    EXPECT_EQ(u.getId(), K::Union);
    EXPECT_EQ(st.getId(), K::Struct) << "any other kind gives a struct";
    EXPECT_EQ(*inner->findType(N("rgba")), u);
    EXPECT_EQ(u.getSize(), 0u);
    EXPECT_EQ(u.getAlign(), 1u);
    EXPECT_EQ(u.getSymbol()->type, u);
    delete inner;
    delete s;
}

TEST(Scopes, FrameLayout) {
    ZuiScope* s = new ZuiScope(nullptr, 0);
    ZuiSymbol* c = s->defVar(scopeTok("c"), T(K::Char));
    ZuiSymbol* d = s->defVar(scopeTok("d"), T(K::Double));
    ZuiSymbol* i = s->defVar(scopeTok("i"), T(K::Int));
    ZuiSymbol* v = s->defVar(scopeTok("v"), T(K::Void)); // no size: takes a pointer's
    int outside = 0;
    ZuiSymbol* ext = s->defExternVar(scopeTok("ext"), T(K::Int), &outside);
    ZuiSymbol* linked = s->defVar(scopeTok("linked"), T(K::Int));
    linked->linkName = N("libzufx");
    ZuiSymbol* tmp = s->defTmp(T(K::Double));
    EXPECT_EQ(ext->value.ptr, &outside);
    EXPECT_EQ(ext->flags & (ZuiSymbol::Stored | ZuiSymbol::Refers),
              unsigned(ZuiSymbol::Stored | ZuiSymbol::Refers));

    s->allocateStack(1);
    ASSERT_NE(s->getFrame(), nullptr);
    EXPECT_EQ(s->getFlags() & ZuiScope::StaticFrame, unsigned(ZuiScope::StaticFrame));
    struct Slot {
        ZuiSymbol* s;
        unsigned size, align;
    };
    std::vector<Slot> slots = {{c, 1, 1}, {d, 8, 8}, {i, 4, 4}, {v, 8, 1}};
    unsigned used = 0;
    for (const Slot& k : slots) {
        SCOPED_TRACE(k.s->name.text());
        EXPECT_EQ(k.s->offset % k.align, 0u);
        EXPECT_LE(k.s->offset + k.size, unsigned(s->getFrameSize()));
        EXPECT_EQ(k.s->flags & (ZuiSymbol::Stored | ZuiSymbol::LaidOut),
                  unsigned(ZuiSymbol::Stored | ZuiSymbol::LaidOut));
        EXPECT_EQ(*static_cast<void**>(k.s->value.ptr), s->getFrame()) << "frame pointer's place";
        used += k.size;
        for (const Slot& o : slots) {
            if (o.s == k.s) continue;
            EXPECT_TRUE(o.s->offset >= k.s->offset + k.size || k.s->offset >= o.s->offset + o.size)
                << "overlaps " << o.s->name.text();
        }
    }
    EXPECT_LE(used, unsigned(s->getFrameSize()));
    EXPECT_LT(unsigned(s->getFrameSize()), used + 16);
    for (ZuiSymbol* skipped : {ext, linked, tmp})
        EXPECT_EQ(skipped->flags & ZuiSymbol::LaidOut, 0u) << skipped->name.text();
    const char* frame = static_cast<const char*>(s->getFrame());
    for (int k = 0; k < s->getFrameSize(); k++) ASSERT_EQ(frame[k], 0) << "zeroed at " << k;

    // Later variables are added behind the earlier ones, whose values stay.
    *reinterpret_cast<double*>(static_cast<char*>(s->getFrame()) + d->offset) = 2.5;
    int before = s->getFrameSize();
    ZuiSymbol* l = s->defVar(scopeTok("l"), T(K::Long));
    s->allocateStack(1);
    EXPECT_EQ(l->offset % 8, 0u);
    EXPECT_GE(l->offset, unsigned(before));
    EXPECT_EQ(unsigned(s->getFrameSize()), l->offset + 8);
    char* grown = static_cast<char*>(s->getFrame());
    EXPECT_EQ(*reinterpret_cast<double*>(grown + d->offset), 2.5);
    EXPECT_EQ(*reinterpret_cast<int64_t*>(grown + l->offset), 0);

    // Freed, the next layout places every variable anew.
    s->freeStack();
    EXPECT_EQ(s->getFrame(), nullptr);
    EXPECT_EQ(s->getFrameSize(), 0);
    s->allocateStack(0);
    EXPECT_EQ(s->getFrame(), nullptr) << "only the size without a static frame";
    EXPECT_GE(s->getFrameSize(), int(used + 8));
    EXPECT_EQ(d->flags & ZuiSymbol::LaidOut, unsigned(ZuiSymbol::LaidOut));
    delete s;
}

TEST(Scopes, PlugVariablesArePlugsOfTheNode) {
    ZuiNode* script = makeNode("scScript");
    ZuiScope* ns = script->getScope();
    ZuiScope* block = new ZuiScope(ns, 0);
    struct Case {
        const char* name;
        ZuiType type;
        ZuiId plugType;
    };
    const Case cases[] = {
        {"gain", T(K::Float).plugOf(), ZuiPlug::FloatType},
        {"mix", T(K::Double).plugOf(), ZuiPlug::DoubleType},
        {"label", T(K::String).plugOf(), ZuiPlug::StringType},
        {"count", T(K::Short).plugOf().qualify(K::Const), ZuiPlug::IntType},
        {"steps", T(K::Int).plugOf(), ZuiPlug::IntType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiSymbol* s = block->defVar(scopeTok(c.name), c.type);
        ZuiPlug* p = script->getPlug(N(c.name));
        ASSERT_NE(p, nullptr) << "the nearest node gets the plug";
        EXPECT_EQ(p->getType(), c.plugType);
        EXPECT_EQ(p->getIO(), ZuiPlug::Input);
        EXPECT_TRUE(p->getFlag(ZuiPlug::Local));
        EXPECT_TRUE(p->getFlag(ZuiPlug::Global));
        EXPECT_EQ(p->getOwner(), script);
        EXPECT_EQ(s->value.ptr, p);
        EXPECT_EQ(s->flags & (ZuiSymbol::Refers | ZuiSymbol::PlainVar),
                  unsigned(ZuiSymbol::Refers));
    }
    EXPECT_EQ(block->getVarPlugs().getCount(), 5u);
    // A plug of another value is a plain variable.
    ZuiSymbol* img = block->defVar(scopeTok("img"), T(K::Char).ptrTo().ptrTo().plugOf());
    EXPECT_EQ(img->flags & ZuiSymbol::PlainVar, unsigned(ZuiSymbol::PlainVar));
    EXPECT_EQ(script->getPlug(N("img")), nullptr);

    int plugs = script->getNbPlugs();
    block->clear();
    EXPECT_EQ(script->getNbPlugs(), plugs - 5) << "clearing destroys the variable plugs";
    EXPECT_EQ(script->getPlug(N("gain")), nullptr);
    EXPECT_EQ(block->getVarPlugs().getCount(), 0u);
    delete block;
    delete script;
}

// A node with plain plugs and a compound plug, for expressions compiled in its scope.
class NodeScope : public ::testing::Test {
protected:
    void SetUp() override {
        node = makeNode(nodeName);
        a = node->addPlug(N("a"), ZuiPlug::FloatType, ZuiPlug::Input);
        b = node->addPlug(N("b"), ZuiPlug::FloatType, ZuiPlug::Input);
        center = node->addPlug(N("center"), ZuiPlug::FloatType, ZuiPlug::Input);
        x = center->addChild(N("x"), ZuiPlug::FloatType, ZuiPlug::Input);
        y = center->addChild(N("y"), ZuiPlug::FloatType, ZuiPlug::Input);
        node->addPlug(N("result"), ZuiPlug::FloatType, ZuiPlug::Output);
        scope = node->getScope();
    }
    void TearDown() override { delete node; }
    ZuiSymbol* find(const char* name, ZuiPlug* plug, int local = 0) {
        return scope->find(N(name), ZuiScope::Variables, local, plug);
    }
    const char* nodeName = "scNode";
    ZuiNode* node = nullptr;
    ZuiPlug *a = nullptr, *b = nullptr, *center = nullptr, *x = nullptr, *y = nullptr;
    ZuiScope* scope = nullptr;
};

TEST_F(NodeScope, ExpressionsFindTheNodesPlugs) {
    // "a+1" on b finds a.
    ZuiSymbol* sa = find("a", b);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(sa->value.ptr, a);
    EXPECT_EQ(sa->flags & ZuiSymbol::Refers, unsigned(ZuiSymbol::Refers));
    EXPECT_EQ(sa->type, T(K::Float).plugOf().qualify(K::Const));
    EXPECT_EQ(find("a", b), sa) << "installed once, found again";
    // A member finds its sibling; a top-level plug finds an input member.
    EXPECT_EQ(find("y", x)->value.ptr, y);
    EXPECT_EQ(find("x", b)->value.ptr, x);
    // Without a plug, from anywhere below.
    ZuiScope* block = new ZuiScope(scope, 0);
    EXPECT_EQ(block->find(N("center"), ZuiScope::Variables, 0, nullptr)->value.ptr, center);
    EXPECT_EQ(block->find(N("unknownName"), ZuiScope::Variables, 0, nullptr), nullptr);
    delete block;
}

TEST_F(NodeScope, AnExpressionDoesNotSeeItsOwnPlug) {
    ZuiSymbol* outer = ZuiScope::getGlobal()->defVar(scopeTok("selfRef"), T(K::Int));
    ZuiPlug* self = node->addPlug(N("selfRef"), ZuiPlug::FloatType, ZuiPlug::Input);
    EXPECT_EQ(find("selfRef", self), outer) << "the search goes on outwards";
    EXPECT_EQ(find("selfRef", b)->value.ptr, self);
    // The symbol now installed for selfRef is passed over for the plug itself.
    EXPECT_EQ(find("selfRef", self), outer);
    delete outer;
}

TEST_F(NodeScope, ThisAndThisScope) {
    ZuiSymbol* t = find("this", a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, T(K::Node));
    EXPECT_EQ(t->value.ptr, node);
    ZuiScope* block = new ZuiScope(scope, 0);
    ZuiSymbol* ts = block->find(N("thisScope"), ZuiScope::Variables, 0, nullptr);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->type, T(K::Void).ptrTo());
    EXPECT_EQ(ts->value.ptr, block);
    // A scope without node has no "this" of its own: the node scope answers.
    EXPECT_EQ(block->find(N("this"), ZuiScope::Variables, 0, nullptr)->value.ptr, node);
    delete block;
    // Neither "this" nor a plug is laid out in a frame.
    scope->allocateStack(0);
    EXPECT_EQ(t->flags & ZuiSymbol::LaidOut, 0u);
}

ZuiPlug* makeAutoPlug(const ZuiName& name, ZuiPlug*, ZuiNode* node, int arg) {
    if (strcmp(node->className().text(), "ZuiNode") != 0) return nullptr;
    ZuiPlug* p = node->addPlug(name, ZuiPlug::IntType, ZuiPlug::Output);
    p->setTag(arg);
    return p;
}

TEST_F(NodeScope, AutomaticPlugsAreMadeOnDemand) {
    ZuiNode::declareAutoPlug(N("scAutoWidth"), makeAutoPlug, nullptr);
    ZuiSymbol* s = find("scAutoWidth", nullptr);
    ASSERT_NE(s, nullptr);
    ZuiPlug* p = node->getPlug(N("scAutoWidth"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->value.ptr, p);
    EXPECT_TRUE(p->getFlag(ZuiPlug::Automatic));
    EXPECT_EQ(p->getTag(), 1) << "asked from outside the node";
    EXPECT_EQ(s->type, T(K::Int).plugOf().qualify(K::Const));
    ZuiNode::declareAutoPlug(N("scAutoHeight"), makeAutoPlug, nullptr);
    ZuiSymbol* h = find("scAutoHeight", a);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value.ptr, node->getPlug(N("scAutoHeight")));
    EXPECT_EQ(node->getPlug(N("scAutoHeight"))->getTag(), 0) << "asked by the node's own plug";
}

TEST(Scopes, InnerNodesOfAGroupAreFoundAfterItsBodyIsBuilt) {
    BodyGroup* g = new BodyGroup;
    g->setName(N("scGroup"));
    ZuiScope* gs = g->getScope();
    EXPECT_EQ(g->builds, 0);
    ZuiSymbol* inner = gs->find(N("inner"), ZuiScope::Variables, 0, nullptr);
    EXPECT_EQ(g->builds, 1) << "the body was built first";
    ASSERT_NE(inner, nullptr);
    ZuiNode* innerNode = g->getChild(N("inner"));
    ASSERT_NE(innerNode, nullptr);
    EXPECT_EQ(inner->value.ptr, innerNode->getOutput());
    EXPECT_EQ(inner->type, T(K::Float).plugOf().qualify(K::Const));
    EXPECT_EQ(inner->flags & ZuiSymbol::Temporary, unsigned(ZuiSymbol::Temporary));
    // A child without an output stands for itself.
    ZuiSymbol* bare = gs->find(N("bare"), ZuiScope::Variables, 0, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->type, T(K::Node));
    EXPECT_EQ(bare->value.ptr, g->getChild(N("bare")));
    EXPECT_EQ(g->builds, 1) << "built once";

    // Names of nodes being destroyed leave the group's scope.
    int before = count(gs, ZuiScope::Variables);
    delete g->getChild(N("bare"));
    EXPECT_EQ(count(gs, ZuiScope::Variables), before - 1);
    EXPECT_EQ(gs->find(N("bare"), ZuiScope::Variables, 1, nullptr), nullptr);
    delete innerNode;
    EXPECT_EQ(count(gs, ZuiScope::Variables), before - 2);
    delete g;
}

// What each kind of symbol designates, as the scope's clean-up of dead names and the
// semantic pass's member look-ups both read it: the value of a symbol that stands for a plug
// or node or was installed for an inner node, what a stored symbol's address holds, and
// nothing for the symbols whose value cell holds something else.
TEST(Scopes, TheObjectEachKindOfSymbolDesignates) {
    BodyGroup* g = new BodyGroup;
    g->setName(N("scObjects"));
    ZuiPlug* a = g->addPlug(N("a"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiScope* gs = g->getScope();
    ZuiScope* block = new ZuiScope(gs, 0);

    ZuiSymbol* member = block->defTmp(T(K::Float).plugOf());
    member->value.ptr = a;
    member->flags |= ZuiSymbol::Refers;
    void* outside = a;
    ZuiSymbol* ext = block->defExternVar(scopeTok("scExt"), T(K::Float).plugOf(), &outside);
    ZuiSymbol* unbound = block->defVar(scopeTok("scUnbound"), T(K::Node));
    unbound->linkName = N("libzufx");
    ZuiSymbol* inFrame = block->defVar(scopeTok("scInFrame"), T(K::Node));
    ZuiSymbol* plugVar = block->defVar(scopeTok("scPlugVar"), T(K::Int).plugOf());
    block->allocateStack(1);
    *reinterpret_cast<ZuiNode**>(static_cast<char*>(block->getFrame()) + inFrame->offset) = g;
    ZuiScope* frameless = new ZuiScope(gs, 0);
    ZuiSymbol* noFrame = frameless->defVar(scopeTok("scNoFrame"), T(K::Node));
    frameless->allocateStack(0);
    ZuiSymbol* notLaidOut = block->defVar(scopeTok("scNotLaidOut"), T(K::Node));
    ZuiSymbol* number = ZuiScope::getGlobal()->defCst(ZuiToken(K::IntConst, ZuiSrc(), N("4097")));
    number->value.i = 4097;
    ZuiSymbol* text =
        ZuiScope::getGlobal()->defCst(ZuiToken(K::StringConst, ZuiSrc(), N("scObjectsText")));
    text->value.text = text->name.text();
    ZuiSymbol* function = block->install(scopeTok("scFunction"), ZuiScope::Functions);
    ZuiExpr* definition = new ZuiExpr(scopeTok("scFunction"));
    function->setExpr(definition);
    definition->unref(); // the symbol holds it alone

    struct Case {
        const char* kind;
        const ZuiSymbol* symbol;
        const void* object;
    } const cases[] = {
        {"a plug of the node", gs->find(N("a"), ZuiScope::Variables, 0, nullptr), a},
        {"the node itself", gs->find(N("this"), ZuiScope::Variables, 0, nullptr), g},
        {"an inner node's output", gs->find(N("inner"), ZuiScope::Variables, 0, nullptr),
         g->getChild(N("inner"))->getOutput()},
        {"an inner node without output", gs->find(N("bare"), ZuiScope::Variables, 0, nullptr),
         g->getChild(N("bare"))},
        {"a member found at compile time", member, a},
        {"a script variable of plug type", plugVar, plugVar->value.ptr},
        {"an outside variable", ext, a},
        {"an outside variable not yet bound", unbound, nullptr},
        {"a variable in a frame", inFrame, g},
        {"a variable whose frame is not made", noFrame, nullptr},
        {"a variable not yet laid out", notLaidOut, nullptr},
        {"a number constant", number, nullptr},
        {"a text constant", text, nullptr},
        {"a script function", function, nullptr},
    };
    ASSERT_NE(plugVar->value.ptr, nullptr);
    for (const Case& c : cases) {
        ASSERT_NE(c.symbol, nullptr) << c.kind;
        EXPECT_EQ(c.symbol->getObject(), c.object) << c.kind;
    }

    delete number;
    delete text;
    delete frameless;
    delete block;
    delete g;
}

TEST(Scopes, RenamingAnInnerNodeDropsItsOldNamesFromTheGroupsScope) {
    BodyGroup* g = new BodyGroup;
    g->setName(N("scRenameGroup"));
    ZuiScope* gs = g->getScope();
    ASSERT_NE(gs->find(N("inner"), ZuiScope::Variables, 0, nullptr), nullptr);
    ASSERT_NE(gs->find(N("bare"), ZuiScope::Variables, 0, nullptr), nullptr);
    ZuiNode* innerNode = g->getChild(N("inner"));
    ZuiNode* bareNode = g->getChild(N("bare"));
    ASSERT_NE(innerNode, nullptr);
    ASSERT_NE(bareNode, nullptr);
    int before = count(gs, ZuiScope::Variables);

    // The name standing for the output plug and the one standing for the node both go.
    ASSERT_EQ(innerNode->setName(N("innerRenamed")), 0);
    EXPECT_EQ(count(gs, ZuiScope::Variables), before - 1);
    EXPECT_EQ(gs->find(N("inner"), ZuiScope::Variables, 1, nullptr), nullptr);
    ASSERT_EQ(bareNode->setName(N("bareRenamed")), 0);
    EXPECT_EQ(count(gs, ZuiScope::Variables), before - 2);
    EXPECT_EQ(gs->find(N("bare"), ZuiScope::Variables, 1, nullptr), nullptr);

    // The nodes live on, attached, and are found under their new names.
    EXPECT_FALSE(innerNode->getFlag(ZuiNode::Detached));
    EXPECT_FALSE(innerNode->getOutput()->getFlag(ZuiPlug::Dying));
    EXPECT_FALSE(bareNode->getFlag(ZuiNode::Detached));
    ZuiSymbol* renamed = gs->find(N("innerRenamed"), ZuiScope::Variables, 0, nullptr);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->value.ptr, innerNode->getOutput());
    delete g;
}

TEST_F(NodeScope, NamesOfDyingPlugsAreRemoved) {
    ZuiSymbol* sa = find("a", b);
    ASSERT_NE(sa, nullptr);
    // A variable of plug type laid out in a frame and holding plug b.
    ZuiSymbol* held = scope->defVar(scopeTok("held"), T(K::Char).ptrTo().ptrTo().plugOf());
    scope->allocateStack(1);
    *reinterpret_cast<ZuiPlug**>(static_cast<char*>(scope->getFrame()) + held->offset) = b;
    // And one holding the node itself.
    ZuiSymbol* self = scope->defVar(scopeTok("me"), T(K::Node));
    scope->allocateStack(1);
    *reinterpret_cast<ZuiNode**>(static_cast<char*>(scope->getFrame()) + self->offset) = node;
    int before = count(scope, ZuiScope::Variables);

    delete a;
    EXPECT_EQ(count(scope, ZuiScope::Variables), before - 1);
    EXPECT_EQ(find("a", nullptr, 1), nullptr);
    delete b;
    EXPECT_EQ(count(scope, ZuiScope::Variables), before - 2) << "read through the frame";
    EXPECT_EQ(find("held", nullptr, 1), nullptr);
    EXPECT_NE(find("me", nullptr, 1), nullptr) << "the node lives";
    // Plugs found above the node scope go as well.
    ZuiNode* other = makeNode("scOther");
    ZuiPlug* q = other->addPlug(N("q"), ZuiPlug::IntType, ZuiPlug::Input);
    ZuiSymbol* sq = other->getScope()->find(N("q"), ZuiScope::Variables, 0, nullptr);
    ASSERT_NE(sq, nullptr);
    delete q;
    EXPECT_EQ(other->getScope()->find(N("q"), ZuiScope::Variables, 1, nullptr), nullptr);
    delete other;
}

// A group of many children whose scope, and a peer of it, hold variables of every kind that
// may name a child or one of its plugs: frame words holding outputs, inputs, child plugs and
// nodes, a pointer variable of no plug type, names installed for inner nodes, outside
// variables (one holding a plug its owner keeps outside its plug trees), a script variable
// and thousands of other variables. Children are renamed, one child and a plug of the group
// are destroyed; the ring's variable names are listed before and after every step. With
// `bystander`, a node detached elsewhere makes every sweep look at every variable.
struct SweepRun {
    std::vector<std::vector<std::string>> listings;
    std::vector<std::string> foundAfter; // the listed names that find no longer finds
};

SweepRun sweepScenario(const char* groupName, bool bystander) {
    const int n = 300;
    ZuiNode* g = makeNode(groupName);
    ZuiPlug* gp = g->addPlug(N("gp"), ZuiPlug::FloatType, ZuiPlug::Input);
    std::vector<ZuiNode*> kids;
    for (int i = 0; i < n; i++) {
        ZuiNode* k = new ZuiNode;
        k->setParent(g);
        k->setName(ZuiName::sprintf("c%d", i));
        k->addPlug(N("in"), ZuiPlug::FloatType, ZuiPlug::Input);
        k->addPlug(N("c"), ZuiPlug::FloatType, ZuiPlug::Input)
            ->addChild(N("x"), ZuiPlug::FloatType, ZuiPlug::Input);
        k->addPlug(N("out"), ZuiPlug::FloatType, ZuiPlug::Output);
        kids.push_back(k);
    }
    auto name = [](const char* prefix, int i) { return std::string(prefix) + std::to_string(i); };
    ZuiScope* gs = g->getScope();
    ZuiScope* peer = new ZuiScope(gs, 1);
    for (int j = 0; j < 9000; j++) gs->defVar(scopeTok(name("f", j).c_str()), T(K::Int));
    const ZuiType plugVar = T(K::Char).ptrTo().ptrTo().plugOf();
    struct Held {
        ZuiScope* scope;
        ZuiSymbol* symbol;
        void* object;
    };
    std::vector<Held> held;
    for (int i = 0; i < n; i++) {
        ZuiNode* k = kids[unsigned(i)];
        void* objects[] = {k->getOutput(), k->getPlug("in"), k->getPlug("c")->getNthChild(0), k};
        const int kind = i / 2 % 4;
        if (i % 2 == 0)
            held.push_back({gs,
                            gs->defVar(scopeTok(name("v", i).c_str()), kind == 3 ? T(K::Node) : plugVar),
                            objects[kind]});
        if (i % 7 == 0)
            held.push_back({peer, peer->defVar(scopeTok(name("p", i).c_str()), plugVar),
                            kids[unsigned(i * 3 % n)]->getOutput()});
    }
    held.push_back({gs, gs->defVar(scopeTok("addr"), T(K::Char).ptrTo()), kids[10]});
    gs->allocateStack(1);
    peer->allocateStack(1);
    for (const Held& h : held)
        *reinterpret_cast<void**>(static_cast<char*>(h.scope->getFrame()) + h.symbol->offset) =
            h.object;
    for (int i = 0; i < n; i += 5)
        EXPECT_NE(gs->find(N(name("c", i).c_str()), ZuiScope::Variables, 1, nullptr), nullptr);
    EXPECT_NE(gs->find(N("gp"), ZuiScope::Variables, 1, nullptr), nullptr);
    gs->defVar(scopeTok("sv"), T(K::Float).plugOf());
    // Outside variables; the last holds a plug of c23 put under a plug without owner.
    ZuiPlug* loose = new ZuiPlug(N("loose"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* stray = kids[23]->addPlug(N("stray"), ZuiPlug::FloatType, ZuiPlug::Input);
    stray->setParent(loose);
    EXPECT_EQ(stray->getOwner(), kids[23]);
    EXPECT_EQ(kids[23]->getPlug("stray"), nullptr);
    std::vector<void*> outside = {kids[20]->getOutput(), kids[21], stray};
    gs->defExternVar(scopeTok("o0"), plugVar, &outside[0]);
    gs->defExternVar(scopeTok("o1"), T(K::Node), &outside[1]);
    gs->defExternVar(scopeTok("o2"), plugVar, &outside[2]);

    ZuiNode* other = nullptr;
    if (bystander) {
        other = makeNode(ZuiName::sprintf("%sBystander", groupName).text());
        other->setFlag(ZuiNode::Detached, 1);
    }
    SweepRun run;
    auto list = [&]() {
        std::vector<std::string> names;
        gs->enumSymbols(
            ZuiScope::Variables, 1,
            [](void* arg, const ZuiSymbol* s) {
                static_cast<std::vector<std::string>*>(arg)->push_back(s->name.text());
            },
            &names);
        run.listings.push_back(names);
    };
    list();
    for (int r : {0, 1, 2, 5, 20, 21, 23, 10, 15, 6, 4}) {
        EXPECT_EQ(kids[unsigned(r)]->setName(ZuiName::sprintf("renamed%d", r)), 0);
        list();
    }
    for (int d : {8, 9}) {
        delete kids[unsigned(d)];
        list();
    }
    delete gp;
    list();
    // The look-up agrees with the listing: every name listed is found in the ring.
    for (const std::string& listed : run.listings.back()) {
        ZuiSymbol* s = gs->find(N(listed.c_str()), ZuiScope::Variables, 0, nullptr);
        if (!s || s->name != N(listed.c_str())) run.foundAfter.push_back(listed);
    }
    delete other;
    delete loose;
    delete peer;
    delete g;
    return run;
}

// What a sweep told of the dead removes is what a sweep of every variable removes, step by
// step; and each step removes exactly the names that stood for the renamed or destroyed node
// or its plugs, wherever they were held.
TEST(Scopes, SweepsToldOfTheDeadRemoveWhatFullSweepsRemove) {
    SweepRun told = sweepScenario("scSweepTold", false);
    SweepRun full = sweepScenario("scSweepFull", true);
    ASSERT_EQ(told.listings.size(), full.listings.size());
    for (size_t i = 0; i < told.listings.size(); i++)
        EXPECT_EQ(told.listings[i], full.listings[i]) << "after step " << i;
    EXPECT_TRUE(told.foundAfter.empty()) << told.foundAfter.front();

    const char* const gone[] = {
        "v0 c0 p0",   // rename c0: frame words holding its output, the name installed for it
        "",           // c1: held by nothing
        "v2",         // c2: its input
        "c5",         // c5: the name installed for it only
        "v20 c20 o0", // c20: a child plug, an outside variable holding its output
        "p7 o1",      // c21: a word of the peer's frame, an outside variable holding the node
        "o2",         // c23: its plug outside its plug trees
        "v10 c10",    // c10: "addr" holds the node too and stays, being no plug variable
        "c15 p105",   // c15
        "v6",         // c6: the node in a frame word
        "v4",         // c4: a child plug
        "v8",         // c8 destroyed
        "p203",       // c9 destroyed
        "gp",         // the group's plug destroyed
    };
    ASSERT_EQ(told.listings.size(), std::size(gone) + 1);
    for (size_t i = 0; i < std::size(gone); i++) {
        std::vector<std::string> removed;
        const std::set<std::string> after(told.listings[i + 1].begin(), told.listings[i + 1].end());
        for (const std::string& name : told.listings[i])
            if (!after.count(name)) removed.push_back(name);
        std::sort(removed.begin(), removed.end());
        std::vector<std::string> want;
        std::istringstream words(gone[i]);
        for (std::string w; words >> w;) want.push_back(w);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(removed, want) << "step " << i;
    }
}

// In a scope of thousands of names, some declared twice, every look-up finds the newest
// symbol of the name, before and after symbols are added, swept away or deleted; when the
// newest of a name goes, the one before it is found again.
TEST(Scopes, LookUpsInALargeScopeFindTheNewestSymbolOfEachName) {
    ZuiNode* target = makeNode("scIndexTarget");
    ZuiScope* s = new ZuiScope(nullptr, 0);
    const int n = 12000;
    std::vector<std::string> names;
    std::vector<ZuiSymbol*> newest(n), older(n, nullptr);
    for (int i = 0; i < n; i++) {
        names.push_back("ix" + std::to_string(i));
        const bool dies = i % 10 == 0 || i % 10 == 3;
        if (i % 10 == 0) older[unsigned(i)] = s->defVar(scopeTok(names.back().c_str()), T(K::Int));
        newest[unsigned(i)] = s->defVar(scopeTok(names.back().c_str()), dies ? T(K::Node) : T(K::Int));
    }
    s->allocateStack(1);
    for (int i = 0; i < n; i++)
        if (i % 10 == 0 || i % 10 == 3)
            *reinterpret_cast<ZuiNode**>(static_cast<char*>(s->getFrame()) +
                                         newest[unsigned(i)]->offset) = target;
    auto check = [&](const char* when) {
        for (int i = 0; i < n; i++)
            ASSERT_EQ(s->find(N(names[unsigned(i)].c_str()), ZuiScope::Variables, 1, nullptr),
                      newest[unsigned(i)])
                << names[unsigned(i)] << " " << when;
    };
    check("at first");
    for (int i = 5; i < n; i += 10) {
        older[unsigned(i)] = newest[unsigned(i)];
        newest[unsigned(i)] = s->defVar(scopeTok(names[unsigned(i)].c_str()), T(K::Int));
    }
    check("after new declarations");
    const int before = count(s, ZuiScope::Variables);
    target->setFlag(ZuiNode::Detached, 1);
    s->removeDeadVariables(target, nullptr);
    target->setFlag(ZuiNode::Detached, 0);
    EXPECT_EQ(count(s, ZuiScope::Variables), before - n / 5);
    for (int i = 0; i < n; i += 10) newest[unsigned(i)] = older[unsigned(i)];
    for (int i = 3; i < n; i += 10) newest[unsigned(i)] = nullptr;
    check("after the sweep");
    // Symbols deleted from outside the scope.
    for (int i = 7; i < n; i += 100) {
        delete newest[unsigned(i)];
        newest[unsigned(i)] = nullptr;
    }
    for (int i = 15; i < n; i += 100) {
        delete newest[unsigned(i)];
        newest[unsigned(i)] = older[unsigned(i)];
    }
    check("after deletions");
    delete s;
    delete target;
}

TEST(Scopes, DestroyingAScopeForgetsItInItsNode) {
    ZuiNode* n = makeNode("scForget");
    ZuiScope* s = n->getScope();
    EXPECT_EQ(n->getScopeIfMade(), s);
    delete s;
    EXPECT_EQ(n->getScopeIfMade(), nullptr);
    ZuiScope* again = n->getScope();
    EXPECT_EQ(again->getNode(), n);
    unsigned scopes = ZuiScope::nAlloc();
    delete n;
    EXPECT_EQ(ZuiScope::nAlloc(), scopes - 1) << "a node takes its scope with it";
}

// The compiler's pools: how many blocks each chunk holds, and whether blocks start cleared.
TEST(Scopes, PoolsOfTheCompilersObjects) {
    struct {
        const char* label;
        const ZuiPAlloc& pool;
        size_t objectSize;
        size_t blocksPerChunk;
        int zeroFill;
    } const cases[] = {
        {"expression nodes", ZuiExpr::s_pool, sizeof(ZuiExpr), 64, 0},
        {"scopes", ZuiScope::s_pool, sizeof(ZuiScope), 32, 0},
        {"symbols", ZuiSymbol::s_pool, sizeof(ZuiSymbol), 32, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pool.blockSize, (c.objectSize + 7) / 8 * 8) << c.label;
        EXPECT_EQ(c.pool.chunkSize, c.pool.blockSize * c.blocksPerChunk) << c.label;
        EXPECT_EQ(c.pool.zeroFill, c.zeroFill) << c.label;
    }
}

} // namespace
