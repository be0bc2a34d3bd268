// The two-input base through Copy: the copy mask and the channels each input is asked for,
// the output's description (size by clip mode, depth, channels), the identity, the pixels at
// the three depths with both inputs of different sizes, failures, several workers, and the
// saved form.
#include "ZuiConform.h"
#include "ZuiCopy.h"
#include "script_kit.h"

namespace {

class CopyTest : public ScriptFxTest {
protected:
    ZuiCopy* copy(TestGen* fg, TestGen* bg, const char* clipMode, const char* channels) {
        return dynamic_cast<ZuiCopy*>(
            Copy(fg->getOut(), bg ? bg->getOut() : nullptr, clipMode, channels)->getOwner());
    }
    // The output's identity as text, the input identities written as they are.
    static std::string idText(ZuiIPlug* p) { return p->getCacheId().expand().text(); }
};

GenParams gen(int w, int h, int bytes, int active, int seed) {
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = bytes;
    g.active = active;
    g.seed = seed;
    g.dod = ZuiIRect(0, 0, w, h);
    return g;
}

TEST_F(CopyTest, CopyMaskChannelsAndIdentity) {
    const struct {
        const char* channels;
        int fgActive, bgActive;
        float fgRed, bgRed; // background pixels' red
        int copyMask, effect, active, in1Mask, in2Mask;
        const char* created;
    } cases[] = {
        {"", 15, 15, 0, 0, 0, 0, 15, 15, 0, ""},        // nothing to copy: the Foreground
        {"xyz", 15, 15, 0, 0, 0, 0, 15, 15, 0, ""},     // unknown letters are ignored
        {"a", 15, 14, 0, 0, 1, 2, 14, 14, 0, "a"},      // alpha the Background lacks
        {"a", 14, 15, 0, 0, 1, 2, 15, 14, 1, "a"},      // only alpha asked of the Background
        {"r", 0, 0, 0, 0.5f, 8, 2, 0, 0, 0, "rgb"},     // no colour anywhere, reds differ
        {"r", 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, ""},     // no colour and equal reds: nothing
        {"rg", 1, 15, 0, 0, 12, 2, 15, 3, 12, "rgb"},   // part of the colour group: b is created
        {"rgb", 9, 6, 0, 0, 14, 2, 7, 1, 6, ""},        // the whole colour group
        {"rgbaz", 15, 15, 0, 0, 15, 2, 15, 0, 15, "a"}, // z neither has, equal depths
        {"z", 31, 15, 0, 0, 16, 2, 15, 15, 0, "z"},     // depth the Background lacks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "\"" << c.channels << "\" on " << c.fgActive << "/" << c.bgActive);
        GenParams f = gen(16, 8, 1, c.fgActive, 1), b = gen(16, 8, 1, c.bgActive, 2);
        f.bg = ZuiBPixel(0, 0, 0, c.fgRed);
        b.bg = ZuiBPixel(0, 0, 0, c.bgRed);
        TestGen* fg = makeGen(f);
        TestGen* bg = makeGen(b);
        ZuiCopy* n = copy(fg, bg, "0", c.channels);
        ZuiIPlug* out = n->getOut();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 16, 8), 31);
        EXPECT_EQ(n->getCopyMask()->asInt(), c.copyMask);
        EXPECT_EQ(n->getEffect()->asInt(), c.effect);
        EXPECT_EQ(out->getActive(), c.active);
        EXPECT_EQ(n->getIn1()->getMask(), c.in1Mask);
        EXPECT_EQ(n->getIn2()->getMask(), c.in2Mask);
        EXPECT_EQ(n->getIn1CreateChannels()->asString(), ZuiName(c.created));
        EXPECT_EQ(n->getIn2CreateChannels()->asString(), ZuiName(c.created));
        if (c.copyMask == 0) {
            EXPECT_EQ(out->getCacheId(), fg->getOut()->getCacheId());
        } else {
            const std::string want = std::string("Copy(") + idText(fg->getOut()) + "," +
                                     idText(bg->getOut()) + ",0,\"" +
                                     ZuiIBuf::maskToStr(c.copyMask).text() + "\")";
            EXPECT_EQ(idText(out), want);
        }
    }
}

TEST_F(CopyTest, SizeFromTheClipModeAndTheDeeperDepth) {
    TestGen* fg = makeGen(gen(40, 30, 1, 15, 1));
    TestGen* bg = makeGen(gen(50, 20, 4, 15, 2));
    ZuiCopy* n = copy(fg, bg, "0", "a");
    EXPECT_EQ(n->getOut()->getWidth(), 40);
    EXPECT_EQ(n->getOut()->getHeight(), 30);
    EXPECT_EQ(n->getOut()->getBytes(), 4) << "an 8-bit Foreground over a float Background";
    EXPECT_EQ(n->getClipMode(), 0);
    EXPECT_NE(idText(n->getOut()).find(",0,\"a\")"), std::string::npos);
    n->getClipModePlug()->set(1);
    EXPECT_EQ(n->getOut()->getWidth(), 50);
    EXPECT_EQ(n->getOut()->getHeight(), 20);
    EXPECT_EQ(n->getClipMode(), 1);
    EXPECT_NE(idText(n->getOut()).find(",1,\"a\")"), std::string::npos);
    // Both inputs reach the arithmetic at the output's size and depth.
    for (int i = 0; i < 2; i++) {
        ZuiIPlug* conformed = i == 0 ? n->getIn1() : n->getIn2();
        EXPECT_EQ(conformed->getWidth(), 50);
        EXPECT_EQ(conformed->getHeight(), 20);
        EXPECT_EQ(conformed->getBytes(), 4);
    }
    // Equal sizes: the clip mode does not show.
    TestGen* same = makeGen(gen(40, 30, 1, 15, 3));
    ZuiCopy* m = copy(fg, same, "1", "a");
    EXPECT_EQ(m->getClipMode(), 0);
    EXPECT_NE(idText(m->getOut()).find(",0,\"a\")"), std::string::npos);
}

TEST_F(CopyTest, UnconnectedInputsPassTheOtherThrough) {
    TestGen* fg = makeGen(gen(40, 30, 2, 15, 1));
    ZuiCopy* n = copy(fg, nullptr, "0", "rgba");
    EXPECT_EQ(n->getEffect()->asInt(), 0);
    EXPECT_EQ(n->getOut()->getCacheId(), fg->getOut()->getCacheId());
    EXPECT_EQ(n->getOut()->getBytes(), 2);
}

template <class T> class CopyDepthTest : public CopyTest {};
TYPED_TEST_SUITE(CopyDepthTest, AllDepths);

// The named channels from the Background, the others from the Foreground; where the
// Background has no pixels (it is smaller) its background pixel is copied.
TYPED_TEST(CopyDepthTest, ChannelsComeFromTheirInputs) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    GenParams f = gen(40, 30, bytes, 31, 1), b = gen(30, 20, bytes, 31, 6);
    b.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, -3.0f);
    TestGen* fg = this->makeGen(f);
    TestGen* bg = this->makeGen(b);
    const struct {
        const char* channels;
        int fromB; // internal mask
    } cases[] = {{"rz", 8 | 16}, {"a", 1}, {"gb", 4 | 2}, {"RGBAZ", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ZuiCopy* n = this->copy(fg, bg, "0", c.channels);
        for (int strip : {1, 7, 30}) {
            Puller p(n->getOut());
            p.begin(ZuiIRect(-3, -2, 45, 33), 31, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(strip));
            EXPECT_TRUE(p.sparesUntouched());
            EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int ch) {
                const bool inside = x >= 0 && y >= 0 && x < 40 && y < 30;
                if ((c.fromB & (1 << ch)) && inside) {
                    // The Background is extended to the output's frame with its background.
                    const bool inB = x < 30 && y < 20;
                    return inB ? genValue(b, x, y, ch) : (ch == 4 ? b.bg.z : b.bg.channel(ch));
                }
                if (c.fromB & (1 << ch)) return ch == 4 ? double(b.bg.z) : b.bg.channel(ch);
                return genValue(f, x, y, ch);
            }));
        }
    }
}

TEST_F(CopyTest, AFailedInputFailsTheStrip) {
    for (int failing = 0; failing < 2; failing++) {
        TestGen* fg = makeGen(gen(20, 20, 1, 15, 1));
        TestGen* bg = makeGen(gen(20, 20, 1, 15, 2));
        (failing ? bg : fg)->failFrom = 1;
        ZuiCopy* n = copy(fg, bg, "0", "a");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 20, 20), 15);
        EXPECT_NE(p.pull(0, 5), nullptr);
        EXPECT_EQ(p.pull(5, 5), nullptr) << (failing ? "Background" : "Foreground");
        ZuiNode::clearInterrupt();
    }
}

TEST_F(CopyTest, SeveralWorkersMakeTheSameImage) {
    TestGen* fg = makeGen(gen(64, 48, 2, 31, 1));
    TestGen* bg = makeGen(gen(64, 48, 2, 31, 2));
    std::vector<unsigned char> images[2];
    for (int i = 0; i < 2; i++) {
        ZuiThread::setMaxThread(i == 0 ? 1 : 8);
        ZuiCopy* n = copy(fg, bg, "0", "gz");
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 64, 48), 31);
        ASSERT_TRUE(p.pullAll(i == 0 ? 48 : 3)); // 3 rows: split by columns
        images[i] = p.color;
        EXPECT_TRUE(pixelsMatch<uint16_t>(p, 31, [&](int x, int y, int ch) {
            return genValue(ch == 2 || ch == 4 ? gen(64, 48, 2, 31, 2) : gen(64, 48, 2, 31, 1), x,
                            y, ch);
        }));
    }
    EXPECT_EQ(images[0], images[1]);
}

TEST_F(CopyTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "B = KitGen(\"32\", \"24\", \"1\", \"15\", \"2\");\n"
              "C = Copy(A, B, \"1\", \"ra\");\n");
    ZuiCopy* c = nodeOf<ZuiCopy>(doc, "C");
    ASSERT_NE(c, nullptr) << m.text();
    const std::string text = save(doc);
    EXPECT_NE(text.find("C = Copy(A, B, 1, \"ra\");"), std::string::npos) << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiCopy* c2 = nodeOf<ZuiCopy>(again, "C");
    ASSERT_NE(c2, nullptr) << m.text();
    EXPECT_EQ(c2->getOut()->getCacheId(), c->getOut()->getCacheId());
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
