// Capture lists: the source ranges to capture from tape, gathered per reel so that each tape
// is asked for once and captured in as few passes as possible.
//
// A list holds one reel per reel name and timecode mode, in byte order of the names; a reel
// holds elements in order of their first frame, each a contiguous range covering one or more
// segments (a range and what it was needed for: an EDL event, or the caller's object). With
// optimize, a range that overlaps an element, or lies within a tolerance of it, joins it, and
// elements that come to overlap are merged. Frame numbers are frame indices in the reel's
// mode; a range is the frames from in up to, not including, in + duration.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

class ZuiEdl;
class ZuiEdlEvent;

struct ZuiEdlCapSegment {
    int in;
    int duration;
    void* data; // the ZuiEdlEvent or the caller's object; not owned
};

class ZuiEdlCapElem {
public:
    // A segment with the event's capture range, the event as its data.
    explicit ZuiEdlCapElem(const ZuiEdlEvent& event);
    // Takes ownership of the segment.
    explicit ZuiEdlCapElem(ZuiEdlCapSegment* segment);
    virtual ~ZuiEdlCapElem();
    ZuiEdlCapElem(const ZuiEdlCapElem&) = delete;
    ZuiEdlCapElem& operator=(const ZuiEdlCapElem&) = delete;

    // Whether the segment's range touches or overlaps the element's, or lies within the
    // tolerance of it on either side.
    bool overlaps(const ZuiEdlCapSegment* segment, const int& tolerance) const;
    // Takes the segment in (and ownership of it): the range becomes the hull of both.
    void combine(ZuiEdlCapSegment* segment);
    // Takes in the other element's range and segments; the other is left with none.
    void assimilate(ZuiEdlCapElem& other);
    // Forgets the segments without deleting them (another element holds them now).
    void youHaveBeenAssimilated();

    int getIn() const { return in; }
    int getOut() const { return int((long long)in + duration); }
    int getDuration() const { return duration; }
    const ZuiPArray<ZuiEdlCapSegment>& getSegments() const { return segments; }
    // Prints the range as timecodes of the mode and the number of segments.
    void dump(ZuiName fcm) const;

    int in = 0;
    int duration = 0;
    ZuiPArray<ZuiEdlCapSegment> segments;

private:
    void initialize(ZuiEdlCapSegment* segment);
    void takeHull(int otherIn, int otherDuration);
};

class ZuiEdlCapReel {
public:
    ZuiEdlCapReel(const ZuiName& name, const ZuiName& fcm);
    virtual ~ZuiEdlCapReel();
    ZuiEdlCapReel(const ZuiEdlCapReel&) = delete;
    ZuiEdlCapReel& operator=(const ZuiEdlCapReel&) = delete;

    // Takes ownership of the segment. Without optimize it becomes an element of its own;
    // with optimize it joins the first element it overlaps (and overlapping elements are
    // then merged), else it becomes a new element.
    void processSegment(ZuiEdlCapSegment* segment, bool optimize, const int& tolerance);
    // Inserts before the first element whose in is not smaller; takes ownership.
    void insertElement(ZuiEdlCapElem* element);
    // Merges neighbours that lie within the tolerance of each other.
    void clean(const int& tolerance);
    void clearElements();

    const ZuiName& getName() const { return name; }
    const ZuiName& getFcm() const { return fcm; }
    const ZuiPArray<ZuiEdlCapElem>& getElements() const { return elements; }
    void dump() const;

    ZuiName name;
    ZuiName fcm;
    ZuiPArray<ZuiEdlCapElem> elements;
};

class ZuiEdlCapList {
public:
    ZuiEdlCapList();
    virtual ~ZuiEdlCapList();
    ZuiEdlCapList(const ZuiEdlCapList&) = delete;
    ZuiEdlCapList& operator=(const ZuiEdlCapList&) = delete;

    // Adds every event of the EDL, in order.
    void processEdl(const ZuiEdl& edl, bool optimize, const int& tolerance);
    // Adds the event's capture range to its reel (without a trailing B) in its source mode;
    // an event on a generated reel adds nothing.
    void processEvent(const ZuiEdlEvent& event, bool optimize, const int& tolerance);
    // Adds a range to the reel of that name and mode (exact comparison), made when missing.
    void processSegment(const ZuiName& reel, const ZuiName& fcm, const int& in,
                        const int& duration, void* data, bool optimize, const int& tolerance);
    // Inserts before the first reel whose name is not smaller (byte order); takes ownership.
    void insertReel(ZuiEdlCapReel* reel);
    void clearReels();

    int getNumReels() const { return int(reels.getCount()); }
    const ZuiPArray<ZuiEdlCapReel>& getReels() const { return reels; }
    void dump() const;

    ZuiPArray<ZuiEdlCapReel> reels;
};
