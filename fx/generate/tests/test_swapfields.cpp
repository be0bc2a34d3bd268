// SwapFields: rows exchanged in pairs at every depth and for any strips, the rows it asks its
// input for (each once, the carried row included), the carried row dropped for another image
// or other columns, the domain and region rounded to row pairs, its identity, and an input
// that fails.
#include "ZuiClassName.h"
#include "ZuiSwapFields.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

class SwapFieldsTest : public FxTest {
protected:
    // A 9 x 14 generator of the depth, every channel with depth, under a SwapFields.
    void build(int bytes, int seed = 0) {
        params.width = 9;
        params.height = 14;
        params.bytes = bytes;
        params.active = 31;
        params.seed = seed;
        params.dod = ZuiIRect(0, 0, 9, 14);
        gen = makeGen(params);
        swap = make<ZuiSwapFields>();
        swap->getIn()->connect(gen->getOut());
    }
    // The source's frame, pulled whole from a twin of the generator (an output that fed two
    // consumers would serve them through a fan-out, and the generator would not see the
    // rows SwapFields asks for).
    Puller& source() {
        Puller& p = *new Puller(makeGen(params)->getOut());
        p.begin(ZuiIRect(0, 0, 9, 14), 31);
        EXPECT_TRUE(p.pullAll(14));
        return p;
    }
    // The colour bytes and depth values of row y of a pulled frame.
    static std::vector<unsigned char> rowOf(const Puller& p, int y) {
        std::vector<unsigned char> r(p.color.begin() + long(y - p.roi.y1) * p.rowBytes(),
                                     p.color.begin() + long(y - p.roi.y1 + 1) * p.rowBytes());
        for (int x = p.roi.x1; x < p.roi.x2; x++) {
            const float z = p.z(x, y);
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&z);
            r.insert(r.end(), b, b + 4);
        }
        return r;
    }
    // Every row y of the pull holds row y xor 1 of the source.
    static void expectSwapped(const Puller& out, const Puller& src) {
        for (int y = out.roi.y1; y < out.roi.y2; y++)
            EXPECT_EQ(rowOf(out, y), rowOf(src, y ^ 1)) << "row " << y;
    }
    // The first rows the source was asked for since `from`.
    std::vector<int> asked(size_t from = 0) const {
        std::vector<int> rows;
        for (size_t i = from; i < gen->requests.size(); i++) {
            EXPECT_EQ(gen->requests[i].second, 1);
            rows.push_back(gen->requests[i].first);
        }
        return rows;
    }

    GenParams params;
    TestGen* gen = nullptr;
    ZuiSwapFields* swap = nullptr;
};

TEST_F(SwapFieldsTest, RowsChangePlacesInPairsForAnyStrips) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        build(bytes);
        const Puller& src = source();
        // Strips of every height, from the top and from the bottom, and a mixed order.
        for (int h : {1, 2, 3, 4, 5, 14}) {
            Puller down(swap->getOut());
            down.begin(ZuiIRect(0, 0, 9, 14), 31);
            for (int y = 0; y < 14; y += h) ASSERT_NE(down.pull(y, std::min(h, 14 - y)), nullptr);
            expectSwapped(down, src);
            Puller up(swap->getOut());
            up.begin(ZuiIRect(0, 0, 9, 14), 31);
            for (int y = 14; y > 0; y -= h) {
                const int first = std::max(0, y - h);
                ASSERT_NE(up.pull(first, y - first), nullptr);
            }
            expectSwapped(up, src);
        }
        Puller mixed(swap->getOut());
        mixed.begin(ZuiIRect(0, 0, 9, 14), 31);
        for (auto s : {std::pair<int, int>{5, 3}, {0, 5}, {11, 3}, {8, 3}})
            ASSERT_NE(mixed.pull(s.first, s.second), nullptr);
        expectSwapped(mixed, src);
        // Colour only, in a region of some columns.
        Puller part(swap->getOut());
        part.begin(ZuiIRect(2, 3, 7, 12), 15);
        ASSERT_TRUE(part.pullAll(4));
        for (int y = 3; y < 12; y++)
            for (int x = 2; x < 7; x++)
                EXPECT_EQ(std::memcmp(part.color.data() + long(y - 3) * part.rowBytes() +
                                          long(x - 2) * 4 * part.size,
                                      src.color.data() + long(y ^ 1) * src.rowBytes() +
                                          long(x) * 4 * src.size,
                                      size_t(4 * part.size)),
                          0)
                    << x << "," << y;
    }
}

// Each input row is asked for once, straight into place; a strip ending on an even row keeps
// the next strip's first input row.
TEST_F(SwapFieldsTest, AsksForEachRowOnce) {
    build(1);
    const Puller& src = source();
    const size_t start = gen->requests.size();
    Puller p(swap->getOut());
    p.begin(ZuiIRect(0, 0, 9, 14), 31);
    ASSERT_NE(p.pull(10, 4), nullptr);
    EXPECT_EQ(asked(start), (std::vector<int>{10, 11, 12, 13}));
    const size_t second = gen->requests.size();
    ASSERT_NE(p.pull(0, 5), nullptr);
    EXPECT_EQ(asked(second), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const size_t third = gen->requests.size();
    ASSERT_NE(p.pull(5, 5), nullptr);
    EXPECT_EQ(asked(third), (std::vector<int>{6, 7, 8, 9}));
    expectSwapped(p, src);
    // A one-row strip at an even row reads its partner and keeps its own input row. (One
    // puller throughout: an output read by two consumers serves them through a fan-out.)
    const size_t fourth = gen->requests.size();
    p.begin(ZuiIRect(0, 0, 9, 14), 31);
    ASSERT_NE(p.pull(12, 1), nullptr);
    ASSERT_NE(p.pull(13, 1), nullptr);
    EXPECT_EQ(asked(fourth), (std::vector<int>{12, 13}));
    for (int y : {12, 13}) EXPECT_EQ(rowOf(p, y), rowOf(src, y ^ 1)) << y;
    // An odd strip with no row carried over asks for the row below first.
    const size_t fifth = gen->requests.size();
    ASSERT_NE(p.pull(3, 2), nullptr);
    EXPECT_EQ(asked(fifth), (std::vector<int>{2, 4, 5}));
}

// A carried row serves only the same image, columns and channels: another frame of the
// source, or another region, reads the row afresh.
TEST_F(SwapFieldsTest, CarriedRowOnlyForTheSameImage) {
    build(2, 0);
    Puller p(swap->getOut());
    p.begin(ZuiIRect(0, 0, 9, 14), 31);
    ASSERT_NE(p.pull(0, 5), nullptr); // keeps input row 4 of seed 0
    gen->seed->set(3);
    params.seed = 3;
    const Puller& src = source();
    const size_t start = gen->requests.size();
    ASSERT_NE(p.pull(5, 5), nullptr);
    EXPECT_EQ(asked(start).front(), 4);
    EXPECT_EQ(rowOf(p, 5), rowOf(src, 4));
    // Other columns.
    p.begin(ZuiIRect(0, 0, 9, 14), 31);
    ASSERT_NE(p.pull(0, 3), nullptr); // keeps input row 2 for columns 0..9
    p.begin(ZuiIRect(1, 0, 8, 14), 31);
    const size_t again = gen->requests.size();
    ASSERT_NE(p.pull(3, 1), nullptr);
    EXPECT_EQ(asked(again), std::vector<int>{2});
    // Other channels.
    p.begin(ZuiIRect(0, 0, 9, 14), 31);
    ASSERT_NE(p.pull(0, 1), nullptr); // keeps input row 0 with depth
    p.begin(ZuiIRect(0, 0, 9, 14), 15);
    const size_t last = gen->requests.size();
    ASSERT_NE(p.pull(1, 1), nullptr);
    EXPECT_EQ(asked(last), std::vector<int>{0});
}

TEST_F(SwapFieldsTest, DomainAndRegionInRowPairs) {
    const struct {
        int y1, y2, out1, out2;
    } dods[] = {{3, 9, 2, 10}, {3, 8, 2, 8}, {4, 8, 4, 8}, {-3, 5, -4, 6}};
    for (const auto& t : dods) {
        GenParams g;
        g.width = 9;
        g.height = 14;
        g.dod = ZuiIRect(1, t.y1, 7, t.y2);
        gen = makeGen(g);
        swap = make<ZuiSwapFields>();
        swap->getIn()->connect(gen->getOut());
        const ZuiIRect d = swap->getOut()->getDod();
        EXPECT_EQ(d, ZuiIRect(1, t.out1, 7, t.out2)) << t.y1 << ".." << t.y2;
    }
    Puller p(swap->getOut());
    p.begin(ZuiIRect(2, 1, 6, 5), 15);
    EXPECT_EQ(swap->getIn()->getRoi(), ZuiIRect(2, 0, 6, 6));
    p.begin(ZuiIRect(2, 2, 6, 4), 15);
    EXPECT_EQ(swap->getIn()->getRoi(), ZuiIRect(2, 2, 6, 4));
}

TEST_F(SwapFieldsTest, IdentityAndFailure) {
    build(1);
    EXPECT_EQ(swap->getOut()->getCacheId(),
              ZuiFx::makeIdentity("SwapFields(%s)", gen->getOut()->getCacheId().text()));
    EXPECT_EQ(swap->className(), ZuiName("SwapFields"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("SwapFields")), ZuiName("ZuiMonadic"));
    // The source answers null from its third row on: the strip fails and asks for a stop.
    gen->failFrom = int(gen->strips) + 2;
    Puller p(swap->getOut());
    p.begin(ZuiIRect(0, 0, 9, 14), 15);
    EXPECT_EQ(p.pull(0, 6), nullptr);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ZuiNode::clearInterrupt();
    // An interrupt raised before the strip: nothing is asked.
    gen->failFrom = -1;
    const int strips = gen->strips;
    ZuiNode::setInterrupt();
    EXPECT_EQ(p.pull(0, 2), nullptr);
    EXPECT_EQ(gen->strips, strips);
    ZuiNode::clearInterrupt();
}

} // namespace
