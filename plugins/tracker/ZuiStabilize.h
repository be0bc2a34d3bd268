// Stabilize: removes the motion of an image sequence by following one, two or four tracked
// points. An inner tracker ("tracker", four tracks) watches the input; an inner switch in
// front of the transforms chooses between the input and the tracker's output, a 2-D move
// (one and two points) and two corner pins in a row (four points) transform it, and a switch
// behind them chooses what the node's output shows. A node never evaluated passes its input
// through.
//
// The node's 86 own plugs come in a fixed order (its table, then the box plugs). Its public copies
// of the tracker's settings and of the four tracks' pattern and search boxes share their values
// with the tracker's plugs, as do its visible and modify switches with the tracks' Visible
// and Enabled plugs, so a change on either side shows on both.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiTrackedMove.h"
#include "ZuiFx.h"

class ZuiCornerPin;
class ZuiSelect;

// The own plugs, in order (ZuiPlugTable.h); hidden rows are never saved. The base adds the
// box plugs of the four tracks after them.
// The first rows are the settings of the short script form, which the declaration names.
#define ZUI_STABILIZE_SETTING_PLUGS(P)                                                             \
    P(ApplyTransform, "applyTransform", Int, nullptr, 0)                                           \
    P(InverseTransform, "inverseTransform", Int, nullptr, 0)                                       \
    ZUI_TRACKED_MOVE_POSITION_PLUGS(P)                                                             \
    ZUI_TRACKED_MOVE_FILTER_PLUGS(P)                                                               \
    P(TransformationOrder, "transformationOrder", String, nullptr, 0)                              \
    ZUI_TRACKED_MOVE_BLUR_PLUGS(P)
#define ZUI_STABILIZE_PLUGS(P)                                                                     \
    ZUI_STABILIZE_SETTING_PLUGS(P)                                                                 \
    ZUI_TRACKED_MOVE_MOTION_PLUGS(P)                                                               \
    P(CornerPinVals, "cornerPinVals", Int, nullptr, Hidden)                                        \
    ZUI_TRACKED_MOVE_STEP_PLUGS(P)                                                                 \
    ZUI_TRACKED_MOVE_SWITCH_PLUGS(P)                                                               \
    P(SelectBranch, "selectBranch", Int, nullptr, Hidden)                                          \
    ZUI_TRACKED_MOVE_TRACKER_PLUGS(P)

class ZuiStabilize : public ZuiTrackedMove {
public:
    // "Stabilize", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZUI_PLUG_TABLE(ZUI_STABILIZE_PLUGS)
    static_assert(int(TrackType) == int(ZuiTrackedMove::TrackType), "shared rows in place");
    // The own plugs after the table's: nine per track from TrackBoxes (name, pattern box
    // left, right, bottom, top, search box left, right, bottom, top), then the base's two.
    enum { TrackBoxes = PlugCount, NodeTransform = TrackBoxes + 36, Tracking, NbOwnPlugs };
    ZuiStabilize();
    ~ZuiStabilize() override;

    // The evaluation: the computed plugs (each one step: the corner pins, the output switch
    // and the transform plug, the move's parameters, the shift/rotation/scale expressions,
    // the tracking switch, the copies of the track positions either way) and the output's
    // identity, which reads them in order.
    int eval(ZuiPlug* p) override;
    // The base statement (the image, then the 66 saved texts), with the four track names
    // written as text rather than as references to the inner tracker's plugs.
    int serialize(ZuiFile& f, int mode) override;
    // Shifts the keys of the six inner nodes, then the node's own; a curve shared by several
    // of their plugs moves once.
    void retimePlugs(float offset) override;
    // A key of that value at the input's frame, replacing one there.
    void setKey(ZuiPlug* p, float value);

    ZuiSelect* getInputSelect() const { return m_inputSelect; }
    ZuiSelect* getOutputSelect() const { return m_outputSelect; }
    ZuiCornerPin* getPinNode() const { return m_pin; }
    ZuiCornerPin* getPinNode2() const { return m_pin2; }
    const ZuiM4f& getIdentityTransform() const { return m_identity; }

private:
    void freezeCorners();
    void composePins();
    int selectBranch();
    ZuiName identity();
    // The frozen pin's corners: the track positions at the reference frame.
    float atReference(ZuiPlug* p) const;

    ZuiCornerPin* m_pin;
    ZuiCornerPin* m_pin2;
    ZuiSelect* m_outputSelect;
    ZuiSelect* m_inputSelect;
    ZuiM4f m_identity;
    ZuiM4f* m_pinTransform = nullptr; // the four-point matrix evaluation makes; owned
};

// count (the image and the texts), the image, then 22 settings texts (applyTransform ...
// refFrame) and, in the full form, 44 more: trackReferenceFrame, the tracker's six settings,
// limitProcessing and nine texts per track (name, pattern box, search box).
ZUI_COUNTED_DECL(Stabilize);
