// ZuiRotoTweek: the parameter panel of a RotoShape node. It is the ordinary panel of the
// node's parent class; while it exists, the node's shapeKeys plug (the key times of the shape
// the node keys) stands in the list of animated plugs that script.currentCurves holds, so
// that the shape keys are offered wherever the current curves are shown. Each panel enters
// the plug once and takes one entry out again when it closes, or at once when the node goes
// first, so that the list never holds a plug of a deleted node.
#pragma once

#include "zuui.h"

class ZuiCurve;
class ZuitpRotoShape;

class ZuiRotoTweek : public ZuiTweek {
public:
    ZUI_CLASS_NAME();
    ZuiRotoTweek(ZuiNode* node, ZuiName name);
    ~ZuiRotoTweek() override;

    // The panel factory registered for "RotoShape": fills the panel given (a new
    // ZuiRotoTweek when null) with the builder of the node class's parent class. Null for
    // no node.
    static ZuiTweek* makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* tweek, int flag);

    // The panel's node as a RotoShape node (null for another class), and the curve of its
    // shapeKeys plug while the plug stands in the list and the curve lives (null otherwise).
    ZuitpRotoShape* rotoNode() const { return m_rotoNode; }
    ZuiCurve* shapeKeysCurve() const { return m_shapeKeysCurve; }

private:
    class Watch;
    // Takes the panel's entry out of the list (once).
    void unlist();
    static void curveGone(void* panel);

    ZuitpRotoShape* m_rotoNode = nullptr;
    ZuiCurve* m_shapeKeysCurve = nullptr;
    ZuiPlug* m_shapeKeys = nullptr;
    Watch* m_watch = nullptr;
};
