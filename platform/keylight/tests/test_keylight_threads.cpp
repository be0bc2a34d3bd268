// Renders of disjoint bands on one handle from several threads at once give the pixels of one
// render of the whole tile (ThreadSanitizer checks that the renders only read the handle).
#include "keylight.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(KitThreads, ConcurrentBandsOnOneHandle) {
    keylight_kit* k = keylight_new();
    ASSERT_NE(k, nullptr);
    keylight_setScreen(k, 0.1f, 0.2f, 0.8f);
    keylight_setView(k, 0);
    keylight_makeLuts(k);
    const int w = 16, h = 40;
    std::vector<uint16_t> source(size_t(w) * h * 4);
    for (size_t i = 0; i < source.size(); i++) source[i] = uint16_t((i * 2654435761u) >> 16);
    auto tileOf = [&](std::vector<uint16_t>& px, int row) {
        Ktile t = {};
        uint16_t* p = px.data() + size_t(row) * w * 4;
        t.rec[2] = Kchannels{p + 3, p + 2, p + 1, p, 4, 4 * w};
        t.rec[0] = t.rec[2];
        return t;
    };
    std::vector<uint16_t> whole = source, banded = source;
    Ktile all = tileOf(whole, 0);
    ASSERT_EQ(keylight_render(k, 2, w, h, &all), 0);
    std::vector<std::thread> workers;
    for (int b = 0; b < 4; b++)
        workers.emplace_back([&, b] {
            Ktile t = tileOf(banded, b * 10);
            keylight_render(k, 2, w, 10, &t);
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(banded, whole);
    keylight_delete(k);
}

} // namespace
