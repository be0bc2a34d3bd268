// The base of the nodes that move an image by points tracked with an inner tracker
// (Stabilize, MatchMove). Both keep an inner tracker named "tracker" with four tracks whose
// pattern and search boxes, names and settings they share with their own plugs, and an inner
// 2-D move that the one- and two-point track types drive through expressions written on the
// node: the displacement, rotation and scale of tracks 1 and 2 against their values at the
// reference frame. This class holds what the two nodes share: their own plugs made from a
// table with the box plugs after them, the tracker and its wiring, the expressions and the
// move's parameters, the track visibility by track type, the copies of the track positions
// between the node and its tracker (their dependencies and evaluation), the plug events of a
// track type change, the saved form's track names, and retiming.
//
// Own plugs are numbered from the first plug the derived node adds. Own plugs 2 to 14 are
// the same in both nodes (trackType, then the four positions with the apply switches
// between them); the others a derived node places where its layout says.
#pragma once

#include "ZuiFx.h"
#include "ZuiPlugTable.h"
#include "ZuiFx.h"

#include <initializer_list>
#include <vector>

class ZuiMove2D;
class ZuiTracker;

// Rows both nodes' tables share (ZuiPlugTable.h): the track type and the four positions with
// the apply switches between them, saved, own plugs 2 to 14 in both;
#define ZUI_TRACKED_MOVE_POSITION_PLUGS(P)                                                         \
    P(TrackType, "trackType", String, nullptr, 0)                                                  \
    P(Track1X, "track1X", Float, nullptr, 0)                                                       \
    P(Track1Y, "track1Y", Float, nullptr, 0)                                                       \
    P(ApplyX, "applyX", Int, nullptr, 0)                                                           \
    P(ApplyY, "applyY", Int, nullptr, 0)                                                           \
    P(Track2X, "track2X", Float, nullptr, 0)                                                       \
    P(Track2Y, "track2Y", Float, nullptr, 0)                                                       \
    P(ApplyScale, "applyScale", Int, nullptr, 0)                                                   \
    P(ApplyRotate, "applyRotate", Int, nullptr, 0)                                                 \
    P(Track3X, "track3X", Float, nullptr, 0)                                                       \
    P(Track3Y, "track3Y", Float, nullptr, 0)                                                       \
    P(Track4X, "track4X", Float, nullptr, 0)                                                       \
    P(Track4Y, "track4Y", Float, nullptr, 0)
// the move's filters, and its motion blur with the reference frame, saved;
#define ZUI_TRACKED_MOVE_FILTER_PLUGS(P)                                                           \
    P(XFilter, "xFilter", String, nullptr, 0)                                                      \
    P(YFilter, "yFilter", String, nullptr, 0)
#define ZUI_TRACKED_MOVE_BLUR_PLUGS(P)                                                             \
    P(MotionBlur, "motionBlur", Float, nullptr, 0)                                                 \
    P(ShutterTiming, "shutterTiming", Float, nullptr, 0)                                           \
    P(ShutterOffset, "shutterOffset", Float, nullptr, 0)                                           \
    P(RefFrame, "refFrame", Float, nullptr, 0)
// the shift, scale and rotation the expressions compute, never saved;
#define ZUI_TRACKED_MOVE_MOTION_PLUGS(P)                                                           \
    P(XShift, "xShift", Float, nullptr, Hidden)                                                    \
    P(YShift, "yShift", Float, nullptr, Hidden)                                                    \
    P(Scale, "scale", Float, nullptr, Hidden)                                                      \
    P(Rotate, "rotate", Float, nullptr, Hidden)
// the computed steps: the move's parameters and the copies of the track positions either way;
#define ZUI_TRACKED_MOVE_STEP_PLUGS(P)                                                             \
    P(ComputeTransform, "computeTransform", Int, nullptr, Hidden)                                  \
    P(UpdateTrackLocation, "updateTrackLocation", Int, nullptr, Hidden)                            \
    P(UpdateTrackerLocation, "updateTrackerLocation", Int, nullptr, Hidden)                        \
    P(UpdateTransform, "updateTransform", Int, nullptr, Hidden)
// the four modify switches, then the four visible switches, read from the tracks;
#define ZUI_TRACKED_MOVE_SWITCH_PLUGS(P)                                                           \
    P(ModifyTrack1, "modifyTrack1", Int, nullptr, Hidden)                                          \
    P(ModifyTrack2, "modifyTrack2", Int, nullptr, Hidden)                                          \
    P(ModifyTrack3, "modifyTrack3", Int, nullptr, Hidden)                                          \
    P(ModifyTrack4, "modifyTrack4", Int, nullptr, Hidden)                                          \
    P(VisibleTrack1, "visibleTrack1", Int, nullptr, Hidden)                                        \
    P(VisibleTrack2, "visibleTrack2", Int, nullptr, Hidden)                                        \
    P(VisibleTrack3, "visibleTrack3", Int, nullptr, Hidden)                                        \
    P(VisibleTrack4, "visibleTrack4", Int, nullptr, Hidden)
// the tracker's reference frame, its six settings and limitProcessing, saved, the last rows.
#define ZUI_TRACKED_MOVE_TRACKER_PLUGS(P)                                                          \
    P(TrackReferenceFrame, "trackReferenceFrame", Float, nullptr, 0)                               \
    P(SubPixelResolution, "subPixelResolution", String, nullptr, 0)                                \
    P(MatchSpace, "matchSpace", String, nullptr, 0)                                                \
    P(ReferenceTolerance, "referenceTolerance", Float, nullptr, 0)                                 \
    P(ReferenceBehavior, "referenceBehavior", String, nullptr, 0)                                  \
    P(FailureTolerance, "failureTolerance", Float, nullptr, 0)                                     \
    P(FailureBehavior, "failureBehavior", String, nullptr, 0)                                      \
    P(LimitProcessing, "limitProcessing", Int, nullptr, 0)

class ZuiTrackedMove : public ZuiMonadic {
public:
    // The own plugs both nodes hold at the same place (ZUI_TRACKED_MOVE_POSITION_PLUGS).
    enum SharedPlug { BeforeShared = 1, ZUI_TRACKED_MOVE_POSITION_PLUGS(ZUI_PLUG_ID_) };
    // The nine box plugs of a track, by their place after the track's first.
    enum BoxPlug { Name = 0, Left, Right, Bottom, Top, LeftSearch, RightSearch, BottomSearch,
                   TopSearch };

    // Where a derived node keeps the plugs that differ between the two: xShift, yShift,
    // scale and rotate follow one another from `xShift`; computeTransform,
    // updateTrackLocation, updateTrackerLocation and updateTransform from `computeTransform`;
    // the four modify switches, then the four visible switches from `modifyTrack1`; the
    // tracker's reference frame, its six settings and limitProcessing from
    // `trackReferenceFrame`, then nine box plugs per track.
    struct Layout {
        int applyTransform, refFrame, xShift, computeTransform, modifyTrack1,
            trackReferenceFrame, tracking;
    };

    explicit ZuiTrackedMove(const Layout& layout);
    ~ZuiTrackedMove() override;

    // A change of trackType adds a plug "deleteMe" and deletes it again, so the node's hooks
    // hear of a change of the node's plugs; nothing else.
    int notify(ZuiPlug* p) override;

    // Own plug k.
    ZuiPlug* own(int k) const { return getNthPlug(int(firstOwnPlug) + k); }
    // Box plug b of track i (1 to 4).
    ZuiPlug* box(int track, BoxPlug b) const {
        return own(m_layout.trackReferenceFrame + 8 + 9 * (track - 1) + b);
    }
    ZuiTracker* getTracker() const { return m_tracker; }
    // Where the derived node keeps the plugs that differ between the two.
    const Layout& layout() const { return m_layout; }
    ZuiMove2D* getMoveNode() const { return m_move; }

    // The node's positions as the tracker's points and centres (what the script functions do
    // once their texts are set).
    void copyPositionsToTracker();
    // How many of the node's arguments (getArguments(): its saved plugs in table order, then
    // the box plugs) come before the tracker's reference frame: those of the short script
    // form.
    int settingsCount() const;
    // Sets the first n of the node's arguments from the next texts as far as they go,
    // trackType last, so that its notification comes with the other settings in place. The
    // argument `kept` keeps the node's own value: its text is read and left when `keptGiven`,
    // and the script form that lacks it gives none.
    void setArguments(ZuiCreatorCall& args, int n, ZuiPlug* kept = nullptr, bool keptGiven = true);

protected:
    // Adds, after the own plugs of the derived node's table, the nine box plugs of each of
    // the four tracks (saved; the name a text, the others numbers), then "_nodeTransform"
    // (an output) and "tracking", neither saved.
    void addTrackPlugs();

    // Makes the inner tracker, a child named "tracker" reading `source`, with the four
    // default tracks at the corners of a rectangle a third of the way in from each edge of
    // the image whose width and height the texts name ("width", "Background.width"); the
    // node's visible and modify switches read the tracks' Visible and Enabled plugs, the
    // tracks' boxes read the node's box plugs (given the tracker's texts first), the node's
    // names read the tracks' names, and the tracker's settings read the node's (given the
    // tracker's values first).
    void makeTracker(const char* width, const char* height, ZuiIPlug* source);
    // Makes the 2-D move, a child; the caller wires it.
    void makeMove();

    // Own plugs by number, and the tracker's X and Y plugs of the four tracks in order: the
    // lists the dependencies of the computed plugs are made from.
    std::vector<ZuiPlug*> ownPlugs(std::initializer_list<int> ks) const;
    std::vector<ZuiPlug*> trackerPositions() const;
    static void dependOn(ZuiPlug* p, const std::vector<ZuiPlug*>& sources);
    // What updateTransform and the two copy steps depend on: the track type and the apply
    // switches; the node's positions; the tracker's positions and the tracking plug. Both
    // copies start as done.
    void dependCopySteps();
    // Evaluates updateTransform or a copy step of the track positions (each copy marks the
    // other done, so that it does not copy back); false for any other plug.
    bool evalCopySteps(ZuiPlug* p);

    // The track type: 1, 2, 4, or 0 for any other text.
    int trackType() const;
    // Shows tracks 1, 1 and 2, or all four, by track type.
    void showTracks(int type);
    // The shift, rotation and scale expressions of the track type on the node.
    void updateTransform();
    // The node's shift, rotation and scale onto the move as far as the type and the switches
    // apply them (constants otherwise), with the centre of rotation and scale.
    void computeTransform();
    // The track positions as texts, from the tracker to the node or the other way; nothing
    // while tracking.
    void copyTrackLocation(bool toNode);
    // Reads the positions on both sides: a plug never read passes no change on, so without
    // it a later change of a position would not invalidate the copies.
    void readPositions();
    // The four names disconnected from the tracker's (so that the saved form writes them as
    // text) and connected again.
    void detachNames();
    void attachNames();
    // Shifts the curves of the saved number plugs (and number children of saved compound
    // plugs) of the nodes, in order, each curve once: many of these plugs share a curve (the
    // node's boxes and settings with the tracker's, the corner pins' corners with the node's
    // positions), and retiming node by node would move a shared curve once per plug.
    static void retimeOnce(std::initializer_list<ZuiNode*> nodes, float offset);

    ZuiTracker* m_tracker = nullptr;
    ZuiMove2D* m_move = nullptr;
    unsigned firstOwnPlug;

private:
    // A plug's value at the reference frame.
    float atReference(ZuiPlug* p) const;
    // The pivot of rotation and scale: the midpoint of tracks 1 and 2 at the reference frame.
    void setCentre();

    Layout m_layout;
};
