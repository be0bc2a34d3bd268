// Stabilize: removes the motion of an image sequence by following one, two or four tracked
// points. An inner tracker ("tracker", four tracks) watches the input; an inner switch in
// front of the transforms chooses between the input and the tracker's output, a 2-D move
// (one and two points) and two corner pins in a row (four points) transform it, and a switch
// behind them chooses what the node's output shows. A node never evaluated passes its input
// through.
//
// The node's 86 own plugs come in a fixed order (ZuiStabilize::OwnPlug). Its public copies of
// the tracker's settings and of the four tracks' pattern and search boxes share their values
// with the tracker's plugs, as do its visible and modify switches with the tracks' Visible
// and Enabled plugs, so a change on either side shows on both.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiCornerPin;
class ZuiMove2D;
class ZuiSelect;
class ZuiTracker;

class ZuiStabilize : public ZuiMonadic {
public:
    // "Stabilize", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    // The own plugs, in order.
    enum OwnPlug {
        ApplyTransform = 0, InverseTransform, TrackType, Track1X, Track1Y, ApplyX, ApplyY,
        Track2X, Track2Y, ApplyScale, ApplyRotate, Track3X, Track3Y, Track4X, Track4Y, XFilter,
        YFilter, TransformationOrder, MotionBlur, ShutterTiming, ShutterOffset, RefFrame,
        XShift, YShift, Scale, Rotate, CornerPinVals, ComputeTransform, UpdateTrackLocation,
        UpdateTrackerLocation, UpdateTransform, ModifyTrack1,
        VisibleTrack1 = ModifyTrack1 + 4, SelectBranch = VisibleTrack1 + 4,
        TrackReferenceFrame, SubPixelResolution, MatchSpace, ReferenceTolerance,
        ReferenceBehavior, FailureTolerance, FailureBehavior, LimitProcessing,
        // Nine plugs per track from here: name, pattern box left, right, bottom, top, search
        // box left, right, bottom, top.
        TrackBoxes = 48,
        NodeTransform = 84, Tracking, NbOwnPlugs
    };
    // The nine box plugs of a track, by their place after the track's first.
    enum BoxPlug { Name = 0, Left, Right, Bottom, Top, LeftSearch, RightSearch, BottomSearch,
                   TopSearch };

    ZuiStabilize();
    ~ZuiStabilize() override;

    // Own plug k.
    ZuiPlug* own(int k) const { return getNthPlug(int(firstOwnPlug) + k); }
    // Box plug b of track i (1 to 4).
    ZuiPlug* box(int track, BoxPlug b) const { return own(TrackBoxes + 9 * (track - 1) + b); }

    ZuiTracker* getTracker() const { return m_tracker; }
    ZuiSelect* getInputSelect() const { return m_inputSelect; }
    ZuiSelect* getOutputSelect() const { return m_outputSelect; }
    ZuiMove2D* getMoveNode() const { return m_move; }
    ZuiCornerPin* getPinNode() const { return m_pin; }
    ZuiCornerPin* getPinNode2() const { return m_pin2; }
    const ZuiM4f& getIdentityTransform() const { return m_identity; }

private:
    ZuiMove2D* m_move;
    ZuiCornerPin* m_pin;
    ZuiCornerPin* m_pin2;
    ZuiTracker* m_tracker;
    ZuiSelect* m_outputSelect;
    ZuiSelect* m_inputSelect;
    unsigned firstOwnPlug;
    ZuiM4f m_identity;
    ZuiM4f* m_pinTransform = nullptr; // the four-point matrix evaluation makes; owned
};
