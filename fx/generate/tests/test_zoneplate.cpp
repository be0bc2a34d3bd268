// ZonePlate: its registration, identity, depth and channels; the rings at each depth (centre,
// ring spacing, phase, clamping, pixel units, channels written); what it does with nothing to
// draw and with a negative exponent; scripts and saved statements of it and of SwapFields; and
// the same formula evaluated by ImageMagick's -fx.
#include "ZuiClassName.h"
#include "ZuiSwapFields.h"
#include "ZuiZonePlate.h"
#include "script_kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

class ZonePlateTest : public ScriptFxTest {
protected:
    // A ZonePlate from its fifteen texts; its node.
    ZuiZonePlate* plate(std::vector<const char*> t) {
        t.resize(15, "0");
        ZuiIPlug* out = ZonePlate(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                                  t[10], t[11], t[12], t[13], t[14]);
        return dynamic_cast<ZuiZonePlate*>(out->getOwner());
    }
    // The whole frame of a plate, with the channels of `mask`.
    Puller* pull(ZuiZonePlate* z, int mask = 15, float frame = 1) {
        ZuiIPlug* out = z->getPublicOut();
        Puller* p = new Puller(out);
        p->begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), mask, frame);
        EXPECT_TRUE(p->pullAll(7));
        return p;
    }
    // A channel of a pulled pixel on the 0..1 scale.
    static double unit(const Puller& p, int x, int y, int c) {
        if (p.bytes == 1) return p.at<uint8_t>(x, y, c) / 255.0;
        if (p.bytes == 2) return p.at<uint16_t>(x, y, c) / 65535.0;
        return p.at<float>(x, y, c);
    }
};

TEST_F(ZonePlateTest, IdentityDepthAndChannels) {
    ZuiZonePlate* z = plate({"64", "64", "1", "32", "32", "2", "0", "0", "0", "0", "1", "1", "1",
                             "1", "1"});
    EXPECT_EQ(z->className(), ZuiName("ZonePlate"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZonePlate")), ZuiName("ZuiInputFx"));
    EXPECT_EQ(z->getParent(), top);
    const ZuiName id = ZuiFx::makeIdentity("ZonePlate(64,64,1,32,32,2,0,0,0,0,1,1,1,1,1)");
    EXPECT_EQ(z->getOut()->getCacheId(), id);
    // The same at every frame.
    ZuiIPlug* out = z->getPublicOut();
    out->time()->set(1.0f);
    const ZuiName first = out->getCacheId();
    out->time()->set(37.0f);
    EXPECT_EQ(out->getCacheId(), first);
    EXPECT_EQ(z->getOut()->getCacheId(), id);
    EXPECT_EQ(out->getWidth(), 64);
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 64, 64));

    const struct {
        const char* bytes;
        int depth;
    } depths[] = {{"0", 1}, {"1", 1}, {"2", 2}, {"3", 2}, {"4", 4}, {"9", 4}};
    for (const auto& d : depths)
        EXPECT_EQ(plate({"8", "8", d.bytes})->getPublicOut()->getBytes(), d.depth) << d.bytes;
    // The identity holds the image's depth.
    EXPECT_EQ(plate({"8", "6", "3", "1", "2", "0.5"})->getOut()->getCacheId(),
              ZuiFx::makeIdentity("ZonePlate(8,6,2,1,2,0.5,0,0,0,0,0,0,0,0,0)"));

    // Colour 1 (r, g, b, a), colour 2 (r, g, b, a): the channels the image has.
    const struct {
        std::vector<const char*> colours;
        int active;
    } channels[] = {
        {{"0", "0", "0", "1", "1", "1", "1", "1"}, 4},
        {{"0", "0", "0", "0", "1", "1", "1", "1"}, 5},
        {{"0", "0.5", "0", "1", "1", "1", "1", "1"}, 14},
        {{"0.2", "0.3", "0.4", "1", "0.2", "0.3", "0.4", "1"}, 0},
        {{"0.2", "0.3", "0.4", "1", "0.2", "0.3", "0.4", "0"}, 1},
        {{"1", "0", "0", "0", "0", "0", "1", "0"}, 14},
    };
    for (const auto& c : channels) {
        std::vector<const char*> t = {"8", "8", "1", "0", "0", "2", "0"};
        t.insert(t.end(), c.colours.begin(), c.colours.end());
        EXPECT_EQ(plate(t)->getPublicOut()->getActive(), c.active);
    }
}

// Black to white, exponent 2, centred at (32, 32): mid-grey at the centre, and every pixel
// the blend of its distance, at each depth.
TEST_F(ZonePlateTest, RingsAtEachDepth) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        ZuiZonePlate* z = plate({"64", "64", bytes, "32", "32", "2", "0", "0", "0", "0", "1", "1",
                                 "1", "1", "1"});
        const Puller& p = *pull(z);
        if (p.bytes == 1) {
            EXPECT_EQ(p.at<uint8_t>(32, 32, 2), 128);
        } else if (p.bytes == 2) {
            EXPECT_EQ(p.at<uint16_t>(32, 32, 2), 32768);
        } else {
            EXPECT_EQ(p.at<float>(32, 32, 2), 0.5f);
        }
        const double step = p.bytes == 4 ? 1e-5 : p.bytes == 2 ? 1.0 / 65535 : 1.0 / 255;
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 64; x += 5) {
                const double r2 = double(x - 32) * (x - 32) + double(y - 32) * (y - 32);
                const double t = 0.5 + 0.5 * std::sin(r2 * M_PI / 180);
                for (int c = 1; c < 4; c++) EXPECT_NEAR(unit(p, x, y, c), t, step) << x << "," << y;
                EXPECT_NEAR(unit(p, x, y, 0), 1.0, 1e-6);
            }
    }
}

TEST_F(ZonePlateTest, SpacingPhaseAndRange) {
    // Exponent 1: one cycle every 360 units.
    const Puller& even = *pull(plate({"460", "1", "4", "0", "0", "1", "0", "0", "0", "0", "1",
                                      "1", "1", "1", "1"}));
    const struct {
        int x;
        float t;
    } ring[] = {{0, 0.5f}, {90, 1}, {180, 0.5f}, {270, 0}, {360, 0.5f}, {450, 1}};
    for (const auto& r : ring) EXPECT_NEAR(even.at<float>(r.x, 0, 3), r.t, 1e-5) << r.x;
    // The centre pixel: 0.5 + 0.5 sin(offset degrees), for any positive exponent.
    for (const char* variance : {"0.5", "2", "3"}) {
        const Puller& c = *pull(plate({"9", "9", "4", "4", "4", variance, "30", "0", "0", "0",
                                       "1", "1", "1", "1", "1"}));
        EXPECT_NEAR(c.at<float>(4, 4, 3), 0.75, 1e-6) << variance;
    }
    // Colours outside 0..1: kept in float, clamped at 8 and 16 bits.
    for (const char* bytes : {"1", "2", "4"}) {
        const Puller& p = *pull(plate({"460", "1", bytes, "0", "0", "1", "0", "-0.5", "-0.5",
                                       "-0.5", "1", "1.5", "1.5", "1.5", "1"}));
        const double lo = unit(p, 270, 0, 3), hi = unit(p, 90, 0, 3);
        if (p.bytes == 4) {
            EXPECT_NEAR(lo, -0.5, 1e-5);
            EXPECT_NEAR(hi, 1.5, 1e-5);
        } else {
            EXPECT_EQ(lo, 0.0);
            EXPECT_EQ(hi, 1.0);
        }
    }
    // A negative exponent: the centre pixel takes the phase alone, nowhere a NaN.
    const Puller& neg = *pull(plate({"9", "9", "4", "4", "4", "-1", "30", "0", "0", "0", "1",
                                     "1", "1", "1", "1"}));
    EXPECT_NEAR(neg.at<float>(4, 4, 3), 0.75, 1e-6);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++) EXPECT_TRUE(std::isfinite(neg.at<float>(x, y, 3)));
    const Puller& neg8 = *pull(plate({"9", "9", "1", "4", "4", "-2", "0", "0", "0", "0", "1",
                                      "1", "1", "1", "1"}));
    EXPECT_EQ(neg8.at<uint8_t>(4, 4, 3), 128);
}

// Pixel units of 0.5: half the size, the same pattern at half scale (each output pixel stands
// for two units).
TEST_F(ZonePlateTest, PixelUnitsScaleThePattern) {
    ZuiZonePlate* full = plate({"64", "48", "4", "20", "16", "2", "0", "0", "0", "0", "1", "1",
                                "1", "1", "1"});
    ZuiZonePlate* half = plate({"64", "48", "4", "20", "16", "2", "0", "0", "0", "0", "1", "1",
                                "1", "1", "1"});
    half->getSettings()->xPixelUnit()->set(0.5f);
    half->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(half->getPublicOut()->getWidth(), 32);
    EXPECT_EQ(half->getPublicOut()->getHeight(), 24);
    EXPECT_NE(half->getOut()->getCacheId(), full->getOut()->getCacheId());
    const Puller& a = *pull(full);
    const Puller& b = *pull(half);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) EXPECT_EQ(b.at<float>(x, y, 3), a.at<float>(2 * x, 2 * y, 3));
}

// Channels are written as asked (alpha only when asked; blue and red with any colour); an
// empty region or no channels draw nothing and hand the buffer back.
TEST_F(ZonePlateTest, WritesWhatIsAskedOnly) {
    // One plate per pass: an output read by two consumers serves them through a fan-out.
    auto make = [this] {
        return plate({"16", "8", "1", "8", "4", "2", "0", "0", "0", "0", "1", "1", "1", "1", "1"});
    };
    const Puller& colour = *pull(make(), 14);
    EXPECT_EQ(colour.at<uint8_t>(3, 3, 0), Puller::guard);
    EXPECT_NE(colour.at<uint8_t>(3, 3, 3), Puller::guard);
    const Puller& alpha = *pull(make(), 1);
    EXPECT_EQ(alpha.at<uint8_t>(3, 3, 0), 255);
    EXPECT_EQ(alpha.at<uint8_t>(3, 3, 1), Puller::guard);
    const Puller& green = *pull(make(), 4);
    EXPECT_EQ(green.at<uint8_t>(3, 3, 0), Puller::guard);
    EXPECT_EQ(green.at<uint8_t>(3, 3, 1), green.at<uint8_t>(3, 3, 2));
    for (int mask : {0, 16}) {
        Puller& p = *new Puller(make()->getPublicOut());
        p.begin(ZuiIRect(0, 0, 16, 8), mask);
        EXPECT_EQ(p.pull(0, 8), &p.req);
        EXPECT_TRUE(p.untouched(5, 5));
    }
    Puller& empty = *new Puller(make()->getPublicOut());
    empty.begin(ZuiIRect(4, 0, 4, 8), 15);
    EXPECT_EQ(empty.pull(0, 8), &empty.req);
}

// Scripts: both creators, their saved statements, and reloading to the same identities.
TEST_F(ZonePlateTest, ScriptsSaveAndReload) {
    load(doc, "G = KitGen(\"16\", \"12\", \"2\", \"15\");\n"
              "S = SwapFields(G);\n"
              "Z = ZonePlate(64, 64, 1, 32, 32, 2, 0, 0, 0, 0, 1, 1, 1, 1, 1);\n"
              "W = ZonePlate(\"2*8\", 20, 4, 3, 4, 1.5, 45, 1, 0.5, 0.25, 1, 0, 0, 0, 0.5);\n");
    ZuiIPlug* s = outOf(doc, "S");
    ZuiIPlug* z = outOf(doc, "Z");
    ZuiIPlug* w = outOf(doc, "W");
    ASSERT_TRUE(s && z && w);
    EXPECT_EQ(s->getOwner()->className(), ZuiName("SwapFields"));
    EXPECT_EQ(w->getWidth(), 16);
    const std::string text = save(doc);
    EXPECT_NE(text.find("S = SwapFields(G);"), std::string::npos) << text;
    EXPECT_NE(text.find("Z = ZonePlate(64, 64, 1, 32, 32, 2, 0, 0, 0, 0, 1, 1, 1, 1, 1);"),
              std::string::npos)
        << text;
    EXPECT_NE(squeezed(text).find("W=ZonePlate(16,20,4,3,4,1.5,45,1,0.5,0.25,1,0,0,0,0.5);"),
              std::string::npos)
        << text;
    expectReloads(text, {"S", "Z", "W"}, {s->getCacheId(), z->getCacheId(), w->getCacheId()});
}

// The formula as ImageMagick's -fx evaluates it, on a 256 x 256 plate: within one code value
// at 8 bits and 1e-3 in float (ImageMagick's 16-bit quantum).
TEST_F(ZonePlateTest, MatchesImageMagickFx) {
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "ImageMagick's convert is needed (scripts/install-deps)";
    const std::string raw = tmp / "fx.gray";
    const std::string cmd = "cd / && convert -size 256x256 xc:black -colorspace gray -fx "
                            "\"0.5+0.5*sin((hypot(i-128,j-128)^2+10)*pi/180)\" -depth 16 "
                            "-endian MSB gray:" +
                            raw + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(raw, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)),
                                           std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size_t(256 * 256 * 2));
    for (const char* depth : {"1", "4"}) {
        SCOPED_TRACE(depth);
        const Puller& p = *pull(plate({"256", "256", depth, "128", "128", "2", "10", "0", "0",
                                       "0", "1", "1", "1", "1", "1"}));
        double worst = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                const size_t k = (size_t(y) * 256 + size_t(x)) * 2;
                const double theirs = (bytes[k] * 256 + bytes[k + 1]) / 65535.0;
                worst = std::max(worst, std::fabs(unit(p, x, y, 3) - theirs));
            }
        EXPECT_LE(worst, p.bytes == 1 ? 1.0 / 255 + 1.0 / 65535 : 1e-3);
    }
}

} // namespace
