// Tests of shortcut folding: chains of like operators folded into the last, through fan-outs,
// refused under a mask hook, undone when a chain changes or a folded operator goes.
#include "ZuiFanOut.h"
#include "ZuiICache.h"
#include "ZuiShortcut.h"
#include "fx_kit.h"

namespace {

// A shortcut operator (on either base) whose identity names the image it reads and how many
// it folded. Its pixels are those of the image it reads: requests and description pass
// through "_scIn", wherever folding connects it.
template <class Base> class TestFoldT : public Base {
public:
    TestFoldT() {
        ZuiIPlug* r = this->m_result;
        ZuiFx::lockPlugs({r->cacheId(), r->oBuf()});
        r->connect(this->m_scIn);
        r->cacheId()->addDependency(this->m_in->cacheId());
        r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
    }
    int eval(ZuiPlug* p) override {
        if (p == this->m_result->cacheId()) {
            ZuiIPlug* src = this->getEffectiveInput();
            p->set(ZuiFx::makeIdentity("TestFold(%s,%d)", src->getCacheId().text(),
                                       int(this->m_folded.size())));
        } else if (p == this->m_result->oBuf()) {
            this->getEffectiveInput();
            p->set(static_cast<void*>(this->m_scIn->getOBuf()));
        }
        return Base::eval(p);
    }
    int validateShortcut(ZuiShortcut* f) override {
        return Base::validateShortcut(f) || f == refuse;
    }
    ZuiName className() const override { return ZuiName("TestFold"); }
    ZuiNode* instantiate() const override { return new TestFoldT; }

    ZuiShortcut* refuse = nullptr;
};
using TestFold = TestFoldT<ZuiShortcut>;
using TestCFold = TestFoldT<ZuiCShortcut>;

class Shortcut : public FxTest {
protected:
    // gen -> A -> B -> C
    void chain() {
        gen = make<TestGen>();
        a = make<TestFold>();
        b = make<TestFold>();
        c = make<TestFold>();
        a->getIn()->connect(gen->getOut());
        b->getIn()->connect(a->getOut());
        c->getIn()->connect(b->getOut());
    }
    void pass() {
        for (ZuiNode* n : {static_cast<ZuiNode*>(gen), static_cast<ZuiNode*>(a),
                           static_cast<ZuiNode*>(b), static_cast<ZuiNode*>(c)})
            if (n) n->bgnExec();
        c->getOut()->getCacheId();
    }
    static std::vector<ZuiShortcut*> list(std::initializer_list<ZuiShortcut*> l) { return l; }

    TestGen* gen = nullptr;
    TestFold *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Shortcut, AChainFoldsIntoItsLastThroughAFanOut) {
    chain();
    pass();
    EXPECT_EQ(c->getFolded(), list({b, a}));
    // Resolved; the change of the first pass stays marked for the rest of it.
    EXPECT_EQ(c->getState(), ZuiShortcut::Changed | ZuiShortcut::Resolved);
    EXPECT_EQ(c->getScIn()->getLogicalInput(), a->getIn());
    EXPECT_NE(ZuiFanOut::of(c->getScIn()->getInput()), nullptr);
    // B folded A on its own; A still answers its consumers from its own input.
    EXPECT_EQ(b->getFolded(), list({a}));
    EXPECT_EQ(a->getScIn()->getLogicalInput(), a->getIn());
    const std::string id = ZuiName::fromAtom(c->getOut()->getCacheId()).text();
    EXPECT_NE(id.find(",2)"), std::string::npos) << id;
    EXPECT_EQ(ZuiShortcut::findDirectConnection(c->getIn()), b->getOut());
    EXPECT_EQ(ZuiShortcut::findDirectConnection(a->getIn()), gen->getOut());

    // The next pass with nothing changed keeps the folds after asking again.
    pass();
    EXPECT_EQ(c->getFolded(), list({b, a}));
}

TEST_F(Shortcut, ARefusalEndsTheChain) {
    chain();
    c->refuse = a;
    pass();
    EXPECT_EQ(c->getFolded(), list({b}));
    EXPECT_EQ(c->getScIn()->getLogicalInput(), b->getIn());
    EXPECT_EQ(b->getFolded(), list({a})) << "B refuses nothing";

    // Refused at the next pass: the folds are asked again and resolved anew.
    c->refuse = b;
    pass();
    EXPECT_EQ(c->getEffectiveInput(), c->getScIn());
    EXPECT_TRUE(c->getFolded().empty());
    EXPECT_EQ(c->getScIn()->getLogicalInput(), c->getIn());
}

TEST_F(Shortcut, TheMaskHookMarkRefusesEveryFold) {
    TestFold* op = make<TestFold>();
    TestFold* other = make<TestFold>();
    EXPECT_EQ(op->validateShortcut(other), 0);
    op->getOut()->setFlag(ZuiPlug::ImageInput, 1);
    EXPECT_NE(op->validateShortcut(other), 0);
}

TEST_F(Shortcut, AChangedChainResolvesAnew) {
    chain();
    pass();
    TestGen* other = make<TestGen>();
    b->getIn()->disconnect();
    b->getIn()->connect(other->getOut());
    for (ZuiNode* n : {static_cast<ZuiNode*>(gen), static_cast<ZuiNode*>(other),
                       static_cast<ZuiNode*>(a), static_cast<ZuiNode*>(b),
                       static_cast<ZuiNode*>(c)})
        n->bgnExec();
    EXPECT_EQ(b->getState(), ZuiShortcut::Changed);
    EXPECT_TRUE(b->getFolded().empty());
    EXPECT_EQ(b->getScIn()->getLogicalInput(), b->getIn());
    EXPECT_EQ(c->getState(), ZuiShortcut::Resolved | ZuiShortcut::Revalidate);
    c->getOut()->getCacheId();
    EXPECT_EQ(c->getFolded(), list({b}));
    EXPECT_EQ(c->getScIn()->getLogicalInput(), b->getIn());

    // An open input: state 5 right after losing the source, then 1.
    b->getIn()->disconnect();
    b->bgnExec();
    EXPECT_EQ(b->getState(), ZuiShortcut::Changed | ZuiShortcut::Resolved);
    b->bgnExec();
    EXPECT_EQ(b->getState(), ZuiShortcut::Resolved);
    EXPECT_EQ(b->getScIn()->getLogicalInput(), b->getIn());
}

TEST_F(Shortcut, DestroyingAFoldedOperatorResetsThoseThatFoldedIt) {
    chain();
    pass();
    ASSERT_EQ(c->getFolded(), list({b, a}));
    delete b;
    b = nullptr;
    EXPECT_EQ(c->getState(), 0);
    EXPECT_TRUE(c->getFolded().empty());
    EXPECT_EQ(c->getScIn()->getLogicalInput(), c->getIn());
}

// An operator whose input was joined elsewhere since its last pass still holds its folds
// until the next one; one of them deleted meanwhile is forgotten all the same, though the
// operator no longer reads from it.
TEST_F(Shortcut, AFoldedOperatorDeletedAfterItsFolderMovedIsForgotten) {
    chain();
    pass();
    ASSERT_EQ(c->getFolded(), list({b, a}));
    TestGen* other = make<TestGen>();
    c->getIn()->connect(other->getOut());
    ASSERT_EQ(c->getFolded(), list({b, a}));
    delete a;
    a = nullptr;
    EXPECT_TRUE(c->getFolded().empty());
    EXPECT_EQ(c->getScIn()->getLogicalInput(), c->getIn());
    EXPECT_TRUE(b->getFolded().empty());
    const std::string id = ZuiName::fromAtom(c->getOut()->getCacheId()).text();
    EXPECT_NE(id.find(",0)"), std::string::npos) << id;
}

TEST_F(Shortcut, ClassNames) {
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiShortcut")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiCShortcut")), ZuiName("ZuiShortcut"));
}

// With caches of their own: the cache is a child that compares with the effective input, and
// a chain folds through the caches.
TEST_F(Shortcut, CachedShortcutsFoldThroughTheirCaches) {
    gen = make<TestGen>();
    TestCFold* x = make<TestCFold>();
    TestCFold* y = make<TestCFold>();
    x->getIn()->connect(gen->getOut());
    y->getIn()->connect(x->getOut());
    EXPECT_EQ(y->getCache()->getParent(), y);
    EXPECT_EQ(y->getOut()->getInput(), y->getCache()->getOut());
    EXPECT_EQ(y->getCache()->getRefCacheId()->getInput(), y->getScIn()->cacheId());
    EXPECT_EQ(y->getResult()->getName(), ZuiName("_cacheOut"));
    for (ZuiNode* n : {static_cast<ZuiNode*>(gen), static_cast<ZuiNode*>(x),
                       static_cast<ZuiNode*>(y)})
        n->bgnExec();
    y->getOut()->getCacheId();
    EXPECT_EQ(y->getFolded(), list({x}));
    EXPECT_EQ(y->getScIn()->getLogicalInput(), x->getIn());
}

} // namespace

namespace {

// End to end, through a render pass: the mark a mask hook sets on an operator's output stops
// that operator from folding, while the rest of the chain still folds; taking the mark away
// folds again at the next pass. The pixels are the same either way.
TEST_F(Shortcut, AMaskHookOnTheOutputStopsFoldingThroughAPass) {
    chain();
    Puller* p = make<Puller>(c->getOut());
    auto render = [&] {
        top->bgnExec();
        p->begin(ZuiIRect(0, 0, 64, 48));
        return p->pullAll();
    };
    ASSERT_TRUE(render());
    ASSERT_EQ(c->getFolded(), list({b, a}));
    const ZuiName folded = c->getOut()->getCacheId();

    c->getOut()->setFlag(ZuiPlug::ImageInput, 1);
    ASSERT_TRUE(render());
    EXPECT_TRUE(c->getFolded().empty());
    EXPECT_EQ(c->getScIn()->getLogicalInput(), c->getIn());
    EXPECT_EQ(b->getFolded(), list({a})) << "B has no hook: it still folds";
    EXPECT_NE(c->getOut()->getCacheId(), folded);
    EXPECT_EQ(p->in->getLogicalInput(), c->getOut()) << "the consumer still reads C";

    // Another consumer of the marked output reads it through a fan-out, with the same pixels.
    Puller* q = make<Puller>(c->getOut());
    EXPECT_EQ(q->in->getLogicalInput(), c->getOut());
    EXPECT_EQ(p->in->getLogicalInput(), c->getOut());
    top->bgnExec();
    p->begin(ZuiIRect(0, 0, 64, 48));
    q->begin(ZuiIRect(0, 0, 64, 48));
    ASSERT_TRUE(q->pullAll());
    ASSERT_TRUE(p->pullAll());
    for (Puller* each : {p, q})
        EXPECT_TRUE(pixelsMatch<uint8_t>(*each, 15, [](int x, int y, int ch) {
            return genValue(GenParams(), x, y, ch);
        }));
    delete q;

    c->getOut()->setFlag(ZuiPlug::ImageInput, 0);
    c->getOut()->cacheId()->unset();
    ASSERT_TRUE(render());
    EXPECT_EQ(c->getFolded(), list({b, a}));
    EXPECT_EQ(c->getOut()->getCacheId(), folded);
}

} // namespace
