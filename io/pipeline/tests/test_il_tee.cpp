// Tests of the fan-out: merged region requests, each input line read once, lines skipped
// rather than read when nobody reads them, absent consumers, too many or late requests,
// branch numbering, a single flush, every consumer's own columns at every depth, and a
// first read whose late initialisation fails.
#include "ILbranch.h"
#include "ILtee.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

std::vector<int> box(const ILroi& r) {
    return {r.x, r.y, r.w, r.h};
}

std::vector<int> range(int from, int to) {
    std::vector<int> v(size_t(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// A source and consumers connected to it in order: the first directly, the others through
// branches of the tee that the second one makes.
struct Fanout {
    ILtestsource* src;
    std::vector<std::unique_ptr<ILtestsink>> sinks;

    Fanout(int n, int width, int height, int bytes = 1, int z = 0, int auxcount = 0,
           int auxbytes = 0) {
        src = new ILtestsource(width, height, bytes, z, auxcount, auxbytes);
        for (int i = 0; i < n; i++) {
            sinks.emplace_back(new ILtestsink);
            sinks.back()->connect(src);
        }
    }
    ~Fanout() {
        sinks.clear(); // each consumer leaves its branch; the last one takes the tee away
        EXPECT_EQ(src->tee, nullptr);
        EXPECT_EQ(src->output, nullptr);
        delete src;
    }
    ILtestsink& operator[](int i) { return *sinks[size_t(i)]; }
    ILtee* tee() const { return src->tee; }
    std::vector<ILtestsink*> all() {
        std::vector<ILtestsink*> v;
        for (auto& s : sinks) v.push_back(s.get());
        return v;
    }
    void check(int i, float t = 1) {
        ILtestsink& s = (*this)[i];
        for (size_t y = 0; y < s.lines.size(); y++)
            EXPECT_EQ(s.lines[y], s.expected(s.desc.roi.y + int(y), t)) << "consumer " << i << " line " << y;
    }
};

TEST(ILtee, SecondConsumerInsertsATee) {
    Fanout f(2, 8, 8);
    ILtee* tee = f.tee();
    ASSERT_NE(tee, nullptr);
    EXPECT_EQ(tee->type(), IL_TEE);
    EXPECT_EQ(tee->islink, 1);
    EXPECT_EQ(tee->input, f.src);
    EXPECT_EQ(f.src->output, tee);
    EXPECT_EQ(f[0].input, tee);
    EXPECT_EQ(tee->output, &f[0]);
    ASSERT_EQ(tee->nbranch, 1);
    ILbranch* b = tee->branch(1);
    EXPECT_EQ(f[1].input, b);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(b->type(), IL_BRANCH);
    EXPECT_EQ(b->tee, tee);
    // Links walk through the tee and its branches to the shared input's own input.
    EXPECT_EQ(tee->getlink(0), nullptr);
    EXPECT_EQ(f[1].getlabel(":1", 0), b);
}

TEST(ILtee, OverlappingRegionsReadEachLineOnce) {
    Fanout f(2, 8, 200);
    f[0].region = ILroi{0, 0, 8, 100};
    f[1].region = ILroi{0, 50, 8, 100};
    ASSERT_EQ(ILtestframe(f.all(), 1), 0);
    ASSERT_EQ(f.src->regions.size(), 1u);
    EXPECT_EQ(box(f.src->regions[0]), box(ILroi{0, 0, 8, 150}));
    EXPECT_EQ(f.src->read, range(0, 150));
    EXPECT_TRUE(f.src->skipped.empty());
    EXPECT_EQ(f[0].lines.size(), 100u);
    EXPECT_EQ(f[1].lines.size(), 100u);
    f.check(0);
    f.check(1);
    EXPECT_EQ(f.tee()->wcount, 0);
}

TEST(ILtee, WindowHoldsOnlyLinesBetweenTheConsumers) {
    Fanout f(2, 8, 200);
    f[0].region = ILroi{0, 0, 8, 100};
    f[1].region = ILroi{0, 50, 8, 100};
    ASSERT_EQ(ILtestinit(f.all(), 1), 0);
    for (int i = 0; i < 60; i++) ASSERT_EQ(f[0].pull(), 0);
    // Lines 0 to 49 are no business of the second consumer: they are gone already.
    EXPECT_EQ(f.tee()->wcount, 10);
    for (int i = 0; i < 10; i++) ASSERT_EQ(f[1].pull(), 0);
    EXPECT_EQ(f.tee()->wcount, 0);
    for (int i = 0; i < 10; i++) ASSERT_EQ(f[0].pull(), 0);
    EXPECT_EQ(f.tee()->wcount, 10);
    EXPECT_EQ(f.src->read, range(0, 70));
    f.check(0);
    f.check(1);
}

TEST(ILtee, LinesNobodyReadsAreSkipped) {
    Fanout f(2, 8, 100);
    f[0].region = ILroi{0, 0, 8, 100};
    f[1].region = ILroi{0, 50, 8, 50};
    ASSERT_EQ(ILtestinit(f.all(), 1), 0);
    ASSERT_EQ(f[0].skipline(100), 0);
    for (int i = 0; i < 50; i++) ASSERT_EQ(f[1].pull(), 0);
    EXPECT_EQ(f.src->skipped, range(0, 50));
    EXPECT_EQ(f.src->read, range(50, 100));
    f.check(1);
}

TEST(ILtee, SkippingConsumersStartBelowTheFirstLine) {
    // Both consumers start at line 20 of a region that an absent consumer widened: the
    // first skip passes lines 0 to 19 on to the input at once.
    Fanout f(3, 8, 60);
    f[0].region = ILroi{0, 0, 8, 60};
    f[1].region = ILroi{0, 20, 8, 40};
    f[2].region = ILroi{0, 20, 8, 40};
    ASSERT_EQ(ILtestinit(f.all(), 1), 0);
    // Consumer 0 leaves the frame after its region was merged.
    f[0].pass = 0;
    ASSERT_EQ(f[1].skipline(5), 0);
    EXPECT_EQ(f.src->skipped, range(0, 20));
    for (int i = 0; i < 35; i++) ASSERT_EQ(f[2].pull(), 0);
    EXPECT_EQ(f.src->skipped, range(0, 20));
    EXPECT_EQ(f.src->read, range(20, 55));
}

TEST(ILtee, AbsentConsumerCountsInPrecount) {
    Fanout f(3, 8, 40);
    // The third consumer takes no part in this frame.
    ASSERT_EQ(ILtestframe({&f[0], &f[1]}, 1), 0);
    EXPECT_EQ(f.tee()->precount, 1);
    EXPECT_EQ(f.src->read, range(0, 40));
    EXPECT_EQ(f.tee()->wcount, 0);
    f.check(0);
    f.check(1);
    // And then it does.
    ASSERT_EQ(ILtestframe(f.all(), 2), 0);
    EXPECT_EQ(f.tee()->precount, 0);
    EXPECT_EQ(f.src->read.size(), 80u);
    f.check(2);
}

TEST(ILtee, AbsentFirstConsumer) {
    Fanout f(2, 8, 30);
    f[0].disconnect_child();
    EXPECT_EQ(f.tee()->output, nullptr);
    ASSERT_EQ(ILtestframe({&f[1]}, 1), 0);
    EXPECT_EQ(f.src->read, range(0, 30));
    f.check(1);
}

TEST(ILtee, TooManyAndLateRequests) {
    Fanout f(4, 8, 20);
    ILtee* tee = f.tee();
    ASSERT_EQ(tee->nbranch, 3);
    for (ILtestsink* s : f.all()) ASSERT_EQ(s->init(1, IL_NOROI, 1), 0);
    ILroi r{0, 0, 8, 20};
    StderrCapture capture;
    for (int i = 0; i < 4; i++) EXPECT_EQ(tee->initROI(&r), 1) << i;
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(tee->initROI(&r), 1);
    EXPECT_EQ(capture.text(), "T-ROI: too many initializations\n");
    EXPECT_EQ(f.src->initroi, 1);

    for (ILtestsink* s : f.all()) s->region.reset();
    ASSERT_EQ(ILtestinit(f.all(), 2), 0);
    ASSERT_EQ(f[2].pull(), 0);
    EXPECT_EQ(tee->initROI(&r), -1);
    EXPECT_NE(capture.text().find("internal error: late initialization\n"), std::string::npos);
}

TEST(ILtee, DeletingABranchRenumbersTheLast) {
    Fanout f(4, 8, 10);
    ILtee* tee = f.tee();
    ILbranch* last = tee->branch(3);
    EXPECT_EQ(f[3].input, last);
    f.sinks.erase(f.sinks.begin() + 2); // the consumer of branch 2
    ASSERT_EQ(tee->nbranch, 2);
    EXPECT_EQ(tee->branch(2), last);
    EXPECT_EQ(last->index, 2);
    EXPECT_EQ(tee->branch(1)->index, 1);
    ASSERT_EQ(ILtestframe(f.all(), 1), 0);
    for (int i = 0; i < 3; i++) f.check(i);
    EXPECT_EQ(f.src->read.size(), 10u);

    StderrCapture capture;
    ILtestop stranger;
    EXPECT_EQ(tee->delbranch(&stranger), -1);
    EXPECT_NE(capture.text().find("internal error: N-link "), std::string::npos);
    EXPECT_NE(capture.text().find(" not found\n"), std::string::npos);
}

TEST(ILtee, FlushReachesTheInputOncePerFrame) {
    Fanout f(3, 8, 10);
    ASSERT_EQ(ILtestframe(f.all(), 1), 0);
    EXPECT_EQ(f.src->flushes, 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(f[i].flushes, 1);
    ASSERT_EQ(ILtestframe(f.all(), 2), 0);
    EXPECT_EQ(f.src->flushes, 2);
}

struct Depth {
    int bytes, auxbytes;
};

class ILteeDepth : public ::testing::TestWithParam<Depth> {};

TEST_P(ILteeDepth, EachConsumerGetsItsOwnColumns) {
    Depth d = GetParam();
    Fanout f(3, 40, 30, d.bytes, 1, 2, d.auxbytes);
    f[0].region = ILroi{5, 0, 10, 30};
    f[1].region = ILroi{20, 3, 15, 20};
    f[2].region = ILroi{0, 10, 40, 5};
    ASSERT_EQ(ILtestframe(f.all(), 1), 0);
    EXPECT_EQ(box(f.src->regions[0]), box(ILroi{0, 0, 40, 30}));
    EXPECT_EQ(f.src->read, range(0, 30));
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(int(f[i].lines.size()), f[i].region->h);
        ASSERT_FALSE(f[i].lines[0].z.empty());
        ASSERT_FALSE(f[i].lines[0].aux.empty());
        f.check(i);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ILteeDepth,
                         ::testing::Values(Depth{1, 1}, Depth{2, 2}, Depth{4, 4}, Depth{1, 4}),
                         [](const ::testing::TestParamInfo<Depth>& i) {
                             return "bytes" + std::to_string(i.param.bytes) + "aux" +
                                    std::to_string(i.param.auxbytes);
                         });

TEST(ILtee, FailedLateInitialisationDoesNotPull) {
    Fanout f(2, 8, 10);
    // Operator steps only: no consumer sent its region.
    for (ILtestsink* s : f.all()) ASSERT_EQ(s->init(1, IL_NOROI, 1), 0);
    f.src->failroi = 1;
    ILline line{nullptr, nullptr, nullptr};
    EXPECT_EQ(f.tee()->readline(&line, 1), -1);
    EXPECT_EQ(f.tee()->skipline(1, 0), -1);
    EXPECT_TRUE(f.src->read.empty());
    EXPECT_TRUE(f.src->skipped.empty());
    // Once the input accepts, the late initialisation covers the whole image.
    f.src->failroi = 0;
    f[1].getbuffers(&line, 0);
    EXPECT_EQ(f.tee()->readline(&line, 1), 0);
    EXPECT_EQ(box(f.src->regions.back()), box(ILroi{0, 0, 8, 10}));
    EXPECT_EQ(f.src->read, range(0, 1));
    f[1].freebuffers(&line);
}

TEST(ILtee, BrokenBranch) {
    Fanout f(2, 8, 10);
    ILbranch* b = f.tee()->branch(1);
    ILtee* tee = b->tee;
    b->tee = nullptr;
    StderrCapture capture;
    ILline line{nullptr, nullptr, nullptr};
    EXPECT_EQ(b->readline(&line), -1);
    EXPECT_EQ(b->skipline(1), -1);
    EXPECT_EQ(b->flush(), -1);
    EXPECT_EQ(b->getlink(0), nullptr);
    EXPECT_EQ(capture.text().find("internal error: disconnected N-link\n"), 0u);
    b->tee = tee;
}

} // namespace
