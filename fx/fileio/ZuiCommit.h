// Commit: keeps the rendered frames of its input on disk and serves them back.
//
// For the frames of a time range the node stores each whole frame's pixels as a raw file
// under its cache path, in a directory per pixel-unit scale ("100x100" at full resolution,
// "050x050" at half), named by the frame's index in the range ("%06d"): the domain of
// definition's rows from the bottom up, four channels in the image buffer order at the
// input's depth, no depth channel, no header. Its index (ZuiPCDB) records the identity of the
// image stored for each frame. When a frame is asked for whose stored identity equals the
// input's current one, the file is read instead of pulling the input, so nothing upstream
// runs. Storing happens while "_control" is 1; serving whenever a stored entry matches.
//
// The node passes its input through unchanged apart from dropping a depth channel. Its work
// feeds "_cacheOut", which the image cache of ZuiCMonadic reads for "Out"; its input reaches
// it through an inner crop that keeps the domain inside the frame ("_cIn").
//
// The state of the current frame (the first "_mode" plug):
//   0 not handled: no record, a frame outside the range or between frames, or storing off
//     and nothing stored matches; strips come straight from the input
//   1 empty: the input's domain is empty or has no colour channel; as 0
//   2 capture: storing on and no stored frame matches; the whole frame is pulled into the
//     frame buffer, written to its file once complete, and served from the buffer
//   3 load: a stored frame matches; its file is read into the frame buffer and served
//   4 in memory: the frame buffer holds the whole frame of the input's identity
// The second "_mode" plug is 1 when every frame of the range is stored.
//
// A frame file that cannot be read in full is reported, its entry forgotten, and the frame
// pulled from the input (captured again when storing is on): never served half read.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"
#include "ZuiPlugTable.h"

#include <cstddef>
#include <cstdint>

class ZuiPCDB;

// The inner crop's output the node reads its input from; the cache path and the time range
// (the script function's arguments); the index lookup ("_database": 1 with a record); the
// storing switch; the state of the current frame and whether the range is complete (both
// named "_mode"); the range's length once parsed ("_trange").
#define ZUI_COMMIT_PLUGS(P)                                                                        \
    P(CIn, "_cIn", Image, nullptr, Hidden)                                                         \
    P(CachePath, "cachePath", String, "", 0)                                                       \
    P(TimeRange, "timeRange", String, "", 0)                                                       \
    P(Database, "_database", Int, nullptr, Hidden)                                                 \
    P(Control, "_control", Int, "0", 0)                                                            \
    P(Mode, "_mode", Int, nullptr, Output | Hidden)                                                \
    P(Complete, "_mode", Int, "0", Output | Hidden)                                                \
    P(TRange, "_trange", Int, nullptr, Output | Hidden)

class ZuiCommit : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_COMMIT_PLUGS)
    ZuiCommit();
    ~ZuiCommit() override;
    int eval(ZuiPlug* p) override;
    int endExec() override;
    ZUI_NODE_CLASS();

    // Fills the frame buffer up to `rows` rows from the bottom of the domain: captures from
    // the input in state 2, reads the frame file in state 3. 0, or -1 when the input failed
    // during a capture (an interrupt is raised) or the stored frame could not be read (the
    // state then falls back to pulling the input).
    int fillBuffer(int rows);
    // Writes the current record's index file when it changed; a failure is reported and
    // puts cachePath in error. Answers 0.
    int flushDB();

    // getMode() is the first "_mode", the state of the current frame; getComplete() the
    // second, 1 when every frame of the range is stored.
    // The range after "_trange": its first frame and its number of frames.
    int getRangeStart() const { return m_rangeStart; }
    int getRangeLength() const { return m_rangeLength; }
    // The current record, null when none.
    const ZuiPCDB* getRecord() const { return m_current; }
    // The file of a frame index in the current record's directory.
    ZuiName frameFile(int index) const;

private:
    void evalTRange();
    void evalDatabase();
    int evalState();
    void releaseRecord();
    void fitRecord();
    void setPresent(int on);
    void updateComplete();
    void setState(int s);
    void releaseBuffer();
    ZuiIBuf* serve();
    int capture(int rows);
    int load();
    void store();
    void copyOut(ZuiIBuf* request);

    ZuiPCDB* m_current = nullptr;
    ZuiName m_bufferedId; // identity of the image in the frame buffer, null when none
    ZuiBuffer m_frameBuffer;
    int m_state = 0;
    int m_controlValue = 0;
    int m_rowsLoaded = 0;
    int m_index = 0;
    ZuiIRect m_dod;
    ZuiName m_inputId;
    int m_width = 0, m_height = 0, m_bytes = 1;
    size_t m_rowBytes = 0, m_frameBytes = 0;
    int m_frame = 0;
    int m_rangeStart = 0, m_rangeEnd = 0, m_rangeLength = 0;
    int m_presentCount = 0;
    ZuiIRect m_requestRect;
    ZuiIBuf m_fill; // the strip of the frame buffer being captured
};

extern "C" {
// Makes a Commit node under the current root reading `In`, with the cache path and time
// range texts; arguments beyond these (the saved "_control") are not read. Answers the
// node's output.
#define ZUI_COMMIT_CALL(T, I) I(In) T(CachePath) T(TimeRange)
ZUI_COUNTED_DECL(Commit);
}
