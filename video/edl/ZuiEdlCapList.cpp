// Capture lists: reels in name order, elements in order of their first frame, and the
// merging of ranges that overlap or lie within a tolerance of each other. Range ends are
// computed in 64 bits, so no range near the ends of the int range can wrap.
#include "ZuiEdlCapList.h"

#include "ZuiEdl.h"
#include "ZuiSys.h"
#include "ZuiTimecode.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Collects segments into reels and merges their ranges. A segment goes from processEvent through
// the list's processSegment, which finds or makes the reel, to the reel's processSegment, which
// lets an element absorb it or makes a new one. Ownership moves along the same path, and the
// element that ends up with the segment deletes it; the data pointer is only stored. Elements are
// kept sorted by first frame, which lets clean compare neighbours alone.
long long endOf(int in, int duration) {
    return (long long)in + duration;
}

} // namespace

ZuiEdlCapElem::ZuiEdlCapElem(const ZuiEdlEvent& event) {
    initialize(new ZuiEdlCapSegment{event.getCapSrcIn(), event.getCapDuration(),
                                    const_cast<ZuiEdlEvent*>(&event)});
}

ZuiEdlCapElem::ZuiEdlCapElem(ZuiEdlCapSegment* segment) {
    initialize(segment);
}

ZuiEdlCapElem::~ZuiEdlCapElem() {
    for (ZuiEdlCapSegment* s : segments) delete s;
}

void ZuiEdlCapElem::initialize(ZuiEdlCapSegment* segment) {
    in = segment->in;
    duration = segment->duration;
    segments.append(segment);
}

bool ZuiEdlCapElem::overlaps(const ZuiEdlCapSegment* segment, const int& tolerance) const {
    const long long end = endOf(segment->in, segment->duration);
    const long long elementEnd = endOf(in, duration);
    // Both comparisons are strict, so a gap equal to the tolerance still joins. For an element
    // from 100 up to 110 and tolerance 5, a segment starting at 115 joins and one starting at 116
    // does not.
    return !(end < (long long)in - tolerance || elementEnd + tolerance < segment->in);
}

void ZuiEdlCapElem::takeHull(int otherIn, int otherDuration) {
    const long long first = otherIn < in ? otherIn : in;
    // The end must be taken before in changes, since it needs the old pair. 100 up to 110 with 112
    // up to 120 gives in 100 and duration 20, so the two frames of the gap are included.
    const long long end = std::max(endOf(in, duration), endOf(otherIn, otherDuration));
    in = int(first);
    duration = zuiEdlClampToInt(end - first);
}

void ZuiEdlCapElem::combine(ZuiEdlCapSegment* segment) {
    takeHull(segment->in, segment->duration);
    segments.append(segment);
}

void ZuiEdlCapElem::assimilate(ZuiEdlCapElem& other) {
    takeHull(other.in, other.duration);
    for (ZuiEdlCapSegment* s : other.segments) segments.append(s);
    // Without this, both elements would delete the same segments.
    other.youHaveBeenAssimilated();
}

void ZuiEdlCapElem::youHaveBeenAssimilated() {
    segments.clear();
}

void ZuiEdlCapElem::dump(ZuiName fcm) const {
    const ZuiTimecodeMode& mode = ZuiTimecodeMode::refTimecodeMode(fcm);
    char a[ZuiTimecode::textSize], b[ZuiTimecode::textSize];
    ZuiTimecode::getTimecode(in, mode, a);
    ZuiTimecode::getTimecode(getOut(), mode, b);
    ZuiSys::error("     In: %s  Out: %s #Segs: %d\n", a, b, int(segments.getCount()));
}

ZuiEdlCapReel::ZuiEdlCapReel(const ZuiName& name, const ZuiName& fcm) : name(name), fcm(fcm) {}

ZuiEdlCapReel::~ZuiEdlCapReel() {
    clearElements();
}

void ZuiEdlCapReel::processSegment(ZuiEdlCapSegment* segment, bool optimize,
                                   const int& tolerance) {
    if (optimize) {
        for (ZuiEdlCapElem* e : elements)
            if (e->overlaps(segment, tolerance)) {
                e->combine(segment);
                // The grown element may now reach its neighbour: with 0 up to 10 and 20 up to 30,
                // a segment from 8 up to 22 stretches the first to 22, and clean merges both into
                // 0 up to 30. As clean can remove entries from the array being looped over, the
                // return must follow at once.
                clean(tolerance);
                return;
            }
    }
    insertElement(new ZuiEdlCapElem(segment));
}

void ZuiEdlCapReel::insertElement(ZuiEdlCapElem* element) {
    unsigned i = 0;
    while (i < elements.getCount() && elements[i]->in < element->in) i++;
    elements.insert(element, int(i));
}

void ZuiEdlCapReel::clean(const int& tolerance) {
    unsigned i = 0;
    // Written as i + 1 because the index is unsigned: count - 1 would wrap on an empty reel.
    while (i + 1 < elements.getCount()) {
        ZuiEdlCapElem* current = elements[i];
        ZuiEdlCapElem* next = elements[i + 1];
        if (endOf(current->in, current->duration) + tolerance < next->in) {
            i++;
            continue;
        }
        // i stays where it is after a merge, so the larger range is tested against its new
        // neighbour too.
        current->assimilate(*next);
        elements.removeByIndex(i + 1);
        delete next;
    }
}

void ZuiEdlCapReel::clearElements() {
    for (ZuiEdlCapElem* e : elements) delete e;
    elements.clear();
}

void ZuiEdlCapReel::dump() const {
    ZuiSys::error("  Reel \"%s\" contains %d elements:\n", name.text(), int(elements.getCount()));
    for (const ZuiEdlCapElem* e : elements) e->dump(fcm);
}

ZuiEdlCapList::ZuiEdlCapList() = default;

ZuiEdlCapList::~ZuiEdlCapList() {
    clearReels();
}

void ZuiEdlCapList::processEdl(const ZuiEdl& edl, bool optimize, const int& tolerance) {
    for (const ZuiEdlEvent* e : edl.getEvents()) processEvent(*e, optimize, tolerance);
}

void ZuiEdlCapList::processEvent(const ZuiEdlEvent& event, bool optimize, const int& tolerance) {
    if (event.isGenerated()) return;
    processSegment(event.getReelNoB(), event.getSrcFcm(), event.getCapSrcIn(),
                   event.getCapDuration(), const_cast<ZuiEdlEvent*>(&event), optimize, tolerance);
}

void ZuiEdlCapList::processSegment(const ZuiName& reel, const ZuiName& fcm, const int& in,
                                   const int& duration, void* data, bool optimize,
                                   const int& tolerance) {
    ZuiEdlCapSegment* segment = new ZuiEdlCapSegment{in, duration, data};
    // The mode must match as well, because the same frame index can mean different timecodes in
    // two modes.
    for (ZuiEdlCapReel* r : reels)
        if (r->name == reel && r->fcm == fcm) {
            r->processSegment(segment, optimize, tolerance);
            return;
        }
    ZuiEdlCapReel* r = new ZuiEdlCapReel(reel, fcm);
    r->processSegment(segment, optimize, tolerance);
    insertReel(r);
}

void ZuiEdlCapList::insertReel(ZuiEdlCapReel* reel) {
    // Reels with the same name but different modes end up side by side, the newest first.
    unsigned i = 0;
    while (i < reels.getCount() && strcmp(reels[i]->name.text(), reel->name.text()) < 0) i++;
    reels.insert(reel, int(i));
}

void ZuiEdlCapList::clearReels() {
    for (ZuiEdlCapReel* r : reels) delete r;
    reels.clear();
}

void ZuiEdlCapList::dump() const {
    ZuiSys::error("LIST contains %d reels:\n", getNumReels());
    for (const ZuiEdlCapReel* r : reels) r->dump();
}
