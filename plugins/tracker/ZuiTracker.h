// Tracker: the node that follows named feature points (tracks) through a range of frames.
// Each track is a pattern box matched inside a search box from frame to frame; the results
// become key curves on the track's plugs. The image reaching "In" leaves "Out" unchanged
// (it passes an inner SetDOD node, which a limited tracking run cuts to the tracked area).
//
// The node has 17 common plugs (trackRange ... computeSeachPos, the last name spelled so) and
// 21 plugs per track, named by the track's current name followed by a suffix of
// pointPlugNames (track1X, track1LeftSearch, ...). The track list holds, per track in order,
// the plug name of its Name plug: the track's name at creation followed by "Name". Renaming a
// track renames its other plugs and leaves the Name plug's own name, and so the list, as they
// are. Track plugs are found by name, never by position.
//
// A hidden image input "seqIn" reads the input through an inner crop and an 8-bit conversion,
// at the output's frame, over the region the tracking run grabs. The saved statement is
// Tracker(In, the nine settings with referenceFrame, then 16 texts per track from Name to
// Enabled), which the script function Tracker reads back, count first.
//
// ZuiTracker.cpp holds the node, its evaluation and the script function; ZuiTrackPoints.cpp
// the tracks: adding, deleting, renaming, handing their plugs on, recentring their boxes, and
// single keys.
#pragma once

#include "ZuiArray.h"
#include "ZuiClassName.h"
#include "cor.h"
#include "ZuiFx.h"
#include "ZuiPlugTable.h"
#include "ZuiFx.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class ZuiBytes;
class ZuiNCrop;
class ZuiSetDOD;

// The plugs of a corner pin's four corners, x and y of each in turn.
inline const char* const zuiCornerPinPlugs[8] = {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3"};

// The common plugs, in order. The computed ones (computeCorrelation, computeSeqBuf,
// timeRange, computeSeachPos) are outputs of the node.
#define ZUI_TRACKER_PLUGS(P)                                                                       \
    P(TrackRange, "trackRange", String, "1", 0)                                                    \
    P(SubPixelResolution, "subPixelResolution", String, "1/16", 0)                                 \
    P(MatchSpace, "matchSpace", String, "luminance", 0)                                            \
    P(ReferenceTolerance, "referenceTolerance", Float, "0.75", 0)                                  \
    P(ReferenceBehavior, "referenceBehavior", String, "use start frame", 0)                        \
    P(FailureTolerance, "failureTolerance", Float, "0.5", 0)                                       \
    P(FailureBehavior, "failureBehavior", String, "stop", 0)                                       \
    P(LimitProcessing, "limitProcessing", Int, "0", 0)                                             \
    P(ComputeCorrelation, "computeCorrelation", Float, nullptr, Output | Hidden)                   \
    P(ReferenceFrame, "referenceFrame", Float, "1", Hidden)                                        \
    P(Tracking, "tracking", Int, "0", Hidden)                                                      \
    P(ComputeSeqBuf, "computeSeqBuf", Int, nullptr, Output | Hidden)                               \
    P(ConnectEnabled, "connectEnabled", String, "", Hidden)                                        \
    P(TrackNames, "trackNames", Pointer, nullptr, 0)                                               \
    P(CurrentTrack, "currentTrack", Int, "0", Hidden)                                              \
    P(TimeRange, "timeRange", Pointer, nullptr, Output | Hidden)                                   \
    P(ComputeSeachPos, "computeSeachPos", Float, nullptr, Output | Hidden)

// The settings the script function and the saved statement take after the image, in order:
// the public settings and the reference frame, which is hidden but saved; trackNames, public
// for the panel, is never saved.
#define ZUI_TRACKER_ARGS(A)                                                                        \
    A(TrackRange)                                                                                  \
    A(SubPixelResolution) A(MatchSpace) A(ReferenceTolerance) A(ReferenceBehavior)                 \
        A(FailureTolerance) A(FailureBehavior) A(LimitProcessing) A(ReferenceFrame)

class ZuiTracker : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_TRACKER_PLUGS)
    // "Tracker", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    // The plugs of a track, by suffix: their position in pointPlugNames.
    enum PointPlug {
        Name = 0, X, Y, Correlation, Left, Right, Bottom, Top, LeftSearch, RightSearch,
        BottomSearch, TopSearch, CenterX, CenterY, Visible, Enabled, PredictX, PredictY, Red,
        Green, Blue
    };
    static const int numPointPlugs = 21;
    // The texts per track of the saved statement and of the script function: Name to Enabled.
    static const int numSavedPointPlugs = 16;
    // Plugs per track that getTrackPointPlugs hands on.
    static const int numPlugsPerTrack = 5;
    static const float invalidFrame;
    static const char* const pointPlugNames[numPointPlugs];
    static const char* const baseName;

    ZuiTracker();
    ~ZuiTracker() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    // At the end of a pass of a tracking run (not the field pass): grabs the frame and runs
    // one tracking step.
    int endExec() override;

    // The settings of ZUI_TRACKER_ARGS, in order (the tracks follow them in the statement).
    ZuiPArray<ZuiPlug> getArguments() const override;
    static int getNumPointPlugs() { return numPointPlugs; }
    // The track list: the plug names of the tracks' Name plugs, in track order.
    ZuiArray<ZuiName>* getTrackPointNames() { return &m_trackPointNames; }
    int getNbTracks() const { return int(m_trackPointNames.getCount()); }
    ZuiIPlug* getSeqIn() const { return m_seqIn; }
    ZuiSetDOD* getSetDodNode() const { return m_setDod; }
    ZuiBytes* getBytesNode() const { return m_bytes; }
    ZuiNCrop* getCropNode() const { return m_crop; }
    // The frames between the step's frame and the one before it in a run (the overlay's run
    // gives it before each frame).
    void setTimeOffset(float t) { m_timeOffset = t; }
    float getTimeOffset() const { return m_timeOffset; }
    int fail() const { return m_failed; }

    // The plug of track i (list order) with a suffix, found by the track's current name; null
    // when there is no such track or plug.
    ZuiPlug* trackPlug(int i, PointPlug suffix) const;
    // The Name plug of track i; null when there is none.
    ZuiPlug* nameP(int i) const;
    // The plug of the current track (currentTrack) with a suffix; null when currentTrack is
    // outside the track list.
    ZuiPlug* currentPlug(PointPlug suffix);
    ZuiPlug* pTrackX() { return currentPlug(X); }
    ZuiPlug* pTrackY() { return currentPlug(Y); }
    ZuiPlug* pCorr() { return currentPlug(Correlation); }
    ZuiPlug* pX() { return currentPlug(CenterX); }
    ZuiPlug* pY() { return currentPlug(CenterY); }
    ZuiPlug* pLeft() { return currentPlug(Left); }
    ZuiPlug* pRight() { return currentPlug(Right); }
    ZuiPlug* pBottom() { return currentPlug(Bottom); }
    ZuiPlug* pTop() { return currentPlug(Top); }
    ZuiPlug* pLeftSearch() { return currentPlug(LeftSearch); }
    ZuiPlug* pRightSearch() { return currentPlug(RightSearch); }
    ZuiPlug* pBottomSearch() { return currentPlug(BottomSearch); }
    ZuiPlug* pTopSearch() { return currentPlug(TopSearch); }
    ZuiPlug* pPredictX() { return currentPlug(PredictX); }
    ZuiPlug* pPredictY() { return currentPlug(PredictY); }
    ZuiPlug* pVisible() { return currentPlug(Visible); }
    ZuiPlug* pEnabled() { return currentPlug(Enabled); }

    // Tracks (ZuiTrackPoints.cpp). A new track with a fresh name ("track" and the smallest k
    // that no list entry and no track's current name takes) and the default texts; it becomes
    // the current track.
    int addTrackPoint();
    // A new track from texts in the order Enabled, Visible, CenterY, CenterX, TopSearch,
    // BottomSearch, RightSearch, LeftSearch, Top, Bottom, Right, Left, Correlation, Y, X, name.
    int addTrackPoint(const char* enabled, const char* visible, const char* centerY,
                      const char* centerX, const char* topSearch, const char* bottomSearch,
                      const char* rightSearch, const char* leftSearch, const char* top,
                      const char* bottom, const char* right, const char* left,
                      const char* correlation, const char* y, const char* x, const char* name);
    // Deletes the current track, unless it is the only one or currentTrack is outside the list.
    int deleteTrackPoint();
    // Appends Name, X, Y, Visible and Enabled of every track that has all five; answers the
    // array's count.
    int getTrackPointPlugs(ZuiPArray<ZuiPlug>& plugs);
    // Recentres the boxes of every track of that name on the two plugs' values, at the current
    // frame.
    int resetSearchParams(ZuiName track, ZuiPlug* x, ZuiPlug* y);
    // One committed key on the plug's curve, or a plain value when the curve is an expression.
    void setKey(ZuiPlug* p, float value, float frame);
    // A temporary key at the input's frame, or a plain value when the plug holds an
    // expression.
    void setTempKey(ZuiPlug* p, float value);
    // Removes the plug's key at that frame, if any.
    void removeKey(ZuiPlug* p, float frame);

    // The tracking run (ZuiTrackerRun.cpp). One tracking step of the current track at the
    // current frame: at the reference frame the pattern is taken, on later frames it is found
    // in the search box and the point and its boxes move; the result is recorded. Answers the
    // track's correlation (1 for a track that is not visible).
    float calculateCorr();
    // After a run: the saved texts put back and the recorded results keyed on "Linear" curves.
    int setTrackKeys();
    // After a run: the engines and their memory freed.
    int clearTrackBuffers();
    // The grabbed frame region, and the sizes of the per-run lists (engines, results, saved
    // texts).
    const ZuiIRect& getSeqRoi() const { return m_seqRoi; }
    const ZuiIBuf& getSeqBuf() const { return m_seqBuf; }
    int runEngines() const { return int(m_engines.size()); }
    int runResults() const { return int(m_results.size()); }
    int runSavedTexts() const { return int(m_saved.size()); }
    // The sub-pixel step of a subPixelResolution text: 1/N for the number N after its last
    // '/' ("1/16": 0.0625); 1 (no refinement) for "1", a text without '/', and anything that
    // is not a positive whole number.
    static float subPixelStep(const char* text);

private:
    // A track plug named name + suffix, input, appended.
    ZuiPlug* addPointPlug(const std::string& name, int suffix);
    void setColour(const std::string& name, int tracksBefore);
    // The current time of the current script, else 1.
    static float currentScriptTime();
    void renameTrack(int i, ZuiPlug* namePlug);
    float evalSearchPos();
    void evalTimeRange(ZuiPlug* p);
    ZuiIBuf* serve();
    // The union of the visible tracks' search boxes (edges floored); false when no track is
    // visible.
    bool searchUnion(ZuiIRect& r, bool floorEdges);
    bool trackingPass();
    void grab();
    float computeCorrelation();
    // A box of the current track in buffer pixels.
    corBox bufferBox(PointPlug left, PointPlug right, PointPlug bottom, PointPlug top);
    corImage frameView();

    // Per-run records.
    struct FrameResult {
        float frame;
        int track;
        float corr, x, y, centerX, centerY;
    };
    struct SavedTexts {
        int track;
        ZuiName texts[5];
    };
    struct Engine {
        int track = -1;       // the track it belongs to
        size_t reference = 0; // the track's record of the reference frame
        corImage image;
        cor engine;
        int searchW = 0, searchH = 0; // the set-up search box, which later boxes keep
        bool reported = false;
        std::unique_ptr<unsigned char, void (*)(void*)> arena{nullptr, std::free};
    };
    // The run's engine of track i (made at its reference-frame step), null when it has none:
    // the per-track entries are found by track, so a track refused at the reference frame or
    // made visible during the run cannot take another track's engine or records.
    Engine* engineOf(int track);
    // The n-th latest result record of track i (1: the latest), null when it has fewer.
    const FrameResult* recordOf(int track, int n) const;

    ZuiIPlug* m_seqIn;
    ZuiNCrop* m_crop;
    ZuiBytes* m_bytes;
    ZuiSetDOD* m_setDod;
    ZuiIPlug* m_outSource;
    ZuiArray<ZuiName> m_trackPointNames;
    ZuiIRect m_seqRoi;
    ZuiIBuf m_seqBuf;
    std::vector<unsigned char> m_seqMem;
    std::vector<std::unique_ptr<Engine>> m_engines;
    std::vector<FrameResult> m_results;
    std::vector<SavedTexts> m_saved;
    int m_failed = 0;
    float m_timeOffset = 0;
    float m_lastRefFrame;
    bool m_renaming = false;
};

// count, then the image, the settings (ZUI_TRACKER_ARGS) and 16 texts per track.
ZUI_COUNTED_DECL(Tracker);
