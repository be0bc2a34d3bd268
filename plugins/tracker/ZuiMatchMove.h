// MatchMove: lays a foreground image onto a background so that it follows points tracked in
// the background. An inner tracker ("tracker", four tracks) watches the background ("Background",
// the second input) and passes it through; the foreground ("Foreground", the base input) is
// moved by a 2-D move (one and two points: the tracks' displacement, rotation and scale since
// the reference frame) or by two corner pins in a row (four points: the four source positions
// taken onto the four tracked points). A switch chooses the untouched, moved or pinned
// foreground; a composite lays it over the tracker's output; a second switch chooses what the
// node shows: the background, the moved foreground alone, or the composite. The composite is
// the class that outputType names (Over unless it names another).
//
// The node's 96 own plugs come in a fixed order (its table, then the box plugs). As with Stabilize,
// its copies of the tracker's settings and of the four tracks' boxes share their values with
// the tracker's plugs, and its visible and modify switches with the tracks' Visible and
// Enabled plugs.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiTrackedMove.h"

class ZuiCornerPin;
class ZuiDiadic;
class ZuiSelect;

// The own plugs, in order (ZuiPlugTable.h): the background image, then the settings; hidden
// rows are never saved. The base adds the box plugs of the four tracks after them.
// The background and the settings up to clipMode are those of the short script form, which
// the declaration names.
#define ZUI_MATCH_MOVE_SETTING_PLUGS(P)                                                            \
    P(Background, "Background", Image, nullptr, 0)                                                 \
    P(ApplyTransform, "applyTransform", Int, nullptr, 0)                                           \
    ZUI_TRACKED_MOVE_POSITION_PLUGS(P)                                                             \
    P(Source1X, "source1XPosition", Float, nullptr, 0)                                             \
    P(Source1Y, "source1YPosition", Float, nullptr, 0)                                             \
    P(Source2X, "source2XPosition", Float, nullptr, 0)                                             \
    P(Source2Y, "source2YPosition", Float, nullptr, 0)                                             \
    P(Source3X, "source3XPosition", Float, nullptr, 0)                                             \
    P(Source3Y, "source3YPosition", Float, nullptr, 0)                                             \
    P(Source4X, "source4XPosition", Float, nullptr, 0)                                             \
    P(Source4Y, "source4YPosition", Float, nullptr, 0)                                             \
    ZUI_TRACKED_MOVE_FILTER_PLUGS(P)                                                               \
    ZUI_TRACKED_MOVE_BLUR_PLUGS(P)                                                                 \
    P(OutputType, "outputType", String, nullptr, 0)                                                \
    P(ClipMode, "clipMode", Int, nullptr, 0)
#define ZUI_MATCH_MOVE_PLUGS(P)                                                                    \
    ZUI_MATCH_MOVE_SETTING_PLUGS(P)                                                                \
    P(Version, "version", String, nullptr, 0)                                                      \
    ZUI_TRACKED_MOVE_MOTION_PLUGS(P)                                                               \
    ZUI_TRACKED_MOVE_STEP_PLUGS(P)                                                                 \
    ZUI_TRACKED_MOVE_SWITCH_PLUGS(P)                                                               \
    P(SelectTransform, "selectTransform", Int, nullptr, Hidden)                                    \
    P(SelectComposite, "selectComposite", Int, nullptr, Hidden)                                    \
    ZUI_TRACKED_MOVE_TRACKER_PLUGS(P)

class ZuiMatchMove : public ZuiTrackedMove {
public:
    // "MatchMove", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZUI_PLUG_TABLE(ZUI_MATCH_MOVE_PLUGS)
    static_assert(int(TrackType) == int(ZuiTrackedMove::TrackType), "shared rows in place");
    // The own plugs after the table's: nine per track from TrackBoxes (name, pattern box
    // left, right, bottom, top, search box left, right, bottom, top), then the base's two.
    enum { TrackBoxes = PlugCount, NodeTransform = TrackBoxes + 36, Tracking, NbOwnPlugs };

    ZuiMatchMove();
    ~ZuiMatchMove() override;

    // The evaluation: the computed plugs (each one step: the transform switch with the
    // visible tracks, the composite and the output switch, the move's parameters, the shift,
    // rotation and scale expressions, the tracking state, the copies of the track positions
    // either way) and the output's identity, which reads them in order.
    int eval(ZuiPlug* p) override;
    // The base statement: both images, the 30 settings, the version, then the tracker's
    // texts, with the four track names written as text.
    int serialize(ZuiFile& f, int mode) override;
    // Shifts the keys of the seven inner nodes (the composite in place now), then the node's
    // own; a curve shared by several of their plugs moves once.
    void retimePlugs(float offset) override;
    // Stores the value on a plug holding an expression that is no curve; otherwise keys it
    // at the foreground's frame, replacing a key there.
    void setKey(ZuiPlug* p, float value);

    ZuiCornerPin* getSourcePin() const { return m_sourcePin; }
    ZuiCornerPin* getTrackPin() const { return m_trackPin; }
    ZuiSelect* getTransformSelect() const { return m_transformSelect; }
    ZuiSelect* getOutputSelect() const { return m_outputSelect; }
    ZuiDiadic* getCompositeNode() const { return m_composite; }
    const ZuiM4f& getNodeMatrix() const { return m_nodeMatrix; }

private:
    int selectTransform();
    void selectComposite();
    ZuiName identity();
    // Reads the inner nodes' identities, so that their changes are passed on.
    void readInnerIdentities();

    ZuiIPlug* m_background;
    ZuiCornerPin* m_sourcePin;
    ZuiCornerPin* m_trackPin;
    ZuiSelect* m_transformSelect;
    ZuiDiadic* m_composite;
    int m_compositeKind; // the entry of the composite table m_composite was made from
    ZuiSelect* m_outputSelect;
    ZuiM4f m_nodeMatrix;
};

// count (the images and the texts), the foreground and background images, 30 settings texts
// (applyTransform ... clipMode) and, in the full form, the version text and 44 more:
// the tracking reference frame, the tracker's six settings, limitProcessing and nine texts
// per track (name, pattern box, search box). The older full form has no version text and
// gives the background first.
ZUI_COUNTED_DECL(MatchMove);
