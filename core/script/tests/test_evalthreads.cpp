// Expressions evaluated on every worker of a fork at once, the way per-pixel expression
// operators use them: each worker has a scope, a context and a value stack of its own, the
// texts are compiled on the evaluating thread before the fork, and they read the worker's
// variables, call a (recursive) script function defined once in a scope that all share,
// an exported C function of this program and a maths built-in, and build new names. Every
// worker must get exactly what one thread gets. Then the checks that keep shares away from
// the graph: writing or evaluating a plug, or compiling a text, inside a share is reported
// and refused.
#include "ZuiCmplr.h"
#include "ZuiEval.h"
#include "ZuiExpr.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "capture.h"
#include "fx_kit.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

// The C function that the expressions call by name.
extern "C" float zt_ripple(float x, int k) {
    return x * float(k) - 0.25f * float(k * k) + 1.0f / (x + 1.0f);
}

// The length of a text, to bring names made at run time back as numbers.
extern "C" int zt_chars(const char* text) {
    return text ? int(strlen(text)) : -1;
}

namespace {

typedef ZuiToken K;

const unsigned kWorkers = 8;
const int kRounds = 300;

ZuiToken nameTok(const char* name) {
    return ZuiToken(K::Identifier, ZuiSrc(), ZuiName(name));
}

// Defined once, in the scope every worker's scope is nested in: each call, on each thread,
// needs locals of its own.
const char* kShared = "float bump(float v, int n) {\n"
                      "    float acc = 0;\n"
                      "    int i;\n"
                      "    for (i = 0; i < n; i++) acc = acc + v / (i + 1);\n"
                      "    if (n <= 0) return acc;\n"
                      "    return acc + bump(v * 0.5, n - 1);\n"
                      "}\n"
                      "extern float zt_ripple(float x, int k);\n"
                      "extern int zt_chars(const char *text);\n";

// Evaluated by every worker, with the worker's variables x and k; stringf makes a new name
// at almost every evaluation.
const char* kText = "float y = bump(x, k);\n"
                    "y * 2 + zt_ripple(x, k) + sin(x) + zt_chars(stringf(\"w%d:%g\", k, x))";

// The inputs of worker w at round r.
float inputX(unsigned w, int r) {
    return 0.125f * float(w + 1) + 0.01f * float(r);
}
int inputK(unsigned w, int r) {
    return int((w + unsigned(r)) % 6);
}

// Holds all shares of a fork until every one has started, so that they run together.
class StartLine {
public:
    explicit StartLine(unsigned n) : m_left(n) {}
    void arriveAndWait() {
        m_left.fetch_sub(1, std::memory_order_acq_rel);
        while (m_left.load(std::memory_order_acquire) > 0) sched_yield();
    }

private:
    std::atomic<unsigned> m_left;
};

class EvalThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight workers on any machine.
        ZuiThread::setOnlineProcessors(kWorkers);
        ZuiThread::setMaxThread(int(kWorkers));
    }
    // The workers stay for the next test, which wants as many.
    void TearDown() override { ZuiThread::setMaxThread(1); }
};

// A worker's own evaluation state.
struct Worker {
    float x = 0;
    int k = 0;
    std::unique_ptr<ZuiScope> scope;
    std::unique_ptr<ZuiEval> eval;
    ZuiExpr::Stack stack;
    std::vector<uint32_t> expected; // the bits of the float results, round by round
    int mismatches = 0;
    int failures = 0;
    bool ran = false;
};

struct Run {
    Worker workers[kWorkers];
    bool ownStacks = true;
    StartLine start{kWorkers};
    std::atomic<unsigned> shares{0};
    std::atomic<unsigned> badCount{0};

    static void share(ZuiThread* self, void* arg) {
        Run* run = static_cast<Run*>(arg);
        run->shares.fetch_add(1, std::memory_order_relaxed);
        if (self->count != kWorkers || self->index >= kWorkers) {
            run->badCount.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        Worker& w = run->workers[self->index];
        w.ran = true;
        run->start.arriveAndWait();
        for (int r = 0; r < kRounds; r++) {
            w.x = inputX(self->index, r);
            w.k = inputK(self->index, r);
            ZuiValue v;
            v.bits = 0;
            if (w.eval->eval(v, run->ownStacks ? &w.stack : nullptr) != 0) {
                w.failures++;
                continue;
            }
            uint32_t bits;
            memcpy(&bits, &v.f, 4);
            if (bits != w.expected[size_t(r)]) w.mismatches++;
        }
    }
};

// Compiles the shared definitions and every worker's text on this thread, computes the
// expected results here, then evaluates on all workers at once.
void evaluateEverywhere(bool ownStacks) {
    ZuiScope shared(ZuiScope::getGlobal(), 0);
    ZuiEval definitions(&shared, -1);
    definitions.setSource(ZuiName(kShared), ZuiName("shared"));
    ASSERT_EQ(definitions.compile(), 0);

    auto run = std::make_unique<Run>();
    run->ownStacks = ownStacks;
    for (unsigned i = 0; i < kWorkers; i++) {
        Worker& w = run->workers[i];
        w.scope.reset(new ZuiScope(&shared, 0));
        w.scope->defExternVar(nameTok("x"), T(K::Float), &w.x);
        w.scope->defExternVar(nameTok("k"), T(K::Int), &w.k);
        w.eval.reset(new ZuiEval(w.scope.get(), 0));
        w.eval->setType(T(K::Float));
        w.eval->setSource(ZuiName(kText),
                          ZuiName::getString(("worker" + std::to_string(i)).c_str()));
        ASSERT_EQ(w.eval->compile(), 0) << i;
        for (int r = 0; r < kRounds; r++) {
            w.x = inputX(i, r);
            w.k = inputK(i, r);
            ZuiValue v;
            v.bits = 0;
            ASSERT_EQ(w.eval->eval(v, &w.stack), 0) << i << " " << r;
            uint32_t bits;
            memcpy(&bits, &v.f, 4);
            w.expected.push_back(bits);
        }
    }
    // The expected values are not trivial: the function, the C functions and the names all
    // count.
    {
        Worker& w = run->workers[3];
        w.x = inputX(3, 2);
        w.k = inputK(3, 2);
        float x = w.x;
        int k = w.k;
        float bump = 0;
        float v = x;
        for (int n = k; n >= 0; n--, v *= 0.5f)
            for (int i = 0; i < n; i++) bump += v / float(i + 1);
        ZuiValue got;
        ASSERT_EQ(w.eval->eval(got, &w.stack), 0);
        char name[64];
        snprintf(name, sizeof name, "w%d:%g", k, double(x));
        float roughly = bump * 2 + zt_ripple(x, k) + std::sin(x) + float(strlen(name));
        EXPECT_NEAR(got.f, roughly, 1e-3f) << name;
    }

    ZuiThread::m_fork(&Run::share, run.get());

    EXPECT_EQ(run->shares.load(), kWorkers);
    EXPECT_EQ(run->badCount.load(), 0u) << "every share has its own worker record";
    for (unsigned i = 0; i < kWorkers; i++) {
        const Worker& w = run->workers[i];
        EXPECT_TRUE(w.ran) << "worker " << i;
        EXPECT_EQ(w.failures, 0) << "worker " << i;
        EXPECT_EQ(w.mismatches, 0) << "worker " << i;
        EXPECT_EQ(w.stack.depth, 0) << "worker " << i;
    }
    EXPECT_EQ(ZuiExpr::getDefaultStack()->depth, 0);
    // The contexts go before the scopes their trees name.
    for (Worker& w : run->workers) w.eval.reset();
}

TEST_F(EvalThreads, EveryWorkerGetsTheResultsOfOneThread) {
    evaluateEverywhere(true);
}

// Without a stack of its own each thread evaluates on its own default stack.
TEST_F(EvalThreads, WorkersWithoutAStackUseTheirOwnDefaultStack) {
    evaluateEverywhere(false);
}

// Errors met while the workers run are counted once each: in the process's count and in
// the count of the text where they happen, a function that every worker calls.
struct Failing {
    std::unique_ptr<ZuiScope> scopes[kWorkers];
    std::unique_ptr<ZuiEval> evals[kWorkers];
    ZuiExpr::Stack stacks[kWorkers];
    int failures[kWorkers] = {};
    StartLine start{kWorkers};

    static const int rounds = 25;
    static void share(ZuiThread* self, void* arg) {
        Failing* f = static_cast<Failing*>(arg);
        unsigned i = self->index;
        f->start.arriveAndWait();
        for (int r = 0; r < rounds; r++) {
            ZuiValue v;
            if (f->evals[i]->eval(v, &f->stacks[i]) != 0) f->failures[i]++;
        }
    }
};

TEST_F(EvalThreads, ErrorsOnEveryWorkerAreAllCounted) {
    ZuiScope shared(ZuiScope::getGlobal(), 0);
    ZuiEval definitions(&shared, -1);
    definitions.setSource(ZuiName("int broken(int n) { int *p = 0; return *p + n; }\n"),
                          ZuiName("broken"));
    ASSERT_EQ(definitions.compile(), 0);
    Failing f;
    for (unsigned i = 0; i < kWorkers; i++) {
        f.scopes[i].reset(new ZuiScope(&shared, 0));
        f.evals[i].reset(new ZuiEval(f.scopes[i].get(), 0));
        f.evals[i]->setSource(ZuiName("broken(3)"),
                              ZuiName::getString(("failing" + std::to_string(i)).c_str()));
        ASSERT_EQ(f.evals[i]->compile(), 0);
    }
    int before = ZuiSys::errorCount();
    std::string text;
    {
        MessageCapture m;
        ZuiThread::m_fork(&Failing::share, &f);
        text = m.text();
    }
    const int all = int(kWorkers) * Failing::rounds;
    EXPECT_EQ(ZuiSys::errorCount() - before, all);
    EXPECT_EQ(int(definitions.getCompiler()->getErrors()), all);
    size_t messages = 0;
    for (size_t at = text.find("reference through a null pointer"); at != std::string::npos;
         at = text.find("reference through a null pointer", at + 1))
        messages++;
    EXPECT_EQ(messages, size_t(all)) << "one whole message per error";
    for (unsigned i = 0; i < kWorkers; i++) {
        EXPECT_EQ(f.failures[i], 0) << "the error is the function's text's, not the caller's";
        EXPECT_EQ(f.stacks[i].depth, 0);
    }
    for (auto& e : f.evals) e.reset();
}

// ---------------------------------------------------------------------------------------
// What a share may not do

struct Breach {
    ZuiPlug* value = nullptr;
    ZuiPlug* computed = nullptr;
    ZuiEval* uncompiled = nullptr;
    int evalResult = 0;
    std::atomic<unsigned> shares{0};

    // Only one worker thread (not the forking thread) tries.
    static void share(ZuiThread* self, void* arg) {
        Breach* b = static_cast<Breach*>(arg);
        b->shares.fetch_add(1, std::memory_order_relaxed);
        if (self->index != 1) return;
        b->value->set(5.0f);
        b->computed->asFloat();
        ZuiValue v;
        b->evalResult = b->uncompiled->eval(v);
    }
};

TEST_F(EvalThreads, ASharePlugWriteOrEvaluationIsReportedAndRefused) {
#if !ZU_CHECK_FORK_SHARES
    GTEST_SKIP() << "the checks of fork shares are compiled out of release builds without a "
                    "sanitizer; the debug and sanitizer builds run this test";
#else
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName("breached"), 1);
    ZuiPlug* a = n->addPlug(ZuiName("a"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* b = n->addPlug(ZuiName("b"), ZuiPlug::FloatType, ZuiPlug::Input);
    a->set(1.0f);
    b->set(ZuiName("a * 2"));
    auto context = std::make_unique<ZuiEval>(n->getScope(), 0);
    ZuiEval& e = *context;
    e.setType(T(K::Float));
    e.setSource(ZuiName("a + 1"), ZuiName("late"));

    Breach breach;
    breach.value = a;
    breach.computed = b;
    breach.uncompiled = &e;
    int errorsBefore = ZuiSys::errorCount();
    std::string text;
    {
        MessageCapture m;
        ZuiThread::m_fork(&Breach::share, &breach);
        text = m.text();
    }
    ASSERT_EQ(breach.shares.load(), kWorkers);
    EXPECT_NE(text.find("internal error: write of breached.a inside a share of the worker pool"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("internal error: evaluation of breached.b inside a share of the worker pool"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("internal error: late compiled inside a share of the worker pool"),
              std::string::npos)
        << text;
    EXPECT_EQ(ZuiSys::errorCount() - errorsBefore, 3);
    EXPECT_EQ(breach.evalResult, -1);
    EXPECT_FALSE(e.isCompiled()) << "the text waits for the evaluating thread";

    // Nothing was done: the value is the old one, the expression still to be evaluated, and
    // the evaluating thread does all of it without a message.
    {
        MessageCapture m;
        EXPECT_FALSE(b->isValid());
        EXPECT_EQ(a->asFloat(), 1.0f);
        EXPECT_EQ(b->asFloat(), 2.0f);
        a->set(5.0f);
        EXPECT_EQ(b->asFloat(), 10.0f);
        ZuiValue v;
        ASSERT_EQ(e.eval(v), 0);
        EXPECT_EQ(v.f, 6.0f);
        EXPECT_EQ(m.text(), "");
    }
    context.reset();
    delete n;
#endif
}

// Building the graph from a share: a node made there stays out of the graph, a node is not
// moved, and neither a plain nor an image connection is made; each is reported.
struct Building {
    ZuiNode* made = nullptr;
    ZuiNode* moved = nullptr;
    ZuiNode* target = nullptr;
    ZuiPlug *in = nullptr, *from = nullptr;
    ZuiIPlug *imageIn = nullptr, *imageFrom = nullptr;
    int connected = 0, imageConnected = 0;

    static void share(ZuiThread* self, void* arg) {
        Building* b = static_cast<Building*>(arg);
        if (self->index != 1) return;
        b->made = new ZuiNode;
        b->moved->setParent(b->target);
        b->connected = b->in->connect(b->from);
        b->imageConnected = b->imageIn->connect(b->imageFrom);
    }
};

TEST_F(EvalThreads, NodeBuildingInAShareIsReportedAndRefused) {
#if !ZU_CHECK_FORK_SHARES
    GTEST_SKIP() << "the checks of fork shares are compiled out of release builds without a "
                    "sanitizer; the debug and sanitizer builds run this test";
#else
    ZuiNode* root = ZuiNode::getGlobalRoot();
    ZuiNode* target = new ZuiNode;
    target->setName(ZuiName("target"), 1);
    ZuiNode* moved = new ZuiNode;
    ZuiNode* n = new ZuiNode;
    n->setName(ZuiName("building"), 1);
    Building b;
    b.moved = moved;
    b.target = target;
    b.in = n->addPlug(ZuiName("in"), ZuiPlug::FloatType, ZuiPlug::Input);
    b.from = n->addPlug(ZuiName("from"), ZuiPlug::FloatType, ZuiPlug::Output);
    TestGen* gen = new TestGen;
    TestCInvert* inv = new TestCInvert;
    inv->setName(ZuiName("inv"), 1);
    b.imageIn = inv->getIn();
    b.imageFrom = gen->getOut();
    const unsigned children = root->getNbChildren();

    int errorsBefore = ZuiSys::errorCount();
    std::string text;
    {
        MessageCapture m;
        ZuiThread::m_fork(&Building::share, &b);
        text = m.text();
    }
    ASSERT_NE(b.made, nullptr);
    EXPECT_EQ(b.made->getParent(), nullptr) << "made outside the graph";
    EXPECT_EQ(moved->getParent(), root) << "not moved";
    EXPECT_EQ(unsigned(root->getNbChildren()), children);
    EXPECT_EQ(b.connected, -1);
    EXPECT_EQ(b.in->getInput(), nullptr);
    EXPECT_EQ(b.imageConnected, -1);
    EXPECT_EQ(inv->getIn()->getInput(), nullptr);
    EXPECT_FALSE(gen->getOut()->hasOutput());
    for (const char* what :
         {"internal error: node made or moved under ", "internal error: connection of building.in inside a share of the worker pool",
          "internal error: connection of inv.In inside a share of the worker pool"})
        EXPECT_NE(text.find(what), std::string::npos) << what << "\n" << text;
    EXPECT_EQ(ZuiSys::errorCount() - errorsBefore, 4) << text;

    // The evaluating thread builds the same without a message.
    {
        MessageCapture m;
        moved->setParent(target);
        EXPECT_EQ(moved->getParent(), target);
        EXPECT_EQ(b.in->connect(b.from), 0);
        EXPECT_EQ(inv->getIn()->connect(gen->getOut()), 0);
        EXPECT_EQ(m.text(), "");
    }
    delete b.made;
    delete inv;
    delete gen;
    delete n;
    delete target;
#endif
}

} // namespace
