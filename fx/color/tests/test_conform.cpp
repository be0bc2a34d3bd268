// Conform and its channel completer: the script function and the inner chain, identities,
// the pixels of conformed images at every depth, and the channel completer over channel
// sets, depths, workers and strip heights.
#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiConform.h"
#include "ZuiCrop.h"
#include "ZuiSetChannels.h"
#include "depth_kit.h"
#include "fx_kit.h"

#include <string>
#include <vector>

namespace {

class ConformTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        // "bytes" names the sub-plug of the node's input image plug, as in scripts.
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
    // As the script function is called with its declared defaults.
    ZuiConform* conformOf(ZuiPlug* image, const char* w = "width", const char* h = "height",
                          const char* bytes = "bytes", const char* active = "") {
        return dynamic_cast<ZuiConform*>(
            ZuiIPlug::cast(Conform(image, w, h, bytes, active))->getOwner());
    }
    ZuiSetChannels* completerOf(ZuiPlug* image, const char* channels) {
        ZuiSetChannels* s = make<ZuiSetChannels>();
        s->getIn()->connect(image);
        s->getChannels()->set(channels);
        return s;
    }
    static std::string text(ZuiIPlug* p) { return ZuiName::fromAtom(p->getCacheId()).text(); }
};

// Pulls a region of an image in strips of `strip` rows with row skips; the puller is kept
// for reading.
::testing::AssertionResult pullWhole(Puller& p, const ZuiIRect& r, int mask, int strip) {
    p.begin(r, mask, 1, 2, 1);
    if (!p.pullAll(strip)) return ::testing::AssertionFailure() << "a strip failed";
    if (!p.sparesUntouched()) return ::testing::AssertionFailure() << "row skips written";
    return ::testing::AssertionSuccess();
}

// pixelsMatch at a depth given at run time.
template <class F> ::testing::AssertionResult matches(const Puller& p, int mask, F&& f) {
    if (p.bytes == 1) return pixelsMatch<uint8_t>(p, mask, f);
    if (p.bytes == 2) return pixelsMatch<uint16_t>(p, mask, f);
    return pixelsMatch<float>(p, mask, f);
}

TEST_F(ConformTest, ScriptFunctionAndInnerChain) {
    TestGen* gen = makeGen(GenParams());
    ZuiConform* c = conformOf(gen->getOut(), "32", "20", "2", "rgbaz");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(c->className(), ZuiName("Conform"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Conform")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiSetChannels")), ZuiName("ZuiMonadic"));
    EXPECT_EQ(c->getIn()->getLogicalInput(), gen->getOut());
    ZuiPArray<ZuiPlug> pub;
    c->getPublicPlugs(pub);
    std::vector<std::string> names;
    for (unsigned i = 0; i < pub.getCount(); i++)
        if (pub[i]->getIO() == ZuiPlug::Input && !ZuiIPlug::cast(pub[i]) &&
            pub[i] != c->getSettings())
            names.push_back(pub[i]->getName().text());
    EXPECT_EQ(names, std::vector<std::string>({"outWidth", "outHeight", "outBytes", "outActive"}));
    EXPECT_EQ(c->getOutActive()->asString(), ZuiName("rgbaz"));

    // The chain: In -> channels -> viewport -> depth -> Out, each inner node a child.
    EXPECT_EQ(c->getSetChannels()->getParent(), c);
    EXPECT_EQ(c->getCrop()->getParent(), c);
    EXPECT_EQ(c->getBytes()->getParent(), c);
    EXPECT_EQ(c->getSetChannels()->getIn()->getLogicalInput(), c->getIn());
    EXPECT_EQ(c->getCrop()->getIn()->getLogicalInput(), c->getSetChannels()->getOut());
    EXPECT_EQ(c->getBytes()->getIn()->getLogicalInput(), c->getCrop()->getOut());
    EXPECT_EQ(c->getOut()->getInput(), c->getBytes()->getOut());
    // The inner plugs are Conform's.
    EXPECT_EQ(c->getBytes()->getOutBytes()->asInt(), 2);
    EXPECT_EQ(c->getSetChannels()->getChannels()->asString(), ZuiName("rgbaz"));
    EXPECT_EQ(c->getCrop()->getRight()->asInt(), 32);
    EXPECT_EQ(c->getCrop()->getTop()->asInt(), 20);
    EXPECT_EQ(c->getCrop()->getLeft()->asInt(), 0);
    c->getOutWidth()->set(40);
    EXPECT_EQ(c->getOut()->getWidth(), 40);
    EXPECT_EQ(c->getOut()->getHeight(), 20);
    EXPECT_EQ(c->getOut()->getBytes(), 2);
    EXPECT_EQ(c->getOut()->getActive(), 31);
}

TEST_F(ConformTest, Identities) {
    GenParams g;
    g.bytes = 4;
    TestGen* gen = makeGen(g);
    const ZuiName id = gen->getOut()->getCacheId();
    const std::string in = id.text();
    const struct {
        const char *w, *h, *bytes, *active;
        std::string text; // empty: the input's identity
    } table[] = {
        {"width", "height", "bytes", "", ""},
        {"64", "48", "4", "rgb", ""},
        {"width", "height", "1", "", "Conform(" + in + ",64,48,1,\"rgba\")"},
        {"32", "20", "bytes", "", "Conform(" + in + ",32,20,4,\"rgba\")"},
        {"width", "height", "bytes", "z", "Conform(" + in + ",64,48,4,\"rgbaz\")"},
        {"70", "height", "2", "xyz", "Conform(" + in + ",70,48,2,\"rgbaz\")"},
        // Null texts, the 0 of saved statements: no size, 8-bit.
        {nullptr, nullptr, nullptr, nullptr, "Conform(" + in + ",0,0,1,\"rgba\")"},
    };
    for (const auto& row : table) {
        ZuiConform* c = conformOf(gen->getOut(), row.w, row.h, row.bytes, row.active);
        if (row.text.empty())
            EXPECT_EQ(c->getOut()->getCacheId(), id) << row.active;
        else
            EXPECT_EQ(text(c->getOut()), row.text);
    }
}

// Channels added, size changed and depth converted at every depth: the input's pixels where
// it has them, the background outside its domain and for the channels it lacks.
TEST_F(ConformTest, ConformedPixels) {
    for (int inB : {1, 2, 4})
        for (int outB : {1, 2, 4}) {
            GenParams g;
            g.bytes = inB;
            g.active = 14;
            g.dod = ZuiIRect(2, 1, 50, 40);
            g.bg = ZuiBPixel(0.0f, 0.25f, 0.5f, 0.75f, 9.0f);
            TestGen* gen = makeGen(g);
            ZuiConform* c = conformOf(gen->getOut(), "70", "30", std::to_string(outB).c_str(),
                                      "rgbaz");
            Puller p(c->getOut());
            ASSERT_TRUE(pullWhole(p, ZuiIRect(0, 0, 70, 30), 31, 7));
            EXPECT_EQ(p.bytes, outB);
            EXPECT_EQ(c->getOut()->getActive(), 31);
            // The input's values at its depth, converted; depth unchanged; alpha 0.
            EXPECT_TRUE(matches(p, 31, [&](int x, int y, int ch) {
                const double v = genValue(g, x, y, ch);
                return ch == 4 ? v : through(v, inB, outB);
            })) << inB << " to " << outB;
            EXPECT_EQ(p.at<uint8_t>(60, 5, 0), 0) << "alpha 0 past the input";
        }
}

TEST_F(ConformTest, ChannelCompletion) {
    const struct {
        int active;
        const char* channels;
        int outActive;
        int mask;      // the request
        int inputMask; // what the input is asked for
    } table[] = {
        {4, "r", 14, 14, 4},          // grey made colour
        {4 | 1, "RGBA", 15, 15, 5},   // either case
        {15, "z", 31, 31, 15},        // depth from the background
        {15, "xyz", 31, 31, 15},      // only depth is a channel letter
        {14, "", 14, 15, 14},         // nothing added; alpha still completed when asked
        {14 | 16, "a", 31, 31, 30},   // alpha added to colour and depth
        {16, "g", 20, 20, 16},        // green alone: grey
    };
    for (const auto& row : table)
        for (int bytes : {1, 2, 4}) {
            GenParams g;
            g.bytes = bytes;
            g.active = row.active;
            g.bg = ZuiBPixel(0.5f, 0.25f, 0.125f, 1.0f, 3.0f);
            TestGen* gen = makeGen(g);
            const ZuiName id = gen->getOut()->getCacheId();
            ZuiSetChannels* s = completerOf(gen->getOut(), row.channels);
            EXPECT_EQ(s->getOut()->getActive(), row.outActive) << row.channels;
            if (row.outActive == row.active)
                EXPECT_EQ(s->getOut()->getCacheId(), id);
            else
                EXPECT_EQ(text(s->getOut()),
                          "ZuiSetChannels(" + std::string(id.text()) + ",\"" + row.channels +
                              "\")");
            // What the image is once completed: a grey input's green in red and blue.
            const bool grey = !(row.active & (ZuiIBuf::Red | ZuiIBuf::Blue));
            auto want = [&](int x, int y, int c) {
                if ((c == 1 || c == 3) && grey && (row.active & ZuiIBuf::Green))
                    return genValue(g, x, y, 2);
                return genValue(g, x, y, c);
            };
            for (int workers : {1, 8, 0})
                for (int strip : {1, 5}) {
                    ZuiThread::setMaxThread(workers ? workers : 8);
                    s->setSetChannelsThreading(workers != 0);
                    gen->masks.clear();
                    Puller p(s->getOut());
                    ASSERT_TRUE(pullWhole(p, ZuiIRect(0, 0, 64, 48), row.mask, strip));
                    EXPECT_EQ(gen->masks.back(), row.inputMask) << row.channels;
                    EXPECT_TRUE(matches(p, row.mask, want))
                        << row.channels << " at " << bytes << " bytes, workers " << workers
                        << ", strips of " << strip;
                }
        }
}

TEST_F(ConformTest, CompleterFailuresAnswerNull) {
    GenParams g;
    g.active = 4;
    TestGen* gen = makeGen(g);
    ZuiSetChannels* s = completerOf(gen->getOut(), "rgba");
    Puller p(s->getOut());
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    ZuiNode::setInterrupt();
    EXPECT_EQ(p.pull(0, 8), nullptr);
    EXPECT_EQ(gen->strips, 0);
    p.begin(ZuiIRect(0, 0, 64, 48), 15);
    gen->failFrom = 0;
    EXPECT_EQ(p.pull(0, 8), nullptr);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
}

} // namespace
