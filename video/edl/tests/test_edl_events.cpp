// EDL events: the source range an event plays at each speed, generated reels, B reels,
// transition names and tracks.
#include "ZuiEdl.h"

#include <gtest/gtest.h>

#include <climits>

// A forward range starts at srcIn; a reverse one ends just past it, because srcIn is then the
// first frame played and the last in the range. At speed -1 over 10 frames from 100, frames 100
// down to 91 are played, hence 91 to 101. Speed 0 still needs one frame.
TEST(EdlEvent, SourceRangeOfASpeed) {
    const struct {
        double speed;
        int duration, srcIn;
        int delta, capIn, capOut, capDuration;
    } rows[] = {
        {1.0, 10, 100, 10, 100, 110, 10},
        {-1.0, 10, 100, -10, 91, 101, 10},
        {0.0, 10, 100, 1, 100, 101, 1},
        {2.0, 10, 100, 20, 100, 120, 20},
        {0.5, 5, 100, 3, 100, 103, 3},    // 2.5 rounded up
        {-0.5, 5, 100, -3, 98, 101, 3},   // -2.5 rounded down
        {-2.0, 0, 100, 0, 101, 101, 0},
        // Beyond the int range the values are held at its ends.
        {1e9, 1000, 5, INT_MAX, 5, INT_MAX, INT_MAX},
        {-1e9, 1000, 5, INT_MIN, INT_MIN + 6, 6, INT_MAX},
    };
    // In the last row the range runs from 5 + 1 + INT_MIN to 5 + 1. Its length would be one more
    // than an int can hold, so the duration is held at INT_MAX.
    for (const auto& r : rows) {
        ZuiEdlEvent e(1, ZuiName("AX01"), r.srcIn, r.speed, 0, r.duration, ZuiEdlEvent::Cut, 0);
        EXPECT_EQ(r.delta, e.getSrcDelta()) << r.speed;
        EXPECT_EQ(r.capIn, e.getCapSrcIn()) << r.speed;
        EXPECT_EQ(r.capOut, e.getCapSrcOut()) << r.speed;
        EXPECT_EQ(r.capDuration, e.getCapDuration()) << r.speed;
    }
}

TEST(EdlEvent, ReelsNamesAndTracks) {
    const struct {
        const char* reel;
        bool generated;
        const char* noB;
    } reels[] = {{"BL", true, "BL"},      {"Black", true, "Black"}, {"999", true, "999"},
                 {"9999", true, "9999"},  {"bl", true, "bl"},       {"BLK", false, "BLK"},
                 {"0999", false, "0999"}, {"A001B", false, "A001"}, {"001b", false, "001"},
                 {"B", false, "B"},       {"AB", false, "A"},       {"", false, ""}};
    // A trailing B of either case is dropped only when something stands before it, so the reel B
    // keeps its name. 0999 is not generated, although 999 and 9999 are.
    for (const auto& r : reels) {
        ZuiEdlEvent e;
        e.setReel(ZuiName(r.reel));
        EXPECT_EQ(r.generated, e.isGenerated()) << r.reel;
        EXPECT_STREQ(r.noB, e.getReelNoB().text()) << r.reel;
    }

    EXPECT_STREQ("cut", ZuiEdlEvent::getTrxName(ZuiEdlEvent::Cut));
    EXPECT_STREQ("dissolve", ZuiEdlEvent::getTrxName(ZuiEdlEvent::Dissolve));
    EXPECT_STREQ("horizontalWipe", ZuiEdlEvent::getTrxName(ZuiEdlEvent::Wipe));
    EXPECT_STREQ("key", ZuiEdlEvent::getTrxName(ZuiEdlEvent::Key));
    EXPECT_STREQ("cut", ZuiEdlEvent::getTrxName(ZuiEdlEvent::TrxType(7)));

    ZuiEdlEvent e;
    EXPECT_EQ(1.0, e.getSpeed());
    e.setTrackActive(ZuiEdlEvent::Audio8, true);
    e.setTrackActive(ZuiEdlEvent::TrackIndex(9), true); // beyond the last channel: ignored
    EXPECT_TRUE(e.isTrackActive(ZuiEdlEvent::Audio8));
    EXPECT_FALSE(e.isTrackActive(ZuiEdlEvent::TrackIndex(9)));
    // Audio8 was seen active above, so the false below comes from the clearing and not from a
    // track that was never set.
    e.clearActiveTracks();
    EXPECT_FALSE(e.isTrackActive(ZuiEdlEvent::Audio8));
}
