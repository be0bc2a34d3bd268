// KeyMix and the three-input base: the creator and its inputs, the effect each setting
// decides, the identity, the mixing arithmetic at the three depths, the domain and the strips
// wholly outside the key, the base's depth, third-input fetch, background pixel and failures
// (through a probe operator of its own), and the saved form.
#include "ZuiKeyMix.h"
#include "compose_kit.h"

#include <atomic>
#include <cmath>

namespace {

// A three-input probe: its output's colour is the conformed third input's, its depth the
// Foreground's; the background pixel is the sum of the three; it counts its strip calls.
class KeyProbeTriadic : public ZuiTriadic {
public:
    std::atomic<int> calls{0};
    int lastMask = -1;
    ZuiName className() const override { return ZuiName("KeyProbeTriadic"); }
    int eval(ZuiPlug* p) override {
        if (p == m_cacheOut->cacheId())
            p->set(makeIdentity("KeyProbeTriadic(%s,%s,%s)", m_in->getCacheId().text(),
                                getBackground()->getCacheId().text(),
                                getIn3()->getCacheId().text()));
        return ZuiTriadic::eval(p);
    }
    void composite3(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& third, int width, int bytes,
                    int mask, int bgPixel) override {
        if (bgPixel) {
            float* d = static_cast<float*>(dst.colorPtr);
            const float* s = static_cast<const float*>(src.colorPtr);
            const float* k = static_cast<const float*>(third.colorPtr);
            for (int c = 0; c < 4; c++) d[c] += s[c] + k[c];
            return;
        }
        calls++;
        lastMask = mask;
        if (!dst.colorPtr || !third.colorPtr) return;
        const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
        const ZuiStrip to(dst, rect, bytes), from(third, rect, bytes);
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            const ZuiStripView<T> d = to.view<T>(), k = from.view<T>();
            for (int y = rect.y1; y < rect.y2; y++)
                for (int x = 0; x < 4 * width; x++) d.row(y)[x] = k.row(y)[x];
        });
    }
};

GenParams keyGen(int w, int h, int bytes, int active, int seed) {
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = bytes;
    g.active = active;
    g.seed = seed;
    g.dod = ZuiIRect(0, 0, w, h);
    return g;
}

class KeyMixTest : public ComposeTest {
protected:
    ZuiKeyMix* keyMix(TestGen* f, TestGen* b, TestGen* k, const char* clipMode = "0",
                      const char* channel = "A", const char* percent = "100",
                      const char* invert = "0") {
        return dynamic_cast<ZuiKeyMix*>(KeyMix(f ? f->getOut() : nullptr,
                                               b ? b->getOut() : nullptr,
                                               k ? k->getOut() : nullptr, clipMode, channel,
                                               percent, invert)
                                            ->getOwner());
    }
    KeyProbeTriadic* probe(TestGen* f, TestGen* b, TestGen* k) {
        KeyProbeTriadic* n = new KeyProbeTriadic;
        n->setParent(ZuiNode::getRoot());
        n->getForeground()->connect(f->getOut());
        n->getBackground()->connect(b->getOut());
        n->getIn3()->connect(k->getOut());
        return n;
    }
};

// The mixed value by the definition: the key scaled by percent, inverted or not, a linear
// blend of the Foreground towards the Background, rounded at the integer depths.
double keyMixed(int bytes, double f, double b, double key, double percent, bool invert) {
    const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
    const double k = key / full, m = (invert ? 1 - k : k) * percent / 100;
    if (bytes == 4) {
        // In float the factor is formed in single precision: the key times the strength.
        const float fm = (invert ? 1 - float(key) : float(key)) * (float(percent) * 0.01f);
        return f + double(fm) * (b - f);
    }
    const double v = f + m * (b - f);
    return std::min(full, std::max(0.0, std::floor(v + 0.5)));
}

TEST_F(KeyMixTest, CreatorInputsAndIdentity) {
    TestGen* f = makeGen(keyGen(16, 8, 1, 15, 1));
    TestGen* b = makeGen(keyGen(16, 8, 1, 15, 2));
    TestGen* k = makeGen(keyGen(16, 8, 1, 15, 3));
    ZuiKeyMix* n = keyMix(f, b, k);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getParent(), ZuiNode::getRoot());
    EXPECT_EQ(n->className(), ZuiName("KeyMix"));
    EXPECT_EQ(ZuiClassName::findParent(n->className()), ZuiName("ZuiTriadic"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiTriadic")), ZuiName("ZuiDiadic"));
    // The public plugs: the three images, then the arguments in creator order.
    ZuiPArray<ZuiPlug> pub;
    n->getPublicPlugs(pub);
    std::vector<std::string> names;
    for (unsigned i = 0; i < pub.getCount(); i++)
        if (pub[i]->getIO() == ZuiPlug::Input && pub[i] != n->getSettings())
            names.push_back(pub[i]->getName().text());
    EXPECT_EQ(names, (std::vector<std::string>{"Foreground", "Background", "Key", "clipMode",
                                               "channel", "percent", "invert"}));
    EXPECT_EQ(n->getForeground()->getLogicalInput(), f->getOut());
    EXPECT_EQ(n->getBackground()->getLogicalInput(), b->getOut());
    EXPECT_EQ(n->getIn3()->getLogicalInput(), k->getOut());
    EXPECT_EQ(composeId(n->getOut()), "KeyMix(" + composeId(f->getOut()) + "," +
                                          composeId(b->getOut()) + "," +
                                          composeId(k->getOut()) + ",0,\"A\",100,0)");
    // Only the first character of the channel names the key; any other letter is alpha.
    const struct {
        const char* channel;
        const char* letter;
    } letters[] = {{"red", "R"}, {"g", "G"}, {"Blue", "B"}, {"x", "A"}, {"", "A"}, {"alpha", "A"}};
    for (const auto& c : letters) {
        ZuiKeyMix* m = keyMix(f, b, k, "1", c.channel, "37.5", "1");
        EXPECT_EQ(composeId(m->getOut()),
                  "KeyMix(" + composeId(f->getOut()) + "," + composeId(b->getOut()) + "," +
                      composeId(k->getOut()) + ",0,\"" + c.letter + "\",37.5,1)")
            << c.channel;
    }
    // The clip mode shows when the sizes differ.
    TestGen* wide = makeGen(keyGen(20, 8, 1, 15, 2));
    EXPECT_NE(composeId(keyMix(f, wide, k, "1")->getOut()).find(",1,\"A\",100,0)"),
              std::string::npos);
    // An image mixed with itself is that image, whatever the key; unless the key is deeper:
    // the output, of the key's depth, is then an image of its own, whose pixels are the
    // image's at that depth.
    EXPECT_EQ(keyMix(f, f, k, "0", "r", "50")->getOut()->getCacheId(), f->getOut()->getCacheId());
    for (int bytes : {2, 4}) {
        TestGen* deep = makeGen(keyGen(16, 8, bytes, 15, 3));
        ZuiIPlug* out = keyMix(f, f, deep, "0", "r", "50")->getOut();
        EXPECT_NE(out->getCacheId(), f->getOut()->getCacheId()) << bytes;
        ASSERT_EQ(out->getBytes(), bytes);
        const PulledFrame mixed = pullFrame(out), image = pullFrame(f->getOut());
        ASSERT_EQ(mixed.v.size(), image.v.size()) << bytes;
        for (size_t i = 0; i < image.v.size(); i++)
            EXPECT_NEAR(mixed.v[i], image.v[i], 1e-6) << bytes << " " << i;
    }
    // A key without the channel, the same everywhere, passes one input whole; with one image
    // in both places the output is that image, its pixels read through the input passed (the
    // other is asked for none).
    for (float keyBg : {0.0f, 1.0f}) {
        GenParams kp = keyGen(16, 8, 1, 14, 3);
        kp.bg = ZuiBPixel(keyBg, 0, 0, 0);
        ZuiKeyMix* m = keyMix(f, f, makeGen(kp));
        EXPECT_EQ(m->getEffect()->asInt(), keyBg == 0 ? 0 : 1);
        const PulledFrame mixed = pullFrame(m->getOut()), image = pullFrame(f->getOut());
        EXPECT_EQ(mixed.v, image.v) << keyBg;
    }
}

// What each setting decides of the whole image: the effect (0 the Foreground, 1 the
// Background, 2 mixed), the mix factor outside the key and the identity passed through.
TEST_F(KeyMixTest, SettingsThatPassAnInputThrough) {
    const struct {
        int keyActive;
        float keyBgAlpha, keyBgRed;
        const char *channel, *percent, *invert;
        int enableKey;
        int effect;
        float bgKey;
    } cases[] = {
        {15, 0, 0, "A", "100", "0", 1, 2, 0},        // a key with the channel mixes
        {15, 0, 0, "A", "0", "0", 1, 0, 0},          // percent 0: the Foreground
        {15, 0, 0, "A", "100", "0", 0, 1, 0},        // enableKey 0: the Background
        {14, 0, 0, "A", "100", "0", 1, 0, 0},        // no alpha, background 0: Foreground
        {14, 1, 0, "A", "100", "0", 1, 1, 1},        // no alpha, background 1: Background
        {14, 0.25f, 0, "A", "100", "0", 1, 2, 0.25f}, // no alpha, background 1/4: mixed
        {14, 0, 0, "A", "100", "1", 1, 1, 1},        // inverted background 0 is 1
        {14, 0.5f, 0, "A", "200", "0", 1, 1, 1},     // the factor is the background by percent
        {1, 0, 0.5f, "r", "100", "0", 1, 2, 0.5f},   // no colour: the red background
        {4, 0, 0, "R", "100", "0", 1, 2, 0},         // green alone counts for red
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyActive << " " << c.channel << " " << c.percent
                                        << " " << c.invert << " " << c.enableKey);
        TestGen* f = makeGen(keyGen(16, 8, 1, 15, 1));
        TestGen* b = makeGen(keyGen(16, 8, 1, 15, 2));
        GenParams kp = keyGen(16, 8, 1, c.keyActive, 3);
        kp.bg = ZuiBPixel(c.keyBgAlpha, 0, 0, c.keyBgRed);
        TestGen* k = makeGen(kp);
        ZuiKeyMix* n = keyMix(f, b, k, "0", c.channel, c.percent, c.invert);
        n->getEnableKey()->set(c.enableKey);
        EXPECT_EQ(n->getEffect()->asInt(), c.effect);
        EXPECT_FLOAT_EQ(n->getBgKey()->asFloat(), c.bgKey);
        if (c.effect == 0) {
            EXPECT_EQ(n->getOut()->getCacheId(), f->getOut()->getCacheId());
        }
        if (c.effect == 1) {
            EXPECT_EQ(n->getOut()->getCacheId(), b->getOut()->getCacheId());
        }
        if (c.effect == 2) {
            EXPECT_NE(composeId(n->getOut()).find("KeyMix("), std::string::npos);
            // The pixels mix by the key channel; a key without it, by the channel its conform
            // node makes: from green for a grey key's red or blue, else the background's
            // value, the same everywhere.
            const int kc = c.channel[0] == 'r' || c.channel[0] == 'R' ? 3 : 0;
            Puller p(n->getOut());
            p.begin(ZuiIRect(0, 0, 16, 8), 15);
            ASSERT_TRUE(p.pullAll(8));
            const GenParams fp = keyGen(16, 8, 1, 15, 1), bp = keyGen(16, 8, 1, 15, 2);
            EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [&](int x, int y, int ch) {
                const int from = (c.keyActive & (1 << kc)) ? kc
                                 : kc == 3 && (c.keyActive & 4) ? 2
                                                                : kc;
                const double key = genValue(kp, x, y, from) * 255;
                return keyMixed(1, genValue(fp, x, y, ch) * 255, genValue(bp, x, y, ch) * 255, key,
                                std::atof(c.percent), c.invert[0] == '1') /
                       255;
            }));
        }
    }
}

// The arithmetic on one-row inputs of explicit pixels, at the channels each case asks for.
TEST_F(KeyMixTest, MixCases) {
    const struct {
        int bytes, mask;
        const char *channel, *percent, *invert;
        ComposePixel f, b, k;
        ComposePixel want; // negative: the Foreground's own value
    } cases[] = {
        // A key of 0 keeps the Foreground exactly; full at 100 percent gives the Background.
        {1, 15, "A", "100", "0", {10, 20, 30, 40}, {200, 210, 220, 230}, {0, 0, 0, 0}, {-1, -1, -1, -1}},
        {1, 15, "A", "100", "0", {10, 20, 30, 40}, {200, 210, 220, 230}, {255, 0, 0, 0}, {200, 210, 220, 230}},
        {2, 15, "A", "100", "0", {10, 20, 30, 40}, {60000, 1, 65535, 7}, {65535, 0, 0, 0}, {60000, 1, 65535, 7}},
        {4, 15, "A", "100", "0", {0.1, 0.3, 0.7, 1.9}, {0.2, 0.6, 0.9, 4.5}, {0, 0, 0, 0}, {-1, -1, -1, -1}},
        {4, 15, "A", "100", "0", {0.1, 0.3, 0.7, 1.9}, {0.2, 0.6, 0.9, 4.5}, {1, 0, 0, 0}, {0.2, 0.6, 0.9, 4.5}},
        // Half a key blends halfway; percent scales the key.
        {1, 15, "A", "100", "0", {0, 100, 0, 255}, {255, 200, 100, 0}, {51, 0, 0, 0}, {51, 120, 20, 204}},
        {1, 15, "A", "50", "0", {0, 100, 0, 255}, {255, 200, 100, 0}, {102, 0, 0, 0}, {51, 120, 20, 204}},
        {2, 15, "A", "100", "0", {0, 0, 65535, 1000}, {65535, 65535, 0, 3000}, {13107, 0, 0, 0}, {13107, 13107, 52428, 1400}},
        {4, 15, "A", "100", "0", {0, 1, 2, 3}, {1, 0, 0, 5}, {0.25, 0, 0, 0}, {0.25, 0.75, 1.5, 3.5}},
        // A key of 0 inverted at 50 percent is an even blend; a full key inverted keeps F.
        {1, 15, "A", "50", "1", {0, 100, 0, 254}, {254, 200, 100, 0}, {0, 0, 0, 0}, {127, 150, 50, 127}},
        {4, 15, "A", "50", "1", {0, 1, 2, 3}, {1, 0, 0, 5}, {0, 0, 0, 0}, {0.5, 0.5, 1, 4}},
        {2, 15, "A", "50", "1", {1, 2, 3, 4}, {9, 9, 9, 9}, {65535, 0, 0, 0}, {-1, -1, -1, -1}},
        // The key channel is the one the channel text names; the others do not count.
        {1, 15, "red", "100", "0", {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 51}, {51, 51, 51, 51}},
        {1, 15, "g", "100", "0", {0, 0, 0, 0}, {255, 255, 255, 255}, {0, 255, 102, 0}, {102, 102, 102, 102}},
        {1, 15, "b", "100", "0", {0, 0, 0, 0}, {255, 255, 255, 255}, {0, 204, 0, 255}, {204, 204, 204, 204}},
        // Channels asked: one alone, alpha with one colour, the others untouched.
        {1, 4, "A", "100", "0", {0, 0, 0, 0}, {255, 255, 255, 255}, {51, 0, 0, 0}, {-1, -1, 51, -1}},
        {1, 9, "A", "100", "0", {0, 0, 0, 0}, {255, 255, 255, 255}, {51, 0, 0, 0}, {51, -1, -1, 51}},
        // Integer results are limited; float results are not.
        {4, 15, "A", "200", "0", {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0, 0}, {2, 2, 2, 2}},
        {1, 15, "A", "200", "0", {0, 0, 0, 0}, {200, 200, 200, 200}, {255, 0, 0, 0}, {255, 255, 255, 255}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::vector<ComposePixel> fs(3, c.f), bs(3, c.b), ks(3, c.k);
        ZuiIPlug* out = KeyMix(composeRow(fs, c.bytes)->getOut(), composeRow(bs, c.bytes)->getOut(),
                               composeRow(ks, c.bytes)->getOut(), "0", c.channel, c.percent,
                               c.invert);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 3, 1), c.mask);
        ASSERT_TRUE(p.pullAll(1));
        for (int x = 0; x < 3; x++)
            for (int ch = 0; ch < 4; ch++) {
                if (!(c.mask & (1 << ch))) continue;
                const size_t j = size_t(ch);
                const double want = c.want[j] < 0 ? c.f[j] : c.want[j];
                const double got = c.bytes == 1   ? double(p.at<uint8_t>(x, 0, ch))
                                   : c.bytes == 2 ? double(p.at<uint16_t>(x, 0, ch))
                                                  : double(p.at<float>(x, 0, ch));
                if (c.bytes == 4 && (c.want[j] < 0 || c.k[0] == 1))
                    EXPECT_EQ(float(got), float(want)) << "channel " << ch << ": exact";
                else if (c.bytes == 4)
                    EXPECT_NEAR(got, want, 1e-6) << "channel " << ch;
                else
                    EXPECT_EQ(got, want) << "channel " << ch;
            }
    }
}

template <class T> class KeyMixDepthTest : public KeyMixTest {};
TYPED_TEST_SUITE(KeyMixDepthTest, AllDepths);

// Every pixel of patterned images against the definition, with a smaller Background, a key
// inside part of the frame, strips of several heights and row skips.
TYPED_TEST(KeyMixDepthTest, PixelsAgainstTheDefinition) {
    typedef TypeParam T;
    const int bytes = Depth<T>::bytes;
    const double full = bytes == 4 ? 1 : Depth<T>::full;
    GenParams f = keyGen(40, 30, bytes, 31, 1), b = keyGen(40, 30, bytes, 15, 6),
              k = keyGen(40, 30, bytes, 15, 11);
    b.dod = ZuiIRect(4, 2, 36, 26);
    b.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f);
    k.dod = ZuiIRect(10, 5, 30, 20);
    TestGen* fg = this->makeGen(f);
    TestGen* bg = this->makeGen(b);
    TestGen* key = this->makeGen(k);
    const struct {
        const char *channel, *percent, *invert;
    } settings[] = {{"A", "100", "0"}, {"g", "60", "0"}, {"r", "100", "1"}};
    for (const auto& s : settings) {
        SCOPED_TRACE(testing::Message() << s.channel << " " << s.percent << " " << s.invert);
        const int kc = s.channel[0] == 'r' ? 3 : s.channel[0] == 'g' ? 2 : 0;
        const double percent = std::atof(s.percent);
        const bool inv = s.invert[0] == '1';
        ZuiKeyMix* n = this->keyMix(fg, bg, key, "0", s.channel, s.percent, s.invert);
        for (int strip : {1, 7, 30}) {
            Puller p(n->getOut());
            p.begin(ZuiIRect(-3, -2, 45, 33), 31, 1, 3, 2);
            ASSERT_TRUE(p.pullAll(strip));
            EXPECT_TRUE(p.sparesUntouched());
            // Where the key's background shows the Background, whole strips are the
            // Background's, depth included; elsewhere the depth is the Foreground's.
            EXPECT_TRUE(pixelsMatch<T>(p, inv ? 15 : 31, [&](int x, int y, int ch) {
                const double fv = genValue(f, x, y, ch);
                if (ch == 4) return fv; // the depth is the Foreground's
                const double v = keyMixed(bytes, fv * full, genValue(b, x, y, ch) * full,
                                          genValue(k, x, y, kc) * full, percent, inv);
                return v / full;
            }));
        }
    }
}

// Outside the key's domain the key is its background: with a background of 0 those strips
// are the Foreground rendered straight into the output, and the domain is the Foreground's
// with the part of the Background's inside the key's; a Background pixel that differs from
// the Foreground's adds the key's domain. A background of 1 is the mirror.
TEST_F(KeyMixTest, DomainAndStripsOutsideTheKey) {
    GenParams f = keyGen(32, 32, 1, 15, 1), b = keyGen(32, 32, 1, 15, 2),
              k = keyGen(32, 32, 1, 15, 3);
    f.dod = ZuiIRect(0, 0, 10, 10);
    b.dod = ZuiIRect(5, 5, 30, 30);
    k.dod = ZuiIRect(8, 16, 20, 24);
    TestGen* fg = makeGen(f);
    TestGen* bg = makeGen(b);
    TestGen* key = makeGen(k);
    ZuiKeyMix* n = keyMix(fg, bg, key);
    EXPECT_EQ(n->getOut()->getDod(), ZuiIRect(0, 0, 20, 24));
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 32, 32), 15);
    const int before = bg->strips;
    ASSERT_EQ(p.pull(0, 8), &p.req);
    EXPECT_EQ(bg->strips, before) << "a strip below the key needs no Background";
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(double(p.at<uint8_t>(x, y, 1)), std::floor(genValue(f, x, y, 1) * 255 + 0.5));
    ASSERT_EQ(p.pull(16, 4), &p.req);
    EXPECT_GT(bg->strips, before) << "a strip across the key mixes";

    GenParams fDiff = f;
    fDiff.bg = ZuiBPixel(0, 0, 0.5f, 0);
    EXPECT_EQ(keyMix(makeGen(fDiff), bg, key)->getOut()->getDod(), ZuiIRect(0, 0, 20, 24));
    GenParams kDiff = k;
    kDiff.dod = ZuiIRect(20, 0, 32, 4);
    EXPECT_EQ(keyMix(makeGen(fDiff), bg, makeGen(kDiff))->getOut()->getDod(),
              ZuiIRect(0, 0, 32, 10))
        << "backgrounds that differ add the key's domain";

    // A key whose background is 1: the Background's domain with the Foreground's inside the key.
    GenParams kOne = k;
    kOne.bg = ZuiBPixel(1, 0, 0, 0);
    ZuiKeyMix* m = keyMix(fg, bg, makeGen(kOne));
    EXPECT_EQ(m->getOut()->getDod(), ZuiIRect(5, 5, 30, 30));
    Puller q(m->getOut());
    q.begin(ZuiIRect(0, 0, 32, 32), 15);
    const int fgBefore = fg->strips;
    ASSERT_EQ(q.pull(26, 6), &q.req);
    EXPECT_EQ(fg->strips, fgBefore) << "a strip above the key needs no Foreground";
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(double(q.at<uint8_t>(x, 28, 2)), std::floor(genValue(b, x, 28, 2) * 255 + 0.5));
}

TEST_F(KeyMixTest, AFailedInputFailsTheStrip) {
    for (int failing = 0; failing < 3; failing++) {
        TestGen* gens[3];
        for (int i = 0; i < 3; i++) gens[i] = makeGen(keyGen(20, 20, 1, 15, i + 1));
        gens[failing]->failFrom = 1;
        ZuiKeyMix* n = keyMix(gens[0], gens[1], gens[2]);
        Puller p(n->getOut());
        p.begin(ZuiIRect(0, 0, 20, 20), 15);
        EXPECT_NE(p.pull(0, 5), nullptr);
        EXPECT_EQ(p.pull(5, 5), nullptr) << "input " << failing;
        if (failing == 2) {
            EXPECT_NE(ZuiNode::getInterruptState(), 0) << "the key raises it";
        }
        ZuiNode::clearInterrupt();
    }
}

// The three-input base through the probe: the depth of three inputs, the third conformed to
// the output's size and depth and fetched for every strip, passed through or not, a
// depth-only request still computed, and the background pixel from the three.
TEST_F(KeyMixTest, ThreeInputBase) {
    GenParams fp = keyGen(24, 12, 1, 31, 1), bp = keyGen(30, 12, 1, 15, 2),
              kp = keyGen(16, 8, 4, 15, 3);
    fp.bg = ZuiBPixel(0.125f, 0, 0, 0);
    bp.bg = ZuiBPixel(0.25f, 0, 0, 0);
    kp.bg = ZuiBPixel(0.5f, 0.25f, 0, 0);
    TestGen* f = makeGen(fp);
    TestGen* b = makeGen(bp);
    TestGen* k = makeGen(kp);
    KeyProbeTriadic* n = probe(f, b, k);
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getBytes(), 4) << "8-bit inputs with a float third";
    EXPECT_EQ(out->getWidth(), 24);
    EXPECT_EQ(n->getIn3Conformed()->getWidth(), 24);
    EXPECT_EQ(n->getIn3Conformed()->getBytes(), 4);
    const ZuiBPixel bg = out->getBPixel();
    EXPECT_FLOAT_EQ(bg.a, 0.875f);
    EXPECT_FLOAT_EQ(bg.b, 0.25f);

    Puller p(out);
    p.begin(ZuiIRect(0, 0, 24, 12), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_EQ(n->calls.load(), 3);
    EXPECT_TRUE(pixelsMatch<float>(p, 15, [&](int x, int y, int ch) {
        return x < 16 && y < 8 ? genValue(kp, x, y, ch) : double(kp.bg.channel(ch));
    }));

    // Passed through: the third input is fetched all the same.
    n->getInABMode()->set(0);
    const int strips = k->strips, calls = n->calls.load();
    p.begin(ZuiIRect(0, 0, 24, 12), 15);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_EQ(n->calls.load(), calls);
    EXPECT_EQ(k->strips, strips + 2) << "the strips that reach the third input's domain";
    n->getInABMode()->set(2);

    // Depth alone is still computed.
    p.begin(ZuiIRect(0, 0, 24, 12), 16);
    ASSERT_TRUE(p.pullAll(12));
    EXPECT_EQ(n->lastMask, 16);
    EXPECT_EQ(p.z(3, 2), float(genValue(fp, 3, 2, 4)));

    // A failing third input interrupts the render and fails the strip.
    k->failFrom = k->strips;
    p.begin(ZuiIRect(0, 0, 24, 12), 15);
    EXPECT_EQ(p.pull(0, 4), nullptr);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ZuiNode::clearInterrupt();
}

TEST_F(KeyMixTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"32\", \"24\", \"1\", \"15\", \"1\");\n"
              "B = KitGen(\"32\", \"24\", \"2\", \"15\", \"2\");\n"
              "C = KitGen(\"32\", \"24\", \"1\", \"15\", \"3\");\n"
              "K = KeyMix(A, B, C, \"1\", \"green\", \"50\", \"1\");\n");
    ZuiKeyMix* k = nodeOf<ZuiKeyMix>(doc, "K");
    ASSERT_NE(k, nullptr) << m.text();
    EXPECT_NE(composeId(k->getOut()).find(",0,\"G\",50,1)"), std::string::npos);
    const std::string text = save(doc);
    EXPECT_NE(text.find("K = KeyMix(A, B, C, 1, \"green\", 50, 1);"), std::string::npos) << text;
    ZuiScript* again = new ZuiScript;
    load(again, text);
    ZuiKeyMix* k2 = nodeOf<ZuiKeyMix>(again, "K");
    ASSERT_NE(k2, nullptr) << m.text();
    EXPECT_EQ(k2->getOut()->getCacheId(), k->getOut()->getCacheId());
    EXPECT_EQ(save(again), text);
    delete again;
}

} // namespace
