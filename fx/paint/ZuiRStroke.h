// One brush stroke of the paint node (ZuiRetoucher). The stroke is a keyframe store whose
// keys hold its point list (x, y and pressure per point) at given frames, plus the brush
// parameters: trim points, size and aspect, opacity, spray, colour, tool and clone offset.
// Each parameter is a stored value, or an own plug of the paint node holding an expression,
// which the stroke makes, owns and destroys; the content hash refreshes the stored values
// from the own plugs.
//
// The stroke answers the paint node's queries at a time: the content hash that chains the
// node's identities (genHash), the trimmed point list drawing takes (getPointValues,
// numDrawPoints) and the rectangle the brush covers (getRect). One thread at a time: the
// queries fill caches of the stroke.
#pragma once

#include "ZuiAnim.h"
#include "ZuiIRect.h"

#include <cstdint>
#include <string>

class ZuiPlug;
class ZuiRetoucher;

class ZuiRStroke : public ZuiAnim {
public:
    // The parameters, in the order of their own-plug fields.
    enum Param { InPt, OutPt, Size, Aspect, Opacity, Spray, Red, Green, Blue, Alpha, Tool, XOff, YOff,
                 ParamCount };
    // Tools, shared with the paint node.
    enum ToolId { Edit = 0, Paint = 1, Smudge = 2, Eraser = 3, Reveal = 4, Clone = 5 };

    ZuiRStroke(ZuiRetoucher* owner, ZuiPlug* keyPlug);
    ~ZuiRStroke() override;

    // The tool rules: flags and parameters after `tool` was set.
    void initializeTool();
    void updateTool() { initializeTool(); }

    // Brings `hash` up to date for the time, seeded with the stroke before; 1 when the time
    // changed since the last call and the hash changed with it.
    int genHash(uint32_t seed, float a, float b, float time);
    // Stores point `index` at a time; the first point's key flag is 0, 3 (keyed) or 4
    // (keyed and interpolated).
    void addPointValues(int index, float time, float x, float y, float pressure, int addIfMissing,
                        int keyed, int interpolatedKey);
    int isInterpolated();
    int isContinuous() const;
    // The drawn (trimmed) part of the point list at a time, from point `first` on.
    int getPointValues(float time, int first, ZuiIArray<float>& out);
    int numDrawPoints(float time, int first);
    // The rectangle the brush covers along the stroke; unchanged without points.
    void getRect(float time, ZuiIRect& rect);
    void dumpStroke();

    // Saved forms (ZuiRStrokeForms.cpp), read by the layout the paint node's "version" plug
    // names: the text form "%.2f " marker, "%d %d " tool and mask, then the store's text; the
    // binary form the marker word, 0x0D, four flag bytes, thirteen parameter lines, padding
    // to 4 bytes, then the store's binary form.
    int getSize() override;
    int getStringSize() override;
    int fillBuffer(int start, int end, ZuiBuffer& buffer) override;
    int loadBuffer(int start, int length, ZuiBuffer& buffer) override;
    int fillString(char* text, int size) override;
    int loadString(char* text) override;

    // Own plugs: the plug of a parameter (null when it has a stored value only), one made on
    // the paint node (input, not saved, evaluated again at each frame), one destroyed.
    ZuiPlug* ownPlug(Param p) const { return m_own[p]; }
    ZuiPlug* makeOwnPlug(Param p);
    void destroyOwnPlug(Param p);
    // The own plug's name of a parameter ("startPoint", ..., "yOff").
    static const char* ownPlugName(Param p);
    // The stored value of a parameter, as a float (spray and tool converted).
    float value(Param p) const;
    void setValue(Param p, float v);

    ZuiRetoucher* owner;
    ZuiName identity;
    uint32_t hash = 0;
    int hashedPoints = 0;
    int useSource = 0;
    int sourceInput = 0;
    int continuous = 0;
    int mask = 0;
    int parallel = 0;
    int snapshot = 0;
    // Set when painting has kept this stroke's snapshot and cleared `snapshot`: the hash goes
    // on folding the stroke in as a snapshot stroke, so that the identity the snapshot was
    // kept under is found again by every later full hash pass (another frame, a step back).
    int snapshotKept = 0;
    int toolFlag = 0;
    // Stored values.
    float inPt = 0, outPt = 100, size = 30, aspect = 1, opacity = 1;
    int spray = 1;
    float alpha = 1, blue = 1, green = 1, red = 1;
    int tool = 1;
    float xOff = -50, yOff = -50;
    float currentTime;
    int valuesPerPoint = 3;
    int lastTool = 0;
    int smudgeX = 0, smudgeY = 0;
    double cachedLength = -1;
    float cachedLengthTime = 0;
    int interpolated = -1;
    float formatMarker = 0;
    ZuiPlug* keyPlug;
    ZuiIArray<float> pointScratch;
    // Full passes of genHash (how far an edit sent the identity chain back).
    int fullHashes = 0;

private:
    void emptySavedText() { setHashName(ZuiName()); }
    double lengthByKeys(float time);
    double lengthBySum(float time, const ZuiIArray<float>& points);
    // The texts of the thirteen parameter lines of the binary form.
    void parameterLines(std::string* lines);
    // The parameter a binary line sets: an own plug for an expression, else a stored value.
    void readParameterLine(Param p, ZuiPlug* temp, const std::string& line);
    int loadStoreText(const std::string& text);

    ZuiPlug* m_own[ParamCount] = {};
};
