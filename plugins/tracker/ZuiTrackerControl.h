// The tracker's overlay in the viewer: the control the toolkit makes (priority 10) for a
// viewer showing a Tracker, or a node holding one among its children (Stabilize, MatchMove).
// It puts five widgets and a spacer into the viewer's control bar (track backward and
// forward, the offset toggle, the point-display toggle, the search-area reset), runs the
// tracking frame by frame through the track range from the current frame, follows the
// tracker's current track, and deletes its keys.
//
// Its four int plugs: offset (the offset toggle's state), zoomFactor and pointDisplay (the
// point-display toggle's state: 0 off, 1 knots, 2 paths), a change of either repainting the
// viewer, and connectEnabled, connected to the tracker's currentTrack (they share one
// value), whose change registers the current track's CenterX, CenterY, X, Y and Correlation
// with the overlay-control base for key deletion.
//
// The control acts only while the tracker's currentTrack names one of its tracks: on a
// tracker without tracks, or with currentTrack outside the list, it registers nothing and
// its run, deletions and reset do nothing.
#pragma once

#include "zuui.h"

class ZuiCV;
class ZuiTracker;

class ZuiTrackerControl : public ZuiOverlayControl {
public:
    ZUI_NODE_CLASS();

    explicit ZuiTrackerControl(ZuiUIOverlay* overlay = nullptr);
    ~ZuiTrackerControl() override;

    // The factory: a control for an overlay whose node is a tracker or holds one among its
    // children (the first in child order); null otherwise.
    static ZuiOverlayControl* createControl(ZuiUIOverlay* overlay);

    int notify(ZuiPlug* p) override;
    void init() override;
    // The tracks over the image (ZuiTrackerOverlay.cpp): the current track's cross, dashed
    // boxes and, in offset mode, the pattern box's diagonals; the keys of every visible track
    // as knots or paths; the other tracks' search boxes; a labelled marker at each visible
    // track's point.
    void draw(int) override;
    // What of the current track lies under the cursor (viewer pixels, m the view matrix):
    // the handle mask (bits 0-3 the pattern box's left, top, right and bottom edges, 4-7 the
    // search box's, 8-11 the track point), or 0; inside another visible track's search box
    // that track becomes the current one.
    int pick(const ZuiV2<float>& p, const ZuiM4f& m) override;
    // Drags what the last pick took hold of by the cursor's motion since `origin`.
    void move(const ZuiV2<float>& p, const ZuiM4f& m, ZuiV2<float>& origin, int) override;
    void createControlPanel() override;
    void processDelKey() override;
    void processDelAllKey() override;

    // The bar's callbacks; data is the control.
    static void trackFwd(void* data, int);
    static void trackBwd(void* data, int);
    static void resetSearchArea(void* data, int);
    // One tracking run: direction 1 towards the end of the track range, 2 towards its start.
    void track(int direction);

    ZuiTracker* getTracker() const { return m_tracker; }
    ZuiPlug* offsetPlug() const { return m_offset; }
    ZuiPlug* zoomFactorPlug() const { return m_zoomFactor; }
    ZuiPlug* pointDisplayPlug() const { return m_pointDisplay; }
    ZuiPlug* connectEnabledPlug() const { return m_connectEnabled; }
    int pickMask() const { return m_pickMask; }
    int highlightMask() const { return m_highlightMask; }
    int movedFlag() const { return m_movedFlag; }
    // The knot the last pick chose: its key on the current track's X curve, looked up by its
    // frame; null when none is chosen, the current track changed, or the key is gone.
    ZuiCV* selectedKey() const { return selectedCV(false); }
    ZuiCV* selectedYKey() const { return selectedCV(true); }

private:
    // The chosen knot, held by the track and the frames of its two keys (never by the keys,
    // which key deletion and curve rebuilds delete).
    struct Selection {
        int track = -1;
        bool x = false, y = false;
        double xFrame = 0, yFrame = 0;
    };
    ZuiCV* selectedCV(bool y) const;
    // The current frame: the time of the current script.
    static float now();

    // The current track's plug with a suffix (ZuiTracker::PointPlug); null when currentTrack
    // names no track.
    ZuiPlug* current(int suffix) const;
    // Registers the current track's CenterX, CenterY, X, Y and Correlation.
    void registerCurrentTrack();
    // A plug of the node holding the tracker (Stabilize, MatchMove), by name; null when the
    // tracker has no such holder.
    ZuiPlug* holderPlug(const char* name) const;
    // The holder's updateTrackLocation brought up to date, after keys were deleted.
    void refreshHolder();
    // The overlay's viewer asked to repaint.
    void repaintViewer();

    ZuiTracker* m_tracker = nullptr;
    ZuiPlug* m_offset;
    ZuiPlug* m_zoomFactor;
    ZuiPlug* m_pointDisplay;
    ZuiPlug* m_connectEnabled;

    ZuiButton* m_trackBackwardButton = nullptr;
    ZuiButton* m_trackForwardButton = nullptr;
    ZuiToggle* m_offsetToggle = nullptr;
    ZuiToggle* m_pointDisplayToggle = nullptr;
    ZuiButton* m_resetSearchButton = nullptr;
    ZuiSpacer* m_panelSpacer = nullptr;

    int m_pickMask = 0;
    int m_lastPickMask = 0;
    int m_highlightMask = 0;
    int m_movedFlag = 0;
    Selection m_selected;
    // The current track's Left, Top, Right, Bottom, LeftSearch, TopSearch, RightSearch,
    // BottomSearch (shifted to the current frame), CenterX, CenterY, X and Y at the last pick.
    float m_pickCache[12] = {};
};
