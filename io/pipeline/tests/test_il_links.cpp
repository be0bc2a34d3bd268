// Tests of the links between line operators: insert, disconnect and its variants, kill,
// deletion of shared operators, branches and tees, and connectors. Every case ends with all
// operators deleted, so the sanitizer builds see any link left dangling.
#include "ILbranch.h"
#include "ILconnector.h"
#include "ILtee.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records its name in a shared log when its kill hook runs.
class ILnamed : public ILtestop {
public:
    ILnamed(const char* n, std::string* log) : name(n), m_log(log) {}
    void kill() override { *m_log += name; }
    const char* name;

private:
    std::string* m_log;
};

TEST(ILlinks, InsertAndDisconnect) {
    ILtestsource src(4, 4, 1);
    ILtestop x, a;
    a.connect(&src);
    EXPECT_EQ(x.insert(&src), 0);
    EXPECT_EQ(src.output, &x);
    EXPECT_EQ(x.input, &src);
    EXPECT_EQ(x.output, &a);
    EXPECT_EQ(a.input, &x);

    // Inserting elsewhere first splices the operator out of its old place.
    ILtestsource other(4, 4, 1);
    ILtestop b;
    b.connect(&other);
    EXPECT_EQ(x.insert(&other), 0);
    EXPECT_EQ(src.output, &a);
    EXPECT_EQ(a.input, &src);
    EXPECT_EQ(other.output, &x);
    EXPECT_EQ(b.input, &x);

    EXPECT_EQ(x.disconnect(), 0);
    EXPECT_EQ(other.output, &b);
    EXPECT_EQ(b.input, &other);
    EXPECT_EQ(x.input, nullptr);
    EXPECT_EQ(x.output, nullptr);
    // A node without output has no place to insert into.
    EXPECT_EQ(x.insert(&a), -1);

    EXPECT_EQ(a.disconnect_from_child(), 0);
    EXPECT_EQ(src.output, nullptr);
    EXPECT_EQ(a.input, nullptr);
    EXPECT_EQ(b.disconnect_child(), 0);
    EXPECT_EQ(other.output, nullptr);
}

TEST(ILlinks, CorruptedChainIsReported) {
    ILtestsource src(4, 4, 1);
    ILtestop a;
    a.input = &src; // the source does not know it
    StderrCapture capture;
    EXPECT_EQ(a.disconnect_child(), -1);
    EXPECT_EQ(a.input, nullptr);
    EXPECT_EQ(capture.text(), "internal error: corrupted fx chain\n");
}

TEST(ILlinks, ConnectingTheSameInputAgainChangesNothing) {
    ILtestsource src(4, 4, 1);
    ILtestop a;
    a.connect(&src);
    a.connect(&src);
    EXPECT_EQ(src.tee, nullptr);
    EXPECT_EQ(src.output, &a);
    a.connect(nullptr);
    EXPECT_EQ(src.output, nullptr);
    EXPECT_EQ(a.input, nullptr);
}

TEST(ILlinks, KillDeletesTheInputChainFirst) {
    std::string log;
    auto* s = new ILnamed("s", &log);
    auto* x = new ILnamed("x", &log);
    auto* a = new ILnamed("a", &log);
    x->connect(s);
    a->connect(x);
    ILfx::kill(a);
    EXPECT_EQ(log, "sxa");
    ILfx::kill(nullptr);
}

TEST(ILlinks, KillThroughATee) {
    std::string log;
    auto* s = new ILnamed("s", &log);
    auto* a = new ILnamed("a", &log);
    ILtestsink b;
    a->connect(s);
    b.connect(s);
    // a reads the tee itself: the shared source goes, and the tee with it.
    ILfx::kill(a);
    EXPECT_EQ(log, "sa");
    EXPECT_EQ(b.input, nullptr);
}

TEST(ILlinks, KillThroughABranchKeepsTheSharedSource) {
    auto* s = new ILtestsource(4, 4, 1);
    ILtestsink a;
    auto* b = new ILtestop;
    a.connect(s);
    b->connect(s);
    ILfx::kill(b);
    EXPECT_EQ(s->tee->nbranch, 0);
    EXPECT_EQ(a.input, s->tee);
    delete s;
    EXPECT_EQ(a.input, nullptr);
}

TEST(ILlinks, DeletingASharedSourceReleasesEveryConsumer) {
    auto* s = new ILtestsource(4, 4, 1);
    auto* r = new ILtestsource(4, 4, 1);
    ILtestop a, b, c;
    s->connect(r); // s has an input of its own
    a.connect(s);
    b.connect(s);
    c.connect(s);
    delete s;
    // The first consumer is joined to s's input; the branches' consumers are let go.
    EXPECT_EQ(a.input, r);
    EXPECT_EQ(r->output, &a);
    EXPECT_EQ(b.input, nullptr);
    EXPECT_EQ(c.input, nullptr);
    EXPECT_EQ(r->tee, nullptr);
    a.disconnect_child();
    delete r;
}

TEST(ILlinks, LastBranchGoneTakesTheTeeAway) {
    ILtestsource s(4, 4, 1);
    ILtestop a;
    auto* b = new ILtestop;
    a.connect(&s);
    b->connect(&s);
    delete b;
    EXPECT_EQ(s.tee, nullptr);
    EXPECT_EQ(s.output, &a);
    EXPECT_EQ(a.input, &s);
    a.disconnect_child();
}

TEST(ILlinks, SplicingOutAnOperatorWithATee) {
    ILtestsource r(4, 4, 1);
    auto* s = new ILtestop;
    ILtestsink a, b;
    s->connect(&r);
    a.connect(s);
    b.connect(s);
    ILtee* tee = s->tee;
    s->disconnect();
    // The fan-out now serves s's input.
    EXPECT_EQ(r.output, tee);
    EXPECT_EQ(r.tee, tee);
    EXPECT_EQ(tee->input, &r);
    EXPECT_EQ(s->tee, nullptr);
    delete s;
    ASSERT_EQ(ILtestframe({&a, &b}, 1), 0);
    EXPECT_EQ(a.lines.size(), 4u);
    EXPECT_EQ(b.lines.size(), 4u);
    b.disconnect_child();
    a.disconnect_child();
    EXPECT_EQ(r.output, nullptr);
}

TEST(ILlinks, InsertingBetweenAnOperatorAndItsTee) {
    ILtestsource s(6, 5, 1);
    ILtestsink a, b;
    ILtestop x;
    a.connect(&s);
    b.connect(&s);
    ILtee* tee = s.tee;
    ASSERT_EQ(x.insert(&s), 0);
    EXPECT_EQ(x.tee, tee);
    EXPECT_EQ(s.tee, nullptr);
    EXPECT_EQ(tee->input, &x);
    ASSERT_EQ(ILtestframe({&a, &b}, 1), 0);
    for (int y = 0; y < 5; y++) EXPECT_EQ(b.lines[size_t(y)], b.expected(y, 1));
    b.disconnect_child();
    a.disconnect_child();
    x.disconnect_child();
}

TEST(ILconnector, HandleOnAnOutput) {
    ILtestsource s(6, 4, 2);
    ILtestsink a, b;
    a.connect(&s);
    ILfx* c = s.getconnection();
    EXPECT_EQ(c->islink, 1);
    EXPECT_EQ(c->type(), IL_FX);
    // s already fed a: the connector reads a branch.
    EXPECT_EQ(c->input->type(), IL_BRANCH);
    b.connect(c);
    ASSERT_EQ(ILtestframe({&a, &b}, 1), 0);
    for (int y = 0; y < 4; y++) EXPECT_EQ(b.lines[size_t(y)], b.expected(y, 1));
    // A copy through a connector is a copy of what it connects to: here one more branch.
    ILfx* copy = c->instanciate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type(), IL_BRANCH);
    EXPECT_EQ(s.tee->nbranch, 2);
    delete copy;
    EXPECT_EQ(s.tee->nbranch, 1);
    b.disconnect_child();
    delete c;
    EXPECT_EQ(s.tee, nullptr);
    a.disconnect_child();
}

TEST(ILconnector, WithoutInputTheInitialisationFails) {
    ILconnector c(nullptr);
    EXPECT_EQ(c.init(1, IL_NOROI, 1), -1);
    EXPECT_EQ(c.instanciate(), nullptr);
    EXPECT_EQ(c.getlink(0), nullptr);
}

} // namespace
