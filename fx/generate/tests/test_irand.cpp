// Rand: the dots' density and threshold, the seed, the same dots for any region or worker
// count, the values at each depth, the background, empty sizes, interrupts, the inner Resize
// at the pixel units, and the saved statement.
#include "ZuiIRand.h"
#include "ZuiResize.h"

#include "script_kit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class RandTest : public ScriptFxTest {
protected:
    ZuiIRand* dots(const char* w, const char* h, const char* bytes, const char* density,
                   const char* seed) {
        return static_cast<ZuiIRand*>(
            ZuiFx::create<ZuiIRand>({}, {w, h, bytes, density, seed})->getOwner());
    }
    // Which pixels of the full-resolution dots differ from the background (all four 0).
    static std::vector<bool> dotMap(ZuiIRand* r) {
        const PulledFrame f = pullFrame(r->getResOut());
        std::vector<bool> m;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                bool dot = false;
                for (int c = 0; c < 4; c++) dot = dot || f.at(x, y, c) != 0;
                m.push_back(dot);
            }
        return m;
    }
};

TEST_F(RandTest, DensityAndIdentity) {
    ZuiIRand* r = dots("640", "480", "1", "0.25", "7");
    EXPECT_EQ(r->getResOut()->getCacheId(), ZuiFx::makeIdentity("Rand(640,480,1,0.25,7,0,0,0,0,0)"));
    const std::vector<bool> m = dotMap(r);
    const long n = std::count(m.begin(), m.end(), true);
    EXPECT_NEAR(double(n), 76800.0, 768.0);
    // 1 and above: every pixel; 0 and below: none.
    for (const char* d : {"1", "1.7"}) {
        ZuiIRand* all = dots("8", "8", "1", d, "7");
        all->getResOut()->getCacheId();
        EXPECT_EQ(all->threshold(), 4294967295u) << d;
    }
    ZuiIRand* none = dots("40", "30", "1", "-0.2", "7");
    const std::vector<bool> e = dotMap(none);
    EXPECT_EQ(std::count(e.begin(), e.end(), true), 0);
    // Four decimals: 0.12345 and 0.12349 are both 0.1235.
    ZuiIRand* a = dots("8", "8", "1", "0.12345", "7");
    ZuiIRand* b = dots("8", "8", "1", "0.12349", "7");
    EXPECT_EQ(a->getResOut()->getCacheId(), b->getResOut()->getCacheId());
    EXPECT_EQ(a->threshold(), b->threshold());
    EXPECT_EQ(a->getResOut()->getCacheId(), ZuiFx::makeIdentity("Rand(8,8,1,0.1235,7,0,0,0,0,0)"));
}

TEST_F(RandTest, SeedsRegionsAndWorkers) {
    const std::vector<bool> one = dotMap(dots("64", "48", "1", "0.5", "1"));
    const std::vector<bool> other = dotMap(dots("64", "48", "1", "0.5", "1.5"));
    long same = 0;
    for (size_t i = 0; i < one.size(); i++) same += one[i] == other[i];
    // Unrelated patterns agree on about half the pixels.
    EXPECT_LT(same, long(one.size()) * 6 / 10);
    // A region on its own gives the whole frame's pixels there.
    ZuiIRand* r = dots("64", "48", "4", "0.3", "9");
    const PulledFrame whole = pullFrame(r->getResOut());
    Puller part(r->getResOut());
    part.begin(ZuiIRect(10, 7, 33, 21));
    ASSERT_TRUE(part.pullAll(4));
    for (int y = 7; y < 21; y++)
        for (int x = 10; x < 33; x++)
            for (int c = 0; c < 4; c++) ASSERT_EQ(double(part.at<float>(x, y, c)), whole.at(x, y, c));
    for (const char* bytes : {"1", "2", "4"})
        expectSameOnOneAndEightWorkers(dots("97", "33", bytes, "0.4", "3")->getResOut(),
                                       ZuiIRect(0, 0, 97, 33), {33, 3, 1}, false);
}

TEST_F(RandTest, DepthsAgree) {
    auto pulled = [this](const char* bytes) {
        ZuiIRand* r = dots("32", "16", bytes, "0.5", "4");
        Puller* p = new Puller(r->getResOut());
        p->begin(ZuiIRect(0, 0, 32, 16));
        EXPECT_TRUE(p->pullAll());
        return p;
    };
    Puller* p8 = pulled("1");
    Puller* p16 = pulled("2");
    Puller* pf = pulled("4");
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            for (int c = 0; c < 4; c++) {
                const unsigned v8 = p8->at<uint8_t>(x, y, c), v16 = p16->at<uint16_t>(x, y, c);
                ASSERT_EQ(v16, v8 * 257u) << x << "," << y;
                const float f = pf->at<float>(x, y, c);
                ASSERT_EQ(unsigned(double(f) * 65536.0), v16) << x << "," << y;
            }
}

TEST_F(RandTest, BackgroundSizesInterruptsAndTheResize) {
    // Set by an operator, the hidden background shows quantised where there are no dots.
    ZuiIRand* r = dots("16", "8", "1", "0", "2");
    r->getRBack()->set(0.3f);
    r->getABack()->set(1.0f);
    const PulledFrame f = pullFrame(r->getResOut());
    EXPECT_NEAR(f.at(3, 3, 3), 77 / 255.0, 1e-9);
    EXPECT_NEAR(f.at(3, 3, 0), 1.0, 1e-9);
    EXPECT_EQ(dots("-5", "8", "1", "0.5", "2")->getResOut()->getWidth(), 0);
    // An interrupted request answers null.
    ZuiIRand* i = dots("16", "8", "1", "0.5", "2");
    Puller p(i->getResOut());
    p.begin(ZuiIRect(0, 0, 16, 8));
    ZuiNode::setInterrupt();
    EXPECT_EQ(p.pull(0, 8), nullptr);
    ZuiNode::clearInterrupt();
    // At half resolution the full-resolution dots are filtered down by the proxy filter.
    ZuiIRand* half = dots("64", "48", "1", "0.5", "2");
    half->getSettings()->xPixelUnit()->set(0.5f);
    half->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(half->getResOut()->getWidth(), 64);
    EXPECT_EQ(ZuiIPlug::cast(half->getOutput())->getWidth(), 32);
    EXPECT_EQ(half->getResize()->getFilter()->asString(),
              ZuiGlobals::ref(ZuiName("script.proxyFilter"), ZuiPlug::StringType, 1)->asString());
    // The saved statement leaves the background out.
    load(doc, "R = Rand(64, 48, 2, 0.25, 7);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("R=Rand(64,48,2,0.25,7);"), std::string::npos) << saved;
    expectReloads(saved, {"R"}, {outOf(doc, "R")->getCacheId()});
}

} // namespace
