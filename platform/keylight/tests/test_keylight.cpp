// The keying kit: its documented colour-difference key, views, mattes, aliasing of the
// destination, steps of 0, 8-bit and 16-bit samples, the trace of its calls and a null handle.
#include "keylight.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Pixels of 16-bit samples in the order alpha, blue, green, red.
struct Px16 {
    uint16_t a, b, g, r;
};

Kchannels channelsOf(Px16* p, int width) {
    return Kchannels{&p->r, &p->g, &p->b, &p->a, 4, 4 * width};
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit = keylight_new();
        ASSERT_NE(kit, nullptr);
        keylight_setScreen(kit, 0, 0, 0.9f);
        setView(4);
    }
    void TearDown() override { keylight_delete(kit); }
    void setView(int view, int max = 65535) {
        keylight_setView(kit, view);
        for (auto f : {keylight_setGMatteMax, keylight_setFgMax, keylight_setBgMax,
                       keylight_setHMatteMax, keylight_setDstMax})
            f(kit, max);
        keylight_makeLuts(kit);
    }
    // Keys a row of foreground pixels in place, with an optional background row.
    std::vector<Px16> key(std::vector<Px16> fg, std::vector<Px16>* bg = nullptr) {
        Ktile t = {};
        const int w = int(fg.size());
        t.rec[2] = channelsOf(fg.data(), w);
        t.rec[0] = t.rec[2];
        if (bg) t.rec[1] = channelsOf(bg->data(), w);
        EXPECT_EQ(keylight_render(kit, 2, w, 1, &t), 0);
        return fg;
    }
    keylight_kit* kit = nullptr;
};

TEST_F(KitTest, ColourDifferenceKey) {
    const uint16_t s = uint16_t(0.9f * 65535 + 0.5f);
    const std::vector<Px16> out = key({{7, s, 0, 0}, {7, uint16_t(s / 2), 0, 0}, {7, 0, 0, 65535},
                                       {7, 30000, 10000, 40000}});
    EXPECT_EQ(out[0].a, 0);
    EXPECT_NEAR(out[1].a, 32768, 1);
    EXPECT_EQ(out[2].a, 65535);
    EXPECT_EQ(out[2].r, 65535);
    EXPECT_EQ(out[2].g, 0);
    EXPECT_EQ(out[2].b, 0);
    // Blue above the others is cut to the largest of them (spill).
    EXPECT_EQ(out[3].b, 30000);
    EXPECT_EQ(out[3].r, 40000);
    // The foreground's alpha (7) is never read: the screen keys the same whatever it holds.
    EXPECT_EQ(key({{65535, s, 0, 0}})[0].a, 0);
}

TEST_F(KitTest, ViewsMattesAndEightBitSamples) {
    const uint16_t s = uint16_t(0.9f * 65535 + 0.5f);
    std::vector<Px16> bg = {{65535, 100, 200, 300}, {65535, 100, 200, 300}};
    // View 0: premultiplied over the background.
    setView(0);
    std::vector<Px16> out = key({{0, s, 0, 0}, {0, 0, 0, 65535}}, &bg);
    EXPECT_EQ(out[0].r, 300);
    EXPECT_EQ(out[0].a, 65535);
    EXPECT_EQ(out[1].r, 65535);
    // Without a background: black and transparent where keyed.
    out = key({{0, s, 0, 0}});
    EXPECT_EQ(out[0].a, 0);
    EXPECT_EQ(out[0].r, 0);
    // View 1 over the flat colour; view 5 status.
    keylight_setBackground(kit, 1, 0, 0);
    setView(1);
    out = key({{0, s, 0, 0}});
    EXPECT_EQ(out[0].r, 65535);
    EXPECT_EQ(out[0].a, 65535);
    setView(5);
    out = key({{0, s, 0, 0}, {0, uint16_t(s / 2), 0, 0}, {0, 0, 0, 65535}});
    EXPECT_EQ(out[0].g, 0);
    EXPECT_EQ(out[1].g, 32768);
    EXPECT_EQ(out[2].g, 65535);
    for (const Px16& p : out) EXPECT_EQ(p.a, 65535);

    // Mattes: garbage clears, hold-out restores; a null matte slot is no matte.
    setView(4);
    keylight_useHold(kit, 1);
    keylight_useGarbage(kit, 1);
    keylight_makeLuts(kit);
    std::vector<Px16> fg = {{0, 0, 0, 65535}, {0, s, 0, 0}, {0, 0, 0, 65535}};
    std::vector<uint16_t> garbage = {65535, 0, 0}, hold = {0, 65535, 0};
    Ktile t = {};
    t.rec[2] = channelsOf(fg.data(), 3);
    t.rec[0] = t.rec[2];
    t.rec[4].a = garbage.data();
    t.rec[4].pixelStep = 1;
    t.rec[3].a = hold.data();
    t.rec[3].pixelStep = 1;
    ASSERT_EQ(keylight_render(kit, 2, 3, 1, &t), 0);
    EXPECT_EQ(fg[0].a, 0);
    EXPECT_EQ(fg[1].a, 65535);
    EXPECT_EQ(fg[2].a, 65535);
    t.rec[3].a = nullptr;
    fg[1] = {0, s, 0, 0};
    ASSERT_EQ(keylight_render(kit, 2, 3, 1, &t), 0);
    EXPECT_EQ(fg[1].a, 0);

    // 8-bit samples with steps of 0: one pixel, the destination aliasing the background.
    setView(4, 255);
    uint8_t f8[4] = {0, 230, 0, 0}, b8[4] = {9, 9, 9, 9};
    Ktile one = {};
    one.rec[2] = Kchannels{f8 + 3, f8 + 2, f8 + 1, f8, 0, 0};
    one.rec[1] = Kchannels{b8 + 3, b8 + 2, b8 + 1, b8, 0, 0};
    one.rec[0] = one.rec[1];
    ASSERT_EQ(keylight_render(kit, 1, 1, 1, &one), 0);
    EXPECT_EQ(b8[0], 0);
    // A depth the tables were not made for renders nothing.
    EXPECT_EQ(keylight_render(kit, 2, 1, 1, &one), -1);
    EXPECT_EQ(keylight_render(kit, 4, 1, 1, &one), -1);
}

TEST(Kit, TraceAndNullHandle) {
    keylight_kit* k = keylight_new();
    std::string trace;
    keylight_standin_trace(k, [](void* c, const char* line) {
        std::string& t = *static_cast<std::string*>(c);
        t += (t.empty() ? "" : ", ") + std::string(line);
    }, &trace);
    keylight_setScreen(k, 0, 0, 0.9f);
    keylight_setBalance(k, 1, 0.5f);
    keylight_setExposure(k, 1, 1, 1, 0);
    keylight_setDstMax(k, 255);
    keylight_makeLuts(k);
    EXPECT_EQ(trace, "setScreen 0 0 0.9, setBalance 1 0.5, setExposure 1 1 1 0, setDstMax 255, "
                     "makeLuts");
    keylight_delete(k);

    keylight_standin_fail_new(1);
    EXPECT_EQ(keylight_new(), nullptr);
    keylight_standin_fail_new(0);
    // Every call tolerates a null handle.
    keylight_setScreen(nullptr, 0, 0, 1);
    keylight_makeLuts(nullptr);
    Ktile t = {};
    EXPECT_EQ(keylight_render(nullptr, 2, 1, 1, &t), -1);
    keylight_delete(nullptr);
}

} // namespace
