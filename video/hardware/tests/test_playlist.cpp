// Playlists: frames by position and by time across segments, the block shuffle, and frames
// read through the frame cache.
#include "TestDir.h"
#include "ZuiVHMemCache.h"
#include "ZuiVHPlaylist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A playlist of segments of the given frame counts; frame k (counted across the segments)
// is named "f<k>" at time 1 + k.
void fillPlaylist(ZuiVHPlaylist& list, std::initializer_list<int> counts) {
    // The counter k is not reset per segment: {3, 0, 2} puts f0 to f2 in the first segment,
    // nothing in the second, and f3 and f4 in the third, at times 1 to 5.
    int k = 0;
    for (int n : counts) {
        ZuiVHPLSegment* s = list.createSegment();
        for (int i = 0; i < n; i++, k++)
            list.createFrame(s, ZuiName::sprintf("f%d", k), float(1 + k), ZuiName("id"));
    }
}

// Joins the file names in segment order, a space after each, so that two orders compare as one
// string and a failure prints both in full.
std::string frameOrder(const ZuiVHPLSegment& s) {
    std::string order;
    for (const ZuiVHPLFrame* f : s.getFrames()) order += std::string(f->getFileName().text()) + " ";
    return order;
}

} // namespace

TEST(Playlist, FramesByIndexAndTime) {
    ZuiVHPlaylist list;
    EXPECT_EQ(0, list.getNumFrames());
    EXPECT_EQ(nullptr, list.getFrameByIndex(0));
    fillPlaylist(list, {3, 0, 2});
    EXPECT_EQ(3, list.getNumSegments());
    EXPECT_EQ(5, list.getNumFrames());
    const struct {
        int index;
        const char* name;
    } rows[] = {{0, "f0"}, {2, "f2"}, {3, "f3"}, {4, "f4"}, {5, nullptr}, {-1, nullptr}};
    for (const auto& r : rows) {
        const ZuiVHPLFrame* f = list.getFrameByIndex(r.index);
        EXPECT_STREQ(r.name ? r.name : "(none)", f ? f->getFileName().text() : "(none)")
            << r.index;
    }
    // Compares pointers: the lookup across segments has to step over the empty one and return the
    // very frame object the third segment holds.
    EXPECT_EQ(list.getSegment(2)->getFrame(0), list.getFrameByIndex(3));

    EXPECT_EQ(1.0f, list.getFirstFrameTime());
    const struct {
        float time;
        const char* name;
    } times[] = {{1.0f, "f0"}, {3.9f, "f2"}, {1.5f, "f0"}, {5.99f, "f4"}, {6.0f, nullptr},
                 {-1.0f, nullptr}, {1e30f, nullptr}};
    // Each frame answers for the second that starts at its time, so 3.9 still gives f2 (time 3).
    // The last frame ends just before 6.0, and 1e30, far beyond the range of an int, must find
    // nothing.
    for (const auto& t : times) {
        const ZuiVHPLFrame* f = list.getFrameByTime(t.time);
        EXPECT_STREQ(t.name ? t.name : "(none)", f ? f->getFileName().text() : "(none)") << t.time;
    }
    // The lookup counts from the playlist's first time: 11.2 is 1.2 past 10, hence f1. The frames'
    // own times do not move with it, as the check of getGlobalTime below shows.
    list.setFirstFrameTime(10.0f);
    EXPECT_STREQ("f1", list.getFrameByTime(11.2f)->getFileName().text());

    ZuiVHPLFrame* f = list.getFrameByIndex(0);
    EXPECT_FALSE(f->isFieldReversed());
    f->setFieldReversed(true);
    EXPECT_TRUE(f->isFieldReversed());
    EXPECT_EQ(1.0f, f->getGlobalTime());
    EXPECT_STREQ("id", f->getCacheId().text());

    list.getSegment(0)->clearFrames();
    EXPECT_EQ(2, list.getNumFrames());
    list.clearSegments();
    EXPECT_EQ(0, list.getNumSegments());
}

TEST(Playlist, BlockShuffle) {
    ZuiVHPlaylist list;
    fillPlaylist(list, {4});
    ZuiVHPLSegment* s = list.getSegment(0);
    const std::string original = frameOrder(*s);
    // Sizes of zero or less, and sizes that take in all four frames, leave nothing to rearrange.
    for (int block : {0, -3, 4, 9}) {
        s->shuffle(block);
        EXPECT_EQ(original, frameOrder(*s)) << block;
    }
    // Block size 1: a permutation, the same one on every call.
    ZuiVHPlaylist other;
    fillPlaylist(other, {4});
    // One list is shuffled through its segment and the other through the playlist; both ways must
    // give the same order.
    s->shuffle(1);
    other.shuffle(1);
    const std::string shuffled = frameOrder(*s);
    EXPECT_EQ(shuffled, frameOrder(*other.getSegment(0)));
    // This can be demanded only because the order is fixed: a truly random shuffle of four frames
    // would return the original once in 24 runs.
    EXPECT_NE(original, shuffled);
    std::vector<std::string> sorted;
    for (const ZuiVHPLFrame* f : s->getFrames()) sorted.push_back(f->getFileName().text());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<std::string>{"f0", "f1", "f2", "f3"}), sorted);

    // Block size 2 on eight frames moves whole pairs that start at even positions.
    ZuiVHPlaylist pairs;
    fillPlaylist(pairs, {8});
    pairs.shuffle(2);
    const ZuiVHPLSegment* p = pairs.getSegment(0);
    for (int i = 0; i < 8; i += 2) {
        // The + 1 skips the "f", so "f6" reads as 6 and its partner must be 7.
        const int a = atoi(p->getFrame(i)->getFileName().text() + 1);
        const int b = atoi(p->getFrame(i + 1)->getFileName().text() + 1);
        EXPECT_EQ(0, a % 2) << i;
        EXPECT_EQ(a + 1, b) << i;
    }
}

TEST(Playlist, FrameThroughTheCache) {
    TestDir dir;
    const std::string path = dir / "frame.yuv";
    // The unnamed stream closes at the end of this statement, so all 256 bytes are on disk before
    // the frame is read.
    std::ofstream(path, std::ios::binary) << std::string(256, 'y');
    ZuiVHPlaylist list;
    ZuiVHPLFrame* f = list.createFrame(list.createSegment(), ZuiName(path.c_str()), 1.0f, ZuiName());
    ZuiVHMemCache cache;
    ZuiVHMCFileInfo info;
    EXPECT_EQ(nullptr, f->getBuffer(256, 16, &info, nullptr));
    ZuiRefBuffer* b = f->getBuffer(256, 16, &info, &cache);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ('y', static_cast<char*>(b->getBuffer())[255]);
    delete b;
    EXPECT_EQ(nullptr, f->getBuffer(512, 16, &info, &cache)); // the file is shorter
}
