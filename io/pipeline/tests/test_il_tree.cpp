// Tests of operator trees: the main chain, adding by label, labels and groups, package
// level and pixel sizes, and rendering frames (outputs in proportion, progress, interrupts,
// failures, removal of unused outputs, notifications).
#include "ILtree.h"
#include "XLexpr.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A sink that logs its number each time it delivers a line; it may stop being a sink when
// initialised, as an output that finds nothing to do.
class ILlogsink : public ILtestsink {
public:
    ILlogsink(int n, std::vector<int>* log) : number(n), m_log(log) {}
    int readline(ILline* line) override {
        int rc = ILtestsink::readline(line);
        if (rc == 0) m_log->push_back(number);
        return rc;
    }
    int initFX(float t) override {
        if (quit) issink = 0;
        return ILtestsink::initFX(t);
    }
    int number;
    int quit = 0;

private:
    std::vector<int>* m_log;
};

TEST(ILtreeBuild, MainChain) {
    ILtree tree;
    auto* s1 = new ILtestsource(8, 8, 1);
    auto* a = new ILtestop;
    auto* s2 = new ILtestsource(8, 8, 1);
    auto* b = new ILtestop;
    tree.append(s1);
    tree.append(a);
    tree.append(s2);
    tree.append(b);
    EXPECT_EQ(a->input, s1);
    EXPECT_EQ(s2->input, nullptr);
    EXPECT_EQ(s2->chainprev, a);
    EXPECT_EQ(b->input, s2);
    EXPECT_EQ(tree.chainend, b);
    EXPECT_EQ(tree.nodes.head, s1);
    EXPECT_EQ(tree.nodes.tail, b);
    EXPECT_EQ(b->tree, &tree);
    EXPECT_EQ(b->getlabel(":2", 0), a); // through the second source's chain predecessor

    // Deleting the chain end leaves what preceded it as the chain end; deleting a chain
    // predecessor leaves no reference to it.
    delete b;
    EXPECT_EQ(tree.chainend, s2);
    delete a;
    EXPECT_EQ(s2->chainprev, nullptr);
    b = new ILtestop;
    tree.append(b);
    EXPECT_EQ(b->input, s2);

    auto* first = new ILtestsource(8, 8, 1);
    auto* head = new ILtestop;
    tree.prepend(head);
    EXPECT_EQ(s1->input, head);
    tree.prepend(first);
    EXPECT_EQ(head->input, first);
    EXPECT_EQ(tree.nodes.head, first);
    EXPECT_EQ(tree.getlabel("__INPUT__"), first);
}

TEST(ILtreeBuild, AddByLabel) {
    ILtree tree;
    auto* src = new ILtestsource(8, 8, 1);
    tree.append(src);
    src->addlabel("Foo");
    EXPECT_EQ(tree.getlabel("foo"), nullptr);

    XLsymb vars;
    vars.set("gain", 3, 0);
    EXPECT_EQ(tree.setlsymb(&vars), nullptr);
    auto* a = new ILtestop;
    EXPECT_EQ(tree.add(a, "Foo"), 0);
    EXPECT_EQ(a->input, src);
    EXPECT_EQ(tree.chainend, a);
    EXPECT_EQ(a->scope.get("gain", 0, nullptr), 3.0f);
    EXPECT_EQ(tree.setlsymb(nullptr), &vars);

    auto* b = new ILtestop;
    EXPECT_EQ(tree.add(b, "__Input__"), 0);
    EXPECT_EQ(b->input, nullptr);

    ILtestop c;
    StderrCapture capture;
    EXPECT_EQ(tree.add(&c, "nowhere"), -1);
    EXPECT_EQ(capture.text(), "nowhere: unknown label\n");
    EXPECT_EQ(c.tree, nullptr);
    EXPECT_EQ(tree.chainend, b);
}

TEST(ILtreeBuild, Groups) {
    ILtree tree;
    EXPECT_EQ(tree.pushgroup(), nullptr); // an empty chain
    char* text = tree.popgroup(nullptr);
    EXPECT_STREQ(text, "__input__");
    std::free(text);

    auto* src = new ILtestsource(8, 8, 1);
    tree.append(src);
    ILlabel* l1 = tree.pushgroup();
    ASSERT_NE(l1, nullptr);
    EXPECT_STREQ(l1->text, "__grp_label__#0002");
    auto* a = new ILtestop;
    tree.append(a);
    tree.pushgroup();
    // The oldest open group closes first.
    text = tree.popgroup(nullptr);
    EXPECT_STREQ(text, "__grp_label__#0002");
    EXPECT_EQ(tree.getlabel(text), src);
    std::free(text);
    text = tree.popgroup(nullptr);
    EXPECT_STREQ(text, "__grp_label__#0003");
    std::free(text);

    // None open: a temporary label of the first operator upstream that is no link node.
    auto* b = new ILtestop;
    tree.append(b);
    text = tree.popgroup(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], '$');
    EXPECT_EQ(tree.getlabel(text), a);
    std::free(text);
    EXPECT_EQ(tree.popgroup("nowhere"), nullptr);
}

TEST(ILtreeBuild, PackageLevelAndPixelSizes) {
    ILtree tree;
    EXPECT_EQ(tree.pkgLevel(), 0);
    auto* a = new ILtestop;
    auto* b = new ILtestop;
    a->pkglevel = 0;
    b->pkglevel = 3;
    tree.append(a);
    EXPECT_EQ(tree.pkgLevel(), 0);
    tree.append(b);
    EXPECT_EQ(tree.pkgLevel(), 3);
    EXPECT_EQ(tree.level, 3);

    tree.def("XPixelSize", "1.5");
    tree.multpixelsize(2, 0.5f);
    EXPECT_STREQ(tree.get("XPixelSize"), "3");
    EXPECT_STREQ(tree.get("YPixelSize"), "0.5");
    tree.maxThreads(4);
    EXPECT_EQ(tree.maxthreads, 4);
}

TEST(ILtreeExec, NoOutputStillNotifies) {
    ILtree tree;
    // Notifications live as long as the process: this one runs in the scope of whichever
    // tree announces the moment, and finds a variable there.
    XLsymb::globalscope()->set("after", 0, 0);
    XLsymb::globalscope()->set("done", 0, 0);
    tree.scope.set("after", 0, 0);
    XLnotifier::addNotify(4, "after = after + 1", nullptr);
    tree.append(new ILtestop);
    EXPECT_EQ(tree.exec(5, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tree.scope.get("after", 0, nullptr), 1.0f);
    EXPECT_EQ(tree.scope.get("t", 0, nullptr), 5.0f);
    EXPECT_EQ(tree.time, 5.0f);
    EXPECT_EQ(tree.passcount, 0u);
}

// A tree with a source feeding two logging sinks of 100 and 50 lines.
struct TwoOutputs {
    ILtree tree;
    std::vector<int> log;
    ILtestsource* src;
    ILlogsink* tall;
    ILlogsink* short_;
    TwoOutputs() {
        src = new ILtestsource(10, 100, 1);
        tree.append(src);
        tall = new ILlogsink(1, &log);
        short_ = new ILlogsink(2, &log);
        tree.append(tall);
        tree.add(short_, "__input__");
        short_->connect(src);
        short_->region = ILroi{0, 0, 10, 50};
    }
};

TEST(ILtreeExec, OutputsAdvanceInProportion) {
    TwoOutputs t;
    // The tree gives no region: the short output's initROI halves its own request.
    struct Half : ILlogsink {
        using ILlogsink::ILlogsink;
        int initROI(ILroi* r) override {
            r->h /= 2;
            desc.roi.h = r->h;
            return ILlogsink::initROI(r);
        }
    };
    auto* half = new Half(2, &t.log);
    t.short_->disconnect_child();
    delete t.short_;
    t.tree.append(half);
    half->connect(t.src);
    ASSERT_EQ(t.tree.exec(1, nullptr, nullptr, nullptr), 0);
    std::vector<int> expected;
    int done2 = 0;
    for (int s = 0; s < 100; s++) {
        expected.push_back(1);
        int target = std::min(50, int(s / 2.0 + 1.5));
        for (; done2 < target; done2++) expected.push_back(2);
    }
    EXPECT_EQ(t.log, expected);
    EXPECT_EQ(t.src->read.size(), 100u);
    EXPECT_EQ(t.src->flushes, 1);
    EXPECT_EQ(t.tree.passcount, 1u);
}

int stopAfterFirst(float f) {
    return f > 0 && f < 1 ? 1 : 0;
}
std::vector<float> reports;
int record(float f) {
    reports.push_back(f);
    return 0;
}
int fire() {
    return 1;
}

TEST(ILtreeExec, ProgressInterruptAndFailures) {
    {
        TwoOutputs t;
        EXPECT_EQ(t.tree.exec(1, nullptr, nullptr, stopAfterFirst), 5);
        EXPECT_EQ(t.log, (std::vector<int>{1, 2}));
        EXPECT_EQ(t.tall->flushes, 1);
        EXPECT_EQ(t.short_->flushes, 1);
    }
    {
        TwoOutputs t;
        reports.clear();
        EXPECT_EQ(t.tree.exec(1, t.tall, nullptr, record), 0);
        ASSERT_EQ(reports.size(), 101u);
        EXPECT_EQ(reports.front(), 0.0f);
        EXPECT_FLOAT_EQ(reports[1], 0.01f);
        EXPECT_EQ(reports.back(), 1.0f);
        EXPECT_EQ(t.short_->flushes, 0); // only the given output rendered
    }
    {
        TwoOutputs t;
        EXPECT_EQ(t.tree.exec(1, nullptr, fire, nullptr), 1);
        EXPECT_TRUE(t.log.empty());
        EXPECT_EQ(t.tall->flushes, 1);
    }
    {
        TwoOutputs t;
        t.src->failfx = 1;
        XLsymb::globalscope()->set("after", 0, 0);
        XLsymb::globalscope()->set("done", 0, 0);
        t.tree.scope.set("done", 0, 0);
        XLnotifier::addNotify(4, "done = 1", nullptr);
        EXPECT_EQ(t.tree.exec(1, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(t.tree.scope.get("done", 0, nullptr), 0.0f);
        t.src->failfx = 0;
        EXPECT_EQ(t.tree.exec(1, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(t.tree.scope.get("done", 0, nullptr), 1.0f);
    }
    {
        // A failing read ends the frame with its result.
        TwoOutputs t;
        t.src->failread = 7;
        EXPECT_EQ(t.tree.exec(1, t.tall, nullptr, nullptr), -1); // as the fan-out reports it
        t.short_->disconnect_child();
        EXPECT_EQ(t.tree.exec(1, t.tall, nullptr, nullptr), 7);
        EXPECT_EQ(t.src->flushes, 2); // once per frame, failed or not
    }
}

TEST(ILtreeExec, UnusedOutputsAreRemoved) {
    struct Case {
        int quitting;
        const char* message;
    } cases[] = {{1, "warning: 1 node is not used and has been removed\n"},
                 {3, "warning: 3 nodes are not used and have been removed\n"}};
    for (const Case& c : cases) {
        ILtree tree;
        std::vector<int> log;
        auto* src = new ILtestsource(4, 4, 1);
        tree.append(src);
        std::vector<ILlogsink*> sinks;
        for (int i = 0; i < 4; i++) {
            sinks.push_back(new ILlogsink(i, &log));
            tree.add(sinks.back(), "__input__");
            sinks.back()->connect(src);
            sinks.back()->quit = i < c.quitting;
        }
        StderrCapture capture;
        EXPECT_EQ(tree.exec(1, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(capture.text(), c.message);
        int left = 0;
        for (ILfx* fx = tree.nodes.head; fx; fx = fx->next) left++;
        EXPECT_EQ(left, 1 + 4 - c.quitting);
        EXPECT_EQ(log.size(), size_t(4 * (4 - c.quitting)));
    }
}

} // namespace
