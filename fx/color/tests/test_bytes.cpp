// The depth converter: depth codes, the conversion of every pair of depths over the channel
// sets with their own loops, pass-through and identities, folded chains, what is asked of
// the input (in place, temporary strip, depth only), failures, and the same pixels with one
// worker, eight workers and the threading switch off.
#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "capture.h"
#include "depth_kit.h"
#include "fx_kit.h"

#include <string>
#include <vector>

namespace {

class BytesTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        // As the script language resolves "bytes" in a plug expression: the sub-plug of the
        // node's input image plug.
        compiler.functions["bytes"] = [](ZuiPlug* u) {
            ZuiPlug::ZuiVPtr::Value v;
            v.bits = 0;
            ZuiIPlug* in = ZuiFx::findImagePlug(u->getOwner(), 0, ZuiPlug::Input);
            if (!in) return v;
            u->addDependency(in->bytes());
            v.i = in->getBytes();
            return v;
        };
    }

    ZuiBytes* bytesOf(ZuiPlug* image, const char* text) {
        return dynamic_cast<ZuiBytes*>(ZuiIPlug::cast(Bytes(image, text))->getOwner());
    }
    static std::string text(ZuiIPlug* p) { return ZuiName::fromAtom(p->getCacheId()).text(); }
};

// The raw value of channel c of pixel (x, y) of a pull, at its depth.
double raw(const Puller& p, int x, int y, int c) {
    if (p.bytes == 1) return p.at<uint8_t>(x, y, c);
    if (p.bytes == 2) return p.at<uint16_t>(x, y, c);
    return p.at<float>(x, y, c);
}

TEST_F(BytesTest, ScriptFunctionAndDepthCodes) {
    TestGen* gen = makeGen(GenParams());
    ZuiBytes* b = bytesOf(gen->getOut(), "0");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(b->className(), ZuiName("Bytes"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Bytes")), ZuiName("ZuiShortcut"));
    EXPECT_EQ(b->getIn()->getLogicalInput(), gen->getOut());
    EXPECT_TRUE(b->getBytesThreading());
    // Public inputs after "In": outBytes alone.
    ZuiPArray<ZuiPlug> pub;
    b->getPublicPlugs(pub);
    std::vector<std::string> names;
    for (unsigned i = 0; i < pub.getCount(); i++)
        if (pub[i]->getIO() == ZuiPlug::Input && !ZuiIPlug::cast(pub[i]) &&
            pub[i] != b->getSettings())
            names.push_back(pub[i]->getName().text());
    EXPECT_EQ(names, std::vector<std::string>({"outBytes"}));

    const struct {
        const char* text;
        int code;
    } codes[] = {{"0", 1}, {"-3", 1}, {"1", 1}, {"2", 2}, {"3", 2}, {"4", 4}, {"5", 4}, {"100", 4}};
    for (const auto& c : codes) {
        b->getOutBytes()->set(c.text);
        EXPECT_EQ(b->getOut()->getBytes(), c.code) << c.text;
    }
    // The default follows the input's depth.
    ZuiBytes* d = bytesOf(gen->getOut(), "bytes");
    EXPECT_EQ(d->getOutBytes()->asExpr(), ZuiName("bytes"));
    gen->bytesPlug->set(2);
    EXPECT_EQ(d->getOut()->getBytes(), 2);
    // A null text, the 0 of a saved statement, is the value 0.
    ZuiBytes* zero = bytesOf(gen->getOut(), nullptr);
    EXPECT_FALSE(zero->getOutBytes()->isDefined());
    EXPECT_EQ(zero->getOutBytes()->asInt(), 0);
    EXPECT_EQ(zero->getOut()->getBytes(), 1);
}

// Every pair of depths, each channel set that has a loop of its own and two that do not, with
// row skips, strips of 1 and 3 rows, and 1 or 8 workers or the switch off: the same values,
// the depth channel bit for bit, the row skips untouched.
TEST_F(BytesTest, ConversionsOverDepthsAndChannelSets) {
    const struct {
        int inB, outB;
        std::vector<double> values;
    } table[] = {
        {4, 1, {-0.2, 0.5, 1.5, 0.25, 1.0, 0.0, 0.999, 0.0019, 1.0 / 510}},
        {4, 2, {0.5, -1, 2, 0.1, 1.0 / 131070, 0.99999}},
        {2, 1, {255, 256, 511, 65535, 0, 32768}},
        {1, 2, {1, 255, 0, 128}},
        {1, 4, {255, 0, 1, 128, 77}},
        {2, 4, {65535, 0, 1, 32768}},
    };
    const int sets[] = {1, 4, 5, 14, 15, 8, 16};
    const float depths[] = {0.1f, -3.5f, 1e30f, 7.0f, 1.0f / 3};
    for (const auto& row : table) {
        GenParams g;
        g.width = g.height = 7;
        g.dod = ZuiIRect(0, 0, 7, 7);
        g.bytes = row.inB;
        g.active = 31;
        // Each value in every colour channel somewhere, depths of their own.
        for (size_t i = 0; i < row.values.size() * 4; i++) {
            for (int c = 0; c < 4; c++) g.pixels.push_back(row.values[(i + size_t(c)) % row.values.size()]);
            g.pixels.push_back(depths[i % 5]);
        }
        TestGen* gen = makeGen(g);
        ZuiBytes* b = bytesOf(gen->getOut(), std::to_string(row.outB).c_str());
        for (int set : sets)
            for (int workers : {1, 8, 0}) {
                ZuiThread::setMaxThread(workers ? workers : 8);
                b->setBytesThreading(workers != 0);
                for (int strip : {1, 3}) {
                    Puller p(b->getOut());
                    p.begin(ZuiIRect(0, 0, 7, 7), set, 1, 3, 2);
                    ASSERT_EQ(p.bytes, row.outB);
                    ASSERT_TRUE(p.pullAll(strip));
                    const std::string where = std::to_string(row.inB) + " to " +
                                              std::to_string(row.outB) + ", channels " +
                                              std::to_string(set) + ", workers " +
                                              std::to_string(workers) + ", strips of " +
                                              std::to_string(strip);
                    EXPECT_TRUE(p.sparesUntouched()) << where;
                    for (int y = 0; y < 7; y++)
                        for (int x = 0; x < 7; x++) {
                            for (int c = 0; c < 4; c++) {
                                if (!(set & (1 << c))) continue;
                                const double in = explicitValue(g.pixels.data(), g.pixels.size(),
                                                                g.dod, x, y, c);
                                const double src = row.inB == 4 ? float(in) : in;
                                ASSERT_EQ(raw(p, x, y, c), convertedRaw(src, row.inB, row.outB))
                                    << where << ", pixel " << x << "," << y << " channel " << c
                                    << " from " << src;
                            }
                            if (set & 16) {
                                const double z = explicitValue(g.pixels.data(), g.pixels.size(),
                                                               g.dod, x, y, 4);
                                ASSERT_EQ(p.z(x, y), float(z)) << where;
                            }
                        }
                }
            }
    }
}

TEST_F(BytesTest, SameDepthPassesTheInputThrough) {
    GenParams g;
    g.bytes = 2;
    TestGen* gen = makeGen(g);
    ZuiBytes* b = bytesOf(gen->getOut(), "3");
    const ZuiName id = gen->getOut()->getCacheId();
    EXPECT_EQ(b->getOut()->getCacheId(), id);
    EXPECT_FALSE(b->isConverting());
    Puller p(b->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 31, 1, 5, 1);
    ASSERT_TRUE(p.pullAll(16));
    // The input filled the caller's own rows: the very descriptor, no memory of the node's.
    ASSERT_EQ(gen->bufs.size(), 3u);
    EXPECT_EQ(gen->bufs[0].colorPtr, static_cast<void*>(p.color.data()));
    EXPECT_EQ(gen->bufs[0].colorSkip, 5);
    EXPECT_TRUE(pixelsMatch<uint16_t>(p, 31, [&](int x, int y, int c) { return genValue(g, x, y, c); }));

    // Another depth converts; the same depth again passes through.
    b->getOutBytes()->set(1);
    EXPECT_EQ(text(b->getOut()), "Bytes(" + std::string(id.text()) + ",1)");
    EXPECT_TRUE(b->isConverting());
    b->getOutBytes()->set("bytes");
    EXPECT_EQ(b->getOut()->getCacheId(), id);
    gen->bufs.clear();
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p.pullAll(48));
    ASSERT_EQ(gen->bufs.size(), 1u);
    EXPECT_EQ(gen->bufs[0].colorPtr, static_cast<void*>(p.color.data()));
}

// The rest of the description is the input's; the background is not quantised.
TEST_F(BytesTest, DescriptionIsTheInputs) {
    GenParams g;
    g.bytes = 4;
    g.active = 4 | 16;
    g.dod = ZuiIRect(3, 4, 30, 20);
    g.bg = ZuiBPixel(0.3f, 0.1f, 0.2f, 0.7f, 5.0f);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = bytesOf(gen->getOut(), "1")->getOut();
    EXPECT_EQ(out->getBytes(), 1);
    EXPECT_EQ(out->getWidth(), 64);
    EXPECT_EQ(out->getHeight(), 48);
    EXPECT_EQ(out->getActive(), 4 | 16);
    EXPECT_EQ(out->getDod(), g.dod);
    EXPECT_EQ(out->getBPixel(), g.bg);
}

// Bytes 4, then 1, then 2 on a float image is one Bytes 2; an 8-bit step between two float
// steps leaves the float image itself. An upstream converter that another consumer reads
// still converts for it.
TEST_F(BytesTest, ChainsFold) {
    GenParams g;
    g.bytes = 4;
    g.width = g.height = 9;
    g.dod = ZuiIRect(0, 0, 9, 9);
    g.pixels = {0.3, 0.001, 0.77, 1.0 / 3, 2.5, 0.5, -0.1, 0.62, 0.9, -7};
    TestGen* gen = makeGen(g);
    const ZuiName genId = gen->getOut()->getCacheId();
    ZuiBytes* b4 = bytesOf(gen->getOut(), "4");
    ZuiBytes* b1 = bytesOf(b4->getOut(), "1");
    ZuiBytes* b2 = bytesOf(b1->getOut(), "2");
    ZuiBytes* single = bytesOf(gen->getOut(), "2");
    for (ZuiNode* n : {static_cast<ZuiNode*>(gen), static_cast<ZuiNode*>(b4),
                       static_cast<ZuiNode*>(b1), static_cast<ZuiNode*>(b2),
                       static_cast<ZuiNode*>(single)})
        n->bgnExec();
    EXPECT_EQ(b2->getOut()->getCacheId(), single->getOut()->getCacheId());
    EXPECT_EQ(text(b2->getOut()), "Bytes(" + std::string(genId.text()) + ",2)");
    EXPECT_EQ(b2->getFolded().size(), 2u);
    Puller chained(b2->getOut()), direct(single->getOut());
    chained.begin(ZuiIRect(0, 0, 9, 9), 15);
    direct.begin(ZuiIRect(0, 0, 9, 9), 15);
    ASSERT_TRUE(chained.pullAll(4));
    ASSERT_TRUE(direct.pullAll(9));
    EXPECT_EQ(chained.color, direct.color);
    EXPECT_TRUE(pixelsMatch<uint16_t>(chained, 15, [&](int x, int y, int c) {
        return genValue(g, x, y, c);
    }));

    // The 8-bit converter, read by a consumer of its own, still gives 8 bits.
    Puller eight(b1->getOut());
    eight.begin(ZuiIRect(0, 0, 9, 9), 15);
    ASSERT_TRUE(eight.pullAll(9));
    EXPECT_EQ(eight.bytes, 1);
    EXPECT_TRUE(pixelsMatch<uint8_t>(eight, 15, [&](int x, int y, int c) {
        return genValue(g, x, y, c);
    }));

    // Float, 8-bit, float: the float image itself.
    ZuiBytes* back = bytesOf(b1->getOut(), "4");
    back->bgnExec();
    EXPECT_EQ(back->getOut()->getCacheId(), genId);
    Puller same(back->getOut());
    same.begin(ZuiIRect(0, 0, 9, 9), 15);
    ASSERT_TRUE(same.pullAll(9));
    EXPECT_TRUE(pixelsMatch<float>(same, 15, [&](int x, int y, int c) {
        return genValue(g, x, y, c);
    }));
}

// What the input is asked for: widening in the caller's rows with the stretched skip,
// narrowing in a temporary strip, a depth-only request without colour memory.
TEST_F(BytesTest, WhatTheInputIsAskedFor) {
    GenParams g;
    g.bytes = 1;
    g.active = 31;
    TestGen* gen = makeGen(g);
    ZuiBytes* wide = bytesOf(gen->getOut(), "4");
    Puller p(wide->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 31, 1, 6, 3);
    ASSERT_TRUE(p.pullAll(16));
    ASSERT_EQ(gen->bufs.size(), 3u);
    EXPECT_EQ(gen->bufs[0].colorPtr, static_cast<void*>(p.color.data()));
    // (4 * 64 + skip) * 1 bytes = (4 * 64 + 6) * 4 bytes.
    EXPECT_EQ(gen->bufs[0].colorSkip, 4 * 6 + 3 * 4 * 64);
    EXPECT_EQ(gen->bufs[0].depthPtr, p.depth.data());
    EXPECT_EQ(gen->bufs[0].depthSkip, 3);
    EXPECT_TRUE(p.sparesUntouched());
    EXPECT_TRUE(pixelsMatch<float>(p, 31, [&](int x, int y, int c) {
        return c == 4 ? genValue(g, x, y, c) : through(genValue(g, x, y, c), 1, 4);
    }));

    // Each converter with an input of its own: a second consumer would put a fan-out between.
    GenParams f = g;
    f.bytes = 4;
    TestGen* floats = makeGen(f);
    ZuiBytes* narrow = bytesOf(floats->getOut(), "1");
    Puller q(narrow->getOut());
    q.begin(ZuiIRect(0, 0, 64, 48), 15, 1, 2);
    ASSERT_TRUE(q.pullAll(16));
    ASSERT_EQ(floats->bufs.size(), 3u);
    EXPECT_NE(floats->bufs[0].colorPtr, nullptr);
    EXPECT_NE(floats->bufs[0].colorPtr, static_cast<void*>(q.color.data()));
    EXPECT_EQ(floats->bufs[0].colorSkip, 0);
    EXPECT_TRUE(q.sparesUntouched());

    // Depth alone: asked of the input without colour memory, no colour written.
    for (ZuiBytes* b : {narrow, wide}) {
        TestGen* source = b == narrow ? floats : gen;
        source->bufs.clear();
        Puller& z = b == narrow ? q : p;
        z.begin(ZuiIRect(0, 0, 64, 48), 16);
        ASSERT_TRUE(z.pullAll(48));
        ASSERT_EQ(source->masks.back(), 16);
        if (b == narrow) {
            EXPECT_EQ(source->bufs[0].colorPtr, nullptr);
        }
        EXPECT_TRUE(z.untouched(5, 5));
        EXPECT_TRUE(pixelsMatch<float>(z, 16, [&](int x, int y, int c) { return genValue(f, x, y, c); }));
    }
}

TEST_F(BytesTest, FailuresAnswerNull) {
    GenParams g;
    g.bytes = 4;
    TestGen* gen = makeGen(g);
    ZuiBytes* b = bytesOf(gen->getOut(), "1");
    for (ZuiBytes* node : {b, bytesOf(gen->getOut(), "2")}) {
        Puller p(node->getOut());
        // An interrupted render asks the input for nothing.
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        const int before = gen->strips;
        ZuiNode::setInterrupt();
        EXPECT_EQ(p.pull(0, 8), nullptr);
        EXPECT_EQ(gen->strips, before);
        // An input that fails: null, and the render is interrupted.
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        gen->failFrom = gen->strips;
        EXPECT_EQ(p.pull(0, 8), nullptr);
        EXPECT_NE(ZuiNode::getInterruptState(), 0);
        gen->failFrom = -1;
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        EXPECT_EQ(p.pull(0, 8), &p.req);
    }
    // Without an input there is nothing to convert.
    ZuiBytes* lone = make<ZuiBytes>();
    lone->getOutBytes()->set(2);
    Puller p(lone->getOut());
    p.begin(ZuiIRect(0, 0, 4, 4), 15);
    MessageCapture m;
    EXPECT_EQ(p.pull(0, 4), nullptr);
}

} // namespace
