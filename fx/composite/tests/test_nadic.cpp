// The N-input base through a probe operator whose pixels are the channel-wise largest of its
// inputs: no inputs, inputs of different depths and sizes, the output's description from
// input 0 and the union of the domains, a request for no channels, and the whole-frame mode's
// stores (fetched once per identity, refetched from row 0 when an input changes, let go of by
// a request for no channels, grey inputs completed).
#include "ZuiBytes.h"
#include "ZuiNadic.h"
#include "script_kit.h"

#include <algorithm>
#include <string>

namespace {

class NadicMaxProbe : public ZuiNadic {
public:
    NadicMaxProbe(int inputs, int mode) {
        const char* names[] = {"First", "Second", "Third"};
        for (int i = 0; i < inputs; i++) addInput(ZuiName(names[i]));
        setMode(mode);
    }
    ZuiName className() const override { return ZuiName("NadicMaxProbe"); }
    int eval(ZuiPlug* p) override {
        if (p == pOut()->cacheId()) {
            std::string id;
            for (int k = 0; k < inputCount(); k++)
                id += std::string(k ? "," : "") + internalInput(k)->getCacheId().text();
            p->set(makeIdentity("NadicMaxProbe(%s)", id.c_str()));
        }
        return ZuiNadic::eval(p);
    }
    // Colour: the largest of the inputs' values; depth: input 0's.
    void fillOutputBuffer() override {
        fills++;
        const ZuiIBuf& o = *static_cast<const ZuiIBuf*>(pOut()->iBuf()->asPtr());
        const ZuiIRect roi = pOut()->getRoi();
        const int b = getBytes(), w = pOut()->getWidth();
        if (!o.colorPtr || inputCount() == 0) return;
        const ZuiStrip to = ZuiStrip::ofRequest(o, roi.x1, roi.width(), b);
        (void)zuiWithChannel(b, [&](auto tag) {
            typedef decltype(tag) T;
            const ZuiStripView<T> d = to.view<T>();
            for (int k = 0; k < inputCount(); k++) {
                const ZuiIBuf& in = inputBuffer(k);
                if (!in.colorPtr || (k == 0 && getMode() == 0)) continue;
                const ZuiStrip from = getMode() == 2 ? ZuiStrip::ofRequest(in, 0, w, b)
                                                     : ZuiStrip::ofRequest(in, roi.x1, roi.width(), b);
                const ZuiStripView<T> s = from.view<T>();
                for (int y = o.firstRow; y < o.firstRow + o.rowCount; y++)
                    for (int x = roi.x1; x < roi.x2; x++)
                        for (int c = 0; c < 4; c++) {
                            T& v = d.pixel(x, y)[c];
                            const T u = s.pixel(x, y)[c];
                            v = k == 0 || u > v ? u : v;
                        }
            }
        });
    }
    int fills = 0;
};

GenParams nadicGen(int w, int h, int bytes, int active, int seed) {
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = bytes;
    g.active = active;
    g.seed = seed;
    g.dod = ZuiIRect(0, 0, w, h);
    return g;
}

class NadicTest : public ScriptFxTest {
protected:
    NadicMaxProbe* probe(std::initializer_list<TestGen*> inputs, int mode = 0) {
        NadicMaxProbe* n = new NadicMaxProbe(int(inputs.size()), mode);
        n->setParent(ZuiNode::getRoot());
        int k = 0;
        for (TestGen* g : inputs) n->visibleInput(k++)->connect(g->getOut());
        return n;
    }
};

TEST_F(NadicTest, NoInputs) {
    NadicMaxProbe* n = probe({});
    EXPECT_EQ(n->pOut()->getActive(), 0);
    EXPECT_TRUE(n->pOut()->getDod() == ZuiIRect::nullIRect);
    EXPECT_EQ(n->getBytes(), 1);
    NadicMaxProbe* whole = probe({}, 2);
    EXPECT_EQ(whole->pOut()->getActive(), 0);
    EXPECT_TRUE(whole->pOut()->getDod().isEmpty());
    EXPECT_EQ(whole->getBytes(), 1);
}

// Inputs of 1 and 4 bytes both reach the kernel in float; the output leaves at oBytes; its
// size, background pixel and time range are input 0's, its domain the union of the inputs'.
TEST_F(NadicTest, DepthsSizeAndDescription) {
    GenParams a = nadicGen(40, 30, 1, 15, 1), b = nadicGen(50, 20, 4, 15, 7);
    a.dod = ZuiIRect(2, 3, 30, 28);
    a.bg = ZuiBPixel(0.25f, 0, 0, 0);
    b.dod = ZuiIRect(10, 0, 45, 20);
    b.bg = ZuiBPixel(0, 0.5f, 0, 0);
    TestGen* ga = makeGen(a);
    TestGen* gb = makeGen(b);
    NadicMaxProbe* n = probe({ga, gb});
    EXPECT_EQ(n->visibleInput(0), n->getIn());
    EXPECT_EQ(n->getIn()->getName(), ZuiName("First"));
    EXPECT_EQ(n->getBytes(), 4);
    EXPECT_EQ(n->internalInput(0)->getBytes(), 4);
    EXPECT_EQ(n->internalInput(1)->getBytes(), 4);
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getBytes(), 4);
    EXPECT_EQ(out->getWidth(), 40);
    EXPECT_EQ(out->getHeight(), 30);
    EXPECT_FLOAT_EQ(out->getBPixel().a, 0.25f);
    EXPECT_FLOAT_EQ(out->getBPixel().b, 0.0f);
    EXPECT_EQ(n->pOut()->getTimeRange().start, ga->getOut()->getTimeRange().start);
    EXPECT_EQ(n->pOut()->getTimeRange().end, ga->getOut()->getTimeRange().end);
    EXPECT_TRUE(out->getDod() == ZuiIRect(2, 0, 45, 28));

    for (int oBytes : {4, 1}) {
        SCOPED_TRACE(oBytes);
        if (oBytes == 1) {
            n->getOBytes()->disconnect();
            n->getOBytes()->set(1);
        }
        EXPECT_EQ(out->getBytes(), oBytes);
        for (int strip : {1, 7, 30}) {
            Puller p(out);
            p.begin(ZuiIRect(0, 0, 40, 30), 15, 1, 3);
            ASSERT_TRUE(p.pullAll(strip));
            EXPECT_TRUE(p.sparesUntouched());
            auto expected = [&](int x, int y, int c) {
                // Outside its domain an input shows its background pixel, at the common
                // depth (in float the pixel's own value).
                auto value = [&](const GenParams& g) {
                    const bool in = x >= g.dod.x1 && x < g.dod.x2 && y >= g.dod.y1 && y < g.dod.y2;
                    return in ? genValue(g, x, y, c) : double(g.bg.channel(c));
                };
                // Outside the union of the domains, the output's background: input 0's.
                if (x < 2 || y >= 28) return double(a.bg.channel(c));
                return std::max(value(a), value(b));
            };
            if (oBytes == 4)
                EXPECT_TRUE(pixelsMatch<float>(p, 15, expected));
            else
                EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, expected));
        }
    }
}

TEST_F(NadicTest, ARequestForNoChannelsPullsNothing) {
    TestGen* ga = makeGen(nadicGen(16, 8, 2, 15, 1));
    TestGen* gb = makeGen(nadicGen(16, 8, 2, 15, 2));
    for (int mode : {0, 2}) {
        NadicMaxProbe* n = probe({ga, gb}, mode);
        // Asked of the node's own result alone: the converter and cache in front answer such a
        // request themselves.
        n->getOutputBytes()->getIn()->disconnect();
        Puller p(n->pOut());
        p.begin(ZuiIRect(0, 0, 16, 8), 0);
        const int before = ga->strips + gb->strips;
        EXPECT_EQ(p.pull(0, 8), &p.req) << "mode " << mode;
        EXPECT_EQ(ga->strips + gb->strips, before);
        EXPECT_EQ(n->fills, 0);
    }
}

TEST_F(NadicTest, AFailedInputFailsTheStrip) {
    for (int mode : {0, 2}) {
        TestGen* ga = makeGen(nadicGen(16, 8, 1, 15, 1));
        TestGen* gb = makeGen(nadicGen(16, 8, 1, 15, 2));
        gb->failFrom = 0;
        NadicMaxProbe* n = probe({ga, gb}, mode);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 16, 8), 15);
        EXPECT_EQ(p.pull(0, 4), nullptr) << "mode " << mode;
        EXPECT_EQ(n->fills, 0);
        ZuiNode::clearInterrupt();
    }
}

// The whole-frame mode: each input is fetched once per identity, whatever strips are asked.
TEST_F(NadicTest, WholeFrameStoresAreKeptPerIdentity) {
    GenParams a = nadicGen(24, 20, 1, 15, 1), b = nadicGen(24, 20, 1, 4, 5);
    b.bg = ZuiBPixel(0.75f, 0, 0, 0);
    TestGen* ga = makeGen(a);
    TestGen* gb = makeGen(b);
    NadicMaxProbe* n = probe({ga, gb}, 2);
    auto expected = [&](const GenParams& bp) {
        return [&, bp](int x, int y, int c) {
            // The grey input's red and blue are its green; its alpha is its background's.
            const double vb = c == 0 ? bp.bg.a : genValue(bp, x, y, 2);
            return std::max(genValue(a, x, y, c), vb);
        };
    };
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 24, 20), 15);
    ASSERT_EQ(p.pull(0, 6), &p.req);
    const int aStrips = ga->strips, bStrips = gb->strips;
    EXPECT_GT(aStrips, 0);
    EXPECT_GT(bStrips, 0);
    ASSERT_EQ(p.pull(6, 6), &p.req);
    ASSERT_EQ(p.pull(12, 8), &p.req);
    EXPECT_EQ(ga->strips, aStrips) << "later strips of the frame pull nothing";
    EXPECT_EQ(gb->strips, bStrips);
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, expected(b)));
    EXPECT_EQ(n->fills, 3);

    // A new identity of input 1: only that input is fetched again, from row 0.
    GenParams b2 = b;
    b2.seed = 9;
    gb->configure(b2);
    p.begin(ZuiIRect(0, 0, 24, 20), 15);
    const size_t firstNew = gb->requests.size();
    ASSERT_TRUE(p.pullAll(5));
    EXPECT_EQ(ga->strips, aStrips);
    ASSERT_GT(gb->requests.size(), firstNew);
    EXPECT_EQ(gb->requests[firstNew].first, 0);
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, expected(b2)));

    // A request for no channels lets go of the stores: the next request fetches both again.
    // Both are asked of the node's own result alone, past the converter and the image cache
    // in front, which answer a request for nothing themselves and keep the frame served.
    p.in->disconnect();
    n->getOutputBytes()->getIn()->disconnect();
    Puller own(n->pOut());
    own.begin(ZuiIRect(0, 0, 24, 20), 0);
    ASSERT_EQ(own.pull(0, 20), &own.req);
    own.begin(ZuiIRect(0, 0, 24, 20), 15);
    const size_t aFirst = ga->requests.size();
    ASSERT_TRUE(own.pullAll(10));
    ASSERT_GT(ga->requests.size(), aFirst);
    EXPECT_EQ(ga->requests[aFirst].first, 0);
    EXPECT_TRUE(pixelsMatch<uint8_t>(own, 15, expected(b2)));
}

} // namespace
