// Several threads keying with one record at once, and the axis table built while threads
// read it: every thread gets what one thread alone gets.
#include "keying_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const int kThreadCount = 8;

// A record shaped by samples as a keyer node would shape it, and a row of varied colours.
KEYp threadTestRecord() {
    KEYp rec = pmSphereRecord(8000, 12000, 52000, 3000, 9000, 20000);
    const pixel background[] = {pmPx(9000, 15000, 60000), pmPx(4000, 9000, 47000)};
    const pixel foreground[] = {pmPx(30000, 25000, 20000), pmPx(50000, 50000, 50000)};
    jut_in(background, 2, &rec);
    remove_inconsistence(0, &rec);
    dnt_out(foreground, 2, &rec);
    remove_inconsistence(2, &rec);
    primcoef(&rec);
    return rec;
}

std::vector<pixel> threadTestColours() {
    std::vector<pixel> px(48 * 32);
    for (size_t i = 0; i < px.size(); i++) {
        const int x = int(i % 48), y = int(i / 48);
        px[i] = pmPx(x * 1365, y * 2047, 65535 - x * 700 - y * 400, 65535);
    }
    return px;
}

// Keys the colours one pixel a call, as the node does, with the status colours too.
void keyAll(const KEYp& rec, std::vector<pixel>& colours, std::vector<pixel>& out,
            std::vector<pixel>& status) {
    out.assign(colours.size(), pixel{});
    status.assign(colours.size(), pixel{});
    pixel replace = pmPx(1000, 2000, 3000), mask = pmPx(0, 0, 0);
    for (size_t i = 0; i < colours.size(); i++) {
        pixel* p = &colours[i];
        primproc(p, p, p, &replace, &mask, &out[i], 1, &rec);
        primstatproc(p, p, p, &mask, &status[i], 1, &rec);
    }
}

} // namespace

TEST(PmKeyingThreads, TableBuiltWhileThreadsReadIt) {
    // The first use of the table in this process happens on eight threads at once.
    std::atomic<int> ready{0};
    std::vector<std::vector<int>> seen(kThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; t++)
        threads.emplace_back([t, &ready, &seen] {
            ready++;
            while (ready.load() < kThreadCount) {
            }
            if (t % 2) gen_axtable();
            for (int face = 0; face < 128; face++) {
                int axes[3];
                getgroup(face, axes);
                seen[size_t(t)].insert(seen[size_t(t)].end(), axes, axes + 3);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreadCount; t++) EXPECT_EQ(seen[0], seen[size_t(t)]) << t;
    EXPECT_EQ(39, seen[0][0]);
}

TEST(PmKeyingThreads, OneRecordKeyedOnEightThreads) {
    const KEYp rec = threadTestRecord();
    std::vector<pixel> colours = threadTestColours();
    std::vector<pixel> expected, expectedStatus;
    keyAll(rec, colours, expected, expectedStatus);

    std::vector<std::vector<pixel>> outs(kThreadCount), statuses(kThreadCount);
    std::vector<std::vector<pixel>> inputs(kThreadCount, colours);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; t++)
        threads.emplace_back([&, t] { keyAll(rec, inputs[size_t(t)], outs[size_t(t)], statuses[size_t(t)]); });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreadCount; t++) {
        ASSERT_EQ(expected.size(), outs[size_t(t)].size());
        EXPECT_EQ(0, std::memcmp(expected.data(), outs[size_t(t)].data(),
                                 expected.size() * sizeof(pixel)))
            << "thread " << t;
        EXPECT_EQ(0, std::memcmp(expectedStatus.data(), statuses[size_t(t)].data(),
                                 expectedStatus.size() * sizeof(pixel)))
            << "thread " << t;
    }
    // The colours cover every zone of the key.
    int zones[4] = {0, 0, 0, 0};
    for (const pixel& s : expectedStatus)
        zones[s.alpha == 0 ? 0 : s.green == 0 ? 1 : s.blue == 0 ? 2 : 3]++;
    for (int z = 0; z < 4; z++) EXPECT_GT(zones[z], 0) << "zone " << z;
}
