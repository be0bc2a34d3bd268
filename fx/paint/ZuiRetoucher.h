// The paint node, script command QuickPaint: hand-painted strokes over an image. It is an
// N-input operator (ZuiNadic, sizing mode 2: whole frames at the working depth) with the
// image painted on, "In1", and the image that reveal strokes uncover, "In2". "In1" reaches
// the base through an inner crop, whose identity, channels and domain the node reports while
// no stroke is visible; the base's image cache keys on "_cacheIds".
//
// The node owns its strokes (ZuiRStroke): those painted, in order, and those stepped back by
// undo. The "state" plug packs the current tool (above the low four bits) and the channel
// mask (red 8, green 4, blue 2, alpha 1) that new strokes paint.
#pragma once

#include "ZuiBData.h"
#include "ZuiIRect.h"
#include "ZuiNadic.h"

class ZuiNCrop;
class ZuiRStroke;

class ZuiRetoucher : public ZuiNadic {
public:
    ZuiRetoucher();
    ~ZuiRetoucher() override;
    ZUI_NODE_CLASS();

    // Tool and mask.
    int getCurrentTool() const;
    int getCurrentMask() const;
    // The 0-based index of the current stroke (strokeIndex - 1), lowering a strokeIndex above
    // the stroke count to the count.
    int getCurrentStroke();
    void setCurrentTool(int tool);
    void setCurrentMask(int mask);
    int prevTool() const { return previousTool; }
    void prevTool(int tool) { previousTool = tool; }

    // Strokes.
    void addStroke(ZuiRStroke* stroke);
    int numStrokes() const { return int(strokes.getCount()); }
    ZuiRStroke* getStroke(int i) const {
        return i >= 0 && unsigned(i) < strokes.getCount() ? strokes[unsigned(i)] : nullptr;
    }

    // Shifts every stroke's keys, drops the painted canvas and the identity chain, then
    // retimes the node's plugs.
    void retimePlugs(float offset) override;

    // The global script.time plug, looked up when the library is loaded.
    static ZuiPlug* scriptTime();

    // Plugs.
    ZuiPlug *damagedRegion, *canvasRegion, *state, *pBackward, *pForward, *pSShow, *cacheIds,
        *xCloneOffset, *yCloneOffset, *version, *red, *green, *blue, *alpha, *cRed, *cGreen,
        *cBlue, *pFrame, *strokeStart, *strokeEnd, *strokeSize, *strokeAspect, *strokeOpacity,
        *strokeTool, *strokeSoft, *strokeXOff, *strokeYOff, *strokeRed, *strokeGreen,
        *strokeBlue, *strokeAlpha, *snapshotInterval, *brushSize, *aspectRatio, *opacity,
        *maxPressure, *constPressure, *x, *pressureCurve, *strokeIndex, *groupWeight, *moveExpr,
        *compressSave, *keyFrames, *hardSoft, *prevRed, *prevGreen, *prevBlue, *prevXoff,
        *prevYoff;
    ZuiIPlug *in1, *in2;
    ZuiNCrop* innerCrop = nullptr;

    // State, as the painting, identity and editing code share it.
    ZuiIRect damageRect;
    ZuiPArray<ZuiRStroke> strokes;
    ZuiPArray<ZuiRStroke> undoneStrokes;
    ZuiIArray<float> editValues;
    float lastXPixelUnit = 0, lastYPixelUnit = 0;
    int frameWidth = 0, frameHeight = 0, workBytes = 0;
    int activeChannels = 0;
    int rowBytes = 0;
    int paintedStroke = 0, paintedPoints = 0;
    ZuiName bufferIdentity, in1Identity, in2Identity;
    ZuiBuffer paintBuffer;
    int identityCount = 0;
    int revealCount = 0;
    float brushWidth = 0, brushHeight = 0;
    int brushBytes = 0;
    int brushColumns = 0, brushRows = 0;
    ZuiBuffer brushBuffer;
    float identityTime = 0;
    int identityAnchor = -1;
    int editDamage = 0;
    int connectedStroke = -1;
    int newStrokeFlag = 1;
    int previousTool = -1;
    int nothingVisible = 0;

private:
    ZuiPlug* param(const char* name, ZuiId type, int io, unsigned flags);
};
