// Playlists: the ordered frame files that a video device plays out or that the deck control
// saves as a sequence. A playlist is a list of segments, each an ordered list of frames;
// each frame names its file, its time in the script and the identity text of the image it
// was rendered from. Playlists own their segments and segments their frames.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

class ZuiRefBuffer;
class ZuiVHMemCache;
struct ZuiVHMCFileInfo;

class ZuiVHPLFrame {
public:
    ZuiVHPLFrame(const ZuiName& fileName, float globalTime, ZuiName cacheId)
        : m_fileName(fileName), m_globalTime(globalTime), m_cacheId(cacheId) {}
    virtual ~ZuiVHPLFrame();

    const ZuiName& getFileName() const { return m_fileName; }
    void setFileName(const ZuiName& n) { m_fileName = n; }
    bool isFieldReversed() const { return m_fieldReversed; }
    void setFieldReversed(bool r) { m_fieldReversed = r; }
    float getGlobalTime() const { return m_globalTime; }
    void setGlobalTime(float t) { m_globalTime = t; }
    const ZuiName& getCacheId() const { return m_cacheId; }
    void setCacheId(const ZuiName& id) { m_cacheId = id; }
    // The frame's file through the cache (ZuiVHMemCache::getBuffer): a new handle the caller
    // deletes, or null (also without a cache).
    ZuiRefBuffer* getBuffer(int size, int alignment, ZuiVHMCFileInfo* info, ZuiVHMemCache* cache);

private:
    ZuiName m_fileName;
    bool m_fieldReversed = false;
    float m_globalTime;
    ZuiName m_cacheId;
};

class ZuiVHPLSegment {
public:
    ZuiVHPLSegment() = default;
    virtual ~ZuiVHPLSegment();
    ZuiVHPLSegment(const ZuiVHPLSegment&) = delete;
    ZuiVHPLSegment& operator=(const ZuiVHPLSegment&) = delete;

    // Takes ownership of the frame.
    void addFrame(ZuiVHPLFrame* frame) { m_frames.append(frame); }
    // The index must be valid.
    ZuiVHPLFrame* getFrame(int index) const { return m_frames[unsigned(index)]; }
    const ZuiPArray<ZuiVHPLFrame>& getFrames() const { return m_frames; }
    int getNumFrames() const { return int(m_frames.getCount()); }
    void clearFrames();
    // Reorders the frames in runs of up to blockSize taken from random places, the same
    // order on every call (a generator seeded 0); nothing for a block size of 0 or less.
    void shuffle(int blockSize);

private:
    ZuiPArray<ZuiVHPLFrame> m_frames;
};

class ZuiVHPlaylist {
public:
    ZuiVHPlaylist() = default;
    virtual ~ZuiVHPlaylist();
    ZuiVHPlaylist(const ZuiVHPlaylist&) = delete;
    ZuiVHPlaylist& operator=(const ZuiVHPlaylist&) = delete;

    // An empty segment, appended.
    ZuiVHPLSegment* createSegment();
    // A frame appended to the segment.
    ZuiVHPLFrame* createFrame(ZuiVHPLSegment* segment, const ZuiName& fileName, float globalTime,
                              ZuiName cacheId);
    // Takes ownership of the segment.
    void addSegment(ZuiVHPLSegment* segment) { m_segments.append(segment); }
    // The index must be valid.
    ZuiVHPLSegment* getSegment(int index) const { return m_segments[unsigned(index)]; }
    int getNumSegments() const { return int(m_segments.getCount()); }
    int getNumFrames() const;
    // The frame at a position counted across the segments in order; null for a negative
    // position or one past the end.
    ZuiVHPLFrame* getFrameByIndex(int index) const;
    // The frame at (time - first frame time) truncated toward zero.
    ZuiVHPLFrame* getFrameByTime(float time) const;
    float getFirstFrameTime() const { return m_firstFrameTime; }
    void setFirstFrameTime(float t) { m_firstFrameTime = t; }
    void clearSegments();
    // Shuffles each segment on its own.
    void shuffle(int blockSize);

private:
    float m_firstFrameTime = 1.0f;
    ZuiPArray<ZuiVHPLSegment> m_segments;
};
