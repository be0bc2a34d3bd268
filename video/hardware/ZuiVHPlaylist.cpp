// Playlists: frames found by position or time across the segments, and the block shuffle
// with which a playback test sees frames out of order in short runs.
#include "ZuiVHPlaylist.h"

#include "ZuiMDA.h"
#include "ZuiVHMemCache.h"

#include <climits>
#include <cmath>

// Finds frames by walking the segments in order and taking each one's count off the position until
// it falls inside one. A look-up by time becomes a look-up by position. Shuffling moves frames
// within their own segment, so the segment counts that the walk relies on stay the same.
ZuiVHPLFrame::~ZuiVHPLFrame() = default;

ZuiRefBuffer* ZuiVHPLFrame::getBuffer(int size, int alignment, ZuiVHMCFileInfo* info,
                                      ZuiVHMemCache* cache) {
    return cache ? cache->getBuffer(m_fileName, size, alignment, info) : nullptr;
}

ZuiVHPLSegment::~ZuiVHPLSegment() {
    clearFrames();
}

void ZuiVHPLSegment::clearFrames() {
    for (ZuiVHPLFrame* f : m_frames) delete f;
    m_frames.clear();
}

void ZuiVHPLSegment::shuffle(int blockSize) {
    if (blockSize <= 0 || m_frames.getCount() == 0) return;
    ZuiPArray<ZuiVHPLFrame> work;
    // Just the pointers move to the work list and back, so ownership stays with the segment and no
    // frame is deleted.
    for (ZuiVHPLFrame* f : m_frames) work.append(f);
    m_frames.clear();
    ZuiRand random(0);
    while (work.getCount() > 0) {
        const unsigned n = work.getCount();
        unsigned pos = random.sample() % n;
        // Rounds down to the start of a block: of 10 frames in blocks of 4, a pick of 6 takes
        // frames 4 to 7. Each removal closes the gap, so the same pos yields the next frame, and a
        // run at the tail may be shorter.
        pos -= pos % unsigned(blockSize);
        for (int k = 0; k < blockSize && pos < work.getCount(); k++) {
            m_frames.append(work[pos]);
            work.removeByIndex(pos);
        }
    }
}

ZuiVHPlaylist::~ZuiVHPlaylist() {
    clearSegments();
}

ZuiVHPLSegment* ZuiVHPlaylist::createSegment() {
    ZuiVHPLSegment* s = new ZuiVHPLSegment;
    m_segments.append(s);
    return s;
}

ZuiVHPLFrame* ZuiVHPlaylist::createFrame(ZuiVHPLSegment* segment, const ZuiName& fileName,
                                         float globalTime, ZuiName cacheId) {
    ZuiVHPLFrame* f = new ZuiVHPLFrame(fileName, globalTime, cacheId);
    segment->addFrame(f);
    return f;
}

int ZuiVHPlaylist::getNumFrames() const {
    // Summed in 64 bits and capped, so the total cannot overflow an int.
    long long n = 0;
    for (const ZuiVHPLSegment* s : m_segments) n += s->getNumFrames();
    return n > INT_MAX ? INT_MAX : int(n);
}

ZuiVHPLFrame* ZuiVHPlaylist::getFrameByIndex(int index) const {
    if (index < 0) return nullptr;
    for (const ZuiVHPLSegment* s : m_segments) {
        if (index < s->getNumFrames()) return s->getFrame(index);
        // With segments of 3 and 5 frames, index 4 becomes 1 in the second segment.
        index -= s->getNumFrames();
    }
    return nullptr;
}

ZuiVHPLFrame* ZuiVHPlaylist::getFrameByTime(float time) const {
    // With a first frame time of 1, time 3.7 gives position 2. Time 0.5 truncates to zero and
    // still finds the first frame.
    const double offset = std::trunc(double(time) - double(m_firstFrameTime));
    // A time beyond any position (or no number) finds no frame.
    if (!(offset >= 0.0) || offset > double(INT_MAX)) return nullptr;
    return getFrameByIndex(int(offset));
}

void ZuiVHPlaylist::clearSegments() {
    for (ZuiVHPLSegment* s : m_segments) delete s;
    m_segments.clear();
}

void ZuiVHPlaylist::shuffle(int blockSize) {
    for (ZuiVHPLSegment* s : m_segments) s->shuffle(blockSize);
}
