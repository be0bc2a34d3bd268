// Tests of the two-step initialisation of line operators: descriptions flowing down and
// regions flowing up a chain once per pass, copies of an operator needed at two times in
// one pass, copies of sinks, labels (upstream steps, global labels, copies for a copy
// group) and the scoped look-up of another operator's variables.
#include "ILfx.h"
#include "ILlabel.h"
#include "ILtree.h"
#include "XLexpr.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::vector<int> box(const ILroi& r) {
    return {r.x, r.y, r.w, r.h};
}

// Halves the width and asks its input for two more columns on each side (its lines are
// not pulled).
class ILhalf : public ILtestop {
public:
    int initFX(float t) override {
        desc.width /= 2;
        return ILtestop::initFX(t);
    }
    int initROI(ILroi* r) override {
        ILtestop::initROI(r);
        r->x -= 2;
        r->w += 4;
        return 0;
    }
};

TEST(ILinit, ChainRunsEachStepOncePerPass) {
    auto* src = new ILtestsource(80, 40, 2);
    auto* half = new ILhalf;
    auto* op = new ILtestop;
    std::unique_ptr<ILtestsink> sink(new ILtestsink);
    half->connect(src);
    op->connect(half);
    sink->connect(op);
    sink->region = ILroi{10, 5, 20, 30};

    for (unsigned long pass = 1; pass <= 3; pass++) {
        ASSERT_EQ(ILtestinit({sink.get()}, pass), 0);
        for (ILtestop* o : {static_cast<ILtestop*>(half), op, static_cast<ILtestop*>(sink.get())}) {
            EXPECT_EQ(o->initfx, int(pass));
            EXPECT_EQ(o->initroi, int(pass));
        }
        EXPECT_EQ(src->initfx, int(pass));
        EXPECT_EQ(src->initroi, int(pass));
    }
    // Descriptions flow down ...
    EXPECT_EQ(sink->desc.width, 40);
    EXPECT_EQ(sink->desc.height, 40);
    EXPECT_EQ(sink->desc.bytes, 2);
    // ... regions up, each rewritten by the operator it passes.
    EXPECT_EQ(box(op->regions.back()), box(ILroi{10, 5, 20, 30}));
    EXPECT_EQ(box(half->regions.back()), box(ILroi{10, 5, 20, 30}));
    EXPECT_EQ(box(src->regions.back()), box(ILroi{8, 5, 24, 30}));
    ILfx::kill(sink.release());
}

TEST(ILinit, RegionsAreClippedAndSourcesGetTheWholeDomain) {
    std::unique_ptr<ILtestsource> src(new ILtestsource(50, 20, 1));
    ILtestsink sink;
    sink.connect(src.get());
    sink.region = ILroi{-10, 15, 30, 30};
    ASSERT_EQ(ILtestinit({&sink}, 1), 0);
    EXPECT_EQ(box(sink.desc.roi), box(ILroi{0, 15, 20, 5}));
    EXPECT_EQ(box(src->desc.roi), box(ILroi{0, 15, 20, 5}));
    EXPECT_EQ(sink.desc.linebytes, 20 * 4);
    // An operator without input has the largest domain until its operator step says less.
    ILfx lone;
    lone.desc.width = lone.desc.height = 100000;
    ASSERT_EQ(lone.init(1, IL_NOROI, 1), 0);
    EXPECT_EQ(box(lone.desc.dod), box(ILroi{0, 0, 65535, 65535}));
    sink.disconnect_child();
}

TEST(ILinit, FailuresStopTheInitialisation) {
    std::unique_ptr<ILtestsource> src(new ILtestsource(10, 10, 1));
    ILtestsink sink;
    sink.connect(src.get());
    src->failfx = 1;
    EXPECT_EQ(ILtestinit({&sink}, 1), 1);
    src->failfx = 0;
    src->failroi = 1;
    EXPECT_EQ(ILtestinit({&sink}, 2), 1);
    src->failroi = 0;
    EXPECT_EQ(ILtestinit({&sink}, 3), 0);
    sink.disconnect_child();
}

TEST(ILinit, PassNumbersRepeatAndAdvance) {
    ILtestsource src(10, 10, 1);
    ASSERT_EQ(src.init(1, nullptr, 0), 0); // next pass: 1
    EXPECT_EQ(src.pass, 1u);
    EXPECT_EQ(src.initfx, 1);
    ASSERT_EQ(src.init(1, nullptr, 1), 0); // the same pass: nothing again
    EXPECT_EQ(src.initfx, 1);
    EXPECT_EQ(src.initroi, 1);
    ASSERT_EQ(src.init(1, nullptr, ~0UL), 0); // repeat the pass
    EXPECT_EQ(src.pass, 1u);
    EXPECT_EQ(src.initfx, 2);
    EXPECT_EQ(src.initroi, 2);
    ASSERT_EQ(src.init(1, nullptr, 0), 0);
    EXPECT_EQ(src.pass, 2u);
}

// A source S, an operator U on it, and two sinks pulling U at times 1 and 2 in one pass.
struct TwoTimes {
    ILtestsource* src;
    ILtestop* u;
    ILtestsink a, b;
    TwoTimes(bool srcTimedep) {
        src = new ILtestsource(16, 12, 1, 0, 0, 0, srcTimedep);
        u = new ILtestop;
        u->connect(src);
        a.connect(u);
        b.connect(u);
        a.time = 1;
        b.time = 2;
    }
    // Every operator is deleted on its own, in an order that leaves links to fix up.
    ~TwoTimes() {
        std::vector<ILfx*> all;
        for (ILfx* m : {static_cast<ILfx*>(u), static_cast<ILfx*>(src)})
            for (unsigned i = 0; i < m->copies.count(); i++) all.push_back(m->copies[i]);
        all.push_back(u);
        all.push_back(src);
        for (ILfx* f : all) delete f;
        EXPECT_EQ(a.input, nullptr);
        EXPECT_EQ(b.input, nullptr);
    }
};

TEST(ILinit, OperatorNeededAtTwoTimesIsDuplicatedOnce) {
    TwoTimes t(true);
    for (unsigned long pass = 1; pass <= 3; pass++) {
        ASSERT_EQ(ILtestframe({&t.a, &t.b}, pass), 0);
        EXPECT_EQ(t.u->copies.count(), 1u);
        EXPECT_EQ(t.src->copies.count(), 1u);
        for (int y = 0; y < 12; y++) {
            EXPECT_EQ(t.a.lines[y], t.a.expected(y, 1)) << y;
            EXPECT_EQ(t.b.lines[y], t.b.expected(y, 2)) << y;
        }
    }
    // The outputs' operator steps run from the last to the first: b takes U at time 2, a
    // gets the copy.
    ILfx* copy = t.u->copies[0];
    EXPECT_EQ(copy->master, t.u);
    EXPECT_EQ(t.a.input, copy);
    EXPECT_EQ(t.src->initfx, 3);
    EXPECT_EQ(t.src->copies[0]->desc.time, 1.0f);
    EXPECT_EQ(t.src->desc.time, 2.0f);
}

TEST(ILinit, TimeIndependentOperatorIsShared) {
    TwoTimes t(false);
    for (unsigned long pass = 1; pass <= 2; pass++) {
        ASSERT_EQ(ILtestframe({&t.a, &t.b}, pass), 0);
        EXPECT_EQ(t.u->copies.count(), 1u);
        EXPECT_EQ(t.src->copies.count(), 0u);
        EXPECT_EQ(t.src->initfx, int(pass));
        // The shared source gives the pixels of the time it was first initialised for (b's:
        // the last output goes first), each line read once for both consumers.
        for (int y = 0; y < 12; y++) {
            EXPECT_EQ(t.a.lines[y], t.a.expected(y, 2)) << y;
            EXPECT_EQ(t.b.lines[y], t.b.expected(y, 2)) << y;
        }
        EXPECT_EQ(t.src->read.size(), 12u * pass);
    }
    EXPECT_NE(t.src->tee, nullptr);
}

TEST(ILinit, CopiesOfSinksPassThrough) {
    ILtestsink sink;
    sink.def("Gain", "2");
    void* group = &sink;
    std::unique_ptr<ILfx> copy(sink.dup(0, 1, group));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->get("Passthrough"), "1");
    EXPECT_STREQ(copy->get("Gain"), "2");
    EXPECT_EQ(copy->master, &sink);
    EXPECT_EQ(copy->copyid, group);
    ASSERT_EQ(sink.copies.count(), 1u);
    // A copy of the same group is found again unless forced.
    sink.desc.timedep = 0;
    EXPECT_EQ(sink.dup(0, 0, group), copy.get());

    sink.def("Passthrough", "0");
    std::unique_ptr<ILfx> second(sink.dup(0, 1, group));
    EXPECT_STREQ(second->get("Passthrough"), "0");
    EXPECT_EQ(sink.copies.count(), 2u);
    // A deleted copy leaves its master's list.
    copy.reset();
    ASSERT_EQ(sink.copies.count(), 1u);
    EXPECT_EQ(sink.copies[0], second.get());
}

TEST(ILinit, MasterDeletedBeforeItsCopies) {
    auto* op = new ILtestop;
    std::unique_ptr<ILfx> copy(op->dup(0, 1, op));
    delete op;
    EXPECT_EQ(copy->master, copy.get());
}

TEST(ILlabels, UpstreamStepsAndNames) {
    auto* a = new ILtestsource(4, 4, 1);
    auto* b = new ILtestop;
    auto* c = new ILtestop;
    b->connect(a);
    c->connect(b);
    EXPECT_EQ(c->getlabel(":1", 0), b);
    EXPECT_EQ(c->getlabel(":2", 0), a);
    EXPECT_EQ(c->getlabel(":3", 0), nullptr);
    EXPECT_EQ(c->getlabel(":0", 0), nullptr);
    // A chain predecessor recorded on a source is followed instead of its input.
    ILtestop side;
    a->chainprev = &side;
    EXPECT_EQ(c->getlabel(":3", 0), &side);
    a->chainprev = nullptr;

    // ":0" is an ordinary name.
    void* zero = a->addlabel(":0");
    EXPECT_EQ(c->getlabel(":0", 0), a);
    a->dellabel(zero);
    EXPECT_EQ(c->getlabel(":0", 0), nullptr);

    b->addlabel("middle");
    EXPECT_EQ(c->getlabel("middle", 0), b);
    EXPECT_EQ(c->getlabel("Middle", 0), nullptr);
    std::string tmp = a->tmplabel();
    EXPECT_EQ(tmp[0], '$');
    EXPECT_EQ(c->getlabel(tmp.c_str(), 0), a);
    ILfx::kill(c);
    // Deleted operators take their labels with them.
    EXPECT_EQ(ILlabel::getgloballabel("middle"), nullptr);
    EXPECT_EQ(ILlabel::getgloballabel(tmp.c_str()), nullptr);
}

TEST(ILlabels, LabelsOfAnotherCopyGroupAreCopied) {
    auto* labelled = new ILtestop;
    labelled->addlabel("shared");
    ILtestop asker;
    asker.copyid = &asker;
    EXPECT_EQ(asker.getlabel("shared", 0), labelled);
    ILfx* copy = asker.getlabel("shared", 1);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, labelled);
    EXPECT_EQ(copy->copyid, &asker);
    EXPECT_EQ(asker.getlabel("shared", 1), copy);
    // The master answers for its own group.
    ILtestop plain;
    EXPECT_EQ(plain.getlabel("shared", 1), labelled);
    delete copy;
    delete labelled;
}

TEST(ILlabels, ScopedNamesReachTheLabelledOperator) {
    std::unique_ptr<ILtestsource> src(new ILtestsource(64, 32, 1));
    ASSERT_EQ(src->init(3, IL_NOROI, 1), 0);
    src->addlabel("plate");
    ILtestop op;
    op.def("p", "plate::w + plate::t");
    float v;
    ASSERT_EQ(op.eval("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 67.0f);
    StderrCapture capture;
    op.def("q", "nowhere::w");
    EXPECT_EQ(op.eval("q", &v), -1);
}

} // namespace

namespace {

TEST(ILtreeMembers, OperatorsInheritTheTreesPropertiesAndScope) {
    ILtree tree;
    auto* src = new ILtestsource(30, 20, 1);
    src->settree(&tree);
    tree.nodes.append(src);
    EXPECT_EQ(src->parent, &tree);
    EXPECT_STREQ(src->get("OptimizerLevel"), "2");
    tree.def("Gain", "w / 3");
    tree.scope.set("offset", 4, 0);
    ASSERT_EQ(src->init(1, IL_NOROI, 1), 0);
    float v;
    ASSERT_EQ(src->eval("Gain", &v), 0);
    EXPECT_FLOAT_EQ(v, 10.0f);
    src->def("p", "offset + 1");
    ASSERT_EQ(src->eval("p", &v), 0);
    EXPECT_FLOAT_EQ(v, 5.0f);

    // Labels of an operator in a tree live in the tree.
    src->addlabel("plate");
    EXPECT_EQ(tree.getlabel("plate"), src);
    EXPECT_EQ(ILlabel::getgloballabel("plate"), nullptr);
    EXPECT_EQ(tree.getlabel("__INPUT__"), src);
    std::string tmp = src->tmplabel();
    EXPECT_EQ(tree.getlabel(tmp.c_str()), src);

    // A scoped name brings the labelled operator into the tree's current pass first.
    tree.passcount = 7;
    tree.time = 3;
    ILtestop asker;
    asker.settree(&tree);
    asker.def("q", "plate::t");
    ASSERT_EQ(asker.eval("q", &v), 0);
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_EQ(src->pass, 7u);
    EXPECT_EQ(src->initfx, 2);
    EXPECT_EQ(src->checkinit(), 0);
    EXPECT_EQ(src->initfx, 2);
    // The tree deletes its operators; asker is not one of them.
    asker.tree = nullptr;
}

} // namespace
