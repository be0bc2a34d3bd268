// The curve manager: one curve per value holder, curves made only when asked, curves and
// hooks gone with their plugs and nodes, temporary keys dropped when the time changes,
// animation shifted along a chain of nodes, and time dependencies.
#include "ZuiCmplr.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiNode.h"
#include "ZuiScript.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef ZuiPlug P;

// The caller owns the node. Each one gets a time input of its own, set to 1, which expressions
// such as "time * 2" can name.
ZuiNode* makeNode(const char* name) {
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName(name), 1);
    n->addPlug(ZuiName("time"), P::FloatType, P::Input)->set(1.0f);
    return n;
}

// Tests compare this with a count taken earlier and not with a fixed number, because the manager's
// table outlives a single test.
int curveCount() {
    return int(ZuiCurveManager::initialize()->table().getCount());
}

class Manager : public ::testing::Test {
protected:
    // The test framework builds a new fixture for every test, so this runs ahead of each test body
    // and is repeated within one process.
    Manager() { ZuiCmplr::initialize(); }
};

TEST_F(Manager, ConnectedPlugsShareOneCurveMadeOnlyWhenAsked) {
    ZuiNode* n = makeNode("Share");
    ZuiPlug* a = n->addPlug(ZuiName("a"), P::FloatType, P::Input);
    ZuiPlug* b = n->addPlug(ZuiName("b"), P::FloatType, P::Input);
    int before = curveCount();
    int children = ZuiCurveManager::initialize()->getNbChildren();
    // A second argument of 0 only looks a curve up and gives null when there is none; 1 makes the
    // missing curve.
    EXPECT_EQ(ZuiCurveManager::getCurve(a, 0), nullptr);
    EXPECT_EQ(curveCount(), before);
    EXPECT_EQ(ZuiCurveManager::initialize()->getNbChildren(), children) << "nothing made";
    b->connect(a);
    // The curve is asked for through b, but b takes its value from a, so the curve is made for a.
    // Asking through a afterwards finds the same object.
    ZuiCurve* c = ZuiCurveManager::getCurve(b, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->curvePlug(), a) << "the curve of the holder's updater";
    EXPECT_EQ(ZuiCurveManager::getCurve(a, 0), c);
    EXPECT_EQ(curveCount(), before + 1);
    EXPECT_EQ(c->getParent(), ZuiCurveManager::get());
    EXPECT_NE(n->getHook(ZuiName("curveManagerHook")), nullptr);
    // The curve is a child of the manager and not of the node, yet it must go when the node does,
    // or it would be left with a deleted plug.
    delete n;
    EXPECT_EQ(curveCount(), before);
}

TEST_F(Manager, ANodeTakesItsCurvesAndHookAlong) {
    ZuiCurveManager* m = ZuiCurveManager::initialize();
    ZuiNode* n = makeNode("Gone");
    ZuiPlug* f = n->addPlug(ZuiName("f"), P::FloatType, P::Input);
    ZuiPlug* g = n->addPlug(ZuiName("g"), P::FloatType, P::Input);
    f->set(ZuiName("Linear(0,0@0,1@1)"));
    g->set(ZuiName("Linear(0,2@0,3@1)"));
    int before = curveCount(), hooks = m->getNbHooks();
    int destroyed = 0;
    // Called with the data pointer given to getCurve when a curve is destroyed. Both curves share
    // one counter, so deleting the node must bring it to 2.
    auto count = [](void* d) { ++*static_cast<int*>(d); };
    ZuiCurveManager::getCurve(f, 1, count, &destroyed);
    ZuiCurveManager::getCurve(g, 1, count, &destroyed);
    EXPECT_EQ(m->getNbHooks(), hooks + 1) << "one hook per node";
    // The hook belongs to the node and counts its curves: f and g make 2, found here through one
    // of the plugs.
    EXPECT_EQ(m->findHook(f)->count, 2);
    auto* list = static_cast<ZuiPArray<ZuiPlug>*>(
        ZuiGlobals::ref(ZuiName("script.globalCurves"), P::PointerType, 0)->asPtr());
    ASSERT_NE(list, nullptr);
    // The global list holds bare plug pointers. Deleting the node has to take f out of it, or the
    // list would keep a dangling pointer.
    list->append(f);
    delete n;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(curveCount(), before);
    EXPECT_EQ(m->getNbHooks(), hooks);
    EXPECT_EQ(list->index(f), -1) << "out of the global curve list";
}

TEST_F(Manager, APlugThatLeavesTakesItsCurve) {
    ZuiCurveManager* m = ZuiCurveManager::initialize();
    ZuiNode* n = makeNode("Leave");
    ZuiPlug* f = n->addPlug(ZuiName("f"), P::FloatType, P::Input);
    f->set(ZuiName("Linear(0,0@0,1@1)"));
    int before = curveCount(), hooks = m->getNbHooks();
    ZuiCurveManager::getCurve(f, 1);
    delete f;
    EXPECT_EQ(curveCount(), before);
    EXPECT_EQ(m->getNbHooks(), hooks) << "the node's last curve took the hook";
    ZuiPlug* g = n->addPlug(ZuiName("g"), P::FloatType, P::Input);
    ZuiCurveManager::getCurve(g, 1);
    uint64_t changes = m->table().getChanges();
    m->removeCurve(g);
    EXPECT_EQ(ZuiCurveManager::getCurve(g, 0), nullptr);
    m->removeCurve(g);
    // The first removeCurve takes the curve away and the second finds nothing, but both raise the
    // change counter. The lookup between them, with 0, makes no curve and leaves the counter
    // alone.
    EXPECT_EQ(m->table().getChanges(), changes + 2) << "every removal attempt counts";
    delete n;
}

TEST_F(Manager, ATimeChangeDropsTemporaryKeys) {
    ZuiNode* n = makeNode("Temp");
    ZuiPlug* f = n->addPlug(ZuiName("f"), P::FloatType, P::Input);
    ZuiPlug* g = n->addPlug(ZuiName("g"), P::FloatType, P::Input);
    f->set(ZuiName("Linear(0,0@0,1@1)"));
    g->set(ZuiName("Linear(0,5@0)"));
    ZuiCurve* cf = ZuiCurveManager::getCurve(f, 1);
    ZuiCurve* cg = ZuiCurveManager::getCurve(g, 1);
    // The arguments are time, value and a flag: 0 adds a temporary key, 1 a lasting one. Each
    // curve now has three keys: f has two of its own and one temporary, g has one of its own, a
    // temporary one at 7 and a lasting one at 8.
    cf->addCV(5, 5, 0);
    cg->addCV(7, 7, 0);
    cg->addCV(8, 8, 1);
    EXPECT_EQ(cf->getNbCVs(), 3);
    ZuiPlug* time = ZuiGlobals::ref(ZuiName("script.time"), P::FloatType, 0);
    // Adding 1 to the present value makes this a real change whatever time earlier tests left
    // behind.
    time->set(time->asFloat() + 1);
    EXPECT_EQ(cf->getNbCVs(), 2);
    EXPECT_EQ(cg->getNbCVs(), 2);
    EXPECT_EQ(std::string(g->asExpr().text()), "Linear(0,5@0,8@8)");
    delete n;
}

// The input of b is fed by a, so a lies upstream of b. The last argument of shiftCurves picks the
// way, 1 for upstream and 0 for downstream, and the node it starts from is shifted in both cases.
// The keys of g go from 2 and 4 to 7 and 9, back to 2 and 4, and at last to 0 and 2.
TEST_F(Manager, ShiftingFollowsTheChain) {
    ZuiNode* a = makeNode("ShiftA");
    ZuiNode* b = makeNode("ShiftB");
    ZuiPlug* out = a->addPlug(ZuiName("out"), P::FloatType, P::Output);
    ZuiPlug* in = b->addPlug(ZuiName("in"), P::FloatType, P::Input);
    in->connect(out);
    ZuiPlug* f = a->addPlug(ZuiName("f"), P::FloatType, P::Input);
    ZuiPlug* g = b->addPlug(ZuiName("g"), P::FloatType, P::Input);
    f->set(ZuiName("Linear(0,0@0,1@10)"));
    g->set(ZuiName("Step(0,0@2,1@4)"));
    // Plugs of texts and pointers have no curves to shift.
    a->addPlug(ZuiName("label"), P::StringType, P::Input)->set(ZuiName("text"));
    a->addPlug(ZuiName("data"), P::PointerType, P::Input);
    MessageCapture messages;
    // This global switches shifting on and off for the whole process, so the test leaves it at 1.
    ZuiPlug* on = ZuiGlobals::ref(ZuiName("gui._shiftCurves"), P::IntType, 1);
    on->set(0);
    ZuiCurveManager::shiftCurves(b, 5, 1);
    EXPECT_EQ(std::string(f->asExpr().text()), "Linear(0,0@0,1@10)") << "shifting is off";
    on->set(1);
    ZuiCurveManager::shiftCurves(b, 5, 1);
    EXPECT_EQ(std::string(f->asExpr().text()), "Linear(0,0@5,1@15)") << "upstream of b";
    EXPECT_EQ(std::string(g->asExpr().text()), "Step(0,0@7,1@9)");
    ZuiCurveManager::shiftCurves(a, -5, 0);
    EXPECT_EQ(std::string(f->asExpr().text()), "Linear(0,0@0,1@10)");
    EXPECT_EQ(std::string(g->asExpr().text()), "Step(0,0@2,1@4)") << "downstream of a";
    ZuiCurveManager::shiftCurves(b, -2, 0);
    EXPECT_EQ(std::string(f->asExpr().text()), "Linear(0,0@0,1@10)") << "not downstream of b";
    EXPECT_EQ(std::string(g->asExpr().text()), "Step(0,0@0,1@2)");
    EXPECT_EQ(messages.text(), "");
    delete b;
    delete a;
}

TEST_F(Manager, TimeDependencies) {
    ZuiNode* n = makeNode("Deps");
    ZuiPlug* direct = n->addPlug(ZuiName("direct"), P::FloatType, P::Input);
    ZuiPlug* through = n->addPlug(ZuiName("through"), P::FloatType, P::Input);
    ZuiPlug* none = n->addPlug(ZuiName("none"), P::FloatType, P::Input);
    direct->set(ZuiName("time * 2"));
    through->set(ZuiName("direct + 1"));
    none->set(ZuiName("sin(3)"));
    EXPECT_EQ(ZuiCurveManager::hasTimeDependency(direct, 0), 1);
    // With 0 only the plug's own expression is examined, and "direct + 1" does not name time. With
    // 1 the search goes on into the plugs it refers to and finds time in direct.
    EXPECT_EQ(ZuiCurveManager::hasTimeDependency(through, 0), 0);
    EXPECT_EQ(ZuiCurveManager::hasTimeDependency(through, 1), 1);
    EXPECT_EQ(ZuiCurveManager::hasTimeDependency(none, 1), 0);
    EXPECT_EQ(ZuiCurveManager::hasTimeDependency(nullptr, 1), 0);
    delete n;
}

TEST_F(Manager, CurvesListsTheAnimatedOnes) {
    ZuiNode* n = makeNode("List");
    ZuiPlug* f = n->addPlug(ZuiName("f"), P::FloatType, P::Input);
    ZuiPlug* g = n->addPlug(ZuiName("g"), P::FloatType, P::Input);
    f->set(ZuiName("Linear(0,0@0,1@10)"));
    g->set(3.0f);
    ZuiCurve* cf = ZuiCurveManager::getCurve(f, 1);
    // The plug g gets a curve in the table as well, so its absence below comes from getCurves
    // leaving out constants, not from a missing curve.
    ZuiCurve* cg = ZuiCurveManager::getCurve(g, 1);
    ZuiPArray<ZuiCurve> curves;
    ZuiCurveManager::getCurves(&curves);
    EXPECT_GE(curves.index(cf), 0);
    EXPECT_EQ(curves.index(cg), -1) << "a constant is no animation";
    delete n;
}

TEST_F(Manager, ACurveOfTimeInADocumentFollowsItsTime) {
    // The node is made without makeNode and so gets no time plug from it; its curve follows the
    // time of the document. Deleting the document at the end takes the node along.
    ZuiScript* doc = new ZuiScript;
    ZuiNode* n = new ZuiNode;
    doc->addChild(n);
    ZuiPlug* f = n->addPlug(ZuiName("f"), P::FloatType, P::Input);
    f->set(ZuiName("Hermite(0,[0,50,50]@0,[10,50,50]@10)"));
    doc->getPlug("time")->set(5.0f);
    EXPECT_FLOAT_EQ(f->asFloat(), 5.0f);
    EXPECT_FLOAT_EQ(f->asFloat(2.5f), 2.5f);
    ZuiCurve* c = ZuiCurveManager::getCurve(f, 1);
    EXPECT_FLOAT_EQ(c->evalCPlug(7.5f), 7.5f);
    // Keys read from a text keep their tangents; the new one gets the one-sided slope,
    // atan(122.45678) in tangent units.
    c->addCV(20, 1234.5678, 1);
    // The slope to the new key is (1234.5678 - 10) / (20 - 10) = 122.45678, an angle of about
    // 89.53 degrees. Tangent units count 90 degrees as 100, which gives 99.48; the slope of 1 at
    // the older keys is 45 degrees, hence their 50.
    EXPECT_EQ(std::string(f->asExpr().text()),
              "Hermite(0,[0,50,50]@0,[10,50,50]@10,[1234.5678,99.48,99.48]@20)");
    delete doc;
}

} // namespace
