// The display thread beside the renderer: the first frame opens the window (the renderer
// waits for it in addline), frames become stores the thread draws, a second display gets a
// window of its own from the same thread, Escape released closes a display, and closing
// the last one ends the display thread; a closed display refuses lines and the viewer
// answers 5. The frame memory's helpers make blocks ready while frames take them.
#include "ILviewer.h"
#include "ILviewshare.h"

#include "ILtree.h"
#include "ZuiViewerWindow.h"
#include "FLsystem.h"
#include "il_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::atomic<int> displaysClosedAll{0};
void countLastClose() {
    displaysClosedAll++;
}

// Queues a key press or release for the display thread (the queue takes messages from any
// thread).
void sendKey(int sym, bool press) {
    ZuiMsg* m = new ZuiMsg(press ? ZuiMsg::KeyPress : ZuiMsg::KeyRelease, nullptr);
    m->code = sym;
    viewerEvSrc()->queue(m);
}

template <class Fn>
bool eventually(Fn done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ViewerThreads, TwoDisplaysOneThreadAndTheirClosing) {
    setenv("ZUUI_BACKEND", "headless", 1);
    unsetenv("ZUUI_DRIVER");
    ILviewshare::lastclosed = countLastClose;
    ILtree tree;
    ILtestsource* source = new ILtestsource(4, 2, 1);
    tree.append(source);
    ILviewer* first = new ILviewer;
    tree.append(first);
    // Each frame is accepted whole: the renderer waited for the window.
    ASSERT_EQ(tree.exec(1, first, nullptr, nullptr), 0);
    ASSERT_EQ(tree.exec(2, first, nullptr, nullptr), 0);
    ILviewshare* one = first->display;
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one->window, 0);
    EXPECT_EQ(one->stores.size(), 2u);
    EXPECT_EQ(one->stores[1]->stored, 2);

    // A second viewer of the same tree gets its own display and window.
    ILtree other;
    ILtestsource* source2 = new ILtestsource(3, 3, 2);
    other.append(source2);
    ILviewer* second = new ILviewer;
    other.append(second);
    ASSERT_EQ(other.exec(1, second, nullptr, nullptr), 0);
    ILviewshare* two = second->display;
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two->window, one->window);

    // Escape pressed does nothing; released, it closes the current display (the first).
    sendKey(0xFF1B, true);
    sendKey(0xFF1B, false);
    ASSERT_TRUE(eventually([&] { return tree.exec(3, first, nullptr, nullptr) == 5; }))
        << "the renderer learns that the window is gone";
    EXPECT_EQ(first->display, nullptr);
    EXPECT_EQ(displaysClosedAll.load(), 0);
    // The input goes on to the display still open: closing it ends the display thread.
    ZuiMsg* closing = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
    viewerEvSrc()->queue(closing);
    ASSERT_TRUE(eventually([&] { return displaysClosedAll.load() == 1; }));
    FLsystem::wait_wproc();
    EXPECT_TRUE(ILviewshare::timeToDie.load());
    EXPECT_EQ(other.exec(2, second, nullptr, nullptr), 5);
}

// "Compare" naming a label of the tree: the labelled image, brought to 8 bits and cropped
// to the frame, is kept beside the frame (here a 16-bit frame against an 8-bit plate).
TEST(ViewerThreads, CompareNamesALabelOfTheTree) {
    setenv("ZUUI_BACKEND", "headless", 1);
    unsetenv("ZUUI_DRIVER");
    ILviewshare::lastclosed = countLastClose;
    const int before = displaysClosedAll.load();
    ILtree tree;
    ILtestsource* plate = new ILtestsource(6, 3, 1);
    tree.append(plate);
    plate->addlabel("plate");
    ILtestsource* shot = new ILtestsource(4, 2, 2);
    tree.append(shot);
    ILviewer* viewer = new ILviewer;
    tree.append(viewer);
    viewer->set("Compare", "plate");
    ASSERT_EQ(tree.exec(1, viewer, nullptr, nullptr), 0);
    ILviewshare* d = viewer->display;
    ASSERT_NE(d, nullptr);
    const ILstore* s = d->stores.at(0);
    ASSERT_EQ(s->compare.size(), 4u * 2u * 4u);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            for (int c = 0; c < 4; c++) {
                uint8_t expect = 0, high = 0;
                uint16_t wide = 0;
                ILtestpixels::colour(1, x, y, 3 - c, 1, &expect);
                ILtestpixels::colour(2, x, y, 3 - c, 1, &wide);
                high = uint8_t(wide >> 8);
                EXPECT_EQ(s->compare[size_t((y * 4 + x) * 4 + c)], expect) << x << "," << y << " " << c;
                EXPECT_EQ(s->colour[size_t((y * 4 + x) * 4 + c)], high) << x << "," << y << " " << c;
            }
    sendKey(0xFF1B, true);
    sendKey(0xFF1B, false);
    ASSERT_TRUE(eventually([&] { return displaysClosedAll.load() == before + 1; }));
    FLsystem::wait_wproc();
}

// A pause holds the display lock: the renderer waits in addline until play resumes.
TEST(ViewerThreads, APauseHoldsTheRendererUntilResumed) {
    setenv("ZUUI_BACKEND", "headless", 1);
    unsetenv("ZUUI_DRIVER");
    ILviewshare::lastclosed = countLastClose;
    const int before = displaysClosedAll.load();
    ILtree tree;
    tree.append(new ILtestsource(4, 2, 1));
    ILviewer* viewer = new ILviewer;
    tree.append(viewer);
    ASSERT_EQ(tree.exec(1, viewer, nullptr, nullptr), 0);
    ILviewshare* d = viewer->display;
    sendKey(' ', true);
    ASSERT_TRUE(eventually([&] {
        if (d->trylock() != 0) return true;
        d->unlock();
        return false;
    })) << "paused";
    std::atomic<int> rendered{-1};
    std::thread renderer([&] { rendered = tree.exec(2, viewer, nullptr, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rendered.load(), -1) << "held while paused";
    sendKey(' ', true);
    renderer.join();
    EXPECT_EQ(rendered.load(), 0);
    sendKey(0xFF1B, false);
    ASSERT_TRUE(eventually([&] { return displaysClosedAll.load() == before + 1; }));
    FLsystem::wait_wproc();
}

// Without a hook, closing the last window ends the process with status 0.
TEST(ViewerThreadsDeathTest, TheLastWindowEndsTheProcessWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ZUUI_BACKEND", "headless", 1);
            unsetenv("ZUUI_DRIVER");
            ILtree tree;
            tree.append(new ILtestsource(4, 2, 4));
            ILviewer* viewer = new ILviewer;
            tree.append(viewer);
            if (tree.exec(1, viewer, nullptr, nullptr) != 0) std::_Exit(3);
            viewerEvSrc()->queue(new ZuiMsg(ZuiMsg::WindowClosed, nullptr));
            // The display thread ends the process; this thread waits for it.
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

// Frames after the first find their memory made ready ahead, zeroed and their own, of the
// size they ask for, while the helpers go on making more; when no more frames come, the
// memory made ready goes back to the system, and a later frame starts the helpers again.
TEST(ViewerThreads, FrameMemoryIsMadeReadyAheadOfTheFrames) {
    // A size no other test asks for, so that no block given back serves it.
    const size_t n = size_t(1999) * 1103 * 4;
    std::vector<ILframeMemory<uint8_t>> frames(8);
    frames[0].assign(n, 0);
    ASSERT_TRUE(eventually([&] { return ilFrameMemoryReady() >= n; })) << "nothing made ready";
    for (size_t i = 1; i < frames.size(); i++) {
        frames[i].assign(n, 0);
        ASSERT_EQ(frames[i].size(), n);
        EXPECT_EQ(std::count(frames[i].begin(), frames[i].end(), 0), ptrdiff_t(n)) << "frame " << i;
        std::fill(frames[i].begin(), frames[i].end(), uint8_t(i));
    }
    for (size_t i = 1; i < frames.size(); i++)
        EXPECT_EQ(std::count(frames[i].begin(), frames[i].end(), uint8_t(i)), ptrdiff_t(n)) << "frame " << i;
    ilFrameMemoryDone();
    EXPECT_EQ(ilFrameMemoryReady(), 0u);
    ILframeMemory<uint8_t> later;
    later.assign(n, 0);
    EXPECT_TRUE(eventually([&] { return ilFrameMemoryReady() >= n; }));
    ilFrameMemoryDone();
}
