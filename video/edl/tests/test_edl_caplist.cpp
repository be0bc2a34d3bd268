// Capture lists: merging ranges within a tolerance, keeping them apart without optimize,
// the order of elements and reels, B reels and generated reels, and the dump.
#include "ZuiEdlCapList.h"
#include "edl_kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The same mode name the parser gives events before any FCM line, which is why ReelsFromEdlEvents
// can pick its reel by comparing with it.
const ZuiName k25("25 FPS");

struct CapRange {
    int in, out; // out not included
};

// The elements of the list's only reel as ranges, with their segment counts.
std::vector<CapRange> capRanges(const ZuiEdlCapReel& reel, std::vector<int>* segments = nullptr) {
    std::vector<CapRange> v;
    for (const ZuiEdlCapElem* e : reel.getElements()) {
        v.push_back({e->getIn(), e->getOut()});
        // Counts are appended without clearing, so the caller must pass an empty vector or the
        // comparison with the expected counts fails.
        if (segments) segments->push_back(int(e->getSegments().getCount()));
    }
    return v;
}

// Order counts as well as content: elements are compared index by index, and the size check first
// keeps b[i] within bounds.
bool sameRanges(const std::vector<CapRange>& a, const std::vector<CapRange>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].in != b[i].in || a[i].out != b[i].out) return false;
    return true;
}

} // namespace

TEST(EdlCapList, MergingWithinATolerance) {
    const struct {
        const char* why;
        std::vector<CapRange> added;
        bool optimize;
        int tolerance;
        std::vector<CapRange> elements;
        std::vector<int> segments;
    } rows[] = {
        {"a gap of 10", {{100, 150}, {160, 200}}, true, 12, {{100, 200}}, {2}},
        {"a gap of 13", {{100, 150}, {163, 200}}, true, 12, {{100, 150}, {163, 200}}, {1, 1}},
        {"touching", {{100, 150}, {150, 200}}, true, 0, {{100, 200}}, {2}},
        {"equal, not optimized", {{100, 150}, {100, 150}}, false, 12, {{100, 150}, {100, 150}}, {1, 1}},
        {"before every element", {{300, 350}, {100, 150}}, true, 12, {{100, 150}, {300, 350}}, {1, 1}},
        // Joins the first element it overlaps; clean then folds in the second.
        {"overlapping two", {{100, 150}, {200, 250}, {140, 210}}, true, 0, {{100, 250}}, {3}},
        {"all overlapping", {{100, 110}, {300, 310}, {200, 210}, {105, 305}}, true, 0,
         {{100, 310}}, {4}},
    };
    // With tolerance 12 the gap 160 - 150 = 10 is bridged and 163 - 150 = 13 is not; ranges that
    // touch merge even at tolerance 0. In the last row 105 to 305 first stretches 100 to 110 into
    // 100 to 305, which then reaches both other elements and ends at 310 with all four segments.
    for (const auto& r : rows) {
        ZuiEdlCapList list;
        int tag = 0;
        for (const CapRange& c : r.added)
            list.processSegment(ZuiName("001"), k25, c.in, c.out - c.in, &tag, r.optimize,
                                r.tolerance);
        // Stops the test before getReels()[0] is read from a list that has no reel.
        ASSERT_EQ(1, list.getNumReels()) << r.why;
        std::vector<int> segments;
        EXPECT_TRUE(sameRanges(r.elements, capRanges(*list.getReels()[0], &segments))) << r.why;
        EXPECT_EQ(r.segments, segments) << r.why;
    }
    // Segments keep the order in which their elements took them.
    ZuiEdlCapList list;
    // Only the addresses matter, as marks to recognise the segments by, so the ints are never
    // given values.
    int a, b, c;
    list.processSegment(ZuiName("001"), k25, 100, 50, &a, true, 0);
    list.processSegment(ZuiName("001"), k25, 200, 50, &b, true, 0);
    // 140 to 210 overlaps both elements. It joins the first, behind a, and only then is the
    // element holding b folded in, which gives the order a, c, b.
    list.processSegment(ZuiName("001"), k25, 140, 70, &c, true, 0);
    const ZuiPArray<ZuiEdlCapSegment>& segs = list.getReels()[0]->getElements()[0]->getSegments();
    ASSERT_EQ(3u, segs.getCount());
    EXPECT_EQ(&a, segs[0]->data);
    EXPECT_EQ(&c, segs[1]->data);
    EXPECT_EQ(&b, segs[2]->data);
    // Among elements of equal first frame, the latest comes first.
    ZuiEdlCapReel reel(ZuiName("001"), k25);
    reel.processSegment(new ZuiEdlCapSegment{100, 5, &a}, false, 0);
    reel.processSegment(new ZuiEdlCapSegment{100, 9, &b}, false, 0);
    // Both elements start at frame 100, so the durations 5 and 9 are what tells them apart.
    EXPECT_EQ(9, reel.getElements()[0]->getDuration());
}

TEST(EdlCapList, ReelsFromEdlEvents) {
    TestDir dir;
    // Serves as the source out of every line. The parser checks that field's shape but takes the
    // duration from record out minus record in, so a source out equal to or before the source in
    // does no harm.
    const char* tc = "01:00:00:00";
    const ParsedEdl p = parseEdlText(
        dir, edlEventLine("001", "001", "V", "C", "01:00:00:00", tc, tc, "01:00:02:00") +
                 edlEventLine("002", "001B", "V", "C", "01:00:02:00", tc, "01:00:02:00",
                              "01:00:03:00") +
                 edlEventLine("003", "BL", "V", "C", "01:00:10:00", tc, "01:00:03:00",
                              "01:00:04:00") +
                 edlEventLine("004", "a", "V", "C", tc, tc, "01:00:04:00", "01:00:05:00") +
                 "FCM: NON-DROP FRAME\n" +
                 edlEventLine("005", "B", "V", "C", tc, tc, "01:00:05:00", "01:00:06:00") +
                 edlEventLine("006", "001", "V", "C", tc, tc, "01:00:06:00", "01:00:07:00"));
    // The FCM line is a note, kept as a comment of event 004, so it adds no event. It changes the
    // source mode of 005 and 006 only; record times stay in the mode held when the first event was
    // read.
    ASSERT_EQ(6u, p.eventCount());
    ZuiEdlCapList list;
    list.processEdl(*p.edl, true, 0);
    // 001 and 001B on one reel; BL adds nothing; 001 in 30 FPS is a reel of its own; byte
    // order puts B before a.
    ASSERT_EQ(4, list.getNumReels());
    const char* const names[] = {"001", "001", "B", "a"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(names[i], list.getReels()[i]->getName().text()) << i;
    const ZuiEdlCapReel* first = list.getReels()[0];
    const ZuiEdlCapReel* second = list.getReels()[1];
    // The two reels named 001 are told apart by mode, so the test does not depend on which of them
    // comes first.
    const ZuiEdlCapReel* reel25 = first->getFcm() == k25 ? first : second;
    const ZuiEdlCapReel* reel30 = reel25 == first ? second : first;
    EXPECT_STREQ("30 FPS ND", reel30->getFcm().text());
    std::vector<int> segments;
    // One hour at 25 frames a second is 3600 * 25 = 90000. Event 001 lasts 2 seconds, up to 90050,
    // where 001B starts and adds 25 frames; the two touch, so they merge at tolerance 0.
    EXPECT_TRUE(sameRanges({{90000, 90075}}, capRanges(*reel25, &segments)));
    EXPECT_EQ(std::vector<int>{2}, segments);
    // The segment's data is the event's own pointer, which leads from a capture range back to the
    // edit that needs it.
    EXPECT_EQ(p.edl->getEvents()[0], reel25->getElements()[0]->getSegments()[0]->data);

    // An EDL of generated reels only gives an empty list.
    const ParsedEdl black = parseEdlText(
        dir, edlEventLine("001", "BLACK", "V", "C", tc, tc, tc, "01:00:01:00") +
                 edlEventLine("002", "999", "V", "C", tc, tc, "01:00:01:00", "01:00:02:00"));
    ZuiEdlCapList none;
    none.processEdl(*black.edl, true, 12);
    EXPECT_EQ(0, none.getNumReels());
}

TEST(EdlCapList, Dump) {
    ZuiEdlCapList list;
    // Reel 002 is added first but must be dumped second, which shows that reels are ordered by
    // name and not by arrival.
    list.processSegment(ZuiName("002"), k25, 90000, 50, nullptr, true, 12);
    list.processSegment(ZuiName("001"), k25, 90000, 25, nullptr, true, 12);
    list.processSegment(ZuiName("001"), k25, 90030, 20, nullptr, true, 12);
    // The gap before this range is 90100 - 90050 = 50 frames, beyond the tolerance of 12, so it
    // stays apart; the gap of 5 before 90030 was bridged. Its end, 90110, is 4 seconds and 10
    // frames past the hour, printed as an Out that is not included.
    list.processSegment(ZuiName("001"), k25, 90100, 10, nullptr, true, 12);
    MessageCapture capture;
    list.dump();
    EXPECT_EQ("LIST contains 2 reels:\n"
              "  Reel \"001\" contains 2 elements:\n"
              "     In: 01:00:00:00  Out: 01:00:02:00 #Segs: 2\n"
              "     In: 01:00:04:00  Out: 01:00:04:10 #Segs: 1\n"
              "  Reel \"002\" contains 1 elements:\n"
              "     In: 01:00:00:00  Out: 01:00:02:00 #Segs: 1\n",
              capture.text());
}
